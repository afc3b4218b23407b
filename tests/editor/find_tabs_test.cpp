/*
 * Drives the editor through its real views, dialogs and PDF output and reads the result back from
 * the view, the document or the dialog. Nearly all the tests share one fixture, which writes a
 * source file into a temporary directory, opens it through the document manager and fires commands
 * by number from the view's own handler table. Where a command opens a modal dialog, a scoped
 * responder plays the user; it has to exist before the command runs, because the command does not
 * return until the dialog is answered.
 */
#include "editor/document_manager.h"
#include "editor/get_lang_dialog.h"
#include "editor/find_dialogs.h"
#include "editor/print_support.h"
#include "editor/source_doc_template.h"
#include "editor/tabs_dialog.h"
#include "editor/zed_doc.h"
#include "editor/zed_view.h"
#include "platform/gui/modal_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QMdiArea>
#include <QPushButton>

#include <map>

using namespace qm;
using editor::CZedView;

namespace {

struct Editing : ::testing::Test
{
    test::TempDir dir;
    QMdiArea area;
    // Takes area by reference, so area has to be declared above it: members are built in order and
    // destroyed in reverse.
    editor::DocumentManager documents{area, nullptr};

    Editing()
    {
        area.show();
        documents.registerLanguages(QM_SOURCE_DIR "/resources/IDEfiles", nullptr);
    }
    CZedView *open(const std::string &name, const std::string &text)
    {
        // EXPECT rather than ASSERT, which cannot be used in a function returning a value. After a
        // failed open the test goes on with whatever view is active.
        EXPECT_TRUE(documents.openSourceFile(dir.write(name, text).string()));
        return documents.activeView();
    }
    static void run(CZedView &view, int id)
    {
        // The first entry with the id is run and ends the search, so the failure below is reached
        // only when no entry matches.
        for (auto &[command, handler] : view.commandHandlers()) {
            if (command == id)
                return handler();
        }
        ADD_FAILURE() << "no handler for " << id;
    }
};

// The match is exact, mnemonic ampersand included, so callers pass "Replace &All"; nullptr when no
// button has that text.
QPushButton *button(QDialog &dialog, const QString &text)
{
    for (QPushButton *b : dialog.findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Sound: Replace All marks the document changed at once and is one undo step.
TEST_F(Editing, ReplaceAllMarksTheTitleAtOnce)
{
    CZedView *view = open("main.c", "a = a + aa;\n");
    ASSERT_NE(view, nullptr);
    platform::ScopedModalResponder dialogs([view](QDialog &dialog, const std::string &name) {
        EXPECT_EQ(name, "ReplaceDlg");
        dialog.findChild<QLineEdit *>("FindWhat")->setText("a");
        dialog.findChild<QLineEdit *>("ReplaceWith")->setText("ba");
        button(dialog, "Replace &All")->click();
        EXPECT_EQ(view->GetDocument().title(), "main.c*") << "while the dialog is open";
        return int(QDialog::Rejected);
    });
    run(*view, 57641);
    // All four matches become "ba", the two in "aa" giving "baba". The "a" inside an inserted "ba"
    // is not matched again.
    EXPECT_EQ(view->text(), "ba = ba + baba;\n");
    view->undo();
    EXPECT_EQ(view->text(), "a = a + aa;\n");
    // The single undo also brings the document back to its unmodified state, so the star goes.
    EXPECT_EQ(view->GetDocument().title(), "main.c");
}

// F3 and Shift+F3 repeat the last search, also in another document's view.
TEST_F(Editing, FindNextAndPreviousUseTheLastText)
{
    CZedView *first = open("one.c", "x counter y counter z\n");
    platform::ScopedModalResponder dialogs([](QDialog &dialog, const std::string &) {
        dialog.findChild<QLineEdit *>("FindWhat")->setText("counter");
        button(dialog, "&Find Next")->click();
        return dialog.result();
    });
    first->setCursorPosition(0, 0);
    run(*first, 57636);
    int l1 = 0, i1 = 0, l2 = 0, i2 = 0;
    first->getSelection(&l1, &i1, &l2, &i2);
    // The two matches start at columns 2 and 12; the start column of the selection tells which one
    // was found.
    EXPECT_EQ(i1, 2);
    run(*first, 33296);
    first->getSelection(&l1, &i1, &l2, &i2);
    EXPECT_EQ(i1, 12);
    run(*first, 33297);
    first->getSelection(&l1, &i1, &l2, &i2);
    EXPECT_EQ(i1, 2);

    CZedView *second = open("two.c", "int counter;\n");
    second->setCursorPosition(0, 0);
    // Nothing was searched for in this view before, so the text has to come from the search made
    // in the first one.
    run(*second, 33296);
    EXPECT_EQ(second->selectedText(), "counter");
}

// Select Language lists the languages sorted with the first chosen; OK with another one
// re-colours the document, Cancel and a double click behave as the buttons do.
TEST_F(Editing, SelectLanguageSwitchesTheDocumentOnOk)
{
    CZedView *view = open("notes.txt", "mov a, #1\n");
    ASSERT_EQ(view->GetDocument().language(), "Default");
    const struct
    {
        const char *pick; ///< nullptr: OK on the first entry
        bool doubleClick;
        int result;
        const char *language;
    } cases[] = {
        {"C", false, QDialog::Rejected, "Default"},
        {nullptr, false, QDialog::Accepted, "Assembly"},
        {"C", true, QDialog::Accepted, "C"},
    };
    // The rows share one document and build on each other: Cancel leaves Default, OK then gives
    // Assembly, and the double click turns that into C.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &name) {
            EXPECT_EQ(name, "CGetLangDlg");
            auto *list = dialog.findChild<QListWidget *>("Languages");
            EXPECT_EQ(list->item(0)->text(), "Assembly");
            EXPECT_EQ(list->currentRow(), 0);
            if (!c.pick)
                return c.result;
            QListWidgetItem *item = list->findItems(c.pick, Qt::MatchExactly).value(0);
            list->setCurrentItem(item);
            if (c.doubleClick) {
                emit list->itemDoubleClicked(item);
                // Here the dialog's own result is returned, so the double click itself must have
                // accepted it; the other rows dictate the result.
                return dialog.result();
            }
            return c.result;
        });
        run(*view, 32914);
        EXPECT_EQ(view->GetDocument().language(), c.language);
    }
}

TEST(SelectLanguage, EmptyListGivesDefault)
{
    editor::CGetLangDlg dialog({});
    EXPECT_EQ(dialog.list()->count(), 0);
    EXPECT_EQ(dialog.language(), "Default");
}

TEST_F(Editing, BookmarksToggleAndWrap)
{
    CZedView *view = open("main.c", "0\n1\n2\n3\n4\n");
    for (int line : {1, 3}) {
        view->GoToLine(line);
        run(*view, 45267);
    }
    view->GoToLine(3);
    run(*view, 45300);
    EXPECT_EQ(view->GetCaretLine(), 1) << "past the last, from the top";
    run(*view, 45333);
    EXPECT_EQ(view->GetCaretLine(), 3) << "before the first, from the bottom";
    run(*view, 45366);
    run(*view, 45300);
    EXPECT_EQ(view->GetCaretLine(), 1);
    run(*view, 45267);
    run(*view, 45300);
    EXPECT_EQ(view->GetCaretLine(), 1) << "no bookmark left: the caret stays";
}

// Printing to PDF: a text of many lines fills more pages than a short one, and the print
// command without the dialog uses the shared printer.
TEST_F(Editing, PrintsToPdfPageByPage)
{
    auto pages = [](const std::string &pdf) {
        size_t count = 0;
        // "/Type /Page" is also the start of "/Type /Pages", the page tree node, so a hit counts
        // only if its 12 characters differ from that.
        for (size_t at = pdf.find("/Type /Page"); at != std::string::npos;
             at = pdf.find("/Type /Page", at + 1))
            count += pdf.compare(at, 12, "/Type /Pages") != 0;
        return count;
    };
    std::string longText;
    for (int i = 0; i < 150; ++i)
        longText += "int line" + std::to_string(i) + ";\n";
    CZedView *shortView = open("short.c", "int a;\n");
    CZedView *longView = open("long.c", longText);
    editor::EditorPrinting &printing = documents.sourceDocuments().printing();
    printing.printer().setOutputFormat(QPrinter::PdfFormat);
    printing.printer().setPageSize(QPageSize(QPageSize::A4));
    printing.printer().setOutputFileName(QString::fromStdString(dir.file("short.pdf").string()));
    ASSERT_TRUE(printing.OnFilePrint(*shortView, false));
    // Both jobs go through the same printer object, so the name must change in between or the
    // second would go to short.pdf.
    printing.printer().setOutputFileName(QString::fromStdString(dir.file("long.pdf").string()));
    run(*longView, 57608);
    EXPECT_EQ(pages(test::readFile(dir.file("short.pdf"))), 1u);
    // About 60 lines of 10 points fit on an A4 page.
    const size_t longPages = pages(test::readFile(dir.file("long.pdf")));
    // 150 lines at about 60 a page make 3 pages; the bounds leave one page either way for other
    // line heights.
    EXPECT_GE(longPages, 2u);
    EXPECT_LE(longPages, 4u);
}

TEST_F(Editing, TabConfigurationChangesOnlyTheSelectedLanguage)
{
    CZedView *c = open("main.c", "\tx;\n");
    CZedView *asm51 = open("boot.asm", "\tmov a, #1\n");
    ASSERT_TRUE(documents.SetLanguageTabWidth("Assembly", 8));
    // The view was open before the change, so a new width must reach existing views too.
    EXPECT_EQ(asm51->tabWidth(), 8);
    EXPECT_FALSE(documents.SetLanguageTabWidth("C", 0));

    editor::CTabsDlg dialog(documents);
    dialog.selectLanguage("Assembly");
    EXPECT_EQ(dialog.tabWidthText(), "8");
    dialog.selectLanguage("C");
    EXPECT_EQ(dialog.tabWidthText(), "4");
    EXPECT_FALSE(dialog.tabsAsSpaces());

    // A width of 0 is refused and the dialog stays open.
    dialog.setTabWidthText("0");
    // Has to be in place before accept(), which raises the message.
    test::ScriptedMessageBox boxes;
    boxes.expectOk("between 1 and 32");
    dialog.accept();
    // Rejected is also the result of a QDialog that has not finished, so this shows that accept()
    // did not go through.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(documents.GetLanguageTabWidth("C"), 4);

    dialog.setTabWidthText("2");
    dialog.setTabsAsSpaces(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(documents.GetLanguageTabWidth("C"), 2);
    EXPECT_TRUE(documents.GetLanguageTabsAsSpaces("C"));
    EXPECT_EQ(c->tabWidth(), 2);
    // Tabs as spaces is the opposite of the view's flag, hence true above and false here.
    EXPECT_FALSE(c->indentationsUseTabs());
    EXPECT_EQ(asm51->tabWidth(), 8) << "the other language keeps its own";
}

} // namespace
