// The editor's debug marks in the real frame, offscreen, over the simulated adapter on a real
// pty as COM1, with a program of two files: a breakpoint named by its bare file name marks its
// own document, and the execution box is on the PC's line in one document only.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"

#include "tests/support/debug_session_test_access.h"
#include "tests/support/scripted_message_box.h"

#include "app/build_commands.h"
#include "app/debug_commands.h"
#include "app/main_frame.h"
#include "debug/bp_if.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "editor/document_manager.h"
#include "editor/model/editor_rules.h"
#include "editor/zed_view.h"
#include "objfiles/sym_file.h"
#include "platform/message_pump.h"
#include "toolchain/project_build_config.h"

#include <gtest/gtest.h>

using namespace qm;
namespace marks = qm::editor_model;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

const std::string kFileA = QM_FIXTURES_DIR "/debug/marks_a.c";
const std::string kFileB = QM_FIXTURES_DIR "/debug/marks_b.c";

// Family 20 connected, marks_a.omf downloaded, both files in the project and open.
class EditorMarks : public test::ConnectedFrame
{
protected:
    EditorMarks() : ConnectedFrame(20, {}) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ConnectedFrame::SetUp());
        toolchain::ProjectBuildConfig &record = frame->buildCommands().buildConfig();
        record.projectFiles = {kFileA, kFileB};
        ASSERT_NO_FATAL_FAILURE(download(QM_FIXTURES_DIR "/debug/marks_a.omf"));
        ASSERT_TRUE(frame->debugSession().symbolsLoaded());
        ASSERT_TRUE(frame->documents().openSourceFile(kFileB));
        b = frame->documents().activeView();
        ASSERT_TRUE(frame->documents().openSourceFile(kFileA));
        a = frame->documents().activeView();
        ASSERT_NE(a, b);
    }

    // The code address of a line (from 1) of one of the files.
    std::uint32_t addressOf(int line, const std::string &file)
    {
        const std::int32_t at = frame->debugSession().symFile()->FindLineAddress(line, file);
        EXPECT_GE(at, 0) << file << ":" << line;
        return std::uint32_t(at);
    }
    bool hasBreakpointMark(editor::CZedView *view, int line)
    {
        return marks::hasMark(view->marksAt(line), marks::kMarkEnabledBreakpoint);
    }
    bool hasPcMark(editor::CZedView *view, int line)
    {
        return marks::withoutPcLineMark(view->marksAt(line)) != view->marksAt(line);
    }
    void goAndWaitForTheHalt()
    {
        debug::RunControl &run = Access::runControl(frame->debugSession());
        frame->debugCommands().OnGo();
        ASSERT_TRUE(platform::WaitUntil([&] { return !run.running(); }, 3000));
    }

    editor::CZedView *a = nullptr;
    editor::CZedView *b = nullptr;
};

// Sound: a breakpoint set from its address (the disassembly's way) names its file bare; the
// project finds that file, so the dot is drawn in its own document and Remove All, run from the
// other document, takes it off there. Faulty: the active document got the dot, and b's stayed.
TEST_F(EditorMarks, ABreakpointOfAnotherFileMarksAndUnmarksItsOwnDocument)
{
    const std::uint32_t inB = addressOf(6, "marks_b.c");
    frame->debugCommands().ToggleBreakpointInActiveView(inB);
    ASSERT_TRUE(frame->debugSession().bpif()->HasBreakpoint(inB));
    EXPECT_TRUE(hasBreakpointMark(b, 5));
    EXPECT_FALSE(hasBreakpointMark(a, 5));

    ASSERT_TRUE(frame->documents().openSourceFile(kFileA));
    frame->debugCommands().RemoveAllBreakpoints();
    EXPECT_EQ(frame->debugSession().bpif()->count(), 0);
    EXPECT_FALSE(hasBreakpointMark(b, 5));
    EXPECT_EQ(frame->documents().activeView(), a) << "the active document stays in front";
}

// Sound: a halt in b.c moves the execution box there and a.c keeps none, whichever document was
// in front when the run began. Faulty: only the front document and the one of the new line
// were cleared, so a.c kept its box.
TEST_F(EditorMarks, TheExecutionBoxLeavesTheFileOfTheLastHalt)
{
    debug::CBPIF &bp = Access::bpif(frame->debugSession());
    ASSERT_GE(bp.AddBreakpoint(addressOf(8, "marks_a.c"), 7, "marks_a.c"), 0);
    ASSERT_GE(bp.AddBreakpoint(addressOf(6, "marks_b.c"), 5, "marks_b.c"), 0);
    ASSERT_NO_FATAL_FAILURE(goAndWaitForTheHalt());
    EXPECT_TRUE(hasPcMark(a, 7));

    ASSERT_TRUE(frame->documents().openSourceFile(kFileB));
    ASSERT_NO_FATAL_FAILURE(goAndWaitForTheHalt());
    EXPECT_TRUE(hasPcMark(b, 5));
    for (int line = 0; line < a->lines(); ++line)
        EXPECT_FALSE(hasPcMark(a, line)) << "a.c line " << line + 1;
}

} // namespace
