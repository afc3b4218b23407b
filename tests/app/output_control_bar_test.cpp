#include "app/output_control_bar.h"

#include "app/find_in_files_pane.h"
#include "app/find_in_files_results.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#include <QClipboard>
#include <QGuiApplication>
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
    bar.resize(600, 300);
    bar.show();
    bar.activateFindTab();
    bar.appendFindText("Searching for 'P1'...\nC:\\src\\main.c(41):  P1 = 0;\n");
    FindInFilesPane *find = bar.findPane();
    // Caret at the very start with nothing selected does nothing.
    find->setSelection({}, {});
    emit find->doubleClicked();
    EXPECT_TRUE(host.calls.empty());
    // A double-click on the header line selects a word there but names no file.
    QTest::mouseDClick(find->viewport(), Qt::LeftButton, {}, find->pointOf({0, 3}));
    EXPECT_EQ(find->selectedText(), "Searching");
    EXPECT_TRUE(host.calls.empty());
    QTest::mouseDClick(find->viewport(), Qt::LeftButton, {}, find->pointOf({1, 5}));
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"push|11", "open|C:\\src\\main.c", "line|41"}));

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

TEST(OutputControlBar, FindResultLinesSplitAsATextPaneDoes)
{
    const struct
    {
        std::vector<const char *> appends;
        std::vector<const char *> lines;
    } cases[] = {
        {{}, {""}},
        {{"a\n"}, {"a", ""}},
        {{"a", "b\nc"}, {"ab", "c"}},
        {{"a\r\nb\rc\n\nd"}, {"a", "b", "c", "", "d"}},
        // A line end cut between two appends is two line ends, as in a text pane.
        {{"a\r", "\nb"}, {"a", "", "b"}},
    };
    for (const auto &c : cases) {
        FindResultLines lines;
        std::string all;
        for (const char *a : c.appends) {
            lines.append(a);
            all += a;
        }
        SCOPED_TRACE(all);
        ASSERT_EQ(lines.lineCount(), int(c.lines.size()));
        std::size_t longest = 0;
        for (std::size_t n = 0; n < c.lines.size(); ++n) {
            EXPECT_EQ(lines.line(int(n)), c.lines[n]);
            longest = std::max(longest, std::strlen(c.lines[n]));
        }
        EXPECT_EQ(lines.longestLine(), longest);
        EXPECT_EQ(lines.line(int(c.lines.size())), "");
    }
    // Random pieces over several chunks: a line that outgrows its chunk moves whole, and the
    // lines before it stay as they were.
    FindResultLines big;
    std::string all;
    unsigned seed = 5;
    for (int piece = 0; piece < 1500; ++piece) {
        seed = seed * 1103515245u + 12345u;
        std::string text((seed >> 8) % 4000, char('a' + piece % 26));
        if (seed % 3 == 0)
            text += '\n';
        big.append(text);
        all += text;
    }
    std::size_t from = 0;
    for (int n = 0; n < big.lineCount(); ++n) {
        const std::size_t to = std::min(all.find('\n', from), all.size());
        ASSERT_EQ(big.line(n), std::string_view(all).substr(from, to - from)) << "line " << n;
        from = to + 1;
    }
    EXPECT_EQ(from, all.size() + 1);
    EXPECT_EQ(big.text(), all);

    FindResultLines lines;
    lines.append("x\ny");
    EXPECT_EQ(lines.text(), "x\ny");
    lines.clear();
    EXPECT_EQ(lines.lineCount(), 1);
    EXPECT_EQ(lines.text(), "");
}

TEST(OutputControlBar, FindPaneSelectsCopiesAndClears)
{
    OutputControlBar bar(nullptr);
    bar.resize(600, 300);
    bar.show();
    bar.activateFindTab();
    bar.appendBuildText("build line\n");
    bar.appendFindText("Searching for 'x'...\na.c(1):x = 1;\nb.c(2):\xC3\xA9x\n1 occurrence(s)");
    FindInFilesPane *find = bar.findPane();
    EXPECT_EQ(find->lineCount(), 4);
    EXPECT_EQ(find->lineText(2), "b.c(2):\xC3\xA9x");
    EXPECT_EQ(find->lineText(9), "");

    // Keys move the caret as in a read-only text pane; Shift extends the selection.
    find->setFocus();
    find->setSelection({1, 0}, {1, 0});
    QTest::keyClick(find, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(find->selectedText(), "a.c(1):x = 1;");
    QTest::keyClick(find, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(find, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(find->selectedText(), "a.c(1):x = 1;\nb");
    QTest::keyClick(find, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "a.c(1):x = 1;\nb");
    QTest::keyClick(find, Qt::Key_Down);
    EXPECT_FALSE(find->hasSelection());
    EXPECT_EQ(find->caret(), (FindInFilesPane::Position{3, 1}));

    // A drag selects, a character at a time; the end of a line is its last place.
    QTest::mousePress(find->viewport(), Qt::LeftButton, {}, find->pointOf({2, 7}));
    QTest::mouseMove(find->viewport(), find->pointOf({2, 9}));
    QTest::mouseRelease(find->viewport(), Qt::LeftButton, {}, find->pointOf({2, 9}));
    EXPECT_EQ(find->selectedText(), "\xC3\xA9x");

    QTest::keyClick(find, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(find->selectedText(),
              "Searching for 'x'...\na.c(1):x = 1;\nb.c(2):\xC3\xA9x\n1 occurrence(s)");
    find->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), find->text());

    // Clear Window in the pane's menu clears the Build pane, as in the other panes.
    emit find->clearWindowRequested();
    EXPECT_TRUE(text(bar.pane(OutputControlBar::BuildTab)).empty());
    EXPECT_EQ(find->lineCount(), 4);
    bar.clearFind();
    EXPECT_EQ(find->text(), "");
    EXPECT_EQ(find->caret(), FindInFilesPane::Position{});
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.findPane()->lineCount() == 51; }, 5000));
    EXPECT_EQ(bar.findPane()->lineText(49), "f.c(49):x");
}

// Sound: a flood of results is shown a bounded piece per event-loop turn, so the window keeps
// answering, and a clear drops what still waits of the search before it. Faulty: the whole
// flood in one turn, or lines of the old search after the new one's.
TEST(OutputControlBar, FindTextFloodIsShownOverSeveralTurns)
{
    OutputControlBar bar(nullptr);
    const std::string batch = [] {
        std::string b;
        while (b.size() < 64 * 1024)
            b += "some/folder/file.asm(123):\tdjnz r7, loop\n";
        return b;
    }();
    const int batches = 200; // about 13 MB
    std::thread worker([&] {
        bar.clearFind();
        for (int i = 0; i < batches; ++i)
            bar.appendFindText(batch);
        bar.appendFindText("done");
    });
    worker.join();
    const int lines = batches * int(std::count(batch.begin(), batch.end(), '\n')) + 1;
    QCoreApplication::sendPostedEvents(&bar, QEvent::MetaCall);
    EXPECT_GT(bar.findPane()->lineCount(), 1);
    EXPECT_LT(bar.findPane()->lineCount(), lines / 4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.findPane()->lineCount() == lines; }, 10000));
    EXPECT_EQ(bar.findPane()->lineText(lines - 1), "done");

    std::thread next([&] {
        for (int i = 0; i < batches; ++i)
            bar.appendFindText(batch);
        bar.clearFind();
        bar.appendFindText("Searching for 'other'...\n");
    });
    next.join();
    // The clear comes last from the worker, so one event shows it and the line after it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return bar.findPane()->text() == "Searching for 'other'...\n"; }, 10000));
}

} // namespace
