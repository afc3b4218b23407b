// The Tools, Window and Help commands that only call other parts of the program: Memory Fill,
// Erase Code Space, Release Notes and Close All, and the family-14 debug-mode button.
#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/connect_commands.h"
#include "app/debug_commands.h"
#include "app/main_frame.h"
#include "app/stepn_dialog.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "editor/source_doc_template.h"
#include "editor/zed_doc.h"
#include "objfiles/sym_file.h"
#include "platform/gui/modal_dialog.h"
#include "platform/serial_port.h"
#include "resources/command_ids.h"
#include "tests/support/debug_session_test_access.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

using namespace qm;
using namespace qm::app;
namespace cmd = qm::resources::cmd;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

struct Frame : ::testing::Test
{
    void SetUp() override
    {
        app.setSettingsSection(std::make_unique<MemoryProfileSection>());
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.mainFrame();
    }
    void TearDown() override
    {
        if (frame)
            qm::test::expectListedRunStateChanges(frame->debugSession().runStateCell());
    }
    debug::RunControl &run() { return Access::runControl(frame->debugSession()); }

    qm::test::ScriptedMessageBox boxes;
    CZedApp app;
    CMainFrame *frame = nullptr;
};

// Sound: the erase is refused while the target runs, with or without armed watchpoints.
// Faulty: Watching counted as stopped, and the erase ran on a running target.
TEST_F(Frame, EraseCodeSpaceIsRefusedWhileTheTargetRuns)
{
    using RS = debug::RunState;
    const struct
    {
        RS state;
        bool refused;
    } cases[] = {{RS::Running, true}, {RS::Watching, true}, {RS::Halted, false},
                 {RS::Unknown, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.state));
        run().setRunState(RS::Halted);
        run().setRunState(c.state);
        ASSERT_EQ(run().runState(), c.state);
        if (c.refused)
            boxes.expectOk("Unable to erase code space.  The device is running.");
        else
            boxes.expect(platform::Answer::No, "Preparing to erase all Code Memory.");
        frame->debugCommands().OnEraseCodeSpace();
        EXPECT_EQ(boxes.pending(), 0u);
    }
}

// Sound: each fill offers the range of its memory; a memory the device lacks offers none, and
// the command shows nothing (the highest address never wraps to 0xFFFFFFFF).
TEST_F(Frame, MemoryFillOffersTheRangeOfItsMemory)
{
    devices::TargetDeviceRecord &record = Access::device(frame->debugSession()).record();
    record.internalRamSize = 256;
    record.externalRamSize = 0;
    record.writeLockAddress = 0x7FFF;
    record.flashPageSize = 512;
    record.familyCode = 20;
    std::vector<std::string> shown;
    platform::ScopedModalResponder responder([&](QDialog &dialog, const std::string &name) {
        QLineEdit *end = dialog.findChild<QLineEdit *>("1171");
        shown.push_back(name + " " + (end ? end->text().toStdString() : "?"));
        return int(QDialog::Rejected);
    });
    frame->debugCommands().OnFillRam();
    frame->debugCommands().OnFillCode();
    frame->debugCommands().OnFillExternal();
    EXPECT_EQ(shown, (std::vector<std::string>{"CFillDlg FF", "CFillDlg 7DFF"}));
}

// Sound: Clear List in Load Debug Symbols empties the session's symbol cache, even when the
// dialog is then cancelled. Faulty: the dialog emptied only its own list.
TEST_F(Frame, LoadSymbolsClearListEmptiesTheSymbolCache)
{
    objfiles::CSymFile &symbols = Access::symFile(frame->debugSession());
    symbols.setCacheEnabled(true);
    bool hasTypes = false;
    ASSERT_TRUE(symbols.LoadSymbols(QM_FIXTURES_DIR "/objfiles/blink.omf", hasTypes));
    platform::ScopedModalResponder responder([](QDialog &dialog, const std::string &) {
        dialog.findChild<QPushButton *>("1632")->click();
        return int(QDialog::Rejected);
    });
    frame->debugCommands().OnLoadSymbols();
    EXPECT_TRUE(frame->debugSession().symFile()->cachedPaths().empty());
}

// Sound: Multiple Step Configuration shows the settings the steps use and keeps what is chosen.
// Faulty: the dialog's values went nowhere, or it opened on the defaults each time.
TEST_F(Frame, MultipleStepConfigurationKeepsItsChoice)
{
    const Stepndlg::Values chosen{true, false, 4};
    std::vector<Stepndlg::Values> shown;
    platform::ScopedModalResponder responder([&](QDialog &dialog, const std::string &) {
        auto &steps = static_cast<Stepndlg &>(dialog);
        shown.push_back(steps.values());
        steps.setValues(chosen);
        return int(QDialog::Accepted);
    });
    frame->debugCommands().OnMultipleStepConfiguration();
    frame->debugCommands().OnMultipleStepConfiguration();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (Stepndlg::Values{false, true, 1}));
    EXPECT_EQ(shown[1], chosen);
    const debug::MultipleStepSettings steps = frame->debugSession().multipleStepSettings();
    EXPECT_EQ(steps.increment, 4);
    EXPECT_TRUE(steps.refreshAll);
    EXPECT_FALSE(steps.refreshPc);
}

TEST_F(Frame, ReleaseNotesOpenAsASourceDocument)
{
    test::TempDir folder;
    const std::string notes = folder.write("ReleaseNotes.txt", "1.0: first\n").string();
    frame->setProgramFolder(folder.path().string());
    ASSERT_TRUE(frame->hub()->execute(cmd::ReleaseNotes));
    std::string active;
    ASSERT_TRUE(frame->documents().activeDocumentPath(active));
    EXPECT_EQ(active, notes);
}

// Sound: Close All asks about each changed document and keeps the one whose question was
// cancelled; the others close.
TEST_F(Frame, CloseAllKeepsADocumentWhoseQuestionIsCancelled)
{
    test::TempDir folder;
    const std::string kept = folder.write("kept.c", "int a;\n").string();
    ASSERT_TRUE(frame->documents().openSourceFile(folder.write("plain.c", "int b;\n").string()));
    ASSERT_TRUE(frame->documents().openSourceFile(kept));
    editor::SourceDocTemplate &documents = frame->documents().sourceDocuments();
    documents.findDocument(kept)->SetModifiedFlag(true);
    boxes.expect(platform::Answer::Cancel, "Save changes to " + kept + "?");
    ASSERT_TRUE(frame->hub()->execute(cmd::CloseAll));
    EXPECT_EQ(boxes.pending(), 0u);
    ASSERT_EQ(documents.documents().size(), 1u);
    EXPECT_EQ(documents.documents().front()->pathName(), kept);
}

// The Configure bar's button offers the mode the chip is not in.
TEST_F(Frame, TheDebugModeButtonOffersTheOtherMode)
{
    QToolBar *bar = nullptr;
    for (QToolBar *b : frame->toolBars()) {
        if (b->objectName()
            == QString("toolBar%1").arg(int(resources::ToolBarId::Configure)))
            bar = b;
    }
    ASSERT_NE(bar, nullptr);
    auto onBar = [&](int id) { return bar->actions().contains(frame->hub()->action(id)); };
    ASSERT_TRUE(onBar(cmd::StandardDebugMode));
    run().SetStandardDebugMode();
    EXPECT_TRUE(onBar(cmd::OnlineDebugMode));
    EXPECT_FALSE(onBar(cmd::StandardDebugMode));
    run().SetOnlineDebugMode();
    EXPECT_TRUE(onBar(cmd::StandardDebugMode));
    EXPECT_FALSE(onBar(cmd::OnlineDebugMode));
}

// The override for debugging a modified file lasts until the next Connect or build.
TEST_F(Frame, ConnectAndBuildEndTheModifiedFileOverride)
{
    const auto allowed = [this] {
        return frame->debugSession().snapshot().options.allowModifiedDebug;
    };
    boxes.expectOk("Allowing debug on modified file!");
    frame->debugCommands().OnAllowModifiedDebug();
    ASSERT_TRUE(allowed());
    // Neither the Connect nor the build gets anywhere here; both end the override all the same.
    // The fresh profile's serial port leads nowhere, never to a device of the machine.
    const platform::ComPortMapping previous
        = platform::setComPortMapping([](int) { return std::string("/nonexistent/ttyQM"); });
    boxes.expectOk("Error opening COM1.");
    frame->connectCommands().ToggleConnect();
    platform::setComPortMapping(previous);
    EXPECT_FALSE(allowed());

    frame->debugSession().setAllowModifiedDebug(true);
    boxes.expectOk("No project or file is open to Build!");
    frame->buildCommands().OnBuildMake();
    EXPECT_FALSE(allowed());
}

TEST_F(Frame, TheToolCommandsHaveTheirHandlers)
{
    for (int id : {cmd::FillRam, cmd::FillCode, cmd::FillExternal, cmd::EraseCodeSpace,
                   cmd::LoadSymbols, cmd::ReleaseNotes, cmd::CloseAll}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(frame->hub()->hasHandler(id));
    }
}

} // namespace
