// The adapter tools in the real frame, offscreen, over the simulated adapter on a real pty as
// COM1: a RAM range uploaded to a file through Tools > Upload Memory to File, and the
// engineering launchers with their connection handling.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "adapter/adapter_connection.h"
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"

#include "tests/app/frame_target_support.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/engineering_commands.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "platform/gui/modal_dialog.h"
#include "resources/command_ids.h"
#include "toolchain/build_manager.h"
#include "toolchain/project_record.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <string>
#include <vector>

using namespace qm;
namespace cmd = resources::cmd;

namespace {

using test::ConnectedFrame;
using test::FrameSettings;

// The tests connect, or the tool does.
class AdapterTools : public ConnectedFrame
{
protected:
    // The debug interface is left at the settings' default, which the C2 console test below relies
    // on.
    AdapterTools() : ConnectedFrame(20, FrameSettings().unconnected()) {}
};

// Both ends of the range belong to it: 0x40 to 0x7F is 0x7F - 0x40 + 1 = 64 bytes, which must give
// 64 lines in the file.
TEST_F(AdapterTools, UploadWritesTheRamRangeAsCrLfLines)
{
    // A fatal failure inside connect() leaves just that helper, so this wrapper is what stops the
    // test before it uploads from an unconnected target.
    ASSERT_NO_FATAL_FAILURE(connect());
    // Above the bytes the debug logic keeps for itself.
    auto pattern = [](int i) { return std::uint8_t(0xC3 ^ (i * 7)); };
    // The pattern gives 0xC3, 0xC4, 0xCD and so on, cut to a byte. Multiplying by 7 and XORing
    // both keep different bytes different, so the 64 values are distinct and a shifted, repeated
    // or skipped address shows in the file.
    server.with([&](sim::AdapterSim &a) {
        for (int i = 0; i < 0x40; ++i)
            a.target().writeIndirectDebug(std::uint8_t(0x40 + i), pattern(i));
    });
    test::TempDir dir;
    const std::string file = dir.file("ram.mem").string();
    std::vector<std::string> dialogs;
    {
        // The dialog opens inside execute(), so its responder must be in place before the command
        // runs and stay in scope until it returns.
        platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
            dialogs.push_back(name);
            // Entry 0 has to be the memory the bytes were seeded in, or the comparison at the end
            // fails.
            d.findChild<QComboBox *>("1463")->setCurrentIndex(0);
            d.findChild<QLineEdit *>("1170")->setText("0x40");
            d.findChild<QLineEdit *>("1171")->setText("0x7F");
            d.findChild<QLineEdit *>("1182")->setText(QString::fromStdString(file));
            d.findChild<QRadioButton *>("1180")->click();
            d.findChild<QPushButton *>("1")->click();
            // The result is the one the dialog set when its button was clicked, not a fixed
            // Accepted, so a dialog that refused the input would not pass as confirmed.
            return d.result();
        });
        test::ScriptedMessageBox boxes;
        ASSERT_TRUE(frame->hub()->execute(cmd::UploadMemory));
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    }
    EXPECT_EQ(dialogs, std::vector<std::string>{"OutFileMem"});
    std::string expected;
    for (int i = 0; i < 0x40; ++i) {
        char line[8];
        // Two lower-case hex digits, CR and LF, so the file starts "c3", "c4", "cd" on its first
        // three lines. With the closing null that is 5 of the 8 bytes.
        std::snprintf(line, sizeof line, "%02x\r\n", unsigned(pattern(i)));
        expected += line;
    }
    EXPECT_EQ(test::readFile(file), expected);
}

// Records which tool ran and whether the target was connected while it ran.
class RecordingEntries : public app::EngineeringEntries
{
public:
    // The adapter is held by reference and must outlive this recorder.
    explicit RecordingEntries(adapter::AdapterConnection &adapter) : m_adapter(adapter) {}
    void run(app::EngineeringTool tool, QWidget &) override
    {
        // The connection is sampled here because a launcher may disconnect as soon as the tool
        // returns. No window is opened, so the launcher goes straight on to that step.
        runs.push_back({tool, m_adapter.isConnected()});
    }
    struct Run
    {
        app::EngineeringTool tool;
        bool connected;
        // Lets the tests compare whole lists of runs, which catches a tool run twice as well as
        // the wrong tool.
        bool operator==(const Run &) const = default;
    };
    std::vector<Run> runs;

private:
    adapter::AdapterConnection &m_adapter;
};

TEST_F(AdapterTools, EngineeringLaunchersConnectAsTheirToolsNeed)
{
    using app::EngineeringTool;
    app::EngineeringCommands &commands = frame->engineeringCommands();
    RecordingEntries entries(frame->adapterConnection());
    // From here the launchers reach the recorder in place of the real tools.
    commands.setEntries(&entries);
    // Their keys are bound but the table disables them: nothing runs from the interface.
    for (int id : {cmd::FirmwareCommandConsole, cmd::JtagConsole, cmd::C2Console,
                   cmd::DsrDownload, cmd::BootloaderConsole, cmd::FirmwareHeader,
                   cmd::DspAssembler})
        EXPECT_FALSE(frame->hub()->execute(id)) << id;
    EXPECT_TRUE(entries.runs.empty());

    // The rows fix three manners. The C2, JTAG and DSR tools get a connection and end
    // disconnected, even if the target was connected before; the firmware console gets one and
    // puts the earlier state back; the bootloader console, header generator and DSP assembler
    // leave the connection as they find it.
    const struct
    {
        const char *name;
        // A member pointer, so the loop can call the launcher directly; the hub has just refused
        // these commands.
        void (app::EngineeringCommands::*launcher)();
        bool connectedBefore;
        EngineeringTool tool;
        bool connectedDuring;
        bool connectedAfter;
    } cases[] = {
        {"C2 console", &app::EngineeringCommands::OnC2Console, false, EngineeringTool::C2Console,
         true, false},
        {"JTAG console while connected", &app::EngineeringCommands::OnJtagConsole, true,
         EngineeringTool::JtagConsole, true, false},
        {"DSR tool", &app::EngineeringCommands::OnDsrDownload, false,
         EngineeringTool::DsrDownload, true, false},
        {"firmware console", &app::EngineeringCommands::OnFirmwareCommandDialogConnected, false,
         EngineeringTool::FirmwareConsole, true, false},
        {"firmware console kept connected",
         &app::EngineeringCommands::OnFirmwareCommandDialogConnected, true,
         EngineeringTool::FirmwareConsole, true, true},
        {"bootloader console", &app::EngineeringCommands::OnBootloaderConsole, false,
         EngineeringTool::BootloaderConsole, false, false},
        {"header generator", &app::EngineeringCommands::OnFirmwareHeader, false,
         EngineeringTool::FirmwareHeader, false, false},
        {"DSP assembler", &app::EngineeringCommands::OnDspAssembler, true,
         EngineeringTool::DspAssembler, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A row starts from the state the previous one left, so the command runs only where the
        // two differ. The JTAG console row, for example, needs a Connect because the C2 row ended
        // disconnected, and the bootloader row needs a Disconnect after the firmware console kept
        // its connection.
        if (c.connectedBefore != frame->adapterConnection().isConnected()) {
            test::ScriptedMessageBox boxes;
            ASSERT_TRUE(frame->hub()->execute(c.connectedBefore ? cmd::Connect : cmd::Disconnect));
        }
        // That the command ran does not prove the connection changed, so the starting state is
        // checked before the launcher is judged by it.
        ASSERT_EQ(frame->adapterConnection().isConnected(), c.connectedBefore);
        entries.runs.clear();
        (commands.*c.launcher)();
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(entries.runs, (std::vector<RecordingEntries::Run>{{c.tool, c.connectedDuring}}));
        EXPECT_EQ(frame->adapterConnection().isConnected(), c.connectedAfter);
    }

    // A target the connect road cannot reach runs no tool.
    if (frame->adapterConnection().isConnected()) {
        // The DSP assembler row ends connected, and a launcher that finds a connection would have
        // no need to connect and so would not meet the faults set below.
        test::ScriptedMessageBox boxes;
        ASSERT_TRUE(frame->hub()->execute(cmd::Disconnect));
    }
    // The faults go in after the Disconnect, which still has to succeed.
    server.with([](sim::AdapterSim &a) {
        a.faults.status = 0x02;
        a.faults.statusCode = 0x20;
    });
    entries.runs.clear();
    {
        test::ScriptedMessageBox boxes;
        // The failed connect is reported in a message box, which is answered with OK.
        boxes.expectOk();
        commands.OnC2Console();
    }
    EXPECT_TRUE(entries.runs.empty());
    EXPECT_FALSE(frame->adapterConnection().isConnected());
    // The recorder is a local of this test, so the commands must let go of it before it is
    // destroyed.
    commands.setEntries(nullptr);
}

// Family 20 over C2: the C2 console's launcher connects, opens the real console, which
// connects on its own, identifies the part and reads back an SFR it wrote, and disconnects after.
TEST_F(AdapterTools, C2ConsoleLauncherOpensTheConsoleOnAConnectedTarget)
{
    std::vector<std::string> shown;
    QString deviceId;
    QString readBack;
    bool connectedDuring = false;
    test::ScriptedMessageBox boxes;
    platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
        shown.push_back(name);
        // Read while the console is open, since the launcher has disconnected again by the time it
        // returns.
        connectedDuring = frame->adapterConnection().isConnected();
        auto *command = d.findChild<QComboBox *>("1475");
        auto *send = d.findChild<QPushButton *>("1008");
        // The console's own connect, entry 0, goes before the identification, entry 2, whose
        // answer is then read from field 1477.
        command->setCurrentIndex(0);
        send->click();
        command->setCurrentIndex(2);
        send->click();
        deviceId = d.findChild<QLineEdit *>("1477")->text();
        d.findChild<QLineEdit *>("1493")->setText("F0");
        auto *value = d.findChild<QLineEdit *>("1492");
        value->setText("A5");
        d.findChild<QPushButton *>("1491")->click();
        // Emptied between the write and the read, so the A5 found afterwards must come from the
        // target and not from the text typed above.
        value->clear();
        d.findChild<QPushButton *>("1490")->click();
        readBack = value->text();
        // An unset variable reads as empty too, and then no picture is saved.
        if (const QByteArray folder = qgetenv("QM_KEEP_PICTURES"); !folder.isEmpty())
            d.grab().save(QString::fromLocal8Bit(folder) + "/c2_console.png");
        return int(QDialog::Rejected);
    });
    frame->engineeringCommands().OnC2Console();
    EXPECT_EQ(shown, std::vector<std::string>{"CC2Dlg"});
    EXPECT_TRUE(connectedDuring);
    // The family number in hex: 20 is 0x14. The rest of the text is left open.
    EXPECT_TRUE(deviceId.startsWith("14 ")) << deviceId.toStdString();
    EXPECT_EQ(readBack, "A5");
    EXPECT_FALSE(frame->adapterConnection().isConnected());
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

// Family 5 over JTAG: the JTAG console's launcher connects, opens the real console, whose
// XSFR write is read back through the simulated port behind IR 0xC1, and disconnects after.
class JtagConsoleOnFrame : public ConnectedFrame
{
protected:
    JtagConsoleOnFrame()
        : ConnectedFrame(5, FrameSettings().over(test::DebugInterface::Jtag).unconnected())
    {}
};

TEST_F(JtagConsoleOnFrame, LauncherOpensTheConsoleOnAConnectedTarget)
{
    std::vector<std::string> shown;
    QString readBack;
    bool connectedDuring = false;
    test::ScriptedMessageBox boxes;
    platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
        shown.push_back(name);
        connectedDuring = frame->adapterConnection().isConnected();
        auto click = [&d](const char *id) { d.findChild<QPushButton *>(id)->click(); };
        click("1149");
        d.findChild<QLineEdit *>("1141")->setText("F0");
        auto *value = d.findChild<QLineEdit *>("1144");
        value->setText("5A");
        click("1140");
        // Without this the typed 5A would still stand in the field and the check would pass even
        // if the read did nothing.
        value->clear();
        click("1004");
        readBack = value->text();
        // QM_KEEP_PICTURES names a folder that keeps a picture of the console for a look.
        if (const QByteArray folder = qgetenv("QM_KEEP_PICTURES"); !folder.isEmpty())
            d.grab().save(QString::fromLocal8Bit(folder) + "/jtag_console.png");
        return int(QDialog::Rejected);
    });
    frame->engineeringCommands().OnJtagConsole();
    EXPECT_EQ(shown, std::vector<std::string>{"CJtagdlg"});
    EXPECT_TRUE(connectedDuring);
    EXPECT_EQ(readBack, "5A");
    EXPECT_FALSE(frame->adapterConnection().isConnected());
}

// Family 0 over JTAG with a project open: the chain set in Connection Options' JTAG Chain
// Configuration goes out with the next Connect, and the workspace keeps it.
class JtagChainOnFrame : public ConnectedFrame
{
protected:
    // No interface is named, so Connection Options opens with C2 chosen and the test has to pick
    // JTAG itself.
    JtagChainOnFrame() : ConnectedFrame(0, FrameSettings().unconnected()) {}

    // Set Device frames with the chain among the simulator's recent frames.
    long chainFramesSent()
    {
        // After the leading code, 6 counts the bytes that follow: 2 devices before the target, 1
        // after, then the IR bits before and after as 16-bit values, low byte first, 16 as 16, 0
        // and 8 as 8, 0.
        const std::vector<std::uint8_t> wanted{0x1A, 6, 2, 1, 16, 0, 8, 0};
        return server.with([&](sim::AdapterSim &a) {
            const auto &recent = a.stats().recent;
            return long(std::count(recent.begin(), recent.end(), wanted));
        });
    }

    test::TempDir project;
};

TEST_F(JtagChainOnFrame, ConnectionOptionsChainReachesConnectAndTheWorkspace)
{
    const std::string workspace = project.file("chain.wsp").string();
    frame->buildCommands().buildConfig().workspacePath = workspace;
    {
        test::ScriptedFileDialog files;
        files.choose(platform::FileDialogKind::Save, workspace);
        ASSERT_TRUE(frame->hub()->execute(cmd::SaveProjectAs));
    }
    // Each save reads the project back into a new record.
    toolchain::ProjectBuildConfig *record = frame->buildManager().record();
    ASSERT_NE(record, nullptr);

    std::vector<std::string> shown;
    // Starts true, so the later check fails if the dialog never opened.
    bool chainEnabledForC2 = true;
    {
        // One responder serves both dialogs: clicking the chain button opens the second while the
        // first is still being answered, so this function is entered again from within itself.
        platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
            shown.push_back(name);
            if (name == "CMultiDeviceJTAGDlg") {
                // Four different numbers, so two swapped fields would show in the record and in
                // the frame.
                d.findChild<QLineEdit *>("1507")->setText("2");
                d.findChild<QLineEdit *>("1506")->setText("1");
                d.findChild<QLineEdit *>("1229")->setText("16");
                d.findChild<QLineEdit *>("1508")->setText("8");
                d.accept();
                return d.result();
            }
            QPushButton *chain = nullptr;
            QRadioButton *jtag = nullptr;
            for (QPushButton *b : d.findChildren<QPushButton *>())
                chain = b->text() == "JTAG Chain Configuration" ? b : chain;
            for (QRadioButton *r : d.findChildren<QRadioButton *>())
                jtag = r->text() == "JTAG" ? r : jtag;
            if (!chain || !jtag) {
                // A fatal assertion needs a function returning void, and this one returns an int,
                // so it records the failure and rejects the dialog.
                ADD_FAILURE() << "no JTAG controls";
                return int(QDialog::Rejected);
            }
            // Taken before JTAG is clicked, while C2 is still the choice.
            chainEnabledForC2 = chain->isEnabled();
            jtag->click();
            EXPECT_TRUE(chain->isEnabled());
            chain->click();
            return int(QDialog::Accepted);
        });
        test::ScriptedMessageBox boxes;
        ASSERT_TRUE(frame->hub()->execute(cmd::ConnectionOptions));
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"CConnectDlg", "CMultiDeviceJTAGDlg"}));
    EXPECT_FALSE(chainEnabledForC2) << "the chain is JTAG's alone";
    EXPECT_EQ(frame->adapterConnection().settings().debugInterface,
              devices::DebugInterface::Jtag);
    // The record fetched after Save As is still the current one, as nothing has been saved since.
    EXPECT_EQ(record->devicesBeforeTarget, 2);
    EXPECT_EQ(record->irBitsAfterTarget, 8);

    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(chainFramesSent(), 1);
    ASSERT_TRUE(frame->hub()->execute(cmd::SaveProject));
    ASSERT_TRUE(frame->hub()->execute(cmd::Disconnect));

    // Forgotten by the program and the record, the chain comes back from the workspace.
    frame->debugSession().SetMultiDeviceJtag({});
    // The save above replaced the record, so the earlier pointer must not be used any more.
    record = frame->buildManager().record();
    ASSERT_NE(record, nullptr);
    // With the record and the debug session both at zero, the numbers found after reopening can
    // come only from the workspace file.
    record->devicesBeforeTarget = record->devicesAfterTarget = 0;
    record->irBitsBeforeTarget = record->irBitsAfterTarget = 0;
    // Zeroing the record is not an edit to keep: the project counts as unmodified, and the
    // reopening is expected to raise no message box.
    frame->documents().setProjectModified(false);
    {
        // Opening the workspace offers to connect first. Declining leaves the target unconnected,
        // so the next chain frame comes from the explicit connect() below.
        platform::ScopedModalResponder connectFirst([](QDialog &, const std::string &name) {
            EXPECT_EQ(name, "CConnectBeforeDlg");
            return int(QDialog::Rejected);
        });
        test::ScriptedMessageBox boxes;
        frame->OpenWorkspaceFile(workspace);
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    }
    const toolchain::ProjectBuildConfig *reopened = frame->buildManager().record();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->devicesBeforeTarget, 2);
    EXPECT_EQ(reopened->devicesAfterTarget, 1);
    EXPECT_EQ(reopened->irBitsBeforeTarget, 16);
    EXPECT_EQ(reopened->irBitsAfterTarget, 8);
    // The chain must also reach the debug session, which was cleared separately from the record.
    const adapter::JtagChain chain = frame->debugSession().multiDeviceJtag();
    EXPECT_EQ(chain.devicesBefore, 2);
    EXPECT_EQ(chain.devicesAfter, 1);
    EXPECT_EQ(chain.irBitsBefore, 16);
    EXPECT_EQ(chain.irBitsAfter, 8);

    ASSERT_NO_FATAL_FAILURE(connect());
    // One frame from the first connect and one from this, so the reloaded chain is sent with the
    // same bytes as the one typed in.
    EXPECT_EQ(chainFramesSent(), 2);
}

} // namespace
