#include "debug_test_support.h"
#include "usb_sim_support.h"

#include "tests/adapter/sim_link_support.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include "debug/debug_session.h"
#include "devices/device_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::debug {
namespace {

using adapter::AdapterStatus;

const std::string kFixtures = QM_FIXTURES_DIR;

// The session's download road over the simulated serial adapter, with every hook recorded in
// the order the road calls it.
class DownloadRoadOverPty : public adapter::test::SerialSim
{
protected:
    void SetUp() override
    {
        SerialSim::SetUp();
        toFirmware();
        link.state.debugInterface = 1;
        session.createDevice(devices::DebugInterface::C2);
        ASSERT_TRUE(session.allocateImages());
        ASSERT_EQ(session.device()->loadDeviceInfoFor(20, 0, devices::DebugInterface::C2,
                                                      nullptr),
                  0u);
        link.state.familyCode = 20;
        ASSERT_EQ(proto.C2Connect(), adapter::status::Ok);
        session.attachTarget(link);
        // Connected and halted, as the connect road leaves a target.
        session.runStateCell().notifyRunState(RunState::Halted);

        auto &h = session.downloadHooks();
        auto status = [this](const char *name, AdapterStatus *s) {
            return [this, name, s] {
                calls.push_back(name);
                return *s;
            };
        };
        h.resetTarget = [this] {
            calls.push_back("reset");
            return resets++ == failReset ? adapter::status::TargetResetFailed
                                         : adapter::status::Ok;
        };
        h.restoreLowRamBytes = status("restoreLowRam", &ok);
        h.readPcAndShowSource = status("readPc", &readPc);
        h.removeAllBreakpoints = [this] { calls.push_back("removeBreakpoints"); };
        h.resetMemoryCaches = [this] { calls.push_back("resetCaches"); };
        h.showResetLine = [this](const std::string &s) { calls.push_back("showLine:" + s); };
        h.runToMain = [this] { return runToMain; };
        h.breakAtMainAndGo = [this] { calls.push_back("breakAtMainAndGo"); };
        auto &f = session.flashHostHooks();
        f.buildLine = [this](const std::string &l) { lines += l; };
        f.targetFailure = [this](int id) {
            calls.push_back("targetFailure:" + std::to_string(id));
            link.state.connected = 0;
        };
        f.clearPcMark = [this] { calls.push_back("clearPcMark"); };
    }

    DebugSession session{objfiles::ObjectContext{}};
    std::vector<std::string> calls;
    std::string lines;
    int resets = 0, failReset = -1;
    AdapterStatus ok = adapter::status::Ok, readPc = adapter::status::Ok;
    bool runToMain = false;
};

TEST_F(DownloadRoadOverPty, OmfRoadResetsDownloadsShowsThePcAndRunsToMain)
{
    runToMain = true;
    qm::test::ScriptedMessageBox boxes;
    session.DownloadOmfFile(kFixtures + "/objfiles/blink.omf");
    EXPECT_TRUE(boxes.texts().empty());
    const std::vector<std::string> expected{
        "reset",       "reset",         "restoreLowRam", "readPc",           "removeBreakpoints",
        "resetCaches", "clearPcMark",   "showLine:",     "breakAtMainAndGo"};
    EXPECT_EQ(calls, expected);
    EXPECT_NE(lines.find("Download successful."), std::string::npos);
    EXPECT_TRUE(session.snapshot().downloaded);
    EXPECT_TRUE(session.snapshot().symbolsLoaded);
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
        {"reset after programming fails", [this] { failReset = 1; },
         [&] { session.DownloadOmfFile(omf); }, nullptr, "targetFailure:62069"},
        {"PC cannot be read", [this] { readPc = adapter::status::NoResponse; },
         [&] { session.DownloadOmfFile(omf); }, nullptr, "targetFailure:62069", true},
        {"not connected", [this] { link.state.connected = 0; },
         [&] { session.DownloadHexFile({}, ihx, -1); }, "Not connected to the hardware!",
         nullptr},
        {"memory files are not read yet", [] {}, [&] { session.DownloadMemFile("x.mem"); },
         nullptr, "targetFailure:62069"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        lines.clear();
        resets = 0;
        failReset = -1;
        readPc = adapter::status::Ok;
        link.state.connected = 1;
        session.codeImageModel()->flags() = {true, true, false};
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
            EXPECT_EQ(session.downloadFlags().downloaded, c.programmed);
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

TEST_F(DownloadRoadOverPty, HexRoadShowsTheSourceOfItsPcLine)
{
    qm::test::ScriptedMessageBox boxes;
    session.DownloadHexFile("/src/blink.asm", kFixtures + "/objfiles/blink.ihx", -1);
    EXPECT_TRUE(boxes.texts().empty());
    const std::vector<std::string> expected{"removeBreakpoints", "resetCaches", "clearPcMark",
                                            "reset", "showLine:/src/blink.asm", "readPc"};
    EXPECT_EQ(calls, expected);
    const DownloadFlags flags = session.downloadFlags();
    EXPECT_TRUE(flags.downloaded && flags.hexLoaded && !flags.symbolsLoaded);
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
        session.downloadRoad()->DownloadProjectFile(c.file);
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_TRUE(calls.empty()) << "no reset, nothing downloaded";
        EXPECT_EQ(lines.find("Download successful."), std::string::npos);
    }
    qm::test::ScriptedMessageBox boxes;
    session.downloadRoad()->DownloadProjectFile(kFixtures + "/objfiles/blink.omf");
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
            session.DownloadOmfFile(stored);
        else
            session.DownloadHexFile({}, stored, -1);
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
        EXPECT_NE(lines.find("Download successful."), std::string::npos) << lines;
    }
}

// The image the road programs is the session's own buffer, the one the frame hands out.
TEST_F(DownloadRoadOverPty, RoadWorksOnTheSessionBuffersAndSurvivesANewDeviceRecord)
{
    session.codeImageModel()->setFlashPersist(true);
    qm::test::ScriptedMessageBox boxes;
    session.DownloadHexFile({}, kFixtures + "/objfiles/blink.ihx", -1);
    const auto ihx = test::readIhx(kFixtures + "/objfiles/blink.ihx");
    for (std::uint32_t a = 0; a < 0x400; ++a) {
        if (ihx.set[a]) {
            ASSERT_EQ(session.codeImage()[a], ihx.bytes[a]) << a;
        }
    }
    session.createDevice(devices::DebugInterface::C2);
    ASSERT_NE(session.codeImageModel(), nullptr);
    EXPECT_TRUE(session.codeImageModel()->flashPersist());
    EXPECT_TRUE(session.downloadFlags().hexLoaded);
    EXPECT_EQ(session.codeImageModel()->data(), session.codeImage().data());
    EXPECT_EQ(session.memorySpaces()->xdataImage().data(), session.xdataImage().data());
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
    EXPECT_FALSE(session.codeImageModel()->HasDirtyPages());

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
    EXPECT_EQ(session.memorySpaces()->xdataImage()[0x10], 0x5A);
    // An empty range does nothing.
    session.FillMemory(61956, 0x30, 0x20, 0x11);
    EXPECT_EQ(session.memorySpaces()->xdataImage()[0x20], 0xFF);
}

// The R0-R7 window shows the bank the halted program's PSW selects, and only while visible.
TEST_F(DownloadRoadOverPty, RegisterBankWindowShowsTheBankOfThePswCopy)
{
    const std::uint8_t psw = session.device()->state().haltMap.psw;
    server.with([psw](sim::AdapterSim &a) {
        a.target().writeDirectDebug(psw, 0x10); // bank 2
        for (std::uint8_t i = 0; i < 8; ++i)
            a.target().writeIndirectDebug(std::uint8_t(16 + i), std::uint8_t(0xB0 + i));
    });
    bool visible = false, writable = false;
    std::vector<std::uint8_t> shown;
    session.setRegisterBankWindow({[&] { return visible; }, [&](bool w) { writable = w; },
                                   [&](const std::uint8_t v[8]) { shown.assign(v, v + 8); }});
    EXPECT_EQ(session.RefreshRegisterBankWindow(), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(writable);
    visible = true;
    EXPECT_EQ(session.RefreshRegisterBankWindow(), 0);
    EXPECT_TRUE(writable);
    EXPECT_EQ(shown, (std::vector<std::uint8_t>{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7}));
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
    EXPECT_FALSE(session.memorySpaces()->HasDirtyRam());
    EXPECT_FALSE(session.memorySpaces()->HasDirtyXdata());
    auto frames = [this] {
        return server.with([](sim::AdapterSim &a) { return a.stats().frames; });
    };
    const int before = frames();
    EXPECT_EQ(session.windowPass().WriteBackDebugWindows(), 0);
    EXPECT_EQ(frames(), before);
}

// The same roads through the simulated USB adapter behind the HID call table.
class DownloadRoadOverUsb : public ::testing::TestWithParam<std::uint8_t>
{
protected:
    void SetUp() override
    {
        old = platform::installHidLibrary(hid);
        const std::uint8_t family = GetParam();
        const bool c2 = family >= 15;
        ASSERT_NO_FATAL_FAILURE(test::openUsbSim(*hid, link, family));
        link.state.debugInterface = c2 ? 1 : 0;
        const auto iface = c2 ? devices::DebugInterface::C2 : devices::DebugInterface::Jtag;
        session.createDevice(iface);
        ASSERT_TRUE(session.allocateImages());
        ASSERT_EQ(session.device()->loadDeviceInfoFor(family, 0, iface, nullptr), 0u);
        link.state.addressWidth = session.device()->record().addressWidth;
        if (c2) {
            ASSERT_EQ(link.protocol.C2Connect(), adapter::status::Ok);
        }
        session.attachTarget(link);
        // Connected and halted, as the connect road leaves a target.
        session.runStateCell().notifyRunState(RunState::Halted);
        session.flashHostHooks().buildLine = [this](const std::string &l) { lines += l; };
    }
    void TearDown() override
    {
        session.releaseAll();
        link.board.Open(false);
        platform::installHidLibrary(old);
    }

    std::shared_ptr<sim::FakeHidLibrary> hid = std::make_shared<sim::FakeHidLibrary>();
    std::shared_ptr<platform::HidLibrary> old;
    adapter::test::RecordingHost linkHost;
    adapter::TargetLink link{linkHost};
    DebugSession session{objfiles::ObjectContext{}};
    std::string lines;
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
        const DownloadFlags flags = session.downloadFlags();
        EXPECT_TRUE(flags.downloaded);
        EXPECT_EQ(flags.symbolsLoaded, omf);
        EXPECT_EQ(flags.hexLoaded, !omf);
        std::vector<std::uint8_t> back(0x300);
        ASSERT_EQ(session.ReadTargetMemory(back.data(), 0, std::uint32_t(back.size()), 16), 0);
        for (std::uint32_t a = 0; a < back.size(); ++a)
            ASSERT_EQ(back[a], ihx.bytes[a]) << a;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, DownloadRoadOverUsb, ::testing::Values(0, 20),
                         [](const auto &info) {
                             return "family" + std::to_string(info.param);
                         });

} // namespace
} // namespace qm::debug
