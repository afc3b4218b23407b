// The tool-chain set-up on the user's road, in the real frame: a Keil project moves to SDCC
// through Tool Chain Integration, builds with the real sdcc on PATH and downloads to the
// simulated adapter; a preset saved there is kept in the user's config folder, and a user tool
// on the Tools menu shows its output and survives a restart.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"

#include "tests/app/frame_target_support.h"

#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/output_control_bar.h"
#include "app/zed_app.h"
#include "platform/gui/modal_dialog.h"
#include "platform/serial_port.h"
#include "resources/command_ids.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "toolchain/build_manager.h"
#include "toolchain/build_road.h"
#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/preset_name_dialog.h"
#include "toolchain/gui/user_tool_dialog.h"
#include "toolchain/project_build_config.h"
#include "toolchain/tool_definition.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qm;
namespace cmd = qm::resources::cmd;
namespace fs = std::filesystem;

namespace {

// main.c calls util(), which only util.c defines, so the build succeeds only if both files are
// compiled and their objects linked together.
constexpr const char *kMain = "void util(void);\nvoid main(void)\n{\n    for (;;)\n"
                              "        util();\n}\n";
constexpr const char *kUtil = "volatile unsigned char n;\nvoid util(void)\n{\n    n++;\n}\n";

// Runs the real frame against the simulated adapter, with the config folder and the front of PATH
// pointing at temporary directories. The frame starts unconnected, since the test has to build
// before it connects.
class ToolChainRoad : public test::ConnectedFrame
{
protected:
    ToolChainRoad() : ConnectedFrame(20, test::FrameSettings().unconnected().with("Vendor", "0"))
    {}
    void SetUp() override
    {
        // The old values are saved before they are overwritten, and both variables are set before
        // the base SetUp so that the frame starts with them. The scripts folder goes in front of
        // the old PATH, which stays in place because sdcc is still looked up there.
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
        oldPath = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(scripts.path().string()) + ":" + oldPath);
        ASSERT_NO_FATAL_FAILURE(ConnectedFrame::SetUp());
        frame->hub()->setRefreshInterval(0);
    }
    void TearDown() override
    {
        // The base is torn down first, while the variables still name the temporary folders; only
        // then does the process get its old environment back.
        ConnectedFrame::TearDown();
        qputenv("PATH", oldPath);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    std::string toolPane() const
    {
        return frame->outputBar()
            ->pane(app::OutputControlBar::ToolTab)
            ->toPlainText()
            .toStdString();
    }
    // Keeps the event loop running while it waits, so output and state changes from a running tool
    // can arrive. It gives up after 20 seconds. The condition is evaluated once more at the end,
    // so a change made by the last pass still counts.
    bool waitFor(const std::function<bool()> &done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // Opens the integration dialog through its command and runs the step on it while it is modal.
    // What the step returns becomes the dialog's result, so a step either accepts the dialog and
    // returns result(), or returns Rejected to cancel.
    template<typename Step>
    void integration(Step step)
    {
        platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
            EXPECT_EQ(name, "ToolChainIntegrationDialog");
            return step(static_cast<toolchain::CComIntegrate &>(d));
        });
        ASSERT_TRUE(frame->hub()->execute(cmd::ToolChainIntegration));
    }

    test::TempDir config;
    test::TempDir scripts;
    test::TempDir parent;
    // Initialised from parent, so it must stay declared after it. The blank in the name makes the
    // build cope with paths that need quoting.
    fs::path project = parent.path() / "my project";
    QByteArray oldPath;
    QByteArray oldConfig;
};

} // namespace

TEST_F(ToolChainRoad, KeilProjectMovesToSdccBuildsDownloadsAndKeepsItsTools)
{
    // 1. A Keil project with the Keil defaults, in a folder whose name holds a blank.
    fs::create_directories(project);
    // The temporary stream closes at the end of the statement, so the whole source is on disk
    // before the build reads it.
    std::ofstream(project / "main.c") << kMain;
    std::ofstream(project / "util.c") << kUtil;
    // A reference into the frame's own configuration: later checks see what the dialog changed
    // without fetching it again. It must not be used once the application is reset in step 5.
    toolchain::ProjectBuildConfig &record = frame->buildCommands().buildConfig();
    const toolchain::ToolDefinition keil = *toolchain::builtInPreset(1);
    record.toolChainType = 0;
    record.assemblerPath = keil.assembler;
    record.assemblerFlags = keil.assemblerFlags;
    record.compilerPath = keil.compiler;
    record.compilerFlags = keil.compilerFlags;
    record.linkerPath = keil.linker;
    record.linkerFlags = keil.linkerFlags;
    record.objectExtension = ".obj";
    record.workspacePath = (project / "proj.wsp").string();
    for (const char *name : {"main.c", "util.c"}) {
        const std::string source = (project / name).string();
        ASSERT_EQ(frame->buildCommands().addFileToGroup("", source, 0), 1);
        ASSERT_EQ(frame->buildCommands().addFileToBuild(source, true), 1);
    }
    // Stops here on an empty list, because front() on the next line needs an entry.
    ASSERT_FALSE(record.libraryFiles.empty());
    EXPECT_TRUE(record.libraryFiles.front().ends_with(".obj"));

    integration([](toolchain::CComIntegrate &dialog) {
        EXPECT_EQ(dialog.presetCombo()->currentText(), "Keil (read-only)");
        dialog.presetCombo()->setCurrentIndex(8); // nothing was edited: no question
        EXPECT_EQ(dialog.presetCombo()->currentText(), "SDCC 3.x (read-only)");
        dialog.accept();
        return dialog.result();
    });
    // The combo index and the stored type are different numberings: index 8 in the list gives type
    // 5 here. The object names must follow the tool chain, from .obj to .rel.
    EXPECT_EQ(record.toolChainType, 5);
    for (const std::string &entry : record.libraryFiles)
        EXPECT_TRUE(entry.ends_with(".rel")) << entry;
    EXPECT_EQ(record.compilerFormat, "<Executable Name> <Flags> <Input File(s)> ");
    EXPECT_TRUE(record.compilerFlags.ends_with(" -I\"" + frame->programFolder() + "/Inc\""))
        << record.compilerFlags;

    // 2. F7 with the sdcc on PATH, then Connect and Download.
    frame->buildManager().road().setToolTimeoutMs(60000);
    {
        // No answer is scripted, and the empty list at the end of the block shows that build,
        // Connect and Download asked nothing.
        test::ScriptedMessageBox boxes;
        ASSERT_TRUE(frame->hub()->execute(cmd::BuildMake));
        ASSERT_TRUE(frame->buildManager().lastBuildSucceeded())
            << app::test::buildPaneText(*frame);
        ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
        ASSERT_TRUE(frame->adapterConnection().isConnected());
        ASSERT_TRUE(frame->hub()->execute(cmd::Download));
        EXPECT_TRUE(boxes.texts().empty());
    }
    EXPECT_NE(app::test::buildPaneText(*frame).find("Download successful."), std::string::npos);

    // 3. The dialog shows SDCC again; Hi-Tech while connected names the part; Cancel keeps.
    const std::string flagsBefore = record.compilerFlags;
    const std::string part = frame->buildCommands().connectedPartName();
    // An empty name would reduce the search below to "--Chip=", which would match whatever part
    // followed it.
    ASSERT_FALSE(part.empty());
    integration([&](toolchain::CComIntegrate &dialog) {
        EXPECT_EQ(dialog.presetCombo()->currentText(), "SDCC 3.x (read-only)");
        dialog.presetCombo()->setCurrentIndex(5);
        // Reads the definition from the controls, not from the record, which must still hold the
        // SDCC values after the cancel.
        EXPECT_NE(dialog.GetDefinitionFromControls().compilerFlags.find("--Chip=" + part),
                  std::string::npos);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(record.toolChainType, 5);
    EXPECT_EQ(record.compilerFlags, flagsBefore);

    // 4. Save As "mine", Cancel, reopen: listed, and in the config folder's presets file.
    integration([](toolchain::CComIntegrate &dialog) {
        // A second responder inside the first answers the name dialog. It has to exist before the
        // click, which opens that dialog.
        platform::ScopedModalResponder name([](QDialog &d, const std::string &) {
            auto &names = static_cast<toolchain::CPresetNameDlg &>(d);
            names.nameEdit()->setText("mine");
            names.accept();
            return names.result();
        });
        dialog.saveAsButton()->click();
        // Cancelling here shows that Save As stores the preset by itself, without the integration
        // dialog being accepted.
        return int(QDialog::Rejected);
    });
    integration([](toolchain::CComIntegrate &dialog) {
        EXPECT_NE(dialog.presetCombo()->findText("mine"), -1);
        return int(QDialog::Rejected);
    });
    const fs::path userFiles = config.path() / "Quillmark" / "IDE";
    // The line ends on both sides make this match a whole line, so "mine" inside a longer name
    // would not pass.
    EXPECT_NE(test::readFile(userFiles / "Presets.txt").find("\r\nmine\r\n"), std::string::npos);

    // 5. A user tool found on PATH shows its line in the Tool pane and survives a restart.
    const fs::path tool = scripts.file("hello-tool");
    // The stream must be closed before the script is run, as Linux refuses to execute a file still
    // open for writing.
    std::ofstream(tool) << "#!/bin/sh\necho hello from the tool\n";
    fs::permissions(tool, fs::perms::owner_all);
    {
        platform::ScopedModalResponder add([](QDialog &d, const std::string &) {
            auto &dialog = static_cast<toolchain::CUserToolDlg &>(d);
            dialog.addButton()->click();
            dialog.menuTextEdit()->setText("Hello");
            // QLineEdit sends textEdited only for typing, not for setText, so the signal is raised
            // by hand.
            emit dialog.menuTextEdit()->textEdited("Hello");
            dialog.executableEdit()->setText("hello-tool");
            dialog.accept();
            return dialog.result();
        });
        ASSERT_TRUE(frame->hub()->execute(cmd::EditUserTools));
    }
    ASSERT_TRUE(frame->hub()->execute(cmd::UserTool));
    ASSERT_TRUE(waitFor(
        [&] { return toolPane().find("hello from the tool") != std::string::npos; }));
    // The output can show up before the tool has ended, so the running flag must clear too before
    // the application is destroyed.
    ASSERT_TRUE(waitFor([&] { return !frame->frameState().userToolRunning; }));

    // frame points into the application, so it is cleared first. The explicit reset destroys the
    // old application before the new one is built; assignment alone would let the two overlap.
    frame = nullptr;
    app.reset();
    app = std::make_unique<app::CZedApp>();
    auto section = std::make_unique<app::MemoryProfileSection>();
    section->values = ideSettings();
    app->setSettingsSection(std::move(section));
    ASSERT_TRUE(app->InitInstance({}));
    frame = app->mainFrame();
    frame->hub()->setRefreshInterval(0);
    ASSERT_EQ(frame->buildManager().userTools().tools().size(), 1u);
    EXPECT_EQ(frame->buildManager().userTools().tools()[0].menuText, "Hello");
    // With the script gone the restored menu entry still runs its command, but the lookup fails
    // and the user gets a message.
    fs::remove(tool);
    test::ScriptedMessageBox boxes;
    boxes.expectOk("Could not execute tool");
    ASSERT_TRUE(frame->hub()->execute(cmd::UserTool));
}
