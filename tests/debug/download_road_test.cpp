#include "debug_test_support.h"
#include "download_fakes.h"
#include "download_road_fixture.h"
#include "tests/support/debug_session_test_access.h"
#include "usb_sim_support.h"

#include "tests/adapter/sim_link_support.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include "debug/debug_session.h"
#include "devices/device_session.h"
#include "sim/fake_hid_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace qm::debug {
namespace {

using Access = qm::debug::DebugSessionTestAccess;

using adapter::AdapterStatus;
using test::DownloadRoadOverPty;

const std::string kFixtures = QM_FIXTURES_DIR;

TEST_F(DownloadRoadOverPty, OmfRoadResetsDownloadsShowsThePcAndRunsToMain)
{
    target.runsToMain = true;
    qm::test::ScriptedMessageBox boxes;
    road->DownloadOmfFile(kFixtures + "/objfiles/blink.omf");
    EXPECT_TRUE(boxes.texts().empty());
    const std::vector<std::string> expected{"reset",         "rebuildSymbols",
                                            "reset",         "restoreLowRam",
                                            "readPc",        "removeBreakpoints",
                                            "resetCaches",   "clearPcMark",
                                            "showLine:",     "breakAtMainAndGo"};
    EXPECT_EQ(calls, expected);
    EXPECT_NE(lines.find("Download successful."), std::string::npos);
    EXPECT_TRUE(road->flags().downloaded);
    EXPECT_TRUE(road->flags().symbolsLoaded);
}

// Each way the roads end early: what the user is told, what runs, and the flags left.
TEST_F(DownloadRoadOverPty, FailuresEndWithoutSuccessAndWithTheirRecovery)
{
    const std::string omf = kFixtures + "/objfiles/blink.omf";
    const std::string ihx = kFixtures + "/objfiles/blink.ihx";
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        std::function<void()> run;
        const char *box; // expected box, or null
        const char *lastCall;
        bool programmed = false; // the flash holds the program; only the display failed
    };
    const Case cases[] = {
        {"reset after programming fails", [this] { target.failReset = 1; },
         [&] { road->DownloadOmfFile(omf); }, nullptr, "targetFailure:62069"},
        {"PC cannot be read", [this] { target.readPc = adapter::status::NoResponse; },
         [&] { road->DownloadOmfFile(omf); }, nullptr, "targetFailure:62069", true},
        {"not connected", [this] { link.state.connected = 0; },
         [&] { road->DownloadHexFile({}, ihx, -1); }, "Not connected to the hardware!",
         nullptr},
        // Sound: a memory file that cannot be read ends the download as failed.
        {"memory file missing", [] {}, [&] { road->DownloadMemFile("/no/such/x.mem"); },
         "Could not open file '/no/such/x.mem'!", "targetFailure:62069"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        lines.clear();
        target.resets = 0;
        target.failReset = -1;
        target.readPc = adapter::status::Ok;
        link.state.connected = 1;
        road->image().flags() = {true, true, false};
        c.arrange();
        qm::test::ScriptedMessageBox boxes;
        if (c.box)
            boxes.expectOk(c.box);
        c.run();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(lines.find("Download successful.") != std::string::npos, c.programmed)
            << lines;
        if (c.lastCall) {
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.back(), c.lastCall);
            EXPECT_EQ(road->flags().downloaded, c.programmed);
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

TEST_F(DownloadRoadOverPty, HexRoadShowsTheSourceOfItsPcLine)
{
    qm::test::ScriptedMessageBox boxes;
    road->DownloadHexFile("/src/blink.asm", kFixtures + "/objfiles/blink.ihx", -1);
    EXPECT_TRUE(boxes.texts().empty());
    const std::vector<std::string> expected{"removeBreakpoints", "resetCaches", "clearPcMark",
                                            "reset", "showLine:/src/blink.asm", "readPc"};
    EXPECT_EQ(calls, expected);
    const DownloadFlags flags = road->flags();
    EXPECT_TRUE(flags.downloaded && flags.hexLoaded && !flags.symbolsLoaded);
}

// Download's choice without the dialog: the project's output file when the project defines a
// build, else an assembly document with its HEX file beside it, else nothing.
TEST_F(DownloadRoadOverPty, DownloadWithoutTheDialogTakesTheProjectThenTheAssemblyDocument)
{
    qm::test::TempDir dir;
    const std::string source = dir.write("Blink.asm", "; blink\n").string();
    const std::string ihx = test::readFile(kFixtures + "/objfiles/blink.ihx");
    const std::string hex = dir.write("blink.HEX", ihx).string();
    const std::string listing = dir.write("blink.lst", "; listing\n").string();
    const std::string omf = kFixtures + "/objfiles/blink.omf";
    program.projectOutput = omf;
    const struct
    {
        const char *name;
        bool projectBuild;
        std::string active;
        bool downloads;
        std::string downloaded; // the file on the "Downloading:" line
    } cases[] = {
        {"project", true, source, true, omf},
        {"assembly document", false, source, true, hex},
        {"C document", false, dir.write("blink.c", "").string(), false, {}},
        {"no document", false, {}, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        calls.clear();
        program.projectBuild = c.projectBuild;
        program.activeDocument = c.active;
        road->setDownloadFiles({});
        qm::test::ScriptedMessageBox boxes;
        EXPECT_EQ(road->downloadWithoutDialog(), c.downloads);
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
        EXPECT_EQ(lines.find("Downloading:  " + c.downloaded) != std::string::npos, c.downloads)
            << lines;
        const bool fromAssembly = c.downloads && !c.projectBuild;
        EXPECT_EQ(road->downloadFiles().hex, fromAssembly ? hex : std::string());
        if (fromAssembly) {
            EXPECT_EQ(road->downloadFiles().source, source);
            EXPECT_EQ(road->downloadFiles().listing, listing);
            EXPECT_EQ(calls.front(), "clearMarks");
            EXPECT_NE(std::find(calls.begin(), calls.end(), "showLine:" + source), calls.end());
        }
    }
}

// The files beside a HEX file chosen in the dialog: each one that exists is taken, and the
// answer says whether all three do.
TEST(DownloadFiles, FilesBesideAPathAreTakenOneByOne)
{
    qm::test::TempDir dir;
    const std::string hex = dir.write("prog.hex", ":00000001FF\n").string();
    const std::string listing = dir.write("prog.lst", "").string();
    DownloadFiles files{"old.asm", "old.lst", "old.hex"};
    EXPECT_FALSE(files.takeFilesBeside(hex));
    EXPECT_EQ(files.source, "");
    EXPECT_EQ(files.listing, listing);
    EXPECT_EQ(files.hex, hex);
    const std::string source = dir.write("PROG.ASM", "").string();
    EXPECT_TRUE(files.takeFilesBeside(hex));
    EXPECT_EQ(files.source, source);
    // An assembly document is taken only with both of its outputs; else nothing changes.
    DownloadFiles kept{"a", "b", "c"};
    std::filesystem::remove(listing);
    EXPECT_FALSE(kept.takeAssemblyDocument(source));
    EXPECT_EQ(kept.source, "a");
}

// The project's download takes only an object file that exists; each refusal is told and
// programs nothing.
TEST_F(DownloadRoadOverPty, ProjectDownloadRefusesWhatIsNotAnObjectFile)
{
    const struct
    {
        std::string file;
        const char *box;
    } cases[] = {
        {"", "No output file is set for the download!"},
        {kFixtures + "/objfiles/gone.omf", "not found!\nEnsure that Build was performed"},
        {kFixtures + "/objfiles/blink.ihx", "File format not recognized."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        lines.clear();
        calls.clear();
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk(c.box);
        program.projectOutput = c.file;
        road->DownloadProjectFile();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(calls.empty()) << "no reset, nothing downloaded";
        EXPECT_EQ(lines.find("Download successful."), std::string::npos);
    }
    qm::test::ScriptedMessageBox boxes;
    program.projectOutput = kFixtures + "/objfiles/blink.omf";
    road->DownloadProjectFile();
    EXPECT_NE(lines.find("Download successful."), std::string::npos) << lines;
}

// Sound: a project download on a disconnected target (a download after a build) runs the
// Connect command, which identifies the part, and downloads once it is connected; a Connect
// that fails ends the download with the Connect's own messages. Faulty: the low-level connect
// left the default part's record in place of the target's, and a failure added "Not connected
// to the hardware!".
TEST_F(DownloadRoadOverPty, AProjectDownloadWhileDisconnectedRunsTheConnectCommandFirst)
{
    program.projectOutput = kFixtures + "/objfiles/blink.omf";
    link.state.connected = 0;
    {
        qm::test::ScriptedMessageBox boxes;
        road->DownloadProjectFile();
        EXPECT_TRUE(boxes.texts().empty());
        EXPECT_EQ(calls, std::vector<std::string>{"toggleConnect"});
    }
    calls.clear();
    program.onConnect = [this] { link.state.connected = 1; };
    qm::test::ScriptedMessageBox boxes;
    road->DownloadProjectFile();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "toggleConnect");
    EXPECT_NE(lines.find("Download successful."), std::string::npos) << lines;
}

// Download paths from projects and the command line may be Windows paths: both separators and
// a case that differs from the disk's still find the file.
TEST_F(DownloadRoadOverPty, WindowsStylePathsFindTheirFiles)
{
    qm::test::TempDir dir;
    const std::string folder = dir.path().string();
    dir.write("Blink.IHX", test::readFile(kFixtures + "/objfiles/blink.ihx"));
    dir.write("BLINK.OMF", test::readFile(kFixtures + "/objfiles/blink.omf"));
    for (const char *name : {"blink.ihx", "blink.omf"}) {
        SCOPED_TRACE(name);
        lines.clear();
        qm::test::ScriptedMessageBox boxes;
        const std::string stored = folder + "\\" + name;
        if (std::string(name).ends_with(".omf"))
            road->DownloadOmfFile(stored);
        else
            road->DownloadHexFile({}, stored, -1);
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
        EXPECT_NE(lines.find("Download successful."), std::string::npos) << lines;
    }
}

// The image the road programs is the session's own buffer, the one the frame hands out.
TEST_F(DownloadRoadOverPty, RoadWorksOnTheSessionBuffersAndSurvivesANewDeviceRecord)
{
    program.persist = true;
    qm::test::ScriptedMessageBox boxes;
    session.DownloadHexFile({}, kFixtures + "/objfiles/blink.ihx", -1);
    const auto ihx = test::readIhx(kFixtures + "/objfiles/blink.ihx");
    for (std::uint32_t a = 0; a < 0x400; ++a) {
        if (ihx.set[a]) {
            ASSERT_EQ(Access::codeBytes(session)[a], ihx.bytes[a]) << a;
        }
    }
    session.createDevice(devices::DebugInterface::C2);
    ASSERT_NE(Access::codeImage(session), nullptr);
    EXPECT_TRUE(Access::codeImage(session)->flashPersist());
    EXPECT_TRUE(session.snapshot().hexLoaded);
    EXPECT_EQ(Access::codeImage(session)->data(), Access::codeBytes(session).data());
    // The rebuilt memory spaces keep the session's external-RAM buffer.
    ASSERT_EQ(
        Access::device(session).loadDeviceInfoFor(20, 0, devices::DebugInterface::C2, nullptr),
        0u);
    const std::uint8_t edit = 0x3C;
    ASSERT_EQ(session.WriteTargetMemory(&edit, 0x10, 1, space::Xdata + 1), 1);
    EXPECT_EQ(Access::xdataBytes(session)[0x10], 0x3C);
}

// A code fill goes through the edit writer into the image and is programmed at once; an
// external fill is written to the target. Only the value's low byte is stored.
TEST_F(DownloadRoadOverPty, FillsReachTheTargetWithTheLowByteOfTheValue)
{
    qm::test::ScriptedMessageBox boxes;
    session.DownloadHexFile({}, kFixtures + "/objfiles/blink.ihx", -1);
    lines.clear();
    session.FillMemory(61871, 0x300, 0x33F, 0x1A5);
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_NE(lines.find("Checksum:0x"), std::string::npos) << lines;
    const auto ihx = test::readIhx(kFixtures + "/objfiles/blink.ihx");
    server.with([&](sim::AdapterSim &a) {
        for (std::uint32_t i = 0; i < 0x400; ++i) {
            if (i >= 0x300 && i <= 0x33F) {
                ASSERT_EQ(a.target().codeByte(i), 0xA5) << i;
            } else if (ihx.set[i]) {
                ASSERT_EQ(a.target().codeByte(i), ihx.bytes[i]) << i;
            }
        }
    });
    EXPECT_FALSE(Access::codeImage(session)->HasDirtyPages());

    // A fill over the reserved area is refused at its first byte, with the writer's message.
    const auto &record = session.device()->record();
    boxes.expectOk("which is restricted!");
    session.FillMemory(61871, record.reservedStart, record.reservedStart + 4, 0);
    EXPECT_EQ(boxes.pending(), 0u);

    session.FillMemory(61956, 0x10, 0x1F, 0x15A);
    server.with([&](sim::AdapterSim &a) {
        EXPECT_EQ(a.target().xdata()[0x0F], 0x00);
        for (std::uint32_t i = 0x10; i <= 0x1F; ++i)
            EXPECT_EQ(a.target().xdata()[i], 0x5A) << i;
    });
    EXPECT_EQ(Access::xdataBytes(session)[0x10], 0x5A);
    // An empty range does nothing.
    session.FillMemory(61956, 0x30, 0x20, 0x11);
    EXPECT_EQ(Access::xdataBytes(session)[0x20], 0xFF);
}

// A RAM fill shows the R0-R7 window again: the bank the halted program's PSW selects, only
// while the window is visible.
TEST_F(DownloadRoadOverPty, RegisterBankWindowShowsTheBankOfThePswCopy)
{
    const std::uint8_t psw = session.device()->state().haltMap.psw;
    server.with([psw](sim::AdapterSim &a) {
        a.target().writeDirectDebug(psw, 0x10); // bank 2
        for (std::uint8_t i = 0; i < 8; ++i)
            a.target().writeIndirectDebug(std::uint8_t(16 + i), std::uint8_t(0xB0 + i));
    });
    struct BankView : RegisterBankView
    {
        bool bankShown() const override { return visible; }
        void setBankWritable(bool w) override { writable = w; }
        void showBank(const std::uint8_t v[8]) override { shown.assign(v, v + 8); }
        bool visible = false, writable = false;
        std::vector<std::uint8_t> shown;
    } view;
    session.setRegisterBankView(&view);
    constexpr int kInternalRam = 61875;
    qm::test::ScriptedMessageBox boxes;
    session.FillMemory(kInternalRam, 0x13, 0x13, 0x5A);
    EXPECT_TRUE(view.shown.empty());
    EXPECT_FALSE(view.writable);
    view.visible = true;
    session.FillMemory(kInternalRam, 0x14, 0x14, 0x6B);
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_TRUE(view.writable);
    EXPECT_EQ(view.shown,
              (std::vector<std::uint8_t>{0xB0, 0xB1, 0xB2, 0x5A, 0x6B, 0xB5, 0xB6, 0xB7}));
}

// Edits typed into the RAM and external memory windows reach the target with the write-back
// before a run, and a write-back with nothing waiting sends nothing.
TEST_F(DownloadRoadOverPty, WriteBackSendsTheWaitingMemoryEditsOnce)
{
    const std::uint8_t ram = 0x5C, external = 0x77;
    EXPECT_EQ(session.WriteTargetMemory(&ram, 0x40, 1, space::InternalRam + 1), 1);
    EXPECT_EQ(session.WriteTargetMemory(&external, 0x100, 1, space::Xdata + 1), 1);
    EXPECT_EQ(session.windowPass().WriteBackDebugWindows(), 0);
    server.with([](sim::AdapterSim &a) {
        EXPECT_EQ(a.target().readIndirectDebug(0x40), 0x5C);
        EXPECT_EQ(a.target().xdata()[0x100], 0x77);
    });
    EXPECT_FALSE(session.memoryEdited(DebugSession::MemoryEdits::Ram));
    EXPECT_FALSE(session.memoryEdited(DebugSession::MemoryEdits::Xdata));
    auto frames = [this] {
        return server.with([](sim::AdapterSim &a) { return a.stats().frames; });
    };
    const int before = frames();
    EXPECT_EQ(session.windowPass().WriteBackDebugWindows(), 0);
    EXPECT_EQ(frames(), before);
}

// The same roads through the simulated USB adapter behind the HID call table.
// Each family twice: on the simulated call table and through the program's hidapi backend.
class DownloadRoadOverUsb : public ::testing::TestWithParam<std::tuple<std::uint8_t, bool>>
{
protected:
    void SetUp() override
    {
        const auto [family, hidapi] = GetParam();
        old = platform::installHidLibrary(hidapi ? sim::throughHidapi(hid) : hid);
        const bool c2 = family >= 15;
        ASSERT_NO_FATAL_FAILURE(test::openUsbSim(*hid, link, family));
        link.state.debugInterface = c2 ? devices::DebugInterface::C2
                                       : devices::DebugInterface::Jtag;
        const auto iface = c2 ? devices::DebugInterface::C2 : devices::DebugInterface::Jtag;
        session.createDevice(iface);
        ASSERT_TRUE(session.allocateImages());
        ASSERT_EQ(Access::device(session).loadDeviceInfoFor(family, 0, iface, nullptr), 0u);
        link.state.addressWidth = session.device()->record().addressWidth;
        if (c2) {
            ASSERT_EQ(link.protocol.C2Connect(), adapter::status::Ok);
        }
        session.attachTarget(link, program.services());
        // Connected and halted, as the connect road leaves a target.
        Access::runStateCell(session).notifyRunState(RunState::Halted);
    }
    void TearDown() override
    {
        qm::test::expectListedRunStateChanges(session.runStateCell());
        session.releaseAll();
        link.board.Open(false);
        platform::installHidLibrary(old);
    }

    std::shared_ptr<sim::FakeHidLibrary> hid = std::make_shared<sim::FakeHidLibrary>();
    std::shared_ptr<platform::HidLibrary> old;
    adapter::test::RecordingHost linkHost;
    adapter::TargetLink link{linkHost};
    DebugSession session{objfiles::ObjectContext{}};
    std::vector<std::string> calls;
    test::RecordingDownloadServices program{calls};
    std::string &lines = program.lines;
};

TEST_P(DownloadRoadOverUsb, OmfAndHexDownloadsReadBackEqualToTheImage)
{
    const auto ihx = test::readIhx(kFixtures + "/objfiles/blink.ihx");
    for (const bool omf : {true, false}) {
        SCOPED_TRACE(omf ? "omf" : "hex");
        // Each road starts from a blank part, so a road that programmed nothing fails.
        hid->with(0, [](sim::AdapterSim &a) {
            for (std::uint32_t i = 0; i < 0x300; ++i)
                a.target().setCodeByte(i, 0xFF);
        });
        lines.clear();
        qm::test::ScriptedMessageBox boxes;
        if (omf)
            session.DownloadOmfFile(kFixtures + "/objfiles/blink.omf");
        else
            session.DownloadHexFile({}, kFixtures + "/objfiles/blink.ihx", -1);
        EXPECT_TRUE(boxes.texts().empty());
        EXPECT_NE(lines.find("Download successful."), std::string::npos) << lines;
        const DebugSnapshot flags = session.snapshot();
        EXPECT_TRUE(flags.downloaded);
        EXPECT_EQ(flags.symbolsLoaded, omf);
        EXPECT_EQ(flags.hexLoaded, !omf);
        std::vector<std::uint8_t> back(0x300);
        ASSERT_EQ(session.ReadTargetMemory(back.data(), 0, std::uint32_t(back.size()), 16), 0);
        for (std::uint32_t a = 0; a < back.size(); ++a)
            ASSERT_EQ(back[a], ihx.bytes[a]) << a;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, DownloadRoadOverUsb,
                         ::testing::Combine(::testing::Values(0, 20), ::testing::Bool()),
                         [](const auto &info) {
                             return "family" + std::to_string(std::get<0>(info.param))
                                  + (std::get<1>(info.param) ? "_hidapi" : "");
                         });

} // namespace
} // namespace qm::debug
