/*
 * Checks the adapter protocol byte by byte without hardware. A scripted list of replies stands
 * behind the link, the call under test runs, and the frames it sent are then compared with literal
 * bytes, so the order of replies in a script has to match the order of exchanges in the protocol
 * code. Behaviour is chosen through shared `state` fields such as the adapter kind, family code
 * and debug interface, which have to be set before the call. Warnings and progress are read back
 * from the recording host. The last test stands apart and compares two breakpoint tables with each
 * other.
 */
#include "adapter_test_support.h"

#include "adapter/wire/adapter_wire.h"
#include "devices/family_capabilities.h"
#include "devices/family_tables.h"
#include "sim/family_table.h"

using namespace qm::adapter;
using namespace qm::adapter::test;

using C2Protocol = ScriptedProtocol;

// The 150 bytes split as 60 + 60 + 30. The address is one byte and wraps: 0xF0 + 60 is 300, sent
// as 0x2C, and 0xF0 + 120 is 360, sent as 0x68. Each reply is filled with its own number, so the
// checks at 59, 60 and 149 show that the chunks land end to end in the buffer.
TEST_F(C2Protocol, DirectReadIsChunkedBySixtyWithWrappingAddress)
{
    for (uint32_t kind : {qm::wire::AdapterKindSerial, qm::wire::AdapterKindUsb}) {
        SCOPED_TRACE(kind);
        state.adapterKind = kind;
        // Both adapter kinds run in one test body, so without this the second pass would count the
        // first pass's frames as well.
        writes.clear();
        script({withStatus(Bytes(60, 1)), withStatus(Bytes(60, 2)), withStatus(Bytes(30, 3))});
        uint8_t buf[150] = {};
        ASSERT_EQ(proto.ReadDirect(150, buf, 0xF0), status::Ok);
        ASSERT_EQ(writes.size(), 3u);
        EXPECT_EQ(writes[0], (Bytes{0x28, 0xF0, 60}));
        EXPECT_EQ(writes[1], (Bytes{0x28, uint8_t(0xF0 + 60), 60}));
        EXPECT_EQ(writes[2], (Bytes{0x28, uint8_t(0xF0 + 120), 30}));
        EXPECT_EQ(buf[59], 1);
        EXPECT_EQ(buf[60], 2);
        EXPECT_EQ(buf[149], 3);
    }
}

// Twenty bytes go out as 8 + 8 + 4 at 0x30, 0x38 and 0x40. A frame is three header bytes (command,
// address, count) followed by its data, which makes the full ones 11 bytes long. One status reply
// is scripted per chunk.
TEST_F(C2Protocol, SerialWritesGoInEightsEachWithItsStatus)
{
    state.adapterKind = qm::wire::AdapterKindSerial;
    script({{0x0D}, {0x0D}, {0x0D}});
    Bytes data(20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    ASSERT_EQ(proto.WriteRam(20, 0x30, data.data()), status::Ok);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].size(), 3u + 8);
    EXPECT_EQ(writes[1][1], 0x38);
    EXPECT_EQ(writes[2], (Bytes{0x2B, 0x40, 4, 16, 17, 18, 19}));
}

// The second chunk is answered with 0x03, which becomes FlashFailure. The third scripted reply
// stays unused: two frames instead of three prove that nothing is written beyond the failure.
TEST_F(C2Protocol, ChunkedWriteStopsAtTheFirstFailingChunk)
{
    state.adapterKind = qm::wire::AdapterKindSerial;
    script({{0x0D}, {0x03}, {0x0D}});
    Bytes data(20, 0x55);
    EXPECT_EQ(proto.C2WriteProgramBlock(20, 0x1000, data.data()), status::FlashFailure);
    EXPECT_EQ(writes.size(), 2u);
}

// The connection check has to come before anything else in all of these calls, C2 and JTAG alike,
// whatever the current debug interface is. The calls run in the order listed, so the traced index
// names the one that broke the rule.
TEST_F(C2Protocol, DisconnectedDispatchersSendNothing)
{
    state.connected = 0;
    uint8_t buf[4] = {};
    uint8_t st = 0;
    uint16_t fam = 0;
    uint32_t v = 0;
    const AdapterStatus results[] = {
        proto.ReadDirect(1, buf, 0), proto.ReadSfr(0x80, buf), proto.WriteSfr(0x80, 1),
        proto.ReadRam(1, buf, 0), proto.WriteRam(1, 0, buf), proto.ReadCode(1, buf, 0, &st),
        proto.GetDeviceId(&fam, buf, buf + 1, buf + 2, buf + 3, true),
        proto.C2CheckPageCrc(0, 0, false), proto.JtagCheckPageCrc(0, 0, false),
        proto.JtagReadIndirect(0x80, 18, &v), proto.JtagWriteIndirect(0x82, 8, 0),
        proto.JtagPollHalted(buf), proto.JtagWriteBlock(1, buf), proto.JtagCmd09()};
    for (size_t i = 0; i < std::size(results); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], status::NotConnected);
    }
    EXPECT_TRUE(writes.empty());
}

// An empty transfer counts as a success, not as an invalid argument, and the loop over chunks must
// not send a frame with a count of 0.
TEST_F(C2Protocol, CountOfZeroSendsNothing)
{
    uint8_t buf[1];
    EXPECT_EQ(proto.ReadDirect(0, buf, 0), status::Ok);
    EXPECT_TRUE(writes.empty());
}

// Sound: a count the command's count field cannot carry fails with nothing sent. Faulty: it
// was taken modulo the field (256 bytes read as 0), and the read of nothing passed as whole.
TEST_F(C2Protocol, CountsPastTheCountFieldFail)
{
    // As large as the largest count asked for, so a call that wrongly went ahead would still write
    // inside the buffer. The counts are the first ones that no longer fit: 256 for one byte and
    // 0x10000 for two.
    std::vector<uint8_t> buf(0x10000);
    const AdapterStatus results[] = {
        proto.ReadDirect(256, buf.data(), 0), proto.ReadRam(256, buf.data(), 0),
        proto.WriteRam(256, 0, buf.data()), proto.ReadCode(0x10000, buf.data(), 0, nullptr)};
    for (size_t i = 0; i < std::size(results); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], status::InvalidArgument);
    }
    EXPECT_TRUE(writes.empty());
}

// A command that returns no data expects exactly one status byte. An unknown value, no byte at all
// and a second byte all end as InvalidResponse, even when the first byte is the good 0x0D.
TEST_F(C2Protocol, StatusBytesMapToTheirCodes)
{
    struct Case
    {
        Bytes reply;
        AdapterStatus want;
    };
    const Case cases[] = {
        {{0x0D}, status::Ok},
        {{0x01}, status::TargetNotHalted},
        {{0x02}, status::CommandFailed},
        {{0x03}, status::FlashFailure},
        {{0x57}, status::TargetNotResponding},
        {{0x00}, status::InvalidResponse},
        {{}, status::InvalidResponse},           // silent
        {{0x0D, 0x0D}, status::InvalidResponse}, // one byte too many
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.reply));
        script({c.reply});
        EXPECT_EQ(proto.C2Halt(), c.want);
    }
}

// 130 bytes are read as 60 + 60 + 10. The middle chunk reports 3 and the last one does not, yet
// the caller still gets 3, so a later chunk must not overwrite it. The read itself returns Ok,
// which means that callers have to look at the status separately. The last frame's address, 120,
// goes low byte first.
TEST_F(C2Protocol, ProgramReadHandsBackLockedStatusOfAnyChunk)
{
    script({Bytes(61, 0) /* status 0 */, withStatus(Bytes(60, 0), 3), withStatus(Bytes(10, 0))});
    std::vector<uint8_t> buf(130);
    uint8_t st = 0;
    ASSERT_EQ(proto.ReadCode(130, buf.data(), 0x0000, &st), status::Ok);
    EXPECT_EQ(st, 3);
    EXPECT_EQ(writes[2], (Bytes{0x2E, 120, 0, 10}));
}

// Unlike the direct and program reads, the address does not advance with the chunks: both frames
// carry 0x4000, low byte first, and only the count changes from 60 to 40.
TEST_F(C2Protocol, ExternalReadKeepsItsAddress)
{
    script({withStatus(Bytes(60)), withStatus(Bytes(40))});
    std::vector<uint8_t> buf(100);
    ASSERT_EQ(proto.C2ReadExternalBlock(100, 0x4000, buf.data()), status::Ok);
    EXPECT_EQ(writes[0], (Bytes{0x2C, 0x00, 0x40, 60}));
    EXPECT_EQ(writes[1], (Bytes{0x2C, 0x00, 0x40, 40}));
}

// Address 0x12345 divided by 0x8000 gives bank 2, with 0x2345 left over. The bank goes into both
// halves of the select register, hence 0x22 at 0xF5, and the code is read through the upper window
// at 0x8000 + 0x2345 = 0xA345. The register held 0x11 before, and the last frame puts that back.
TEST_F(C2Protocol, BankedReadSelectsTheBankAndRestoresIt)
{
    state.familyCode = 32;
    script({withStatus({0x11}), withStatus({0x11}), {0x0D}, withStatus({0x22}),
            withStatus({0xAB, 0xCD}), {0x0D}});
    uint8_t buf[2] = {};
    uint8_t st = 0;
    ASSERT_EQ(proto.C2ReadProgramBlock(2, 0x12345, buf, &st), status::Ok);
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(writes[2], (Bytes{0x37, 0xF5, 1, 0x22}));
    EXPECT_EQ(writes[4], (Bytes{0x2E, 0x45, 0xA3, 2}));
    EXPECT_EQ(writes[5], (Bytes{0x37, 0xF5, 1, 0x11}));
    EXPECT_EQ(buf[1], 0xCD);
}

// The empty fifth reply makes the data read fail after the bank has been switched (0x1C000 lies in
// bank 3, hence 0x33). The sixth frame must still go out, or later reads would see the wrong bank,
// and the caller must get the read's error rather than the restore's success.
TEST_F(C2Protocol, BankRegisterIsRestoredAfterAFailedRead)
{
    state.familyCode = 42;
    script({withStatus({0x00}), withStatus({0x00}), {0x0D}, withStatus({0x33}), {}, {0x0D}});
    uint8_t buf[2];
    uint8_t st;
    EXPECT_EQ(proto.C2ReadProgramBlock(2, 0x1C000, buf, &st), status::TooFewBytes);
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(writes[5], (Bytes{0x37, 0x84, 1, 0x00}));
}

// Banks are 0x8000 bytes long, so 0x18000 is bank 3 and 0x08000 is bank 1. For family 5 the same
// 0x18000 gives 0, so the result depends on the family and not on the address alone.
TEST_F(C2Protocol, CodeBanks)
{
    EXPECT_EQ(CBoardProtocol::GetCodeBank(0x18000, 42), 3);
    EXPECT_EQ(CBoardProtocol::GetCodeBank(0x18000, 5), 0);
    EXPECT_EQ(CBoardProtocol::GetCodeBank(0x08000, 7), 1);
}

// The reply 0x12, 0x34 is taken as 0x1234. Swapped, it reads as 0x3412, which fails and puts both
// values into the warning. The JTAG check shares the byte order, as its matching reply shows.
TEST_F(C2Protocol, PageCrcComparesHighByteFirst)
{
    script({withStatus({0x12, 0x34}), withStatus({0x34, 0x12}), withStatus({0x12, 0x34})});
    EXPECT_EQ(proto.C2CheckPageCrc(5, 0x1234, true), status::Ok);
    EXPECT_EQ(proto.C2CheckPageCrc(5, 0x1234, true), status::CrcMismatch);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0], "CRC Comparison failed on Page 5.\nCalculated CRC = 1234\n"
                                "Returned CRC = 3412\n");
    EXPECT_EQ(proto.JtagCheckPageCrc(7, 0x1234, false), status::Ok);
    EXPECT_EQ(writes.back(), (Bytes{0x08, 0x00, 7}));
}

// The write is acknowledged with 0x0D and still fails, because on these parts the result is read
// afterwards from register 0xB7, whose reply of 0x01 means failure. The block goes out with
// command 0x33 and its address low byte first.
TEST_F(C2Protocol, WriteOncePartsWriteByFlashBlockAndCheckOtpStatus)
{
    state.writeOnce = true;
    state.familyCode = 16;
    script({{0x0D}, withStatus({0x01})});
    const uint8_t d[2] = {1, 2};
    EXPECT_EQ(proto.C2WriteProgramBlock(2, 0x100, d), status::FlashFailure);
    EXPECT_EQ(writes[0], (Bytes{0x33, 0x00, 0x01, 2, 1, 2}));
    EXPECT_EQ(writes[1], (Bytes{0x36, 0xB7, 1}));
}

// Two exchanges are needed: the first reply carries family and revision, the second the two
// derivative values. Swapping the commands would put the numbers into the wrong outputs.
TEST_F(C2Protocol, IdentificationAsksFamilyThenDerivative)
{
    script({withStatus({0x20, 0x02}), withStatus({0x05, 0x07})});
    uint16_t fam = 0;
    uint8_t rev = 0, dsr = 0, der = 0, fw = 9;
    ASSERT_EQ(proto.GetDeviceId(&fam, &rev, &dsr, &der, &fw, true), status::Ok);
    EXPECT_EQ(fam, 0x20);
    EXPECT_EQ(rev, 2);
    EXPECT_EQ(dsr, 5);
    EXPECT_EQ(der, 7);
    EXPECT_EQ(writes, (std::vector<Bytes>{{0x22}, {0x23}}));
}

using JtagProtocol = ScriptedProtocol;

// JTAG frames of this form carry the number of following bytes in their second byte, here 2. The
// read is cut at 12 instead of the 60 used for C2, so the second chunk starts at 0x80 + 12 = 0x8C.
TEST_F(JtagProtocol, DirectReadOnSerialGoesInTwelves)
{
    state.debugInterface = qm::devices::DebugInterface::Jtag;
    script({withStatus(Bytes(12)), withStatus(Bytes(8))});
    uint8_t buf[20];
    ASSERT_EQ(proto.ReadDirect(20, buf, 0x80), status::Ok);
    EXPECT_EQ(writes[0], (Bytes{0x02, 2, 0x80, 12}));
    EXPECT_EQ(writes[1], (Bytes{0x02, 2, 0x8C, 8}));
}

// The first reply holds the id code 0x0121, the family 0x000E, both low byte first, then the
// revision and the firmware version. The third is an 18-bit read of register 0x80, which comes
// back as three bytes: `dsr` is taken from the middle one and `der` from the last.
TEST_F(JtagProtocol, IdentificationReadsIdDsrVersionAndDerivative)
{
    state.debugInterface = qm::devices::DebugInterface::Jtag;
    script({withStatus({0x21, 0x01, 0x0E, 0x00, 0x03, 0x17}), withStatus({0x99}),
            withStatus({0x04, 0x28, 0x03})});
    uint16_t fam = 0;
    uint8_t rev = 0, dsr = 0, der = 0, fw = 0;
    ASSERT_EQ(proto.GetDeviceId(&fam, &rev, &dsr, &der, &fw, false), status::Ok);
    EXPECT_EQ(fam, 0x0E);
    EXPECT_EQ(rev, 3);
    EXPECT_EQ(fw, 0x17);
    EXPECT_EQ(dsr, 0x28);
    EXPECT_EQ(der, 3);
    EXPECT_EQ(writes[2], (Bytes{0x0C, 2, 0x80, 18}));
}

// The reply differs from the accepted id code by one in its low byte. The outputs start
// uninitialised and are not looked at after the failure.
TEST_F(JtagProtocol, WrongIdCodeFailsWithAWarning)
{
    state.debugInterface = qm::devices::DebugInterface::Jtag;
    script({withStatus({0x22, 0x01, 0, 0, 0, 0})});
    uint16_t fam;
    uint8_t rev, dsr, der, fw;
    EXPECT_EQ(proto.JtagGetIdCode(&fam, &rev, &fw, &dsr, &der), status::CommandFailed);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0],
              "Invalid ID code returned from device.\nConfirm hardware power connection.");
}

// 0x81 loses bit 7 and is sent as 1. The run state keeps that 1 in its upper half as 0x10, and the
// run argument 3 fills the lower half, so the scan's second byte becomes 0x13. An instruction scan
// is always preceded by its 16-bit set-up frame here.
TEST_F(JtagProtocol, RunControlDropsBitSevenAndKeepsTheRunState)
{
    state.debugInterface = qm::devices::DebugInterface::Jtag;
    script({{0x0D}, withStatus({0}), withStatus({0xAA, 0xBB})});
    EXPECT_EQ(proto.JtagRunControl(0x81, 0), status::Ok);
    EXPECT_EQ(writes[0], (Bytes{0x0B, 2, 1, 0}));
    EXPECT_EQ(proto.runState(), 0x10);
    proto.SetRunArgument(3);
    uint8_t shifted[2] = {};
    EXPECT_EQ(proto.JtagIrScan(0xC1, shifted), status::Ok);
    EXPECT_EQ(writes[1], (Bytes{0x14, 2, 16, 0}));
    EXPECT_EQ(writes[2], (Bytes{0x16, 2, 0xC1, 0x13}));
    EXPECT_EQ(shifted[1], 0xBB);
}

// With the interface on C2, a JTAG call is a no-op that reports Ok, unlike a disconnected one,
// which reports NotConnected. Ok therefore does not prove that a value was read.
TEST_F(JtagProtocol, RunControlOnC2SendsNothing)
{
    state.debugInterface = qm::devices::DebugInterface::C2;
    EXPECT_EQ(proto.JtagRunControl(1, 0), status::Ok);
    uint32_t v = 7;
    EXPECT_EQ(proto.JtagReadIndirect(0x80, 18, &v), status::Ok);
    EXPECT_TRUE(writes.empty());
}

// A scan of 19 bits is rounded up to 24, and the input is moved up by the 5 spare bits: 0x01
// becomes 0x20. The set-up answer of 2 limits each frame to two bytes, so the three bytes go as 2
// + 1, and the second reply continues at `out[2]`.
TEST_F(JtagProtocol, DrScanAlignsInputAndHonoursTheChunkLimit)
{
    state.debugInterface = qm::devices::DebugInterface::Jtag;
    script({withStatus({2}), withStatus({0x11, 0x22}), withStatus({0x33})});
    const uint8_t in[3] = {0x01, 0x00, 0x00};
    uint8_t out[4] = {};
    ASSERT_EQ(proto.JtagDrScan(19, in, out), status::Ok);
    EXPECT_EQ(writes[0], (Bytes{0x15, 2, 24, 0}));
    EXPECT_EQ(writes[1], (Bytes{0x16, 2, 0x20, 0x00}));
    EXPECT_EQ(writes[2], (Bytes{0x16, 1, 0x00}));
    EXPECT_EQ(out[2], 0x33);
}

TEST_F(JtagProtocol, ZeroChunkLimitFailsInsteadOfLoopingForEver)
{
    // Sound: a garbled set-up answer of 0 ends the scan; faulty: it never finishes.
    state.debugInterface = qm::devices::DebugInterface::Jtag;
    script({withStatus({0})});
    const uint8_t in[1] = {0};
    uint8_t out[4];
    EXPECT_EQ(proto.JtagDrScan(6, in, out), status::InvalidResponse);
}

// The first four replies cover the instruction scan and the first data scan, each with its set-up.
// After that each poll takes a set-up and a scan, and bit 0 in the first byte keeps saying busy.
// Once ScanBusyPolls have passed, the read gives up and sets the output to 0xFF, although it
// failed.
TEST_F(JtagProtocol, SfrReadByScanGivesUpOnABusyTarget)
{
    state.debugInterface = qm::devices::DebugInterface::Jtag;
    script({withStatus({0}), withStatus({0, 0}), withStatus({3}), withStatus({0, 0, 0})});
    for (int i = 0; i < CBoardProtocol::ScanBusyPolls; ++i)
        script({withStatus({3}), withStatus({0x01, 0, 0})});
    uint8_t v = 0;
    EXPECT_EQ(proto.JtagReadSfrByScan(0x80, &v), status::TargetNotResponding);
    EXPECT_EQ(v, 0xFF);
}

// The empty first reply is deliberate: the header gets no answer of its own, and the one status
// byte follows the data. Waiting for a status between the two writes would fail.
TEST_F(JtagProtocol, BlockWriteSendsDataAsASecondWrite)
{
    state.debugInterface = qm::devices::DebugInterface::Jtag;
    script({{}, {0x0D}});
    const uint8_t d[3] = {7, 8, 9};
    EXPECT_EQ(proto.JtagWriteBlock(3, d), status::Ok);
    EXPECT_EQ(writes, (std::vector<Bytes>{{0x12, 2, 3, 0}, {7, 8, 9}}));
}

// Each chunk first writes its address to register 0x84, because the read command carries only a
// count. The second chunk starts at 0x1000 + 12 = 0x100C, sent as 0x0C, 0x10, 0x00, and the bit
// count of 16 is the configured address width.
TEST_F(JtagProtocol, CodeReadSetsTheFlashAddressPerChunk)
{
    state.debugInterface = qm::devices::DebugInterface::Jtag;
    state.addressWidth = 16;
    script({{0x0D}, withStatus(Bytes(12)), {0x0D}, withStatus(Bytes(3))});
    uint8_t buf[15];
    uint8_t st;
    ASSERT_EQ(proto.ReadCode(15, buf, 0x1000, &st), status::Ok);
    EXPECT_EQ(writes[0], (Bytes{0x0D, 5, 0x84, 16, 0x00, 0x10, 0x00}));
    EXPECT_EQ(writes[1], (Bytes{0x11, 2, 12, 0}));
    EXPECT_EQ(writes[2], (Bytes{0x0D, 5, 0x84, 16, 0x0C, 0x10, 0x00}));
}

// The stored bits are merged into the value on the way out: 0x01 with 0x80 gives 0x81. Callers
// pass only the bits of the operation itself.
TEST_F(JtagProtocol, FlashControlWritesCarryTheFlashControlBits)
{
    state.debugInterface = qm::devices::DebugInterface::Jtag;
    script({{0x0D}});
    proto.SetFlashControlBits(0x80);
    EXPECT_EQ(proto.JtagWriteFlashControl(0x01), status::Ok);
    EXPECT_EQ(writes[0], (Bytes{0x0D, 5, 0x82, 8, 0x81, 0, 0}));
}

// Mask 0x5 picks the entries whose last field is 1 or 4, so the one at 0x0456 is skipped. All four
// high registers are cleared first, each one above its low register. That switches the slots off
// before any address byte changes, so a half-written address cannot match. Slot 2 then gets 0x89
// and 0x07 with bit 7 added, 0x87.
TEST_F(C2Protocol, HardwareBreakpointsOnAnUnpagedFamilyWithoutControlRegister)
{
    state.familyCode = 20;
    BreakpointContext ctx;
    ctx.registers = {0x85, 0xAB, 0xCE, 0xD2};
    ctx.breakpoints = {{0x1234, 0, 1}, {0x0456, 1, 2}, {0x0789, 2, 4}};
    for (int i = 0; i < 10; ++i)
        replies.push_back({0x0D});
    ASSERT_EQ(proto.SetHardwareBreakpoints(0x5, ctx), status::Ok);
    const std::vector<Bytes> want = {
        {0x37, 0x86, 1, 0}, {0x37, 0xAC, 1, 0}, {0x37, 0xCF, 1, 0}, {0x37, 0xD3, 1, 0},
        {0x37, 0x85, 1, 0x34}, {0x37, 0x86, 1, 0x92}, // bit 7 of high enables it
        {0x37, 0xCE, 1, 0x89}, {0x37, 0xCF, 1, 0x87}};
    EXPECT_EQ(writes, want);
}

// With a control register, slots are switched off together by writing 0 to 0xF4 and switched on by
// the last write, after the address is complete. Address 0x18000 appears inside its bank as
// 0x8000, hence 0x00 and 0x80. For slot 1, 0x22 is bit 5 plus bit 1. The callback receives these
// writes, so the adapter itself sees no frame.
TEST_F(C2Protocol, HardwareBreakpointsSetControlBitsThroughThePagedWrite)
{
    state.familyCode = 42;
    std::vector<std::tuple<uint8_t, uint8_t, uint16_t>> paged;
    BreakpointContext ctx;
    ctx.registers = {0xE1, 0xE3, 0xE5, 0xE7};
    ctx.breakpoints = {{0x18000, 1, 1}};
    ctx.pagedWrite = [&](uint8_t sfr, uint8_t v, uint16_t page) {
        paged.emplace_back(sfr, v, page);
        return status::Ok;
    };
    ASSERT_EQ(proto.SetHardwareBreakpoints(1, ctx), status::Ok);
    using T = std::tuple<uint8_t, uint8_t, uint16_t>;
    const std::vector<T> want = {T{0xF4, 0, 1}, T{0xE3, 0x00, 1}, T{0xE4, 0x80, 1},
                                 T{0xF4, 0x22, 1}}; // bank 3: bit 4 + slot, and bit slot
    EXPECT_EQ(paged, want);
    EXPECT_TRUE(writes.empty());
}

// On JTAG the mask goes straight into register 0x86 as 16 bits, which is why an empty context is
// enough: no address is looked up here.
TEST_F(JtagProtocol, HardwareBreakpointsAreOneRegisterWrite)
{
    state.debugInterface = qm::devices::DebugInterface::Jtag;
    script({{0x0D}});
    EXPECT_EQ(proto.SetHardwareBreakpoints(0x0003, BreakpointContext{}), status::Ok);
    EXPECT_EQ(writes, (std::vector<Bytes>{{0x0D, 5, 0x86, 16, 3, 0, 0}}));
}

// The wait is reported in steps of 400 ms over 15000 ms; whole-number division makes that 37. The
// erase needs a different reply time-out, so the one in force before has to be back afterwards.
TEST_F(C2Protocol, UserSpaceEraseWaitsForItsStatusAndRestoresTheTimeout)
{
    state.familyCode = 32;
    script({{0x0D}});
    const uint32_t before = board.ReplyTimeout();
    EXPECT_EQ(proto.C2EraseUserSpace(), status::Ok);
    EXPECT_EQ(writes, (std::vector<Bytes>{{0x3C}}));
    EXPECT_EQ(host.progressCount, 15000 / 400);
    EXPECT_EQ(board.ReplyTimeout(), before);
}

// The slots share one address register pair, so slot 2 has to be chosen in 0xF3 before 0xF4 and
// 0xF5 are written. In any other order the address would go to whichever slot was chosen last.
TEST_F(C2Protocol, SharedBreakpointPairIsSelectedBySlotFirst)
{
    state.familyCode = 36;
    script({{0x0D}, {0x0D}, {0x0D}});
    ASSERT_EQ(proto.C2WriteBreakpointAddress(0x1234, 2, true, BreakpointContext{}), status::Ok);
    // A family with a control register leaves bit 7 of the high byte alone.
    const std::vector<Bytes> want = {{0x37, 0xF3, 1, 2}, {0x37, 0xF4, 1, 0x34},
                                     {0x37, 0xF5, 1, 0x12}};
    EXPECT_EQ(writes, want);
}

// Sound: the identification puts back the time-out it found; faulty: it left 5000 ms behind.
TEST_F(C2Protocol, IdentificationOverUsbRestoresTheTimeoutItFound)
{
    state.adapterKind = qm::wire::AdapterKindUsb;
    std::vector<uint32_t> during;
    // The time-out is sampled inside the link's callback, since the temporary value exists only
    // while a command is under way. Two samples are expected, one for the family and one for the
    // derivative.
    board.OpenWithLink(std::make_unique<InProcessByteLink>([&](const Bytes &) {
        during.push_back(board.ReplyTimeout());
        return withStatus({0x20, 0x02});
    }));
    board.SetReplyTimeout(1234);
    uint16_t fam = 0;
    uint8_t rev = 0, dsr = 0, der = 0, fw = 0;
    ASSERT_EQ(proto.GetDeviceId(&fam, &rev, &dsr, &der, &fw, true), status::Ok);
    EXPECT_EQ(during, (std::vector<uint32_t>{CBoardProtocol::IdentifyTimeoutMs,
                                             CBoardProtocol::IdentifyTimeoutMs}));
    EXPECT_EQ(board.ReplyTimeout(), 1234u);
}

namespace {

// A link whose receive purge fails: whatever it still holds could answer the next command.
class UnpurgeableLink final : public ByteLink
{
public:
    explicit UnpurgeableLink(int &writes) : m_writes(writes) {}
    AdapterStatus write(const uint8_t *, size_t) override
    {
        ++m_writes;
        return status::Ok;
    }
    // Only the purge fails. Writing and reading both succeed, so a command that ignored this error
    // would go on to report Ok.
    AdapterStatus purgeReceive() override { return status::PortErrorPurge; }
    AdapterStatus read(uint8_t *buffer, size_t n, size_t) override
    {
        std::fill(buffer, buffer + n, 0x0D); // a stale reply that would pass for an answer
        return status::Ok;
    }
    AdapterStatus readQueued(uint8_t *buffer, size_t n) override { return read(buffer, n, 0); }
    void setReplyTimeout(uint32_t) override {}
    uint32_t replyTimeout() const override { return 5000; }

private:
    // Belongs to the test body, because the board takes ownership of the link and the test keeps
    // no pointer to ask it afterwards.
    int &m_writes;
};

} // namespace

// Sound: a failed purge ends the command unsent; faulty: a stale reply answered it.
TEST_F(C2Protocol, FailedPurgeEndsTheCommandBeforeItIsSent)
{
    int sent = 0;
    board.OpenWithLink(std::make_unique<UnpurgeableLink>(sent));
    uint8_t v = 0;
    // One command that expects a bare status and one that expects data, since both have to stop at
    // the purge.
    EXPECT_EQ(proto.C2Halt(), status::PortErrorPurge);
    EXPECT_EQ(proto.ReadSfr(0x80, &v), status::PortErrorPurge);
    EXPECT_EQ(sent, 0);
}

// The simulator's C2 rows were written apart from the device tables: where they model the
// breakpoint registers, both must agree.
TEST(BreakpointLayouts, AgreeWithTheSimulatedC2Families)
{
    for (const qm::sim::FamilyRow &row : qm::sim::families()) {
        if (row.iface != qm::sim::DebugInterface::C2)
            continue;
        SCOPED_TRACE(row.name);
        const qm::devices::BreakpointLayout layout = qm::devices::breakpointLayout(row.code);
        EXPECT_EQ(layout.control, row.breakpointControl);
        // A control of 0 means the family has no such register, so its page has no meaning and is
        // not compared.
        EXPECT_TRUE(layout.control == 0 || layout.page == row.breakpointControlPage);
        const qm::devices::BreakpointRegisterRow *registers =
            qm::devices::findBreakpointRegisterRow(row.code);
        // Ends the whole test, not just this row, because the next check goes through the pointer.
        ASSERT_NE(registers, nullptr);
        EXPECT_EQ(registers->lowRegisters, row.breakpointLowSfrs);
    }
}
