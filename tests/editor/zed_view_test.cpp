/*
 * Drives CZedView the way the program does: files written to a temporary folder are opened through
 * a DocumentManager into a shown QMdiArea, and the resulting views are edited, clicked and
 * painted. Results are read back from Scintilla's styles, from the marks, from the drawn pixels,
 * and from a host that records what the views ask of it. The tests cover colouring by language,
 * sharing between frames and panes of one document, the F9 key, the context menu and the gutter.
 */
#include "editor/zed_view.h"

#include "editor/child_frame.h"
#include "editor/document_manager.h"
#include "editor/model/lang_config.h"
#include "editor/source_doc_template.h"
#include "editor/zed_doc.h"
#include "editor/zed_lexer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>

#include <filesystem>

using namespace qm;
using editor::CZedView;
using editor_model::markBit;

namespace {

// Stands in for the program around the editor. Posted commands are only noted, not run, whereas
// the two context menu calls are noted and then passed to PlainEditorHost, from which the tests
// read the record and the menu texts back.
class RecordingHost : public editor::PlainEditorHost
{
public:
    void postCommand(int id) override { posted.push_back(id); }
    bool isConnected() const override { return connected; }
    bool symbolsLoaded() const override { return symbols; }
    bool browseLoaded() const override { return browse; }
    void storeContextRecord(const editor::EditorContextRecord &r) override
    {
        calls.push_back("store");
        PlainEditorHost::storeContextRecord(r);
    }
    void showContextMenu(const editor_model::EditorContextMenuTexts &texts, int x,
                         int y) override
    {
        calls.push_back("show");
        PlainEditorHost::showContextMenu(texts, x, y);
    }
    std::vector<int> posted;
    std::vector<std::string> calls;
    // What the host answers when a view asks; a test sets these before it opens the menu.
    bool connected = false, symbols = false, browse = false;
};

// The order of the members matters: documents refers to area and host, so it is built after them
// and destroyed before them.
struct Views : ::testing::Test
{
    test::TempDir dir;
    RecordingHost host;
    QMdiArea area;
    editor::DocumentManager documents{area, nullptr, &host};

    // The area is shown so that views really paint, and its small size limits how many lines are
    // in sight. Languages are registered before a file is opened, since a view's lexer is expected
    // to have one by extension.
    Views()
    {
        area.resize(500, 400);
        area.show();
        documents.registerLanguages(QM_SOURCE_DIR "/resources/IDEfiles", nullptr);
    }
    // A failed open is reported but does not stop the test, so callers assert on the returned view
    // before using it.
    CZedView *open(const std::string &name, const std::string &text)
    {
        EXPECT_TRUE(documents.openSourceFile(dir.write(name, text).string()));
        return documents.activeView();
    }
    // The style of the first byte of `what` in the text, after the whole text is coloured.
    static int styleOf(CZedView &view, const std::string &what)
    {
        // The first occurrence counts, so `what` must be long enough to pick out the intended
        // place: "int b" and "int d" rather than "int".
        const std::string text = view.GetDocument().bytes();
        const auto at = text.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        view.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
        return int(view.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at));
    }
    static int styleOfGroup(CZedView &view, const std::string &group)
    {
        const auto *config = view.zedLexer()->config();
        EXPECT_NE(config, nullptr);
        // An unknown group fails the test, then falls back to group 0 so that the empty optional
        // is not read.
        const auto index = config ? config->groupIndex(group) : std::nullopt;
        EXPECT_TRUE(index.has_value()) << group;
        return editor::CZedLexer::styleOfGroup(index.value_or(0));
    }
};

TEST_F(Views, ColoursCAndAssembly)
{
    CZedView *c = open("main.c", "/* one\n two */ int x = 12 + y; // end\nchar *s = \"a\\\"b\";\n"
                                 "__xdata unsigned char buffer;\n");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->zedLexer()->language(), std::string("C"));
    // "two" checks that a comment goes on over a line end, and the escaped quote with b that a
    // string does not stop at that quote.
    const struct
    {
        const char *text;
        const char *group;
    } cCases[] = {
        {"one", "Comment"}, {"two", "Comment"},    {"int", "Keyword"},
        {"12", "Number"},   {"+", "Operator"},     {"end", "Comment"},
        {"\\\"b", "String"}, {"__xdata", "Storage"}, {"x =", "Text"},
    };
    for (const auto &k : cCases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(styleOf(*c, k.text), styleOfGroup(*c, k.group));
    }

    CZedView *asm51 = open("boot.a51", "start:  MOV A, #12 ; load\n        DB \"text\"\n");
    ASSERT_NE(asm51, nullptr);
    EXPECT_EQ(asm51->zedLexer()->language(), std::string("Assembly"));
    const struct
    {
        const char *text;
        const char *group;
    } asmCases[] = {
        {"MOV", "Mnemonic"}, {"A,", "Register"}, {"12", "Number"},
        {"load", "Comment"}, {"DB", "Directive"}, {"text", "String"},
    };
    for (const auto &k : asmCases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(styleOf(*asm51, k.text), styleOfGroup(*asm51, k.group));
    }
}

// Sound: opening a long file colours what is shown, the rest when it comes into view.
// Faulty: giving the view its lexer coloured the whole text before the first paint.
TEST_F(Views, OpeningColoursOnlyWhatIsShown)
{
    // The text comes to 457,780 bytes, so the limit below is 45,778, some two thousand lines and
    // far more than a 400 pixel high area can show.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "int value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    CZedView *view = open("long.c", text);
    ASSERT_NE(view, nullptr);
    // Lets the first paint happen, which colours the lines in sight.
    QApplication::processEvents();
    const long styled = view->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    EXPECT_GT(styled, 0);
    EXPECT_LT(styled, long(text.size()) / 10);
    // This has to come last, as styleOf colours the whole text and would spoil the measurement.
    EXPECT_EQ(styleOf(*view, "int value19999"), styleOfGroup(*view, "Keyword"));
}

// Sound: a comment left open at a line's end colours the next line even when only that line
// is coloured again (the open comment is carried in the line state).
TEST_F(Views, OpenCommentCarriesIntoLaterLines)
{
    CZedView *view = open("main.c", "int a; /* open\nint b;\nint c; */ int d;\n");
    ASSERT_NE(view, nullptr);
    const int comment = styleOfGroup(*view, "Comment");
    EXPECT_EQ(styleOf(*view, "int b"), comment);
    EXPECT_EQ(styleOf(*view, "int d"), styleOfGroup(*view, "Keyword"));
    // Edit the middle line only: it stays inside the comment.
    view->setCursorPosition(1, 0);
    view->insert("x");
    EXPECT_EQ(styleOf(*view, "xint b"), comment);
}

// What is done through one frame is read through the other: text, undo history and marks belong to
// the document, while each view has its own cursor.
TEST_F(Views, FramesOfOneDocumentShareTextUndoAndMarks)
{
    CZedView *first = open("main.c", "a\nb\nc\n");
    ASSERT_NE(first, nullptr);
    editor::CZedDoc &doc = first->GetDocument();
    // A second frame on the same document, so the count of open documents stays at 1.
    CZedView *second = documents.sourceDocuments().addFrame(doc)->view();
    ASSERT_NE(second, first);
    EXPECT_EQ(documents.snapshot().openDocuments, 1);

    first->setCursorPosition(0, 0);
    first->insert("x");
    EXPECT_EQ(second->text(), "xa\nb\nc\n");
    EXPECT_EQ(doc.title(), "main.c*");
    second->undo();
    EXPECT_EQ(first->text(), "a\nb\nc\n");
    EXPECT_FALSE(doc.IsModified());

    // A breakpoint and the PC on one line show as a single combined mark, not as two bits.
    // Clearing the PC must bring the plain breakpoint mark back rather than leave the line empty.
    first->AddEnabledBreakpointMark(1);
    first->SetPcLineMark(1);
    EXPECT_EQ(second->marksAt(1), markBit(editor_model::kMarkPcOnEnabledBreakpoint));
    second->ClearPcLineMark(1);
    EXPECT_EQ(first->marksAt(1), markBit(editor_model::kMarkEnabledBreakpoint));
    // The line count itself means the last line; one more is ignored.
    first->MarkErrorLine(first->lines());
    EXPECT_EQ(second->marksAt(first->lines() - 1), markBit(editor_model::kMarkGoTo));
    first->MarkErrorLine(first->lines() + 1);
    first->ClearAllMarks();
    EXPECT_EQ(second->marksAt(1), 0u);
    EXPECT_EQ(second->marksAt(first->lines() - 1), markBit(editor_model::kMarkGoTo));

    // The splitter: at most two rows and two columns, each pane a view of the same text.
    editor::CChildFrame *frame = documents.sourceDocuments().framesOf(doc).front();
    // A second split in the same direction is refused; one each way gives 2 x 2 = 4 panes.
    EXPECT_TRUE(frame->splitRows());
    EXPECT_FALSE(frame->splitRows());
    EXPECT_TRUE(frame->splitColumns());
    EXPECT_FALSE(frame->splitColumns());
    ASSERT_EQ(frame->paneCount(), 4);
    CZedView *pane = frame->views().back();
    EXPECT_EQ(pane->minimumSize(), QSize(10, 10));
    pane->setCursorPosition(2, 0);
    pane->insert("y");
    EXPECT_EQ(first->text(), "a\nb\nyc\n");
    EXPECT_EQ(pane->zedLexer()->language(), std::string("C"));
    EXPECT_EQ(pane->marksAt(first->lines() - 1), markBit(editor_model::kMarkGoTo));
}

// Sound: F9 held down posts the breakpoint command once. Faulty: every auto-repeated press
// toggled the breakpoint again.
TEST_F(Views, HeldF9TogglesOnce)
{
    CZedView *view = open("main.c", "a\n");
    ASSERT_NE(view, nullptr);
    // One real press followed by three auto-repeats, as Qt flags them while a key is held.
    for (bool repeat : {false, true, true, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(view, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F9, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    EXPECT_EQ(host.posted, std::vector<int>{CZedView::kToggleBreakpointCommand});
    EXPECT_EQ(view->text(), "a\n");
}

// The context menu offers the word at the point, or the one-line selection; the record is
// stored before the menu opens, as the chosen command runs inside it.
TEST_F(Views, ContextMenuOffersTheWordAndStoresTheRecordFirst)
{
    const std::string longLine(3000, 'x');
    CZedView *view = open("main.c", "counter = 1;\n" + longLine + "\n");
    ASSERT_NE(view, nullptr);
    // Turns a line and column into a point in the view. The 2 pixels move it down from the line's
    // top edge into the line itself.
    auto pointOf = [&](int line, int index) {
        const long pos = view->positionFromLineIndex(line, index);
        return QPoint(int(view->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, pos)),
                      int(view->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, pos))
                          + 2);
    };
    // Adding to the watch needs both connected and symbols, going to a definition or reference
    // needs browse. The word appears in a menu text only when its command is enabled, yet the
    // record holds it in each case.
    const struct
    {
        bool connected, symbols, browse;
        const char *addDefault, *definition;
        bool watchEnabled, browseEnabled;
    } cases[] = {
        {false, false, false, "Add to Watch as Default Type", "Go to Definition of", false, false},
        {true, true, false, "Add counter to Watch as Default Type", "Go to Definition of", true,
         false},
        {false, false, true, "Add to Watch as Default Type", "Go to Definition of counter", false,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.addDefault);
        host.connected = c.connected;
        host.symbols = c.symbols;
        host.browse = c.browse;
        host.calls.clear();
        // Column 3 lies inside "counter", and the caret column in the record follows the point
        // clicked.
        view->OnRButtonUp(pointOf(0, 3), QPoint());
        EXPECT_EQ(host.calls, (std::vector<std::string>{"store", "show"}));
        EXPECT_EQ(host.menu().addDefault, c.addDefault);
        EXPECT_EQ(host.menu().goToDefinition, c.definition);
        EXPECT_EQ(host.menu().addToWatchEnabled, c.watchEnabled);
        EXPECT_EQ(host.menu().goToDefinitionEnabled, c.browseEnabled);
        EXPECT_EQ(host.menu().goToReferenceEnabled, c.browseEnabled);
        EXPECT_EQ(host.record().watchWord, "counter");
        EXPECT_EQ(host.record().line, 0);
        EXPECT_EQ(host.record().caretColumn, 3);
    }
    // On ";" nothing is offered; a long line is stored whole.
    host.connected = host.symbols = host.browse = true;
    // Column 11 of "counter = 1;" is the semicolon. With each host flag on, the commands are still
    // disabled, because the selected text is no word to look up.
    view->setSelection(0, 11, 0, 12);
    view->OnRButtonUp(pointOf(0, 11), QPoint());
    EXPECT_EQ(host.record().watchWord, ";");
    EXPECT_FALSE(host.menu().addToWatchEnabled);
    EXPECT_FALSE(host.menu().goToDefinitionEnabled);
    view->OnRButtonUp(pointOf(1, 5), QPoint());
    EXPECT_EQ(host.record().lineText, longLine + "\n");
    // A selection across lines is not offered: the word at the caret is.
    view->setSelection(0, 0, 1, 2);
    view->OnRButtonUp(pointOf(0, 2), QPoint());
    EXPECT_EQ(host.record().watchWord, "counter");
}

// The gutter as drawn: each mark kind's figure in its colour at its centre.
TEST_F(Views, GutterDrawsEachMarkKind)
{
    CZedView *view = open("main.c", "k1\nk2\nk3\nk4\nk5\nk6\nplain\n");
    ASSERT_NE(view, nullptr);
    view->MarkErrorLine(0);
    view->SetPcLineMark(1);
    view->AddEnabledBreakpointMark(2);
    view->AddDisabledBreakpointMark(3);
    view->AddEnabledBreakpointMark(4);
    view->SetPcLineMark(4);
    view->AddDisabledBreakpointMark(5);
    view->SetPcLineMark(5);
    view->setCursorPosition(6, 0);
    view->ensureLineVisible(0);
    QApplication::processEvents();
    const QImage shot = view->viewport()->grab().toImage();
    // Leaves the picture in the working directory, where it can be looked at when a colour check
    // fails.
    shot.save(QString::fromStdString((std::filesystem::current_path() / "gutter.png").string()));

    const editor_model::MarkRect r = view->markRect();
    // The mark rectangle is measured from the top of its line, so its bottom serves as the line
    // height.
    const int h = r.bottom;
    auto pixel = [&](int line, int x, int y) { return QColor(shot.pixel(x, line * h + y)); };
    const QColor red(255, 0, 0), blue(0, 0, 225), dot(200, 0, 0), grey(150, 150, 150);
    const auto box = editor_model::executionBoxRect(r);
    const int boxX = (box.left + box.right) / 2, boxY = (box.top + box.bottom) / 2;
    const auto disc = *editor_model::dotRect(r);
    const int dotX = (disc.left + disc.right) / 2, dotY = (disc.top + disc.bottom) / 2;
    EXPECT_EQ(pixel(0, boxX, boxY), red);
    EXPECT_EQ(pixel(1, boxX, boxY), blue);
    EXPECT_EQ(pixel(2, dotX, dotY), dot);
    EXPECT_EQ(pixel(3, dotX, dotY), grey);
    // Kinds 5 and 6: the box is drawn over the dot, whose rim shows around it.
    auto shows = [&](int line, const QColor &colour) {
        for (int y = 0; y < h; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (pixel(line, x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_EQ(pixel(4, boxX, boxY), blue);
    EXPECT_TRUE(shows(4, dot));
    EXPECT_EQ(pixel(5, boxX, boxY), blue);
    EXPECT_TRUE(shows(5, grey));
    // The counter-check: a breakpoint without the PC shows no blue anywhere in its cell.
    EXPECT_FALSE(shows(2, blue));
    EXPECT_NE(pixel(6, boxX, boxY), blue) << "a line without marks";
}

} // namespace
