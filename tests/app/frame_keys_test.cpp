// What the keyboard and the pointer leave behind in the frame: chords of disabled commands never
// reach the source as text, and a command's prompt goes when the pointer leaves it.

#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "editor/document_manager.h"
#include "editor/zed_view.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

using namespace qm;

namespace {

struct Frame
{
    Frame()
    {
        app.setSettingsSection(std::make_unique<app::MemoryProfileSection>());
        ok = app.InitInstance({});
    }
    app::CZedApp app;
    bool ok = false;
    app::CMainFrame *frame() const { return app.mainFrame(); }
};

// Sound: with nothing connected, Alt+W, Alt+G, Alt+1 ... are swallowed. Faulty: the disabled
// commands' chords typed their letter into the source, and the next step refused to run.
TEST(FrameKeys, AltChordsOfDisabledCommandsNeverTypeIntoTheSource)
{
    test::TempDir dir;
    const std::string source = dir.write("main.c", "void main(void)\n{\n}\n").string();
    Frame f;
    ASSERT_TRUE(f.ok);
    ASSERT_TRUE(f.frame()->documents().openSourceFile(source));
    editor::CZedView *view = f.frame()->documents().activeView();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    const QString before = view->text();
    const struct
    {
        Qt::Key key;
        const char *name;
    } chords[] = {{Qt::Key_W, "Alt+W"}, {Qt::Key_G, "Alt+G"}, {Qt::Key_1, "Alt+1"},
                  {Qt::Key_2, "Alt+2"}, {Qt::Key_B, "Alt+B"}, {Qt::Key_S, "Alt+S"},
                  {Qt::Key_D, "Alt+D"}, {Qt::Key_R, "Alt+R"}, {Qt::Key_Q, "Alt+Q, no command"}};
    for (const auto &chord : chords) {
        SCOPED_TRACE(chord.name);
        QTest::keyClick(view, chord.key, Qt::AltModifier);
        EXPECT_EQ(view->text(), before);
        EXPECT_FALSE(view->isModified());
    }
    // Plain typing still types.
    QTest::keyClick(view, Qt::Key_X);
    EXPECT_NE(view->text(), before);
}

// Sound: "Ready" comes back when the pointer leaves a tool-bar button or a menu. Faulty: the
// last prompt stayed in the message pane.
TEST(FramePrompts, APromptGoesWhenThePointerLeaves)
{
    Frame f;
    ASSERT_TRUE(f.ok);
    app::CMainFrame *frame = f.frame();
    QLabel *message = frame->statusPane(0);
    QToolBar *bar = frame->toolBars().front();
    QAction *first = nullptr;
    for (QAction *a : bar->actions()) {
        if (!a->isSeparator() && bar->widgetForAction(a)) {
            first = a;
            break;
        }
    }
    ASSERT_NE(first, nullptr);
    first->hover();
    EXPECT_NE(message->text(), "Ready");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar->widgetForAction(first), &leave);
    EXPECT_EQ(message->text(), "Ready");

    QMenu *menu = frame->hub()->menu(resources::MenuId::Project);
    ASSERT_NE(menu, nullptr);
    menu->actions().front()->hover();
    EXPECT_NE(message->text(), "Ready");
    QApplication::sendEvent(menu, &leave);
    EXPECT_EQ(message->text(), "Ready");
}

// Sound: the target and run-state panes are as wide as their sizing texts with their trailing
// blanks. Faulty: the blanks were lost and the panes were cut to the bare words.
TEST(FramePrompts, StatusPanesTakeTheirSizingTextsWithTheirBlanks)
{
    Frame f;
    ASSERT_TRUE(f.ok);
    const QFontMetrics metrics(f.frame()->statusBar()->font());
    for (const int index : {2, 5}) {
        SCOPED_TRACE(index);
        const std::string sizing
            = resources::loadString(app::CMainFrame::StatusPaneIds[size_t(index)]);
        ASSERT_EQ(sizing.back(), ' ');
        EXPECT_GE(f.frame()->statusPane(index)->minimumWidth(),
                  metrics.horizontalAdvance(QString::fromStdString(sizing)));
    }
}

} // namespace

// Sound: with a document open every item of the Window menu works. Faulty: Cascade and Tile had
// no handler and stayed grey for ever.
TEST(FrameMenus, NoWindowMenuItemIsGreyWithADocumentOpen)
{
    test::TempDir dir;
    const std::string source = dir.write("main.c", "void main(void)\n{\n}\n").string();
    Frame f;
    ASSERT_TRUE(f.ok);
    ASSERT_TRUE(f.frame()->documents().openSourceFile(source));
    f.frame()->hub()->refresh();
    QMenu *window = f.frame()->hub()->menu(resources::MenuId::Window);
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->actions().isEmpty());
    for (QAction *item : window->actions()) {
        if (!item->isSeparator()) {
            EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
        }
    }
}
