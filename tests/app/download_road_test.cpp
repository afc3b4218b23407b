// The download road in the real frame, offscreen: the frame's own link on a pty whose far side
// is the simulated adapter, SDCC's blink program downloaded through the frame and read back.

#include "adapter/adapter_connection.h"
#include "editor/document_manager.h"
#include "frame_target_support.h"

#include "app/output_control_bar.h"
#include "app/command_hub.h"
#include "app/debug_commands.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "debug/gui/dl_progress.h"
#include "debug/gui/download_dlg.h"
#include "platform/format.h"
#include "platform/gui/modal_dialog.h"
#include "platform/serial_port.h"
#include "resources/command_ids.h"
#include "tests/debug/debug_test_support.h"
#include "tests/support/debug_session_test_access.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "toolchain/build_manager.h"
#include "toolchain/project_build_config.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

namespace qm::app {
namespace {

using Access = qm::debug::DebugSessionTestAccess;

using platform::Answer;

struct Family
{
    std::uint8_t code;
    std::uint8_t derivative;
    bool c2;
};

const std::string kFixtures = QM_FIXTURES_DIR;
const std::string kBlinkOmf = kFixtures + "/objfiles/blink.omf";
const std::string kBlinkIhx = kFixtures + "/objfiles/blink.ihx";

class FrameDownload : public ::testing::TestWithParam<Family>
{
protected:
    FrameDownload()
        : server(GetParam().code)
    { }

    void SetUp() override
    {
        ASSERT_TRUE(server.start().ok());
        const std::string pty = server.slavePath();
        oldMapping = platform::setComPortMapping(
            [pty](int port) { return port == 1 ? pty : std::string(); });
        auto section = std::make_unique<MemoryProfileSection>();
        section->values = {{"COM Port", "1"}, {"Adapter", "2"},
                           {"Debug I/F", GetParam().c2 ? "1" : "0"}};
        app.setSettingsSection(std::move(section));
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.mainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_NO_FATAL_FAILURE(
            test::connectByHand(*frame, GetParam().code, GetParam().derivative, GetParam().c2));
    }
    void TearDown() override
    {
        if (frame) {
            qm::test::expectListedRunStateChanges(frame->debugSession().runStateCell());
            frame->adapterConnection().link().board.Open(false);
        }
        platform::setComPortMapping(oldMapping);
    }

    std::vector<std::uint8_t> targetCode()
    {
        return server.with([](sim::AdapterSim &a) {
            std::vector<std::uint8_t> out(a.target().codeSize());
            for (std::uint32_t i = 0; i < out.size(); ++i)
                out[i] = a.target().codeByte(i);
            return out;
        });
    }

    // Every byte the .ihx sets reads back from the target as the image has it.
    void expectFlashHoldsBlink()
    {
        const auto ihx = debug::test::readIhx(kBlinkIhx);
        const auto back = test::readCode(*frame, 0x400);
        for (std::uint32_t a = 0; a < back.size(); ++a) {
            if (ihx.set[a]) {
                ASSERT_EQ(back[a], ihx.bytes[a]) << "address " << a;
            }
        }
    }

    sim::PtyServer server;
    platform::ComPortMapping oldMapping;
    CZedApp app;
    CMainFrame *frame = nullptr;
};

TEST_P(FrameDownload, OmfAndHexRoadsLeaveTheFlashEqualToTheImage)
{
    const auto ihx = debug::test::readIhx(kBlinkIhx);
    const struct
    {
        const std::string &file;
        bool symbolsLoaded, hexLoaded;
    } roads[] = {{kBlinkOmf, true, false}, {kBlinkIhx, false, true}};
    for (const auto &road : roads) {
        SCOPED_TRACE(road.file);
        // Each road starts from a blank part, so a road that programmed nothing fails.
        server.with([](sim::AdapterSim &a) {
            for (std::uint32_t i = 0; i < 0x400; ++i)
                a.target().setCodeByte(i, 0xFF);
        });
        frame->outputBar()->clearBuild();
        qm::test::ScriptedMessageBox boxes;
        if (road.symbolsLoaded)
            frame->debugSession().DownloadOmfFile(road.file);
        else
            frame->debugSession().DownloadHexFile({}, road.file, -1);
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
        const std::string pane = test::buildPaneText(*frame);
        EXPECT_NE(pane.find("Downloading:  " + road.file), std::string::npos) << pane;
        EXPECT_NE(pane.find("Download successful."), std::string::npos) << pane;
        // The checksum line is the byte sum of the file's data modulo 65536.
        EXPECT_NE(pane.find(platform::format("Checksum:0x%x", unsigned(ihx.sum))),
                  std::string::npos)
            << pane;
        const debug::DebugSnapshot flags = frame->debugSession().snapshot();
        EXPECT_TRUE(flags.downloaded);
        EXPECT_EQ(flags.symbolsLoaded, road.symbolsLoaded);
        EXPECT_EQ(flags.hexLoaded, road.hexLoaded);
        EXPECT_TRUE(frame->frameState().downloaded);
        EXPECT_EQ(frame->frameState().symbolsLoaded, road.symbolsLoaded);
        if (road.symbolsLoaded) {
            EXPECT_EQ(frame->debugSession().downloadFilePath(), road.file);
        }
        expectFlashHoldsBlink();
        EXPECT_FALSE(frame->isBusy());
        EXPECT_EQ(frame->adapterConnection().link().state.connected, 1);
        // The road ran with the user's options (Flash Persist on, Smart Download off).
        EXPECT_TRUE(Access::codeImage(frame->debugSession())->flashPersist());
        EXPECT_FALSE(Access::codeImage(frame->debugSession())->smartDownload());
    }

    // Smart Download on: the same image again sends no erase or write (any would fail now).
    frame->settings().smartDownload = 1;
    server.with([](sim::AdapterSim &a) { a.faults.flashWriteFails = true; });
    frame->outputBar()->clearBuild();
    qm::test::ScriptedMessageBox boxes;
    frame->debugSession().DownloadHexFile({}, kBlinkIhx, -1);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    EXPECT_NE(test::buildPaneText(*frame).find("Download successful."), std::string::npos);
}

// The progress dialog is up, window-modal over the frame, and the frame counts as busy for the
// whole run, so no command can tear the session down under the download.
TEST_P(FrameDownload, DownloadHoldsTheFrameBusyBehindItsProgressDialog)
{
    // Each progress dialog is looked at when it shows and again at the first pump under it.
    struct ProgressWatch : QObject
    {
        CMainFrame *frame = nullptr;
        int shown = 0;
        bool busyThroughout = true, modal = true;
        bool eventFilter(QObject *object, QEvent *event) override
        {
            auto *dialog = qobject_cast<debug::gui::CDLprogress *>(object);
            if (!dialog || event->type() != QEvent::Show)
                return false;
            ++shown;
            busyThroughout = busyThroughout && frame->isBusy();
            QPointer<debug::gui::CDLprogress> alive(dialog);
            QTimer::singleShot(0, this, [this, alive] {
                modal = modal && alive && alive->isVisible()
                    && alive->windowModality() == Qt::WindowModal
                    && QApplication::activeModalWidget() == alive;
            });
            return false;
        }
    } watch;
    watch.frame = frame;
    qApp->installEventFilter(&watch);
    qm::test::ScriptedMessageBox boxes;
    frame->debugSession().DownloadOmfFile(kBlinkOmf);
    qApp->removeEventFilter(&watch);
    EXPECT_GE(watch.shown, 1);
    EXPECT_TRUE(watch.busyThroughout);
    EXPECT_TRUE(watch.modal);
    EXPECT_FALSE(frame->isBusy());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is gone afterwards";
}

// Sound: a HEX file the reader refuses changes neither the image nor the target and keeps the
// connection. Faulty: the refusal ran "Target failed to respond" and disconnected.
TEST_P(FrameDownload, RefusedHexFileKeepsTheConnectionAndTheFlash)
{
    const auto before = targetCode();
    const auto imageBefore = Access::codeImage(frame->debugSession())->snapshot();
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("invalid record at address");
    frame->debugSession().DownloadHexFile({}, kFixtures + "/debug/bad/bad_checksum.hex", -1);
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_NE(test::buildPaneText(*frame).find("Download failed!"), std::string::npos);
    EXPECT_EQ(frame->adapterConnection().link().state.connected, 1);
    EXPECT_FALSE(frame->debugSession().snapshot().downloaded);
    const debug::CodeImage &image = *Access::codeImage(frame->debugSession());
    EXPECT_TRUE(image.snapshot().image == imageBefore.image);
    EXPECT_EQ(targetCode(), before);
}

// Download Object File runs the dialog; its Download button closes it and the chosen file goes
// down the road its type picks.
TEST_P(FrameDownload, DownloadObjectFileCommandDownloadsTheChosenFile)
{
    std::vector<std::string> dialogs;
    platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
        dialogs.push_back(name);
        d.findChild<QLineEdit *>("1052")->setText(QString::fromStdString(kBlinkIhx));
        d.findChild<QPushButton *>("1050")->click();
        return d.result();
    });
    qm::test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::DownloadObjectFile));
    EXPECT_EQ(dialogs, std::vector<std::string>{"CDownloadDlg"});
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_NE(test::buildPaneText(*frame).find("Download successful."), std::string::npos);
    EXPECT_TRUE(frame->debugSession().snapshot().hexLoaded);
    expectFlashHoldsBlink();

    // Download without a project or an assembly document opens the same dialog.
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Download));
    EXPECT_EQ(dialogs.size(), 2u);
}

// Erase all in the Download dialog erases a locked part (twice on family 0, through its second
// lock page) while the frame counts as busy, and the dialog stays for the next choice.
TEST_P(FrameDownload, EraseAllInTheDownloadDialogBlanksALockedPart)
{
    {
        qm::test::ScriptedMessageBox boxes;
        frame->debugSession().DownloadOmfFile(kBlinkOmf);
    }
    const std::uint32_t readLock = frame->debugSession().device()->record().readLockAddress;
    server.with([&](sim::AdapterSim &a) { a.target().setCodeByte(readLock, 0x00); });
    // Answers as scripted and notes whether the frame was busy at each box.
    struct BusyNotingBoxes : qm::test::ScriptedMessageBox
    {
        CMainFrame *frame = nullptr;
        std::vector<bool> busy;
        Answer respond(const platform::MessageRequest &request) override
        {
            busy.push_back(frame->isBusy());
            return ScriptedMessageBox::respond(request);
        }
    } boxes;
    boxes.frame = frame;
    boxes.expect(Answer::Yes, "Preparing to erase all Code Memory.");
    if (GetParam().c2)
        boxes.expect(Answer::Ok, "Part or all of program memory is protected.");
    boxes.expectOk("Code Memory has been erased.");
    if (GetParam().code == 0)
        boxes.expectOk("Code Memory has been erased.");
    platform::ScopedModalResponder responder([&](QDialog &d, const std::string &) {
        d.findChild<QPushButton *>("1048")->click();
        EXPECT_FALSE(static_cast<debug::gui::CDownloadDlg &>(d).busy());
        return int(QDialog::Rejected);
    });
    frame->debugCommands().OpenDownloadDialog();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(boxes.busy, std::vector<bool>(boxes.busy.size(), true));
    EXPECT_FALSE(frame->isBusy());
    const auto code = targetCode();
    for (std::uint32_t a = 0; a < 0x400; ++a)
        ASSERT_EQ(code[a], 0xFF) << a;
}

TEST_P(FrameDownload, VerifyDeviceContentMatchesAfterADownloadAndTellsAMismatch)
{
    auto record = std::make_unique<toolchain::ProjectBuildConfig>();
    record->outputFile = kBlinkOmf;
    frame->buildManager().setRecord(std::move(record));
    frame->buildManager().setBuildDefined(true);
    {
        qm::test::ScriptedMessageBox boxes;
        frame->debugSession().DownloadOmfFile(kBlinkOmf);
    }
    frame->outputBar()->clearBuild();
    {
        qm::test::ScriptedMessageBox boxes;
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::VerifyDeviceContent));
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    }
    std::string pane = test::buildPaneText(*frame);
    EXPECT_NE(pane.find("The object file and OTP contents match."), std::string::npos) << pane;
    EXPECT_TRUE(frame->debugSession().snapshot().downloaded);

    // Two bytes changed on the target: two boxes, the warning, and the part no longer counts
    // as downloaded with the object's symbols.
    const auto ihx = debug::test::readIhx(kBlinkIhx);
    server.with([&](sim::AdapterSim &a) {
        a.target().setCodeByte(0x10, std::uint8_t(ihx.bytes[0x10] ^ 0xFF));
        a.target().setCodeByte(0x11, std::uint8_t(ihx.bytes[0x11] ^ 0xFF));
    });
    frame->outputBar()->clearBuild();
    Access::codeImage(frame->debugSession())->flags() = {};
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(Answer::Ok, "Value at address 0010H does not verify.");
    boxes.expect(Answer::Ok, "Value at address 0011H does not verify.");
    EXPECT_EQ(frame->debugSession().VerifyFlash(), 0);
    EXPECT_EQ(boxes.pending(), 0u);
    pane = test::buildPaneText(*frame);
    EXPECT_NE(pane.find("do not match."), std::string::npos) << pane;
    EXPECT_FALSE(Access::codeImage(frame->debugSession())->HasDirtyPages());
}

// An assembly source with the listing and the HEX file its assembler wrote beside it.
struct AssemblyFolder
{
    AssemblyFolder()
    {
        source = dir.write("blink.asm", "; blink\n\tljmp 0\n").string();
        listing = dir.write("blink.lst", "; listing\n").string();
        hex = dir.write("blink.hex", debug::test::readFile(kBlinkIhx)).string();
    }
    qm::test::TempDir dir;
    std::string source, listing, hex;
};

void expectDownloadFiles(CMainFrame &frame, const AssemblyFolder &folder)
{
    const debug::DownloadFiles &files = *Access::downloadFiles(frame.debugSession());
    EXPECT_EQ(files.source, folder.source);
    EXPECT_EQ(files.listing, folder.listing);
    EXPECT_EQ(files.hex, folder.hex);
}

// Sound: without a project, Download of an assembly document with its HEX file beside it
// downloads that HEX file at once. Faulty: the Download dialog came up instead.
TEST_P(FrameDownload, DownloadTakesTheHexFileBesideTheActiveAssemblyDocument)
{
    AssemblyFolder folder;
    ASSERT_TRUE(frame->documents().openSourceFile(folder.source));
    std::vector<std::string> dialogs;
    platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
        dialogs.push_back(name);
        return int(QDialog::Rejected);
    });
    frame->outputBar()->clearBuild();
    qm::test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Download));
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    const std::string pane = test::buildPaneText(*frame);
    EXPECT_NE(pane.find("Downloading:  " + folder.hex), std::string::npos) << pane;
    EXPECT_NE(pane.find("Download successful."), std::string::npos) << pane;
    EXPECT_TRUE(frame->debugSession().snapshot().hexLoaded);
    expectFlashHoldsBlink();
    expectDownloadFiles(*frame, folder);

    // Without its listing the document is not an assembler's output: the dialog comes.
    std::filesystem::remove(folder.listing);
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Download));
    EXPECT_EQ(dialogs, std::vector<std::string>{"CDownloadDlg"});
}

// Sound: a HEX file chosen with Browse in the Download dialog makes the assembly source and
// listing beside it the download's files, and its folder the next Browse's. Faulty: the files
// stayed as before and Browse forgot the folder.
TEST_P(FrameDownload, HexChosenInTheDialogTakesTheSourcesBesideIt)
{
    AssemblyFolder folder;
    qm::test::ScriptedFileDialog files;
    files.choose(platform::FileDialogKind::Open, folder.hex);
    platform::ScopedModalResponder responder([&](QDialog &d, const std::string &) {
        d.findChild<QPushButton *>("1105")->click();
        d.findChild<QPushButton *>("1050")->click();
        return d.result();
    });
    qm::test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::DownloadObjectFile));
    EXPECT_EQ(files.pending(), 0u);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    EXPECT_NE(test::buildPaneText(*frame).find("Download successful."), std::string::npos);
    expectDownloadFiles(*frame, folder);
    EXPECT_EQ(frame->buildManager().dialogFolders().GetRememberedFolder(2),
              folder.dir.path().string());
}

// Sound: an object downloaded to a memory-file part becomes the project's download file (the
// record made for it) and is verified, not programmed. Faulty: the record kept no file and
// the verify found nothing to compare.
TEST_P(FrameDownload, ObjectForAMemoryFilePartBecomesTheProjectsDownloadFile)
{
    {
        qm::test::ScriptedMessageBox boxes;
        frame->debugSession().DownloadOmfFile(kBlinkOmf);
    }
    const auto programmed = targetCode();
    Access::codeImage(frame->debugSession())->flags() = {};
    ASSERT_EQ(frame->buildManager().record(), nullptr);
    ASSERT_EQ(Access::device(frame->debugSession()).loadDeviceInfoFor(
                  45, 0, devices::DebugInterface::C2, nullptr),
              0u);
    frame->outputBar()->clearBuild();
    qm::test::ScriptedMessageBox boxes;
    frame->debugSession().DownloadOmfFile(kBlinkOmf);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    ASSERT_NE(frame->buildManager().record(), nullptr);
    EXPECT_EQ(frame->buildManager().record()->outputFile, kBlinkOmf);
    const std::string pane = test::buildPaneText(*frame);
    EXPECT_EQ(pane.find("Downloading:"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Checksum:0x"), std::string::npos) << pane;
    EXPECT_TRUE(frame->debugSession().snapshot().downloaded);
    EXPECT_EQ(targetCode(), programmed);
}

INSTANTIATE_TEST_SUITE_P(Families, FrameDownload,
                         ::testing::Values(Family{0, 0, false}, Family{20, 0, true}),
                         [](const auto &info) {
                             return "family" + std::to_string(info.param.code);
                         });

} // namespace
} // namespace qm::app
