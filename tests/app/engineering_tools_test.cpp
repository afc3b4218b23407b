// The engineering dialogs' host as the frame gives it: the tool run with its Build-pane copy
// and stop, and the multi-device JTAG chain with and without a project.
#include "adapter/adapter_connection.h"
#include "adapter/tool_host.h"
#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/engineering_commands.h"
#include "app/main_frame.h"
#include "app/output_control_bar.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "editor/document_manager.h"
#include "platform/gui/modal_dialog.h"
#include "resources/command_ids.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "toolchain/build_manager.h"
#include "toolchain/project_build_config.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>

#include <filesystem>

using namespace qm;
using namespace qm::app;
using Outcome = adapter::ToolRunOutcome;

namespace {

// Starts a whole application for each test and reaches the tool host through its main frame.
// Members are destroyed in reverse order, so the application goes before the temp folder and the
// message boxes it may still use.
struct Host : ::testing::Test
{
    void SetUp() override
    {
        // The settings section has to be in place before InitInstance, because startup may already
        // read from it.
        app.setSettingsSection(std::make_unique<MemoryProfileSection>());
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.mainFrame();
    }
    adapter::ToolHost &host() { return frame->toolHost(); }
    std::string buildPane() const
    {
        return frame->outputBar()->pane(OutputControlBar::BuildTab)->toPlainText().toStdString();
    }
    // Writes a shell script into the temp folder and returns its path, ready to be passed as a
    // tool. The owner's execute bit is needed, since the file is started as a program by way of
    // its first line.
    std::string script(const std::string &name, const std::string &body)
    {
        const std::filesystem::path path = dir.write(name, "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }

    // Decides by counting polls when a run is to be stopped. With stopAfter 1 the first poll makes
    // asked 1 and answers no; the second makes it 2 and answers yes. A negative stopAfter lets the
    // program run to its end.
    struct Watch final : adapter::ToolHost::ToolRunWatch
    {
        bool stopRequested() override
        {
            ++asked;
            return stopAfter >= 0 && asked > stopAfter;
        }
        int stopAfter = -1;
        int asked = 0;
    };

    qm::test::ScriptedMessageBox boxes;
    qm::test::TempDir dir;
    CZedApp app;
    // Stays null if InitInstance fails; the fatal assertion in SetUp then keeps the test body from
    // running.
    CMainFrame *frame = nullptr;
};

// Sound: the program gets its arguments as given (a blank in a path is no separator), runs in
// its folder, and its output follows the first line in the Build pane.
TEST_F(Host, ToolRunPassesTheArgumentVectorAndCopiesTheOutput)
{
    std::filesystem::create_directory(dir.file("with blank"));
    const std::string folder = dir.file("with blank").string();
    // Each argument is printed in its own brackets, so a path split at its blank would show as two
    // bracketed lines.
    const std::string tool = script("asm", "for a in \"$@\"; do echo \"[$a]\"; done; pwd\n");
    // The second argument holds shell syntax on purpose: it must come back word for word, which it
    // would not if a shell had parsed the command line.
    adapter::ToolRunRequest request{tool, {folder + "/prog.asm", "; rm -rf x"}, folder,
                                    folder + "/dsp.out", "Invoking DSP Assembler."};
    Watch watch;
    const Outcome outcome = host().runTool(request, watch);
    EXPECT_EQ(outcome.end, Outcome::End::Completed);
    EXPECT_EQ(outcome.exitStatus, 0);
    // The expected folder is made canonical because pwd can print the path with links resolved,
    // unlike the temp path as it was spelled.
    EXPECT_EQ(buildPane(), "Invoking DSP Assembler.\n[" + folder + "/prog.asm]\n[; rm -rf x]\n"
                               + std::filesystem::canonical(folder).string() + "\n");
    EXPECT_FALSE(frame->isBusy());
}

// Runs three scripts through one set of checks, then a program that does not exist. How a run ends
// is kept apart from the program's exit status.
TEST_F(Host, ToolRunEndsCancelledNoOutputOrFailedToStart)
{
    struct Case
    {
        const char *name;
        std::string body;
        int stopAfter;
        Outcome::End end;
        bool outputShown;
    };
    // The first script is stopped at the second poll, long before its sleep ends. The silent one
    // exits with 0 yet counts as NoOutput, while the failing one exits with 2 yet counts as
    // Completed, because it printed something.
    const Case cases[] = {
        {"stopped", "echo started; sleep 30\n", 1, Outcome::End::Cancelled, false},
        {"silent", "exit 0\n", -1, Outcome::End::NoOutput, false},
        {"failing", "echo 'error 1'; exit 2\n", -1, Outcome::End::Completed, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that finding the first line at position 0 speaks of this run
        // and not of the one before.
        frame->outputBar()->clearBuild();
        const std::string out = dir.file(std::string(c.name) + ".out").string();
        Watch watch;
        watch.stopAfter = c.stopAfter;
        const Outcome outcome
            = host().runTool({script(c.name, c.body), {}, dir.path().string(), out, "first"},
                             watch);
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(buildPane().find("first"), 0u);
        EXPECT_EQ(buildPane().find("error 1") != std::string::npos, c.outputShown);
        // Holds for the stopped script too: what it printed before the stop is not copied to the
        // pane.
        EXPECT_EQ(buildPane().find("started"), std::string::npos);
    }
    Watch watch;
    const Outcome missing = host().runTool(
        {dir.file("none").string(), {}, dir.path().string(), dir.file("n.out").string(), "x"},
        watch);
    EXPECT_EQ(missing.end, Outcome::End::FailedToStart);
    EXPECT_FALSE(missing.message.empty());
}

// Sound: without a project only the program's chain changes; with one, the record changes too
// and the project counts as modified.
TEST_F(Host, JtagChainGoesToTheProjectRecordOnlyWhenOneIsOpen)
{
    // The order is devices before, devices after, IR bits before, IR bits after, as the checks
    // below read them back.
    const adapter::JtagChain chain{2, 1, 16, 8};
    EXPECT_FALSE(host().projectJtagChain());
    // With no project open this call must neither fail nor create a record, which the next check
    // confirms.
    host().setProjectJtagChain(chain);
    EXPECT_EQ(frame->buildManager().record(), nullptr);
    host().setFrameJtagChain(chain);
    EXPECT_EQ(frame->debugSession().multiDeviceJtag().irBitsBefore, 16);
    EXPECT_EQ(host().frameJtagChain().devicesAfter, 1);

    // Asking for the build configuration gives the test its project: record() was null just above,
    // and projectJtagChain() has a value from here on.
    toolchain::ProjectBuildConfig &record = frame->buildCommands().buildConfig();
    // Cleared first, so that the modified flag checked below can only come from setting the chain.
    frame->documents().setProjectModified(false);
    // 65535 is the largest 16-bit number and must come back whole from both the record and the
    // host.
    host().setProjectJtagChain({3, 4, 65535, 7});
    EXPECT_EQ(record.devicesBeforeTarget, 3);
    EXPECT_EQ(record.devicesAfterTarget, 4);
    EXPECT_EQ(record.irBitsBeforeTarget, 65535);
    EXPECT_EQ(record.irBitsAfterTarget, 7);
    ASSERT_TRUE(host().projectJtagChain());
    EXPECT_EQ(host().projectJtagChain()->irBitsBefore, 65535);
    EXPECT_TRUE(frame->documents().projectModified());
    // The program's own chain keeps its 2 devices although the project's now has 3: the two are
    // stored apart.
    EXPECT_EQ(host().frameJtagChain().devicesBefore, 2);
}

TEST_F(Host, RememberedFoldersAreTheBuildsDialogFolders)
{
    host().rememberFolder(2, "/tmp/up");
    EXPECT_EQ(frame->buildManager().dialogFolders().GetRememberedFolder(2), "/tmp/up");
    EXPECT_EQ(host().rememberedFolder(2), "/tmp/up");
    EXPECT_EQ(host().rememberedFolder(1), "");
    EXPECT_EQ(host().activeDocumentPath(), "");
    EXPECT_FALSE(host().targetRunning());
    EXPECT_EQ(host().waitDialogOwner(), frame);
}

} // namespace

namespace {

// The key's chain edit goes through the hub to the one entry: without a project only the
// program's chain changes, and the next JTAG connect sends it.
TEST_F(Host, MultiDeviceJtagKeyEditsTheProgramsChain)
{
    // Set up before the command runs, because execute returns only once the modal dialog has been
    // answered. The fields are found by number: 1508 ends up as IR bits after, 1229 as IR bits
    // before, 1506 as devices after and 1507 as devices before.
    platform::ScopedModalResponder responder([](QDialog &d, const std::string &name) {
        EXPECT_EQ(name, "CMultiDeviceJTAGDlg");
        d.findChild<QLineEdit *>("1508")->setText("8");
        d.findChild<QLineEdit *>("1229")->setText("16");
        d.findChild<QLineEdit *>("1506")->setText("1");
        d.findChild<QLineEdit *>("1507")->setText("2");
        d.accept();
        return d.result();
    });
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::MultiDeviceJtag));
    const adapter::JtagChain chain = frame->debugSession().multiDeviceJtag();
    EXPECT_EQ(chain.devicesBefore, 2);
    EXPECT_EQ(chain.devicesAfter, 1);
    EXPECT_EQ(chain.irBitsBefore, 16);
    EXPECT_EQ(chain.irBitsAfter, 8);
    EXPECT_EQ(frame->buildManager().record(), nullptr);
}

} // namespace

namespace {

// The bootloader console's launcher opens the real console; it connects nothing first.
TEST_F(Host, BootloaderLauncherOpensTheConsoleUnconnected)
{
    std::vector<std::string> shown;
    platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
        shown.push_back(name);
        // QM_KEEP_PICTURES names a folder that keeps a picture of the console for a look.
        if (const QByteArray folder = qgetenv("QM_KEEP_PICTURES"); !folder.isEmpty())
            d.grab().save(QString::fromLocal8Bit(folder) + "/boot_console.png");
        return int(QDialog::Rejected);
    });
    frame->engineeringCommands().OnBootloaderConsole();
    // Comparing the whole list also proves that no other dialog, such as one for connecting, came
    // up before the console.
    EXPECT_EQ(shown, std::vector<std::string>{"CBootLoadDlg"});
    EXPECT_FALSE(frame->adapterConnection().isConnected());
}

} // namespace
