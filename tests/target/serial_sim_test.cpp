/*
 * Exercises the adapter protocol against a simulated adapter on a serial line. A test sets up the
 * simulator, often through faults(), issues commands through proto, and compares the returned
 * status, the data and the warnings collected in host. The first group covers C2 commands and line
 * errors, the second JTAG, and the third the boot loader with the firmware update. The C2 and JTAG
 * tests call toFirmware() before their first command, while the boot tests start from autobaud().
 */
#include "sim_link_support.h"

#include "target/adapter_firmware.h"

#include <chrono>

using namespace qm;
using namespace qm::target;
using namespace qm::target::test;

namespace {

int64_t msSince(std::chrono::steady_clock::time_point t0)
{
    // The steady clock is not moved by changes of the system time.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                 - t0)
        .count();
}

} // namespace

using C2OverPty = SerialSim;

TEST_F(C2OverPty, EveryCommandFrameByFrame)
{
    toFirmware();
    EXPECT_EQ(proto.C2Connect(), status::Ok);
    uint16_t fam = 0;
    uint8_t rev = 0, dsr = 0, der = 0, fw = 0;
    ASSERT_EQ(proto.GetDeviceId(&fam, &rev, &dsr, &der, &fw, true), status::Ok);
    EXPECT_EQ(fam, 0x14);

    // Internal RAM and direct space round trips (serial writes go 8 bytes a frame).
    std::vector<uint8_t> data(20), back(20);
    // The values run from 0x40 to 0x53, so a swapped or missing frame shows in the comparison. At
    // 8 bytes a frame, 20 bytes need three frames, the last one with only 4.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(0x40 + i);
    ASSERT_EQ(proto.WriteRam(20, 0x30, data.data()), status::Ok);
    ASSERT_EQ(proto.ReadRam(20, back.data(), 0x30), status::Ok);
    EXPECT_EQ(back, data);
    ASSERT_EQ(proto.WriteSfr(0xB0, 0x5A), status::Ok);
    uint8_t v = 0;
    ASSERT_EQ(proto.ReadSfr(0xB0, &v), status::Ok);
    EXPECT_EQ(v, 0x5A);
    // A value other than 0x5A, so that what the first pair of calls left behind cannot pass for
    // this result.
    ASSERT_EQ(proto.C2WriteSfr(0xB0, 0xA5), status::Ok);
    ASSERT_EQ(proto.C2ReadSfr(0xB0, &v), status::Ok);
    EXPECT_EQ(v, 0xA5);

    // Flash: erase, program 100 bytes, read back, check the page CRC.
    ASSERT_EQ(proto.C2ErasePage(1), status::Ok);
    std::vector<uint8_t> code(100);
    // The product is cut to a byte: index 86 gives 258, stored as 2.
    for (size_t i = 0; i < code.size(); ++i)
        code[i] = uint8_t(i * 3);
    ASSERT_EQ(proto.C2WriteProgramBlock(100, 0x200, code.data()), status::Ok);
    std::vector<uint8_t> readBack(100);
    uint8_t st = 0;
    ASSERT_EQ(proto.ReadCode(100, readBack.data(), 0x200, &st), status::Ok);
    EXPECT_EQ(st, wire::StatusDone);
    EXPECT_EQ(readBack, code);
    // The CRC covers the whole 256-byte page, so the 156 bytes after the code count too, with the
    // 0xFF of erased flash.
    std::vector<uint8_t> page(256, 0xFF);
    std::copy(code.begin(), code.end(), page.begin());
    uint16_t crc = 0;
    // CRC-16 with polynomial 0x1021, start value 0 and the highest bit first. The first byte, 0,
    // leaves crc at 0; the second, 3, makes it 0x3063.
    for (uint8_t b : page) {
        crc ^= uint16_t(b << 8);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
    }
    // Pages count 256 bytes here, so address 0x200 is page 2.
    EXPECT_EQ(proto.C2CheckPageCrc(2, crc, true), status::Ok);
    // One flipped bit must be enough for a mismatch. The check of host.warnings at the end of the
    // test also covers this call, so it must not warn.
    EXPECT_EQ(proto.C2CheckPageCrc(2, uint16_t(crc ^ 1), false), status::CrcMismatch);

    // External RAM through the EMIF block commands.
    ASSERT_EQ(proto.C2EmifWriteExternalBlock(20, 0x0010, data.data()), status::Ok);
    ASSERT_EQ(proto.C2EmifReadExternalBlock(20, 0x0010, back.data()), status::Ok);
    EXPECT_EQ(back, data);

    // C2 interface registers.
    ASSERT_EQ(proto.C2WriteAddressRegister(0x02), status::Ok);
    ASSERT_EQ(proto.C2ReadAddressRegister(&v), status::Ok);
    EXPECT_EQ(v, 0x02);
    ASSERT_EQ(proto.C2WriteDataRegister(0x33), status::Ok);
    ASSERT_EQ(proto.C2ReadDataRegister(&v), status::Ok);
    EXPECT_EQ(v, 0x33);

    // Run control.
    EXPECT_EQ(proto.C2Halt(), status::Ok);
    EXPECT_EQ(proto.C2Step(), status::Ok);
    uint8_t halted = 0;
    // After a single step the core must be halted again. The variable starts at 0, so the 1 has to
    // come from the poll.
    ASSERT_EQ(proto.C2PollHalt(&halted), status::Ok);
    EXPECT_EQ(halted, 1);
    EXPECT_EQ(proto.C2Run(), status::Ok);
    EXPECT_EQ(proto.C2Halt(), status::Ok);
    EXPECT_EQ(proto.C2Disconnect(), status::Ok);
    EXPECT_TRUE(host.warnings.empty());
}

TEST_F(C2OverPty, FailureStatusBytesGiveTheirCodes)
{
    toFirmware();
    struct Case
    {
        uint8_t byte;
        AdapterStatus want;
    };
    // Each row pairs a status byte from the adapter with the code the caller must get. 0x0D is the
    // one that means success, and 0x00 is an invalid response, not a success.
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
        // This sends a second halt, so the fault has to stay in force for both. Comparing the
        // texts shows a readable message when the codes differ.
        EXPECT_EQ(GetErrorText(proto.C2Halt()), GetErrorText(c.want));
    }
}

TEST_F(C2OverPty, SilentShortAndGarbledAdaptersFailWithinTheTimeout)
{
    toFirmware();
    // A short reply timeout keeps the silent cases quick and sets the time limit checked below.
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
        // All three faults must end in the same code here, the surplus byte included.
        EXPECT_EQ(proto.ReadDirect(4, buf, 0x80), status::TooFewBytes);
        // Only one reply is dropped and the read above has used that up, so the halt succeeds. The
        // other two faults are still active. Making one side a std::string compares the
        // characters, not the pointers.
        EXPECT_EQ(proto.C2Halt(), c.name == std::string("reply dropped") ? status::Ok
                                                                          : status::InvalidResponse);
        // The limit for both commands together is 400 + 2000 + 500 = 2900 ms.
        EXPECT_LT(msSince(t0), 200 * 2 + 2 * 1000 + 500);
        // A fresh Faults clears whatever the case had set, and the read after it shows that no
        // bytes of the failed exchange are left to disturb the next one.
        faults([](sim::Faults &f) { f = sim::Faults{}; });
        EXPECT_EQ(proto.ReadDirect(4, buf, 0x80), status::Ok) << "link recovers";
    }
}

TEST_F(C2OverPty, LateReplyIsNeverTakenAsTheNextAnswer)
{
    // Sound: the late answer is dropped; faulty: it would answer the next read.
    toFirmware();
    // The read gives up after 150 ms and the reply is delayed by 250 ms, so it turns up about 100
    // ms too late.
    link.board.SetReplyTimeout(150);
    ASSERT_EQ(proto.C2WriteSfr(0xB0, 0x11), status::Ok);
    // The two cells hold different values on purpose: 0x11 in the last read would mean that the
    // late SFR answer was taken for the RAM answer.
    ASSERT_EQ(proto.WriteRam(1, 0x40, std::vector<uint8_t>{0x22}.data()), status::Ok);
    faults([](sim::Faults &f) { f.lateMs = 250; });
    uint8_t v = 0;
    EXPECT_EQ(proto.ReadSfr(0xB0, &v), status::TooFewBytes);
    faults([](sim::Faults &f) { f.lateMs = 0; });
    ASSERT_EQ(proto.ReadRam(1, &v, 0x40), status::Ok);
    EXPECT_EQ(v, 0x22);
}

TEST_F(C2OverPty, DisconnectedProtocolLeavesTheLineAlone)
{
    toFirmware();
    // Only the state flag is cleared. The simulator still runs and could answer, so the refusal
    // has to come from the protocol itself.
    link.state.connected = 0;
    const size_t before = server.bytesSent();
    uint8_t v;
    EXPECT_EQ(proto.ReadSfr(0x80, &v), status::NotConnected);
    // An unchanged count shows that the refused read caused no traffic.
    EXPECT_EQ(server.bytesSent(), before);
}

TEST_F(C2OverPty, SerialLineIsRawInBothDirections)
{
    // CR, LF, XON, XOFF and ^C must cross unchanged: no translation, no flow control, no echo.
    toFirmware();
    // The last three matter too: 0x7F is the usual erase character of a terminal in line mode,
    // 0x00 would end a C string, and 0xFF is doubled when a terminal marks parity errors.
    std::vector<uint8_t> data = {0x0D, 0x0A, 0x11, 0x13, 0x03, 0x7F, 0x00, 0xFF};
    std::vector<uint8_t> back(data.size());
    // The write tests the way to the adapter and the read the way back, so a change in either
    // direction breaks the comparison.
    ASSERT_EQ(proto.WriteRam(uint32_t(data.size()), 0x50, data.data()), status::Ok);
    ASSERT_EQ(proto.ReadRam(uint32_t(back.size()), back.data(), 0x50), status::Ok);
    EXPECT_EQ(back, data);
}

class JtagOverPty : public SerialSim
{
protected:
    // The 0 goes to the base fixture; the identification below expects family 0, where the C2 test
    // expects 0x14.
    JtagOverPty() : SerialSim(0) {}
};

TEST_F(JtagOverPty, EveryCommandFrameByFrame)
{
    toFirmware();
    // Both JTAG tests set this by hand before their first command. Calls such as WriteRam and
    // ReadSfr are the same as in the C2 test and take no argument that names the interface.
    link.state.debugInterface = 0;
    EXPECT_EQ(proto.JtagResetStart(), status::Ok);
    EXPECT_EQ(proto.JtagSetDevice(0, 0, 0, 0), status::Ok);
    EXPECT_EQ(proto.JtagRunControl(wire::jtag::DutSystemReset, 0), status::Ok);
    proto.SetRunArgument(0);
    proto.SetRunState(0x20);
    EXPECT_EQ(proto.JtagIrScan(0x01), status::Ok);
    EXPECT_EQ(proto.JtagIrScan(0x81), status::Ok);
    const uint8_t in[1] = {0x38};
    uint8_t out[4] = {};
    EXPECT_EQ(proto.JtagDrScan(6, in, out), status::Ok);
    EXPECT_EQ(proto.JtagRunControl(wire::jtag::DutHalt, 0), status::Ok);
    uint8_t halted = 0;
    // The halt was requested just above, so the poll must report it.
    ASSERT_EQ(proto.JtagPollHalted(&halted), status::Ok);
    EXPECT_EQ(halted, 1);

    // The expected family is 0, so the variable starts at 0xFFFF; otherwise a call that stored
    // nothing would pass.
    uint16_t fam = 0xFFFF;
    uint8_t rev, dsr, der, fw;
    ASSERT_EQ(proto.GetDeviceId(&fam, &rev, &dsr, &der, &fw, false), status::Ok);
    EXPECT_EQ(fam, 0);

    std::vector<uint8_t> data(20), back(20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(0x80 + i);
    ASSERT_EQ(proto.WriteRam(20, 0x30, data.data()), status::Ok);
    ASSERT_EQ(proto.ReadRam(20, back.data(), 0x30), status::Ok);
    EXPECT_EQ(back, data);
    ASSERT_EQ(proto.WriteSfr(0xB0, 0x5A), status::Ok);
    uint8_t v = 0;
    ASSERT_EQ(proto.ReadSfr(0xB0, &v), status::Ok);
    EXPECT_EQ(v, 0x5A);

    uint32_t reg = 0;
    EXPECT_EQ(proto.JtagReadIndirect(wire::jtag::IrDsrPort, 18, &reg), status::Ok);
    EXPECT_EQ(proto.JtagWriteFlashScale(0x86), status::Ok);
    EXPECT_EQ(proto.JtagWriteFlashControl(0x00), status::Ok);
    uint8_t fc = 0xFF;
    EXPECT_EQ(proto.JtagReadFlashControl(&fc), status::Ok);
    std::vector<uint8_t> code(30);
    uint8_t st = 0;
    EXPECT_EQ(proto.ReadCode(30, code.data(), 0x0000, &st), status::Ok);
    // The vector starts out zeroed and this test programs no flash, so the 0xFF is the erased
    // state and must come from the read.
    EXPECT_EQ(code[0], 0xFF);
    uint8_t flash = 0;
    EXPECT_EQ(proto.JtagReadFlashData(&flash), status::Ok);
    EXPECT_EQ(proto.JtagCmd09(), status::Ok);
    EXPECT_EQ(proto.JtagRunControl(wire::jtag::DutNormal, 0), status::Ok);
    EXPECT_TRUE(host.warnings.empty());
}

TEST_F(JtagOverPty, WrongIdCodeFails)
{
    toFirmware();
    link.state.debugInterface = 0;
    // Any other status from GetDeviceId or a second warning fails the test: a wrong id has to be
    // reported exactly once.
    faults([](sim::Faults &f) { f.jtagId = 0x0122; });
    uint16_t fam;
    uint8_t rev, dsr, der, fw;
    EXPECT_EQ(proto.GetDeviceId(&fam, &rev, &dsr, &der, &fw, false), status::CommandFailed);
    EXPECT_EQ(host.warnings.size(), 1u);
}

using BootOverPty = SerialSim;

TEST_F(BootOverPty, AutobaudNeedsExactlyOneAnswer)
{
    // Two answers must be refused. The second attempt then shows that a failed autobaud does not
    // block the next one.
    faults([](sim::Faults &f) { f.autobaudTwice = true; });
    EXPECT_FALSE(autobaud());
    faults([](sim::Faults &f) { f.autobaudTwice = false; });
    EXPECT_TRUE(autobaud());
}

TEST_F(BootOverPty, FullFirmwareUpdateWithCrcAndReadBack)
{
    // The simulator starts with version 20 and is told which version to report once it has been
    // updated.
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

    int resets = 0;
    // The update gets two callbacks, one that repeats the autobaud and one for the reset. The
    // second counts its calls, so the test can require exactly one reset.
    AdapterFirmware firmware(proto, link.state, host,
                             {[this] { return autobaud(); }, [&] {
                                  ++resets;
                                  return status::Ok;
                              }});
    ASSERT_EQ(firmware.UpdateAdapterFirmware(mode), status::Ok);
    // Progress must be announced with as many steps as the image has records, and advance once for
    // each.
    EXPECT_EQ(host.progressCount, int(wire::boot::SerialImageRecords));
    EXPECT_EQ(host.progressSteps, int(wire::boot::SerialImageRecords));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(link.state.connected, 1);
    // The state must hold the version after the update, not the 20 read before it.
    EXPECT_EQ(link.state.firmwareVersion, 23);
    EXPECT_TRUE(host.warnings.empty());

    // A mode-2 bootloader verifies a sector by reading all of it back.
    const SectorRecord &rec = firmwareImage(FirmwareImage::Serial)[0];
    ASSERT_TRUE(autobaud());
    // The 2 is passed as the mode whatever BootGetVersion returned above, so this path is tested
    // with a single record.
    EXPECT_EQ(proto.BootWriteSector(rec, 2), status::Ok);
}

TEST_F(BootOverPty, SectorFailuresStopTheUpdate)
{
    struct Case
    {
        const char *name;
        std::function<void(sim::Faults &)> set;
        AdapterStatus want;
        const char *warningStart;
    };
    // The faults hit different stages: selecting a sector, comparing its checksum, and starting
    // the firmware. A null warningStart means that the warnings are not checked for that case.
    const Case cases[] = {
        {"set sector refused", [](sim::Faults &f) { f.setSectorFailsAt = 5; },
         status::IncorrectBootAnswer, nullptr},
        {"checksum off", [](sim::Faults &f) { f.sectorCrcWrong = true; }, status::CrcMismatch,
         "CRC Comparison Failure!\nStored CRC = "},
        {"go silent", [](sim::Faults &f) { f.goSilent = true; }, status::TooFewBytes, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that warnings[0] below belongs to this one.
        host.warnings.clear();
        faults([&](sim::Faults &f) {
            // Starting from a fresh Faults keeps the previous case's fault from adding to this
            // one.
            f = sim::Faults{};
            c.set(f);
        });
        AdapterFirmware firmware(proto, link.state, host,
                                 {[this] { return autobaud(); }, [] { return status::Ok; }});
        EXPECT_EQ(firmware.UpdateAdapterFirmware(3), c.want);
        if (c.warningStart) {
            ASSERT_FALSE(host.warnings.empty());
            // rfind with position 0 tries only the start of the text, so this is a prefix test;
            // the CRC values that follow may be anything.
            EXPECT_EQ(host.warnings[0].rfind(c.warningStart, 0), 0u) << host.warnings[0];
        }
    }
}
