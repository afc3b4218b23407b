// Find in Files: the search engine on small trees, against grep on a generated one, and the
// command in the real frame with its dialog, the Find pane, the stop and the close.
#include "app/command_hub.h"
#include "app/find_in_files.h"
#include "app/find_in_files_command.h"
#include "app/find_in_files_dialog.h"
#include "app/find_in_files_pane.h"
#include "app/main_frame.h"
#include "app/output_control_bar.h"
#include "editor/document_manager.h"
#include "editor/zed_view.h"
#include "app/zed_app.h"
#include "platform/gui/modal_dialog.h"
#include "resources/command_ids.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QMdiArea>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextBlock>
#include <QtTest/QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>

#include <sys/stat.h>

using namespace qm::app;
namespace fs = std::filesystem;
namespace cmd = qm::resources::cmd;

namespace {

// Collects a search's whole report in one string. The mutex covers the two calls a search makes,
// so a test may hand the sink to a worker thread. search() reads text without the lock because it
// does so after searchFiles has returned.
struct CollectingSink : FindResultSink
{
    void clear() override
    {
        std::lock_guard lock(mutex);
        text.clear();
        ++clears;
    }
    void append(const std::string &t) override
    {
        std::lock_guard lock(mutex);
        text += t;
    }
    std::mutex mutex;
    std::string text;
    int clears = 0;
};

// Writes the bytes exactly as given: binary mode keeps "\r\n" and lone "\r" unchanged, which the
// carriage return cases depend on. Missing parent folders are made first. The stream is a
// temporary, so it is flushed and closed before the function returns and a search started next
// sees the complete file.
void writeFile(const fs::path &path, const std::string &bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs the engine on the calling thread and returns its report: the header, the found lines and
// the count. The running flag stays true throughout, so these searches are not cancelled.
std::string search(const FindInFilesSettings &settings)
{
    CollectingSink sink;
    std::atomic<bool> running{true};
    searchFiles(settings, running, sink);
    return sink.text;
}

TEST(FindInFilesEngine, MasksSplitTrimmedAndMatchIgnoringCase)
{
    // Blanks around a mask are dropped, a trailing semicolon adds no empty mask, and a list of
    // blanks gives no masks at all.
    EXPECT_EQ(splitFileMasks(" *.c ; *.h "), (std::vector<std::string>{"*.c", "*.h"}));
    EXPECT_EQ(splitFileMasks("*.c;"), (std::vector<std::string>{"*.c"}));
    EXPECT_TRUE(splitFileMasks("  ").empty());
    // The table pins the less obvious rules: "*.*" takes a name without a dot, "readme.*" takes
    // plain "readme", "?" stands for exactly one character, so "ab.asm" fails "?.asm", and an
    // empty mask matches nothing.
    const struct
    {
        const char *name, *mask;
        bool match;
    } cases[] = {
        {"MAIN.C", "*.c", true}, {"main.cpp", "*.c", false}, {"Makefile", "*.*", true},
        {"readme", "readme.*", true}, {"a.asm", "?.ASM", true}, {"ab.asm", "?.asm", false},
        {"x", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.mask);
        EXPECT_EQ(matchesFileMask(c.name, c.mask), c.match);
    }
}

TEST(FindInFilesEngine, LinesAreReportedAsTheSearchRulesSay)
{
    qm::test::TempDir temp;
    const std::string dir = temp.path().string();
    writeFile(temp.file("lines.txt"), "main here\nnothing\nmain main main\n");
    writeFile(temp.file("case.txt"), "Main\nMAIN\nmain");
    writeFile(temp.file("words.txt"), "x ab;\nab\nxab\nabx\nab1\n_ab\n");
    writeFile(temp.file("cr.txt"), "one\rtwo\rthree ab");
    writeFile(temp.file("crlf.txt"), "ab\r\nb\r\r\nab");
    const auto p = [&](const char *name) { return dir + "/" + name; };
    const struct
    {
        const char *what;
        FindInFilesSettings settings;
        std::vector<std::string> lines; ///< after the header, before the count
    } cases[] = {
        {"first and third line, one report per line",
         {"main", "lines.txt", dir, true},
         {p("lines.txt") + "(0):main here", p("lines.txt") + "(2):main main main"}},
        {"case folded, text kept",
         {"MAIN", "case.txt", dir, false},
         {p("case.txt") + "(0):Main", p("case.txt") + "(1):MAIN", p("case.txt") + "(2):main"}},
        {"whole word: digits and underscores are no letters",
         {"ab", "words.txt", dir, true, true},
         {p("words.txt") + "(0):x ab;", p("words.txt") + "(1):ab", p("words.txt") + "(4):ab1",
          p("words.txt") + "(5):_ab"}},
        {"carriage returns alone end no line", {"ab", "cr.txt", dir, true},
         {p("cr.txt") + "(0):onetwothree ab"}},
        {"CR LF ends a line; the byte after a CR is kept as it is",
         {"b", "crlf.txt", dir, true},
         {p("crlf.txt") + "(0):ab", p("crlf.txt") + "(1):b\r", p("crlf.txt") + "(2):ab"}},
        {"a name matching two masks is reported twice",
         {"three", "cr.txt;CR.TXT", dir, true},
         {p("cr.txt") + "(0):onetwothree ab", p("cr.txt") + "(0):onetwothree ab"}},
        // The rules would try an empty text at the same place for ever under whole word.
        {"empty text and whole word: only between two non-letters",
         {"", "words.txt", dir, true, true},
         {p("words.txt") + "(5):_ab"}},
        {"empty text: every non-empty line", {"", "lines.txt", dir, true},
         {p("lines.txt") + "(0):main here", p("lines.txt") + "(1):nothing",
          p("lines.txt") + "(2):main main main"}},
        {"no masks: nothing is read", {"main", "", dir, true}, {}},
        {"a folder that does not exist", {"main", "*.*", dir + "/none", true}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without match case the header shows the folded text.
        std::string needle = c.settings.findText;
        // The lambda takes unsigned char because std::tolower is undefined for negative values
        // other than EOF, which a plain char may hold.
        if (!c.settings.matchCase)
            std::transform(needle.begin(), needle.end(), needle.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        std::string expected = "Searching for '" + needle + "'...\n";
        for (const std::string &line : c.lines)
            expected += line + "\n";
        // The count is of reported lines, not of hits: "main main main" adds one, so lines.txt
        // gives 2. A line reported under two masks counts twice. No newline follows this last
        // line, and the exact comparison depends on that.
        expected += std::to_string(c.lines.size()) + " occurrence(s) have been found.";
        EXPECT_EQ(search(c.settings), expected);
    }
}

TEST(FindInFilesEngine, FifosAreSkippedAndFolderLinksNotWalked)
{
    qm::test::TempDir temp;
    writeFile(temp.file("sub/a.c"), "needle\n");
    // The pipe's name fits "*.c", so the mask does not keep it out; the search has to look at the
    // file type. Opening a FIFO for reading blocks until a writer appears, so a search that tried
    // it would hang here.
    ASSERT_EQ(::mkfifo(temp.file("sub/pipe.c").c_str(), 0600), 0);
    // A link back up the tree would walk for ever; a link to a file is read.
    fs::create_directory_symlink(temp.path(), temp.file("sub/loop"));
    fs::create_symlink(temp.file("sub/a.c"), temp.file("b.c"));
    // The last flag turns on the walk into subfolders, without which neither the pipe nor the
    // looping link would be met.
    const std::string text = search({"needle", "*.c", temp.path().string(), true, false, true});
    const std::string root = temp.path().string();
    // The exact text also fixes the order, the root's b.c before sub/a.c, and shows that a linked
    // file is reported under the link's own path. A walk through sub/loop would add further lines
    // and raise the count.
    EXPECT_EQ(text,
              "Searching for 'needle'...\n" + root + "/b.c(0):needle\n" + root
                  + "/sub/a.c(0):needle\n2 occurrence(s) have been found.");
}

// Every line of the generated tree grep reports, as "path(line from 0):text".
std::set<std::string> grepLines(const fs::path &root, const std::string &word, bool matchCase)
{
    QProcess grep;
    // The switches make grep recurse, print line numbers and take the word as plain text rather
    // than as a pattern.
    QStringList args{"-rnF"};
    if (!matchCase)
        args << "-i";
    args << QString::fromStdString(word) << QString::fromStdString(root.string());
    grep.start("grep", args);
    EXPECT_TRUE(grep.waitForFinished(60000));
    // A set, because grep and the engine may visit the folders in different orders.
    std::set<std::string> lines;
    for (const QByteArray &line : grep.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        const std::string s = line.toStdString();
        // The search for the first colon starts behind the root, so a colon in the root's own path
        // does no harm. c1 ends the path and c2 ends the number: "<root>/f.asm:12:main a" becomes
        // "<root>/f.asm(11):main a", since grep counts from 1 and the engine from 0.
        const std::size_t c1 = s.find(':', root.string().size());
        const std::size_t c2 = s.find(':', c1 + 1);
        lines.insert(s.substr(0, c1) + "(" + std::to_string(std::stol(s.substr(c1 + 1)) - 1)
                     + "):" + s.substr(c2 + 1));
    }
    return lines;
}

TEST(FindInFilesEngine, AGeneratedTreeGivesTheLinesGrepGives)
{
    qm::test::TempDir temp;
    // The fixed seed gives the same tree on each run, so a failure can be repeated. The raw
    // generator with % is used because the standard fixes its output, which it does not do for the
    // distributions.
    std::mt19937 random(7);
    const char *words[] = {"mov", "Acc", "ACALL", "djnz", "r7", "main", "MAIN", "loop", "a"};
    for (int f = 0; f < 60; ++f) {
        std::string text;
        for (int l = 0; l < 40; ++l) {
            for (int w = 0; w < 6; ++w)
                text += std::string(words[random() % std::size(words)]) + " ";
            text += "\n";
        }
        // Spreads the 60 files over 60 folders two levels deep: f = 37 goes to d2/x7/f37.asm.
        writeFile(temp.file("d" + std::to_string(f % 5) + "/x" + std::to_string(f / 5) + "/f"
                            + std::to_string(f) + ".asm"),
                  text);
    }
    // Long lines in a file of several read buffers: lines and hits cross the buffer ends.
    std::string big;
    // 400 lines of 701 bytes make 280,400 bytes. Each third line gets a word at a shifting column:
    // l = 3 puts "MAIN" at 111. The column is at most 689, so the four letters fit and the length
    // stays 700.
    for (int l = 0; l < 400; ++l) {
        std::string text(700, '.');
        if (l % 3 == 0)
            text.replace((l * 37) % 690, 4, l % 2 ? "MAIN" : "main");
        big += text + "\n";
    }
    writeFile(temp.file("d0/big.txt"), big);
    for (const bool matchCase : {true, false}) {
        SCOPED_TRACE(matchCase);
        const std::string text
            = search({"main", "*.*", temp.path().string(), matchCase, false, true});
        std::set<std::string> ours;
        // Skips the header. The loop then takes just the pieces that end in a newline, which
        // leaves out the count.
        std::size_t start = text.find('\n') + 1;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1)
            ours.insert(text.substr(start, end - start));
        const std::set<std::string> expected = grepLines(temp.path(), "main", matchCase);
        // Two empty sets would be equal, so a grep that failed to run must not pass as agreement.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(ours, expected);
        // The set would hide a line reported twice; the engine's own count would not.
        EXPECT_NE(text.find(std::to_string(expected.size()) + " occurrence(s) have been found."),
                  std::string::npos);
    }
}

// The command in the frame.
class FindCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings live in memory, so a test neither depends on stored settings nor changes
        // them.
        auto section = std::make_unique<MemoryProfileSection>();
        section->values = {{"Load Project", "0"}};
        app.setSettingsSection(std::move(section));
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.mainFrame();
        frame->hub()->setRefreshInterval(0);
    }
    // Answers the dialog with a search for `text` in `folder`, all files and subfolders.
    qm::platform::ScopedModalResponder::Function answer(const std::string &text,
                                                       const fs::path &folder)
    {
        // Captures by value because the function runs later, when the command opens its dialog; by
        // then the strings and paths made for the call to answer() are gone.
        return [=](QDialog &dialog, const std::string &name) {
            EXPECT_EQ(name, "FindInFilesDialog");
            auto &find = dynamic_cast<qm::app::CFindInFilesDlg &>(dialog);
            find.findCombo()->setEditText(QString::fromStdString(text));
            find.typesCombo()->setEditText("*.*");
            find.folderCombo()->setEditText(QString::fromStdString(folder.string()));
            find.subfoldersBox()->setChecked(true);
            // The dialog closes through its own accept(), after the fields are filled, and its own
            // result is returned, so the command sees what a user's OK would give.
            find.accept();
            return find.result();
        };
    }
    QString findPane() const
    {
        return QString::fromStdString(frame->outputBar()->findPane()->text());
    }
    // The item's text without the key the menu names after it.
    QString menuText() const
    {
        return frame->hub()->action(cmd::FindInFiles)->text().section(u'\t', 0, 0);
    }
    // Large enough that a search of it is still running when the test looks, on a fast
    // machine too.
    void makeBigTree(const fs::path &root)
    {
        // Each file holds 8,006 bytes with one hit on its first line; 1,600 of them make about
        // 12.8 MB in ten folders.
        const std::string body(8000, 'x');
        for (int i = 0; i < 1600; ++i)
            writeFile(root / ("d" + std::to_string(i % 10)) / ("f" + std::to_string(i) + ".c"),
                      "word\n" + body + "\n");
    }

    // Members are destroyed in reverse order, so the application goes before the folder its search
    // may still be reading.
    qm::test::TempDir temp;
    CZedApp app;
    // Borrowed from the application, and valid no longer than app itself.
    CMainFrame *frame = nullptr;
};

TEST_F(FindCommand, ResultsJumpToTheirLine)
{
    writeFile(temp.file("src/main.c"), "int x;\nvoid main(void)\n{\n}\n");
    {
        qm::platform::ScopedModalResponder dialog(answer("main", temp.path()));
        ASSERT_TRUE(frame->hub()->execute(cmd::FindInFiles));
    }
    EXPECT_EQ(frame->outputBar()->currentTab(), OutputControlBar::FindTab);
    // execute() returns once the dialog is answered, while the search is still to finish. Its
    // lines reach the pane as this wait processes events.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return findPane().contains("1 occurrence(s) have been found."); }, 10000));
    // The menu's text comes back in an event of its own, after the last pane line.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return menuText() == FindInFilesCommand::kIdleText; }, 10000));
    const std::string line = temp.file("src/main.c").string() + "(1):void main(void)";
    EXPECT_TRUE(findPane().contains(QString::fromStdString(line))) << findPane().toStdString();
    EXPECT_EQ(frame->findInFiles().findHistory(), (std::vector<std::string>{"main"}));

    // No box is scripted: the check at the end that texts() is empty shows that the jump raised
    // none.
    qm::test::ScriptedMessageBox boxes;
    // The double click needs a pane that is laid out, so the frame gets a size and is shown before
    // pointOf() is asked for a position.
    frame->resize(900, 700);
    frame->show();
    FindInFilesPane *pane = frame->outputBar()->findPane();
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, pane->pointOf({1, 2}));
    QMdiSubWindow *active = frame->mdiArea()->currentSubWindow();
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(active->windowTitle().contains("main.c"));
    // The jump selects the whole line: the selection starts on it.
    qm::editor::CZedView *view = frame->documents().activeView();
    ASSERT_NE(view, nullptr);
    // Starting from -1 makes the check fail if the view reports no selection.
    int fromLine = -1, fromIndex = -1, toLine = -1, toIndex = -1;
    view->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    EXPECT_EQ(fromLine, 1);
    // The status bar names the found line, not the one after it where a selection of the
    // whole line would leave the caret.
    EXPECT_EQ(frame->statusPane(7)->text(), "Ln 2, Col 1");
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(FindCommand, TheCommandMidSearchCancelsAndANewSearchShowsOnlyItsOwnLines)
{
    makeBigTree(temp.file("big"));
    writeFile(temp.file("small/one.c"), "other\n");
    {
        qm::platform::ScopedModalResponder dialog(answer("word", temp.file("big")));
        ASSERT_TRUE(frame->hub()->execute(cmd::FindInFiles));
    }
    EXPECT_EQ(menuText(), FindInFilesCommand::kRunningText);
    // Chosen again while the search runs: it stops, and no dialog comes.
    qm::platform::ScopedModalResponder none([](QDialog &, const std::string &) {
        // An unexpected dialog is reported and dismissed with 0, so the test fails instead of
        // waiting for an answer.
        ADD_FAILURE() << "the stop shows no dialog";
        return 0;
    });
    ASSERT_TRUE(frame->hub()->execute(cmd::FindInFiles));
    EXPECT_EQ(menuText(), FindInFilesCommand::kIdleText);
    // The menu text is back as soon as the command returns, but the pane's last line arrives
    // through the event loop and has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return findPane().endsWith("Cancelled"); }, 10000));
    EXPECT_FALSE(findPane().contains("occurrence(s)"));

    // Started again at once, stopped at once, then a search of the small tree: the pane holds
    // its lines only.
    {
        // This responder answers in place of the outer one until the block ends.
        qm::platform::ScopedModalResponder dialog(answer("word", temp.file("big")));
        ASSERT_TRUE(frame->hub()->execute(cmd::FindInFiles));
    }
    // Returns once the worker has ended. Output it had already sent may still be on its way, and
    // must not turn up among the lines of the next search.
    frame->findInFiles().stopAndWait();
    {
        qm::platform::ScopedModalResponder dialog(answer("other", temp.file("small")));
        ASSERT_TRUE(frame->hub()->execute(cmd::FindInFiles));
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return findPane().contains("occurrence(s) have been found."); }, 10000));
    EXPECT_EQ(findPane().toStdString(),
              "Searching for 'other'...\n" + temp.file("small/one.c").string()
                  + "(0):other\n1 occurrence(s) have been found.");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return menuText() == FindInFilesCommand::kIdleText; }, 10000));
}

TEST_F(FindCommand, ACloseMidSearchStopsTheWorker)
{
    makeBigTree(temp.file("big"));
    frame->show();
    {
        qm::platform::ScopedModalResponder dialog(answer("word", temp.file("big")));
        ASSERT_TRUE(frame->hub()->execute(cmd::FindInFiles));
    }
    // Without a search still running at this point the close below would prove nothing.
    ASSERT_TRUE(frame->findInFiles().isRunning());
    EXPECT_TRUE(frame->close());
    // Checked straight after close(), with no events processed in between, so the worker has to be
    // stopped within the close itself.
    EXPECT_FALSE(frame->findInFiles().isRunning());
}

} // namespace
