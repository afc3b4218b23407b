#include "app/output_control_bar.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#include <QTest>
#include <QTextBlock>

#include <thread>

using namespace qm::app;

namespace {

struct RecordingHost : OutputHost
{
    int vendor = -1;
    std::vector<std::string> calls;
    int projectVendor() const override { return vendor; }
    void locateBuildError(const std::string &l, const std::string &a, const std::string &e) override
    {
        calls.push_back("locate|" + l + "|" + a + "|" + e);
    }
    void pushNavigationEntry(bool b, bool c) override
    {
        calls.push_back(std::string("push|") + (b ? "1" : "0") + (c ? "1" : "0"));
    }
    void openFileFromOutput(const std::string &p) override { calls.push_back("open|" + p); }
    void goToFileLine(int line, const std::string &, const std::string &) override
    {
        calls.push_back("line|" + std::to_string(line));
    }
};

std::string text(OutputPane *p)
{
    return p->toPlainText().toStdString();
}

// Puts the caret inside line `line` with a one-character selection, as a double-click would.
void selectInLine(OutputPane *pane, int line)
{
    QTextCursor c(pane->document()->findBlockByNumber(line));
    c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
    pane->setTextCursor(c);
}

TEST(OutputControlBar, AppendsUnchangedAndOnlyBuildComesToTheFront)
{
    OutputControlBar bar(nullptr);
    bar.activateFindTab();
    bar.appendToolText("abc");
    bar.appendToolText("def");
    EXPECT_EQ(text(bar.pane(OutputControlBar::ToolTab)), "abcdef");
    bar.appendFindText("x.c(1):y\n");
    EXPECT_EQ(bar.currentTab(), OutputControlBar::FindTab);

    bar.appendBuildText("line 1\r\n");
    bar.appendBuildText("line 2");
    EXPECT_EQ(bar.currentTab(), OutputControlBar::BuildTab);
    EXPECT_EQ(bar.pane(OutputControlBar::BuildTab)->document()->blockCount(), 2);

    bar.showToolAt(1);
    EXPECT_EQ(bar.currentTab(), OutputControlBar::ToolTab);
    // Clear Window empties the Build pane whichever tab is shown.
    bar.clearBuild();
    EXPECT_TRUE(text(bar.pane(OutputControlBar::BuildTab)).empty());
    EXPECT_EQ(text(bar.pane(OutputControlBar::ToolTab)), "abcdef");
}

TEST(OutputControlBar, ListFileLoadsAndAMissingFileLeavesThePane)
{
    qm::test::TempDir dir;
    const auto path = dir.write("blink.lst", "   1  MOV A,#1\n   2  SJMP $\n");
    OutputControlBar bar(nullptr);
    bar.loadListFile(path.string());
    EXPECT_EQ(text(bar.pane(OutputControlBar::ListTab)), "   1  MOV A,#1\n   2  SJMP $\n");
    bar.loadListFile((dir.path() / "missing.lst").string());
    EXPECT_EQ(text(bar.pane(OutputControlBar::ListTab)), "   1  MOV A,#1\n   2  SJMP $\n");
    EXPECT_EQ(bar.currentTab(), OutputControlBar::BuildTab);
}

TEST(OutputControlBar, FindLineParsing)
{
    const struct
    {
        const char *line;
        bool ok;
        const char *path;
        int number;
    } cases[] = {
        {"C:\\src\\main.c(41):    P1 = 0;", true, "C:\\src\\main.c", 41},
        {"/home/dev/a (copy).c(7): x = f(1):2", true, "/home/dev/a (copy).c", 7},
        {"ab):no path", false, "", 0},
        {"no marker here", false, "", 0},
        {"file.c(x):text", true, "file.c", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::string path;
        int n = -1;
        EXPECT_EQ(parseFindLine(c.line, &path, &n), c.ok);
        if (c.ok) {
            EXPECT_EQ(path, c.path);
            EXPECT_EQ(n, c.number);
        }
    }
}

TEST(OutputControlBar, DoubleClicksJumpThroughTheHost)
{
    RecordingHost host;
    OutputControlBar bar(&host);
    bar.appendFindText("C:\\src\\main.c(41):  P1 = 0;\n");
    OutputPane *find = bar.pane(OutputControlBar::FindTab);
    // Caret at the very start with nothing selected does nothing.
    find->setTextCursor(QTextCursor(find->document()));
    emit find->doubleClicked();
    EXPECT_TRUE(host.calls.empty());
    selectInLine(find, 0);
    emit find->doubleClicked();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"push|11", "open|C:\\src\\main.c", "line|41"}));

    host.calls.clear();
    host.vendor = 2; // the Tasking log names the source on the compiler's command line
    bar.appendBuildText("C:\\TASKING\\BIN\\CC51.EXE -g main.c\n");
    bar.appendBuildText("E 201: \"main.c\" line 3: syntax error\n");
    selectInLine(bar.pane(OutputControlBar::BuildTab), 1);
    emit bar.pane(OutputControlBar::BuildTab)->doubleClicked();
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0],
              "locate|E 201: \"main.c\" line 3: syntax error|"
              "C:\\TASKING\\BIN\\CC51.EXE -g main.c|main.c");
}

TEST(OutputControlBar, FindTextFromAWorkerThreadArrivesInOrder)
{
    OutputControlBar bar(nullptr);
    std::thread worker([&] {
        bar.clearFind();
        for (int i = 0; i < 50; ++i)
            bar.appendFindText("f.c(" + std::to_string(i) + "):x\n");
    });
    worker.join();
    QTRY_COMPARE_WITH_TIMEOUT(bar.pane(OutputControlBar::FindTab)->document()->blockCount(), 51,
                              5000);
    EXPECT_EQ(bar.pane(OutputControlBar::FindTab)->lineText(49), "f.c(49):x");
}

} // namespace
