/*
 * Runs the same protocol code against a simulated adapter over a serial line, so time-outs, late
 * bytes and recovery are real rather than scripted. The C2 and JTAG tests call `toFirmware()`
 * before their commands; the bootloader tests start from autobaud instead. Misbehaviour is
 * switched on through the simulator's shared fault settings, which stay in force until they are
 * changed, so tests that go on afterwards clear them. Results are judged by return codes, elapsed
 * time, and what the simulator or the host recorded.
 */
#include "sim_link_support.h"

#include "command_walk.h"

#include "adapter/adapter_firmware.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace qm;
using namespace qm::adapter;
using namespace qm::adapter::test;

namespace {

// Uses the steady clock, so a change of the system time cannot upset the limits, and cuts off
// fractions of a millisecond.
int64_t msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                 - t0)
        .count();
}

} // namespace

using C2OverPty = SerialSim;

TEST_F(C2OverPty, EveryCommandFrameByFrame)
{
    toFirmware();
    walkC2(proto);
    EXPECT_TRUE(host.warnings.empty());
}

// The fault is tied to the halt command, so other commands keep their normal status. It lasts
// beyond one use, which lets the second halt give the same code for the text comparison.
TEST_F(C2OverPty, FailureStatusBytesGiveTheirCodes)
{
    toFirmware();
    struct Case
    {
        uint8_t byte;
        AdapterStatus want;
    };
    const Case cases[] = {{0x01, status::TargetNotHalted},
                          {0x02, status::CommandFailed},
                          {0x03, status::FlashFailure},
                          {0x57, status::TargetNotResponding},
                          {0x00, status::InvalidResponse},
                          {0x0D, status::Ok}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.byte));
        faults([&](sim::Faults &f) {
            f.status = c.byte;
            f.statusCode = wire::c2::Halt;
        });
        EXPECT_EQ(proto.C2Halt(), c.want);
        EXPECT_EQ(GetErrorText(proto.C2Halt()), GetErrorText(c.want));
    }
}

// All three faults make the data read end as TooFewBytes, even the one that sends a byte too many.
// The limit allows two reply time-outs of 200 ms, two further seconds and 500 ms of slack, 2900 ms
// together.
TEST_F(C2OverPty, SilentShortAndGarbledAdaptersFailWithinTheTimeout)
{
    toFirmware();
    link.board.SetReplyTimeout(200);
    struct Case
    {
        const char *name;
        std::function<void(sim::Faults &)> set;
    };
    const Case cases[] = {
        {"silent", [](sim::Faults &f) { f.silent = true; }},
        {"one byte too many", [](sim::Faults &f) { f.extraByte = true; }},
        {"reply dropped", [](sim::Faults &f) { f.dropReplies = 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        faults(c.set);
        uint8_t buf[4] = {};
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(proto.ReadDirect(4, buf, 0x80), status::TooFewBytes);
        // A single dropped reply is used up by the read, so the halt that follows gets its answer.
        // The other two faults are still active and spoil the halt as well.
        const bool dropped = c.name == std::string("reply dropped");
        EXPECT_EQ(proto.C2Halt(), dropped ? status::Ok : status::InvalidResponse);
        EXPECT_LT(msSince(t0), 200 * 2 + 2 * 1000 + 500);
        // Resets every fault at once. The read after it shows that leftovers of the failed
        // exchange do not reach the next one.
        faults([](sim::Faults &f) { f = sim::Faults{}; });
        EXPECT_EQ(proto.ReadDirect(4, buf, 0x80), status::Ok) << "link recovers";
    }
}

TEST_F(C2OverPty, LateReplyIsNeverTakenAsTheNextAnswer)
{
    // Sound: the late answer is dropped; faulty: it would answer the next read.
    toFirmware();
    // Shorter than the 250 ms delay set below, so the read gives up about 100 ms before its answer
    // arrives. The register holds 0x11 and the RAM byte 0x22, which makes a late answer visible if
    // it were taken for the RAM read.
    link.board.SetReplyTimeout(150);
    ASSERT_EQ(proto.C2WriteSfr(0xB0, 0x11), status::Ok);
    ASSERT_EQ(proto.WriteRam(1, 0x40, std::vector<uint8_t>{0x22}.data()), status::Ok);
    faults([](sim::Faults &f) { f.lateMs = 250; });
    uint8_t v = 0;
    EXPECT_EQ(proto.ReadSfr(0xB0, &v), status::TooFewBytes);
    faults([](sim::Faults &f) { f.lateMs = 0; });
    ASSERT_EQ(proto.ReadRam(1, &v, 0x40), status::Ok);
    EXPECT_EQ(v, 0x22);
}

// The halt poll in two halves: no half waits for the adapter, an answer given up on is
// dropped once the line has been quiet and never answers the next command, and a command sent
// while a poll is out first takes the poll's answer off the line.
TEST_F(C2OverPty, ADeferredPollNeverWaitsAndItsAnswerNeverAnswersAnotherCommand)
{
    toFirmware();
    CBoardIF &board = link.board;
    board.SetReplyTimeout(150);
    ASSERT_EQ(proto.WriteRam(1, 0x40, std::vector<uint8_t>{0x22}.data()), status::Ok);
    // Looks every 2 ms for up to two seconds. The condition is asked once more at the end, so one
    // that comes true during the last sleep still counts.
    auto waitFor = [](const std::function<bool()> &done) {
        const auto t0 = std::chrono::steady_clock::now();
        while (!done() && msSince(t0) < 2000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return done();
    };
    uint8_t v = 0;

    // Answered: read once it is there, the same answer as the poll in one piece.
    ASSERT_EQ(proto.C2Connect(), status::Ok);
    uint8_t whole = 0xEE;
    ASSERT_EQ(proto.C2PollHalt(&whole), status::Ok);
    ASSERT_EQ(proto.C2BeginPollHalt(), status::Ok);
    ASSERT_TRUE(waitFor([&] { return board.DeferredReplyArrived(); }));
    uint8_t halted = 0xEE;
    EXPECT_EQ(proto.C2FinishPollHalt(&halted), status::Ok);
    EXPECT_EQ(halted, whole);
    EXPECT_FALSE(board.DeferredReplyPending());

    // Given up on: the late answer is dropped while the line settles.
    faults([](sim::Faults &f) { f.lateMs = 250; });
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(proto.C2BeginPollHalt(), status::Ok);
    EXPECT_FALSE(board.DeferredReplyArrived());
    // Giving up does not make the line usable: the answer is still on its way, so `LinkSettled()`
    // has to stay false until it has come and been dropped.
    board.AbandonDeferredReply();
    EXPECT_FALSE(board.LinkSettled()) << "the answer may still come";
    EXPECT_LT(msSince(t0), 50) << "no half waits";
    faults([](sim::Faults &f) { f.lateMs = 0; });
    ASSERT_TRUE(waitFor([&] { return board.LinkSettled(); }));
    // Measured from before the poll was sent. Clearing the delay in the meantime does not speed up
    // the answer already under way.
    EXPECT_GE(msSince(t0), 250) << "settled only after the late answer";
    ASSERT_EQ(proto.ReadRam(1, &v, 0x40), status::Ok);
    EXPECT_EQ(v, 0x22);

    // Still out when another command goes: its answer is taken off the line first.
    ASSERT_EQ(proto.C2BeginPollHalt(), status::Ok);
    // `v` still holds 0x22 from the read above, so without this a read that never stored its byte
    // would pass.
    v = 0;
    ASSERT_EQ(proto.ReadRam(1, &v, 0x40), status::Ok);
    EXPECT_EQ(v, 0x22);
    EXPECT_FALSE(board.DeferredReplyPending());
}

// The byte count is taken after `toFirmware()`, so only traffic caused by the refused read could
// change it.
TEST_F(C2OverPty, DisconnectedProtocolLeavesTheLineAlone)
{
    toFirmware();
    link.state.connected = 0;
    const size_t before = server.bytesSent();
    uint8_t v;
    EXPECT_EQ(proto.ReadSfr(0x80, &v), status::NotConnected);
    EXPECT_EQ(server.bytesSent(), before);
}

TEST_F(C2OverPty, SerialLineIsRawInBothDirections)
{
    // CR, LF, XON, XOFF and ^C must cross unchanged: no translation, no flow control, no echo.
    toFirmware();
    // 0x0D is also the good status byte, so it must not be taken for the end of a reply when it
    // appears as data.
    std::vector<uint8_t> data = {0x0D, 0x0A, 0x11, 0x13, 0x03, 0x7F, 0x00, 0xFF};
    std::vector<uint8_t> back(data.size());
    ASSERT_EQ(proto.WriteRam(uint32_t(data.size()), 0x50, data.data()), status::Ok);
    ASSERT_EQ(proto.ReadRam(uint32_t(back.size()), back.data(), 0x50), status::Ok);
    EXPECT_EQ(back, data);
}

// The simulated target made this way answers JTAG identification, which the default one does not.
// The host side is separate, so each test also sets `debugInterface` itself.
class JtagOverPty : public SerialSim
{
protected:
    JtagOverPty() : SerialSim(0) {}
};

TEST_F(JtagOverPty, EveryCommandFrameByFrame)
{
    toFirmware();
    link.state.debugInterface = devices::DebugInterface::Jtag;
    walkJtag(proto);
    EXPECT_TRUE(host.warnings.empty());
}

TEST_F(JtagOverPty, WrongIdCodeFails)
{
    toFirmware();
    link.state.debugInterface = devices::DebugInterface::Jtag;
    // One more than the id code 0x0121 that identification accepts.
    faults([](sim::Faults &f) { f.jtagId = 0x0122; });
    uint16_t fam;
    uint8_t rev, dsr, der, fw;
    EXPECT_EQ(proto.GetDeviceId(&fam, &rev, &dsr, &der, &fw, false), status::CommandFailed);
    EXPECT_EQ(host.warnings.size(), 1u);
}

// A JTAG connect to a C2 part (a new project starts on JTAG) reads no id code and says so,
// instead of taking the part as found and programming breakpoints it cannot see.
TEST_F(C2OverPty, AJtagConnectFindsNoIdCodeAndWarns)
{
    toFirmware();
    // Only the host's idea of the interface changes; the simulated part stays the fixture's
    // default one.
    link.state.debugInterface = devices::DebugInterface::Jtag;
    uint16_t fam;
    uint8_t rev, dsr, der, fw;
    EXPECT_EQ(proto.GetDeviceId(&fam, &rev, &dsr, &der, &fw, false), status::CommandFailed);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_NE(host.warnings[0].find("Invalid ID code"), std::string::npos);
}

// The bootloader over the simulated serial adapter; the fixture is the update's road: its
// autobaud, and a reset that only counts.
class BootOverPty : public SerialSim, public AdapterFirmware::Road
{
protected:
    // Both base classes declare this name. The qualified call runs the fixture's own sequence
    // instead of calling itself.
    bool autobaud() override { return SerialSim::autobaud(); }
    AdapterStatus resetTarget() override { return ++resets, status::Ok; }
    int resets = 0;
};

// A doubled answer is refused although it contains the right one. The second attempt shows that
// the refusal leaves the line usable.
TEST_F(BootOverPty, AutobaudNeedsExactlyOneAnswer)
{
    faults([](sim::Faults &f) { f.autobaudTwice = true; });
    EXPECT_FALSE(autobaud());
    faults([](sim::Faults &f) { f.autobaudTwice = false; });
    EXPECT_TRUE(autobaud());
}

TEST_F(BootOverPty, FullFirmwareUpdateWithCrcAndReadBack)
{
    // The simulator starts at version 20 and reports the new number only after an update, so the
    // 23 checked below cannot come from the old firmware.
    server.with([](sim::AdapterSim &a) {
        a.firmwareVersion = 20;
        a.versionAfterUpdate = wire::boot::SerialFirmwareVersion;
    });
    ASSERT_TRUE(autobaud());
    uint8_t mode = 0, answer = 1, version = 0;
    ASSERT_EQ(proto.BootGetVersion(&mode), status::Ok);
    ASSERT_EQ(proto.BootSetSector(3, &answer), status::Ok);
    ASSERT_EQ(proto.BootGo(&version, 100), status::Ok);
    ASSERT_EQ(version, 20) << "the firmware is out of date";

    AdapterFirmware firmware(proto, link.state, host, *this);
    // The update reaches back into this fixture for autobaud and reset, which is why the reset
    // counter must end at exactly one. Progress is announced and counted in image records.
    ASSERT_EQ(firmware.UpdateAdapterFirmware(mode), status::Ok);
    EXPECT_EQ(host.progressCount, int(wire::boot::SerialImageRecords));
    EXPECT_EQ(host.progressSteps, int(wire::boot::SerialImageRecords));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(link.state.connected, 1);
    EXPECT_EQ(link.state.firmwareVersion, 23);
    EXPECT_TRUE(host.warnings.empty());

    // A mode-2 bootloader verifies a sector by reading all of it back.
    const SectorRecord &rec = firmwareImage(FirmwareImage::Serial)[0];
    // The update has left the bootloader, so autobaud is needed again before a sector can be
    // written directly.
    ASSERT_TRUE(autobaud());
    EXPECT_EQ(proto.BootWriteSector(rec, 2), status::Ok);
}

TEST_F(BootOverPty, SectorFailuresStopTheUpdate)
{
    struct Case
    {
        const char *name;
        std::function<void(sim::Faults &)> set;
        AdapterStatus want;
        // Null where the case makes no claim about a warning; only the returned code is checked
        // then.
        const char *warningStart;
    };
    const Case cases[] = {
        {"set sector refused", [](sim::Faults &f) { f.setSectorFailsAt = 5; },
         status::IncorrectBootAnswer, nullptr},
        {"checksum off", [](sim::Faults &f) { f.sectorCrcWrong = true; }, status::CrcMismatch,
         "CRC Comparison Failure!\nStored CRC = "},
        {"go silent", [](sim::Faults &f) { f.goSilent = true; }, status::IncorrectBootAnswer,
         "Incorrect Firmware version download!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.warnings.clear();
        faults([&](sim::Faults &f) {
            // Starts from clean settings, so the fault of the previous case cannot cause this
            // one's failure.
            f = sim::Faults{};
            c.set(f);
        });
        AdapterFirmware firmware(proto, link.state, host, *this);
        EXPECT_EQ(firmware.UpdateAdapterFirmware(3), c.want);
        if (c.warningStart) {
            ASSERT_FALSE(host.warnings.empty());
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // check. The rest of the text, such as the checksums, is left open.
            EXPECT_EQ(host.warnings[0].rfind(c.warningStart, 0), 0u) << host.warnings[0];
        }
    }
}

// Five frames of eight bytes are answered, so the first 40 bytes must be on the target. The sixth
// frame may or may not have been stored, and bytes 40 to 47 are therefore not checked. Byte 48
// would belong to a seventh frame, which must not be sent.
TEST_F(C2OverPty, LinkDroppedMidTransferKeepsTheCompletedChunks)
{
    toFirmware();
    link.board.SetReplyTimeout(200);
    std::vector<uint8_t> data(150);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i + 1);
    faults([](sim::Faults &f) { f.dieAfterFrames = 5; });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(proto.WriteRam(150, 0x40, data.data()), status::InvalidResponse);
    // The 150 bytes make 19 chunks. Waiting 200 ms for each of the 14 unanswered ones would take
    // 2800 ms, well over this limit.
    EXPECT_LT(msSince(t0), 1000) << "the first unanswered chunk ends the transfer";
    // The link is dead by now, so the memory is read inside the simulator and not through the
    // protocol. The 56 bytes span seven chunks, just enough to include byte 48.
    const std::vector<uint8_t> onTarget = server.with([](sim::AdapterSim &a) {
        std::vector<uint8_t> v;
        for (int i = 0; i < 56; ++i)
            v.push_back(a.target().readIndirectDebug(uint8_t(0x40 + i)));
        return v;
    });
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 40, onTarget.begin()));
    EXPECT_NE(onTarget[48], data[48]) << "nothing is sent after the unanswered chunk";
}
