#include "download_fakes.h"
#include "run_host_support.h"

#include "adapter/adapter_connection.h"
#include "adapter/byte_link.h"
#include "adapter/target_ram.h"
#include "debug/bp_if.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "debug/session_display.h"
#include "debug/sfr_if.h"
#include "devices/device_session.h"
#include "objfiles/sym_file.h"
#include "platform/busy_pump.h"
#include "platform/message_pump.h"
#include "tests/support/debug_session_test_access.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

using namespace qm;
using namespace qm::debug;
using Bytes = std::vector<uint8_t>;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

namespace c2 {
constexpr uint8_t Halt = 0x25;
constexpr uint8_t ReadDirect = 0x28;
constexpr uint8_t WriteDirect = 0x29;
constexpr uint8_t ReadIndirect = 0x2A;
constexpr uint8_t ReadSfr = 0x36;
constexpr uint8_t WriteSfr = 0x37;

bool isWrite(const Bytes &frame)
{
    return frame.size() >= 4 && (frame[0] == WriteSfr || frame[0] == WriteDirect);
}
} // namespace c2

struct NoDisplay : SessionDisplay
{
    void setStatusPane(int, const std::string &) override {}
    void runStateChanged(const RunStateCell &) override {}
    void showDisconnectCommand(bool) override {}
    void appendBuildOutput(const std::string &) override {}
    void showPcLine(const std::string &, int) override {}
    void clearPcMark() override {}
    void showTargetLost() override {}
};

// The whole session bound to an adapter connection, as the frame binds it, over a C2 adapter
// whose SFRs are a table: reads answer from it, writes go into it.
class BoundSession : public ::testing::Test
{
protected:
    void start(uint16_t family)
    {
        adapter::TargetLink &link = connection.link();
        link.state.debugInterface = devices::DebugInterface::C2;
        link.state.familyCode = family;
        link.state.connected = 1;
        link.board.OpenWithLink(std::make_unique<adapter::InProcessByteLink>(
            [this](const Bytes &frame) { return answer(frame); }));
        ASSERT_TRUE(session.allocateImages());
        session.createDevice(devices::DebugInterface::C2);
        ASSERT_EQ(Access::device(session).loadDeviceInfoFor(family, 0, devices::DebugInterface::C2,
                                                      nullptr),
                  0u);
        session.attachConnection(connection, display);
        session.attachTarget(link, program.services());
        session.attachRunControl(link.protocol, link.state, timers, runHost);
        writes.clear();
    }
    void TearDown() override { qm::test::expectListedRunStateChanges(session.runStateCell()); }
    // The SFR commands and the direct and indirect blocks all reach the table.
    Bytes answer(const Bytes &frame)
    {
        writes.push_back(frame);
        // Below 0x80 direct and indirect reads see the same RAM.
        if (frame.size() >= 3 && (frame[0] == c2::ReadDirect || frame[0] == c2::ReadIndirect)) {
            Bytes out;
            for (int i = 0; i < std::max<int>(frame[2], 1); ++i)
                out.push_back(sfrs[uint8_t(frame[1] + i)]);
            out.push_back(0x0D);
            return out;
        }
        if (frame.size() >= 3 && frame[0] == c2::ReadSfr)
            return {sfrs[frame[1]], 0x0D};
        if (c2::isWrite(frame))
            sfrs[frame[1]] = frame[3];
        return {0x0D};
    }
    // The SFR writes in order, as (register, value).
    std::vector<std::pair<uint8_t, uint8_t>> sfrWrites() const
    {
        std::vector<std::pair<uint8_t, uint8_t>> out;
        for (const Bytes &w : writes) {
            if (c2::isWrite(w))
                out.emplace_back(w[1], w[3]);
        }
        return out;
    }

    qm::test::ScriptedMessageBox boxes;
    platform::BusyPump pump;
    debug::test::NoProgress progress;
    adapter::AdapterConnection connection{pump, progress};
    NoDisplay display;
    platform::TimerService timers;
    debug::test::RecordingRunHost runHost;
    DebugSession session{objfiles::ObjectContext{}};
    std::vector<std::string> calls;
    debug::test::RecordingDownloadServices program{calls};
    std::map<uint8_t, uint8_t> sfrs;
    std::vector<Bytes> writes;
};

// Sound: family 15 pages its breakpoint registers through its own page register 0xBF, which is
// put back afterwards. Faulty: the protocol's fallback pages every family through 0xA7.
TEST_F(BoundSession, BreakpointRegistersArePagedThroughTheFamilysPageRegister)
{
    ASSERT_NO_FATAL_FAILURE(start(15));
    sfrs[0xBF] = 0x0F;
    ASSERT_EQ(Access::bpif(session).AddBreakpoint(0x1234, -1, ""), adapter::status::Ok);
    const auto w = sfrWrites();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.front(), (std::pair<uint8_t, uint8_t>{0xBF, 1}));
    EXPECT_EQ(w.back(), (std::pair<uint8_t, uint8_t>{0xBF, 0x0F}));
    EXPECT_EQ(sfrs[0xE5], 0x01) << "slot 0 enabled in the control register";
    EXPECT_EQ(sfrs[0xA7], 0) << "the other families' page register is not touched";
}

// Sound: Stop halts through the connect road: the halt command first, then the halted state.
TEST_F(BoundSession, StopHaltsThroughTheConnectRoad)
{
    ASSERT_NO_FATAL_FAILURE(start(20));
    Access::runControl(session).setRunState(RunState::Running);
    session.OnStop();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front(), (Bytes{c2::Halt}));
    EXPECT_EQ(session.runState(), RunState::Halted);
}

// Sound: Stop on family 14 in its hidden debug mode saves SFR 0xCE and writes it on page 0 with
// bit 5 set and bit 4 clear, and the saved byte is the one written back; with the mode off
// Stop leaves 0xCE alone.
TEST_F(BoundSession, TheDebugModeKeepsTheSfrCeItChanged)
{
    ASSERT_NO_FATAL_FAILURE(start(14));
    sfrs[0xA7] = 0x02;
    sfrs[0xCE] = 0x5A;
    using W = std::pair<uint8_t, uint8_t>;
    auto stop = [&] {
        Access::runControl(session).setRunState(RunState::Running);
        writes.clear();
        session.OnStop();
        EXPECT_EQ(session.runState(), RunState::Halted);
        return sfrWrites();
    };
    auto writesTo = [](const std::vector<W> &w, uint8_t sfr) {
        return std::count_if(w.begin(), w.end(), [sfr](const W &x) { return x.first == sfr; });
    };
    EXPECT_EQ(writesTo(stop(), 0xCE), 0) << "the mode is off";

    connection.road()->debugMode = true;
    const std::vector<W> w = stop();
    ASSERT_EQ(writesTo(w, 0xCE), 1);
    const auto ce = std::find(w.begin(), w.end(), W{0xCE, 0x6A});
    ASSERT_NE(ce, w.end());
    ASSERT_TRUE(ce != w.begin() && ce + 1 != w.end());
    EXPECT_EQ(*(ce - 1), (W{0xA7, 0})) << "written on page 0";
    EXPECT_EQ(*(ce + 1), (W{0xA7, 0x02})) << "the program's page put back";

    writes.clear();
    sfrs[0xCE] = 0x00;
    EXPECT_EQ(Access::writeSavedSfrCE(session), adapter::status::Ok);
    EXPECT_EQ(sfrWrites(), (std::vector<W>{{0xA7, 0}, {0xCE, 0x5A}, {0xA7, 0x02}}));
}

// Sound: the trace recorder's SFRs sit on page 0xFF, so the connect road writes them through
// the session's SFR interface, which switches there and back. Faulty: they went to whatever
// page the chip had selected.
TEST_F(BoundSession, TheTraceRecorderIsSetUpOnItsOwnPage)
{
    ASSERT_NO_FATAL_FAILURE(start(5));
    sfrs[0x84] = 0x00;
    connection.road()->traceConfiguration = 0x05;
    EXPECT_EQ(connection.road()->InitTraceRecorder(true), adapter::status::Ok);
    using W = std::pair<uint8_t, uint8_t>;
    EXPECT_EQ(sfrWrites(), (std::vector<W>{{0x84, 0xFF}, {0xC5, 0x7B}, {0x84, 0x00},
                                           {0x84, 0xFF}, {0xC4, 0x05}, {0x84, 0x00}}));
}

// Sound: the peripheral windows' edits reach the chip where the halted core takes them when it
// runs: a plain SFR as its direct byte, ACC as its halt copy, family 14's P2 through the C2 SFR
// command; the item loses its edited flag. Faulty: ACC sent to the live register that the
// debug logic overwrites, or P2 written where family 14 does not take it.
TEST_F(BoundSession, RegisterEditsGoWhereTheHaltedCoreTakesThem)
{
    const struct
    {
        const char *name;
        uint16_t family;
        uint8_t sfr;
        Bytes frame;
    } cases[] = {
        {"plain SFR", 20, 0x9A, {c2::WriteDirect, 0x9A, 0x01, 0x5A}},
        {"ACC to its copy", 20, 0xE0, {c2::WriteDirect, 0x22, 0x01, 0x5A}},
        {"P2 through the C2 command", 14, 0xA0, {c2::WriteSfr, 0xE0, 0x01, 0x5A}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start(c.family));
        std::array<RegisterFieldWrite, 1> item{};
        item[0].addresses = {c.sfr};
        item[0].value = 0x5A;
        EXPECT_EQ(session.WriteBackRegisterFields(item), adapter::status::Ok);
        EXPECT_EQ(writes, std::vector<Bytes>{c.frame});
        EXPECT_FALSE(item[0].edited);
    }
}

// Sound: the R0-R7 window's bank follows PSW as the halted core holds it, in its halt copy.
// Faulty: the live PSW, which the debug logic has changed, selects the bank.
TEST_F(BoundSession, TheRegisterBankFollowsThePswHaltCopy)
{
    ASSERT_NO_FATAL_FAILURE(start(20));
    Access::runControl(session).setRunState(RunState::Halted);
    const uint8_t copy = session.device()->state().haltMap.psw;
    sfrs[copy] = 0x18;
    sfrs[0xD0] = 0x00;
    for (uint8_t k = 0; k < 8; ++k)
        sfrs[uint8_t(0x18 + k)] = uint8_t(0xA0 + k);
    uint8_t psw = 0;
    EXPECT_EQ(session.ReadHaltedPsw(psw), adapter::status::Ok);
    EXPECT_EQ(psw, 0x18);
    uint8_t bank[8] = {};
    EXPECT_EQ(session.ReadCurrentRegisterBank(bank), adapter::status::Ok);
    EXPECT_EQ(Bytes(bank, bank + 8), (Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
}

// Sound: in one refresh pass the windows that share a page read its snapshot once, and the
// next pass reads it again. Faulty: a read per window, or a stale page after the next halt.
TEST_F(BoundSession, ARefreshPassReadsEachSfrPageOnce)
{
    ASSERT_NO_FATAL_FAILURE(start(20));
    sfrs[0x90] = 0x77;
    std::vector<uint8_t> shown;
    auto window = [this, &shown]() -> adapter::AdapterStatus {
        const SfrSnapshot *image = nullptr;
        const adapter::AdapterStatus r = session.ReadSfrPageOnce(kUnpaged, image);
        if (r >= 0 && image)
            shown.push_back((*image)[0x10]);
        return r;
    };
    session.windowPass().setRefreshOrder({{"first", {}, window, {}}, {"second", {}, window, {}}});
    EXPECT_EQ(session.windowPass().RefreshAllDebugWindows(), adapter::status::Ok);
    const size_t onePass = writes.size();
    ASSERT_GT(onePass, 0u);
    EXPECT_EQ(shown, (std::vector<uint8_t>{0x77, 0x77}));
    sfrs[0x90] = 0x78;
    EXPECT_EQ(session.windowPass().RefreshAllDebugWindows(), adapter::status::Ok);
    EXPECT_EQ(writes.size(), 2 * onePass);
    EXPECT_EQ(shown.back(), 0x78);

    // A View command after the pass (both window families read through here) sees the page
    // as it is now.
    sfrs[0x90] = 0x79;
    ASSERT_EQ(window(), adapter::status::Ok);
    EXPECT_EQ(shown.back(), 0x79);
    EXPECT_EQ(writes.size(), 3 * onePass);
}

// Sound: the stack window's SP is the SP of the unpaged snapshot, the pass's when another
// window read the page, a new one outside a pass; the bytes under it come from internal RAM.
// Faulty: a read of 0x81 of its own (a frame more each pass), or an SP older than the halt.
TEST_F(BoundSession, TheStackWindowTakesItsPointerFromTheSnapshot)
{
    ASSERT_NO_FATAL_FAILURE(start(20));
    Access::runControl(session).setRunState(RunState::Halted);
    sfrs[0x81] = 0x47;
    sfrs[0x47] = 0x5A;
    const auto readsSpAlone = [this](std::size_t from) {
        return std::any_of(writes.begin() + std::ptrdiff_t(from), writes.end(),
                           [](const Bytes &f) {
                               return f.size() >= 3 && f[0] == c2::ReadDirect && f[1] == 0x81;
                           });
    };
    StackWindowRead read;
    std::size_t stackFrom = 0;
    auto sfrWindow = [this]() -> adapter::AdapterStatus {
        const SfrSnapshot *image = nullptr;
        return session.ReadSfrPageOnce(kUnpaged, image);
    };
    auto stackWindow = [&]() -> adapter::AdapterStatus {
        stackFrom = writes.size();
        return session.ReadStackWindow(read);
    };
    session.windowPass().setRefreshOrder({{"sfr", {}, sfrWindow, {}},
                                          {"stack", {}, stackWindow, {}}});
    ASSERT_EQ(session.windowPass().RefreshAllDebugWindows(), adapter::status::Ok);
    EXPECT_EQ(read.sp, 0x47);
    EXPECT_EQ(read.state.stackPointer, 0x47);
    EXPECT_EQ(read.ram[0x47], 0x5A);
    EXPECT_FALSE(readsSpAlone(stackFrom));

    sfrs[0x81] = 0x52;
    read = {};
    stackFrom = writes.size();
    ASSERT_EQ(session.ReadStackWindow(read), adapter::status::Ok);
    EXPECT_EQ(read.sp, 0x52);
    EXPECT_FALSE(readsSpAlone(stackFrom));
}

// Sound: typed RAM bytes go to a halted target only, within the RAM image; without the
// connection, the device or the memory spaces each step says so instead of writing.
// Faulty: a write to a running core, or a crash on a session not bound yet.
TEST_F(BoundSession, RamWritesNeedAHaltedBoundTarget)
{
    ASSERT_NO_FATAL_FAILURE(start(20));
    const uint8_t data[2] = {0x11, 0x22};
    Access::runControl(session).setRunState(RunState::Running);
    EXPECT_EQ(session.WriteOnboardRam(0x30, 2, data), adapter::status::NotHaltedState);
    EXPECT_TRUE(writes.empty());
    Access::runControl(session).setRunState(RunState::Halted);
    EXPECT_EQ(session.WriteOnboardRam(0x30, 2, data), adapter::status::Ok);
    EXPECT_FALSE(writes.empty());
    EXPECT_EQ(session.WriteOnboardRam(adapter::TargetRam::ImageSize, 1, data),
              adapter::status::NotConnected);

    DebugSession unbound{objfiles::ObjectContext{}};
    std::array<RegisterFieldWrite, 1> item{};
    item[0].addresses = {0x9A};
    uint8_t psw = 0;
    EXPECT_EQ(unbound.WriteOnboardRam(0x30, 2, data), adapter::status::NotConnected);
    EXPECT_EQ(unbound.WriteBackRegisterFields(item), adapter::status::NotConnected);
    EXPECT_TRUE(item[0].edited);
    EXPECT_EQ(unbound.ReadHaltedPsw(psw), adapter::status::NotConnected);
    EXPECT_EQ(unbound.WriteBackMemoryEdits(DebugSession::MemoryEdits::PrivateRam),
              adapter::status::NotConnected);
}

// Sound: family 14's mode bit 1 of SFR 0xB9 follows the setting through the C2 SFR commands,
// the rest of the byte kept, and the plan names the tool-bar button to show. Faulty: the byte
// written whole, or a write to a chip that is not connected.
TEST_F(BoundSession, FamilyFourteensModeBitFollowsTheSetting)
{
    ASSERT_NO_FATAL_FAILURE(start(14));
    sfrs[0xB9] = 0x41;
    const auto off = session.ApplyDeviceDebugMode(false);
    ASSERT_TRUE(off.has_value());
    EXPECT_EQ(sfrs[0xB9], 0x43);
    const auto on = session.ApplyDeviceDebugMode(true);
    ASSERT_TRUE(on.has_value());
    EXPECT_EQ(sfrs[0xB9], 0x41);
    EXPECT_EQ(on->fromCommand, off->toCommand);
    EXPECT_EQ(writes.back(), (Bytes{c2::WriteSfr, 0xB9, 0x01, 0x41}));

    connection.link().state.connected = 0;
    writes.clear();
    EXPECT_FALSE(session.ApplyDeviceDebugMode(false).has_value());
    EXPECT_TRUE(writes.empty());
}

} // namespace
