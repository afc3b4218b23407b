// Editing in the real frame as the user does it, by keys: the Find dialog and what the status
// bar says of the caret.

#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "editor/document_manager.h"
#include "editor/zed_view.h"
#include "platform/gui/modal_dialog.h"
#include "resources/command_ids.h"
#include "tests/app/frame_start.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

using namespace qm;

namespace {

struct EditingFrame : ::testing::Test
{
    void SetUp() override
    {
        frame = test::startFrame(app, {});
        ASSERT_NE(frame, nullptr);
        // Keys reach the commands only in the active window.
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame, 2000));
    }
    editor::CZedView *open(const std::string &name, const std::string &text)
    {
        const std::string source = dir.write(name, text).string();
        EXPECT_TRUE(frame->documents().openSourceFile(source));
        editor::CZedView *view = frame->documents().activeView();
        EXPECT_NE(view, nullptr);
        return view;
    }

    test::TempDir dir;
    app::CZedApp app;
    app::CMainFrame *frame = nullptr;
};

} // namespace

// Sound: Ctrl+F, a word, Return, Return: the dialog stays open and the second Return finds the
// second match, the text unchanged. Faulty: the first Return closed the dialog, and the next
// one went to the editor and replaced the match with a line break.
TEST_F(EditingFrame, TheFindDialogStaysOpenForFindNext)
{
    editor::CZedView *view = open("main.c", "int count;\nvoid f(void) { count++; }\n"
                                            "void g(void) { count--; }\n");
    ASSERT_NE(view, nullptr);
    const QString before = view->text();
    view->setCursorPosition(0, 0);
    view->setFocus();
    std::vector<int> foundLines;
    bool stayedOpen = true;
    platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &name) {
        EXPECT_EQ(name, "FindDlg");
        auto *what = dialog.findChild<QLineEdit *>("FindWhat");
        EXPECT_NE(what, nullptr);
        if (!what)
            return int(QDialog::Rejected);
        what->setText("count");
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(what, Qt::Key_Return);
            stayedOpen = stayedOpen && dialog.isVisible();
            int line = 0, index = 0;
            view->getCursorPosition(&line, &index);
            foundLines.push_back(line);
        }
        QTest::keyClick(what, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        return dialog.result();
    });
    test::ScriptedMessageBox boxes;
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(foundLines, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(view->selectedText(), "count");
    EXPECT_EQ(view->text(), before);
    EXPECT_TRUE(boxes.texts().empty());
}

// Sound: the status bar's Ln/Col names the active document's caret after a tab switch, and
// a caret moved in a document behind the active one leaves it alone. Faulty: it kept the
// previous document's place.
TEST_F(EditingFrame, LnColFollowsTheActiveDocument)
{
    editor::CZedView *first = open("a.c", "int a;\n");
    editor::CZedView *second = open("b.c", "int b;\n\nint c;\n");
    ASSERT_TRUE(first && second);
    QLabel *pane = frame->statusPane(7);
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Down);
    QTest::keyClick(second, Qt::Key_Down);
    QTest::keyClick(second, Qt::Key_Right);
    // The editor tells of the caret when it next paints.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->text() == "Ln 3, Col 2"; }, 2000))
        << pane->text().toStdString();

    QMdiArea *area = frame->mdiArea();
    for (QMdiSubWindow *window : area->subWindowList()) {
        if (window->windowTitle().startsWith("a.c"))
            area->setActiveSubWindow(window);
    }
    ASSERT_EQ(frame->documents().activeView(), first);
    EXPECT_EQ(pane->text(), "Ln 1, Col 1");
    second->setCursorPosition(1, 0);
    QTest::qWait(50);
    EXPECT_EQ(pane->text(), "Ln 1, Col 1");
}

// Sound: the Find in Files dialog's labels show their mnemonic underlined, not a literal "&",
// and the File Backup Setting dialog is wide enough for its whole caption. Faulty: the folder
// row read "In &folder:", and the caption was cut to "Enter th... kup files".
TEST_F(EditingFrame, DialogLabelsAndCaptionsShowWhole)
{
    std::vector<std::string> literal;
    int captionWidth = 0, dialogWidth = 0;
    platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &name) {
        if (name == "FindInFilesDialog") {
            for (QLabel *label : dialog.findChildren<QLabel *>()) {
                if (label->text().contains('&') && !label->buddy())
                    literal.push_back(label->text().toStdString());
            }
        } else {
            captionWidth = dialog.fontMetrics().horizontalAdvance(dialog.windowTitle());
            dialogWidth = dialog.width();
        }
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::FindInFiles));
    EXPECT_TRUE(literal.empty()) << literal.front();
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::FileBackupSetting));
    EXPECT_GT(captionWidth, 0);
    EXPECT_GT(dialogWidth, captionWidth);
}
