/*
 * Walks the board protocol's commands, once over C2 and once over JTAG, in a single long sequence
 * for each interface. The order matters: connecting or resetting comes first, flash is erased
 * before it is programmed, and later reads and CRC checks rely on what earlier steps wrote. Both
 * walks use crc16 to work out the page CRC the adapter should confirm. A failed ASSERT ends only
 * the walk, because it returns from the helper, and the calling test goes on after it.
 */
#pragma once

#include "adapter_test_support.h"

#include "sim/checksums.h"
#include "adapter/wire/adapter_wire.h"

namespace qm::adapter::test {

// Bitwise CRC, highest bit first, with polynomial 0x1021, a start value of 0 and no final
// inversion. The single byte 0x01 gives 0x1021: seven shifts bring its bit to the top and the
// eighth applies the polynomial. Empty input gives 0.
inline uint16_t crc16(const std::vector<uint8_t> &d)
{
    uint16_t crc = 0;
    for (uint8_t b : d) {
        crc ^= uint16_t(b << 8);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// Every C2 command the program sends, against the simulated adapter (family 20), with its
// effect read back through another command. The firmware must be running, the flag connected.
inline void walkC2(CBoardProtocol &p)
{
    ASSERT_EQ(p.C2Connect(), status::Ok);
    uint16_t fam = 0;
    uint8_t rev = 0, dsr = 0, der = 0, fw = 0;
    ASSERT_EQ(p.GetDeviceId(&fam, &rev, &dsr, &der, &fw, true), status::Ok);
    EXPECT_EQ(fam, 0x14);

    // With this pattern written at 0x40, each byte's value equals its RAM address (0x40 to 0xD5),
    // so a shifted or wrapped transfer shows at once.
    std::vector<uint8_t> data(150), back(150);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(0x40 + i);
    ASSERT_EQ(p.WriteRam(150, 0x40, data.data()), status::Ok);
    // The argument order differs between the two calls: the write takes address then data, the
    // read takes buffer then address.
    ASSERT_EQ(p.ReadRam(150, back.data(), 0x40), status::Ok);
    EXPECT_EQ(back, data);
    ASSERT_EQ(p.C2WriteIndirectBlock(3, 0x10, data.data()), status::Ok);
    ASSERT_EQ(p.C2ReadIndirectBlock(3, 0x10, back.data()), status::Ok);
    EXPECT_EQ(back[2], data[2]);
    ASSERT_EQ(p.WriteSfr(0xB0, 0x5A), status::Ok);
    uint8_t v = 0;
    ASSERT_EQ(p.ReadSfr(0xB0, &v), status::Ok);
    EXPECT_EQ(v, 0x5A);
    // 0xA5 is the complement of the 0x5A written before, so every bit has to change.
    ASSERT_EQ(p.C2WriteSfr(0xB0, 0xA5), status::Ok);
    ASSERT_EQ(p.C2ReadSfr(0xB0, &v), status::Ok);
    EXPECT_EQ(v, 0xA5);
    ASSERT_EQ(p.C2WriteDirectBlock(2, 0x30, data.data()), status::Ok);
    ASSERT_EQ(p.C2ReadDirectBlock(2, 0x30, back.data()), status::Ok);
    EXPECT_EQ(back[1], data[1]);
    // A data port: every byte of the block goes to the same SFR.
    ASSERT_EQ(p.C2WriteExternalBlock(3, 0x00B0, data.data()), status::Ok);
    ASSERT_EQ(p.C2ReadExternalBlock(2, 0x00B0, back.data()), status::Ok);
    // The three bytes all went to 0xB0, so the last one, 0x42, remains and is read twice.
    EXPECT_EQ(back[0], data[2]);
    EXPECT_EQ(back[1], data[2]);

    // Flash: user-space erase, a page erase, 150 bytes programmed, read back, both page CRCs.
    ASSERT_EQ(p.C2EraseUserSpace(), status::Ok);
    // Programming can only turn 1 bits into 0, so the area must be erased before the block is
    // written.
    ASSERT_EQ(p.C2ErasePage(1), status::Ok);
    ASSERT_EQ(p.C2WriteProgramBlock(150, 0x400, data.data()), status::Ok);
    std::vector<uint8_t> code(150);
    uint8_t st = 0;
    ASSERT_EQ(p.ReadCode(150, code.data(), 0x400, &st), status::Ok);
    EXPECT_EQ(st, wire::StatusDone);
    EXPECT_EQ(code, data);
    std::vector<uint8_t> page(256, 0xFF);
    std::copy(data.begin(), data.end(), page.begin());
    // The CRC pages are 256 bytes long, so page 4 starts at 0x400, where the block was written.
    // Its last 106 bytes are still erased and count as 0xFF.
    EXPECT_EQ(p.C2CheckPageCrc(4, crc16(page), true), status::Ok);
    // One flipped bit makes the expected value wrong for certain, which tests that a mismatch is
    // reported as such.
    EXPECT_EQ(p.C2CheckPageCrc(4, uint16_t(crc16(page) ^ 1), false), status::CrcMismatch);
    std::vector<uint8_t> kilo(1024, 0xFF);
    std::copy(data.begin(), data.end(), kilo.begin());
    // This check works on 1024-byte blocks: block 1 also starts at 0x400, with 874 erased bytes
    // after the data.
    EXPECT_EQ(p.C2CheckPageCrc32(1, sim::crc32Reflected(kilo.data(), kilo.size()), true),
              status::Ok);

    // External RAM through the EMIF block commands (advancing address).
    ASSERT_EQ(p.C2EmifWriteExternalBlock(100, 0x0010, data.data()), status::Ok);
    ASSERT_EQ(p.C2EmifReadExternalBlock(100, 0x0010, back.data()), status::Ok);
    // Only 100 bytes were transferred; the rest of `back` still holds older data and is left out.
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 100, back.begin()));

    // C2 interface registers.
    ASSERT_EQ(p.C2WriteAddressRegister(0x02), status::Ok);
    ASSERT_EQ(p.C2ReadAddressRegister(&v), status::Ok);
    EXPECT_EQ(v, 0x02);
    ASSERT_EQ(p.C2WriteDataRegister(0x33), status::Ok);
    ASSERT_EQ(p.C2ReadDataRegister(&v), status::Ok);
    EXPECT_EQ(v, 0x33);

    // Breakpoint registers of family 20: four address pairs, no control register.
    BreakpointContext ctx;
    ctx.registers = {0x85, 0xAB, 0xCE, 0xD2};
    // Address 0x0123 for slot 0 with enable bit 1. The low byte 0x23 goes to 0x85 and the high
    // byte, with the enable bit added, to 0x86: 0x01 | 0x80 is 0x81.
    ctx.breakpoints = {{0x0123, 0, 1}};
    EXPECT_EQ(p.SetHardwareBreakpoints(1, ctx), status::Ok);
    uint8_t low = 0, high = 0;
    ASSERT_EQ(p.C2ReadSfr(0x85, &low), status::Ok);
    ASSERT_EQ(p.C2ReadSfr(0x86, &high), status::Ok);
    EXPECT_EQ(low, 0x23);
    EXPECT_EQ(high, 0x81) << "bit 7 of the high register enables the slot";
    EXPECT_EQ(p.SetHardwareBreakpoints(0, ctx), status::Ok);
    ASSERT_EQ(p.C2ReadSfr(0x86, &high), status::Ok);
    EXPECT_EQ(high & 0x80, 0) << "cleared with the enable mask";

    // Run control.
    EXPECT_EQ(p.C2Halt(), status::Ok);
    // A step ends halted again, so a single poll is enough here.
    EXPECT_EQ(p.C2Step(), status::Ok);
    uint8_t halted = 0;
    ASSERT_EQ(p.C2PollHalt(&halted), status::Ok);
    EXPECT_EQ(halted, 1);
    EXPECT_EQ(p.C2Run(), status::Ok);
    EXPECT_EQ(p.C2Halt(), status::Ok);
    EXPECT_EQ(p.C2Disconnect(), status::Ok);
}

// Every JTAG command the program sends, against the simulated adapter (family 0).
inline void walkJtag(CBoardProtocol &p)
{
    EXPECT_EQ(p.JtagResetStart(), status::Ok);
    EXPECT_EQ(p.JtagSetDevice(0, 0, 0, 0), status::Ok);
    EXPECT_EQ(p.JtagRunControl(wire::jtag::DutSystemReset, 0), status::Ok);
    p.SetRunArgument(0);
    p.SetRunState(0x20);
    EXPECT_EQ(p.JtagIrScan(0x01), status::Ok);
    EXPECT_EQ(p.JtagIrScan(0x81), status::Ok);
    const uint8_t in[1] = {0x38};
    uint8_t out[4] = {};
    EXPECT_EQ(p.JtagDrScan(6, in, out), status::Ok);
    EXPECT_EQ(p.JtagRunControl(wire::jtag::DutHalt, 0), status::Ok);
    uint8_t halted = 0;
    ASSERT_EQ(p.JtagPollHalted(&halted), status::Ok);
    EXPECT_EQ(halted, 1);

    // Starts at a value other than the expected family 0, so an output that was never written
    // would fail the check.
    uint16_t fam = 0xFFFF;
    uint8_t rev, dsr, der, fw;
    ASSERT_EQ(p.GetDeviceId(&fam, &rev, &dsr, &der, &fw, false), status::Ok);
    EXPECT_EQ(fam, 0);

    std::vector<uint8_t> data(150), back(150);
    // The values pass 0xFF and wrap: index 127 is 0xFF, index 128 is 0x00 and index 149 is 0x15.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(0x80 + i);
    ASSERT_EQ(p.WriteRam(150, 0x30, data.data()), status::Ok);
    ASSERT_EQ(p.ReadRam(150, back.data(), 0x30), status::Ok);
    EXPECT_EQ(back, data);
    ASSERT_EQ(p.WriteSfr(0xB0, 0x5A), status::Ok);
    uint8_t v = 0;
    ASSERT_EQ(p.ReadSfr(0xB0, &v), status::Ok);
    EXPECT_EQ(v, 0x5A);
    ASSERT_EQ(p.JtagWriteSfr(0xB0, 0x6B), status::Ok);
    // Written as an SFR and read as direct memory: direct addresses from 0x80 up are the SFRs.
    ASSERT_EQ(p.ReadDirect(1, &v, 0xB0), status::Ok);
    EXPECT_EQ(v, 0x6B);

    // Indirect registers and the flash: erase a page, program it as one block, read, CRC.
    uint32_t reg = 0;
    EXPECT_EQ(p.JtagReadIndirect(wire::jtag::IrDsrPort, 18, &reg), status::Ok);
    // Writes back the value just read, so the register keeps its contents for the steps that
    // follow.
    EXPECT_EQ(p.JtagWriteDsrPort(reg), status::Ok);
    EXPECT_EQ(p.JtagWriteFlashScale(0x86), status::Ok);
    EXPECT_EQ(p.JtagWriteFlashControl(0x20), status::Ok);
    uint8_t fc = 0;
    EXPECT_EQ(p.JtagReadFlashControl(&fc), status::Ok);
    EXPECT_EQ(fc, 0x20);
    EXPECT_EQ(p.JtagSetFlashAddress(0x0200, 16), status::Ok);
    EXPECT_EQ(p.JtagWriteFlashData(0xA5), status::Ok); // the erase key
    EXPECT_EQ(p.JtagWriteFlashControl(0x10), status::Ok);
    // The address is set again so that the block starts at 0x0200 whatever the erase left in the
    // address register.
    EXPECT_EQ(p.JtagSetFlashAddress(0x0200, 16), status::Ok);
    std::vector<uint8_t> page(512);
    // The cast keeps the low byte only, so the second 256 bytes repeat the first.
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = uint8_t(i ^ 0x3C);
    ASSERT_EQ(p.JtagWriteBlock(512, page.data()), status::Ok);
    std::vector<uint8_t> code(512);
    uint8_t st = 0;
    ASSERT_EQ(p.ReadCode(512, code.data(), 0x0200, &st), status::Ok);
    EXPECT_EQ(code, page);
    // CRC page 2 starts at 2 * 256 = 0x0200, so it covers the first half of the 512 bytes written.
    EXPECT_EQ(p.JtagCheckPageCrc(2, crc16({page.begin(), page.begin() + 256}), true), status::Ok);
    // The reads above may have moved the flash address, so it is set back; the byte read next is
    // then page[0], 0x3C.
    EXPECT_EQ(p.JtagSetFlashAddress(0x0200, 16), status::Ok);
    uint8_t flash = 0;
    EXPECT_EQ(p.JtagReadFlashData(&flash), status::Ok);
    EXPECT_EQ(flash, page[0]);

    // Breakpoints, SFR access by scan, single step and run.
    EXPECT_EQ(p.WriteBreakpointAddressRegisters(0x100, 16, 0x0200), status::Ok);
    EXPECT_EQ(p.JtagReadIndirect(wire::jtag::IrBreakpointAddress0, 16, &reg), status::Ok);
    EXPECT_EQ(reg, 0x0200u);
    // On JTAG the mask itself lands in the enable register, so an empty context is enough: bit 0
    // enables slot 0.
    EXPECT_EQ(p.SetHardwareBreakpoints(0x0001, BreakpointContext{}), status::Ok);
    EXPECT_EQ(p.JtagReadIndirect(wire::jtag::IrBreakpointEnable, 16, &reg), status::Ok);
    EXPECT_EQ(reg, 0x0001u);
    EXPECT_EQ(p.SetHardwareBreakpoints(0, BreakpointContext{}), status::Ok);
    EXPECT_EQ(p.JtagReadIndirect(wire::jtag::IrBreakpointEnable, 16, &reg), status::Ok);
    EXPECT_EQ(reg, 0u);
    EXPECT_EQ(p.JtagWriteSfrByScan(0xB0, 0x12), status::Ok);
    // Cleared because it still holds 0x6B from the earlier read, so the check below sees only what
    // the scan returns.
    v = 0;
    EXPECT_EQ(p.JtagReadSfrByScan(0xB0, &v), status::Ok);
    EXPECT_EQ(v, 0x12);
    ASSERT_EQ(p.ReadSfr(0xB0, &v), status::Ok);
    EXPECT_EQ(v, 0x12) << "the scan wrote the SFR the other commands see";
    EXPECT_EQ(p.JtagCmd09(), status::Ok);
    EXPECT_EQ(p.JtagRunControl(wire::jtag::DutNormal, 0), status::Ok);
}

} // namespace qm::adapter::test
