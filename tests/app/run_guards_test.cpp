// What the frame asks before the target runs on: the active source still is what was
// downloaded, and after repeated errors whether the hardware should be reset.

#include "adapter/adapter_connection.h"
#include "app/connect_commands.h"
#include "app/main_frame.h"
#include "app/run_control_host_p.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "editor/document_manager.h"
#include "editor/zed_view.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

TEST(SourceUnchanged, AModifiedBufferStopsTheRunUnlessAllowed)
{
    test::TempDir dir;
    const std::string source = dir.write("main.c", "void main(void)\n{\n}\n").string();
    app::CZedApp app;
    app.setSettingsSection(std::make_unique<app::MemoryProfileSection>());
    ASSERT_TRUE(app.InitInstance({}));
    app::CMainFrame *frame = app.mainFrame();
    // The host under test is built by hand from the frame's own parts, so its effects can be read
    // back through the frame, its view and its session.
    app::WindowRunHost host({*frame, frame->debugSession(), frame->documents(),
                             frame->connectCommands(), *frame->hub(), frame->buildManager(),
                             frame->busyPump()});
    test::ScriptedMessageBox boxes;

    // No view at all, then an unchanged one: the target may run.
    EXPECT_TRUE(host.checkSourceUnchanged());
    ASSERT_TRUE(frame->documents().openSourceFile(source));
    editor::CZedView *view = frame->documents().activeView();
    ASSERT_NE(view, nullptr);
    view->SetPcLineMark(1);
    EXPECT_TRUE(host.checkSourceUnchanged());
    EXPECT_NE(view->marksAt(1), 0u);

    view->insertAt("int x;\n", 0, 0);
    ASSERT_TRUE(view->IsBufferModified());
    boxes.expectOk("File has been modified since the last download");
    // Refusing the run has side effects too: the marks are cleared and the session no longer
    // counts as downloaded.
    EXPECT_FALSE(host.checkSourceUnchanged());
    EXPECT_EQ(boxes.requests().at(0).icon, platform::Icon::Warning);
    EXPECT_EQ(view->marksAt(1), 0u) << "the marks no longer match the code";
    EXPECT_FALSE(frame->debugSession().snapshot().downloaded);

    // The buffer is still modified, but the setting lets the run go ahead without asking; the
    // request count stays at one.
    frame->debugSession().setAllowModifiedDebug(true);
    EXPECT_TRUE(host.checkSourceUnchanged());
    EXPECT_EQ(boxes.requests().size(), 1u);
}

// The reset question comes once between two connects or target failures.
TEST(HardwareReset, AskedOnceUntilTheNextConnectOrFailure)
{
    app::CZedApp app;
    app.setSettingsSection(std::make_unique<app::MemoryProfileSection>());
    ASSERT_TRUE(app.InitInstance({}));
    app::CMainFrame *frame = app.mainFrame();
    test::ScriptedMessageBox boxes;
    boxes.expect(platform::Answer::Cancel, "recommended that the hardware be reset");
    EXPECT_EQ(frame->connectCommands().AskHardwareReset(), 0);
    // The second call must return 0 without a box, as only one answer has been scripted and the
    // count must remain one.
    EXPECT_EQ(frame->connectCommands().AskHardwareReset(), 0);
    EXPECT_EQ(boxes.requests().size(), 1u);
    // A target failure arms the question again, so the next call asks a second time.
    frame->connectCommands().OnTargetFailure(0);
    boxes.expect(platform::Answer::Cancel, "Do you want to reset now?");
    EXPECT_EQ(frame->connectCommands().AskHardwareReset(), 0);
    EXPECT_EQ(boxes.requests().size(), 2u);
    // Both questions were cancelled, so asking must not have connected the adapter.
    EXPECT_FALSE(frame->adapterConnection().isConnected());
}

} // namespace
