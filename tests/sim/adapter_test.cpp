/*
 * Drives a simulated debug adapter with raw byte frames and compares its answers byte for byte.
 * Serial tests usually start in the bootloader, autobaud, select the firmware sector and send Go;
 * after that the firmware takes run-control, memory and flash frames and closes its answers with a
 * status byte, 0x0D for success. The order matters because the mode and the target decide what a
 * code means: 0x06 is Go in the bootloader but a RAM read on a JTAG part. Other tests stay in the
 * bootloader to rewrite sectors, switch on faults, or feed random input and check the limits on
 * replies.
 */
#include "sim/adapter.h"
#include "sim/checksums.h"
#include "adapter/wire/adapter_wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>

namespace qm::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Everything the adapter answers to `frame`, replies joined.
Bytes send(AdapterSim &a, const Bytes &frame)
{
    // Joining drops the borders between replies, so tests that limit the number or size of replies
    // call receive or receiveFrame themselves. An empty result means the adapter stayed silent.
    Bytes out;
    for (const Reply &r : a.receive(frame.data(), frame.size()))
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    return out;
}

// Autobaud and Go: the serial adapter in firmware mode.
void toFirmware(AdapterSim &a)
{
    // The order is fixed: the line must be autobauded before the bootloader takes commands, and Go
    // starts from the sector selected just before it. A failed ASSERT leaves only this helper, so
    // the calling test runs on and reports further mismatches of its own.
    ASSERT_EQ(send(a, {0x55}), Bytes{0x5A});
    ASSERT_EQ(send(a, {0x01, a.firmwareSector(), 0}), Bytes{0});
    ASSERT_EQ(send(a, {0x06, 0, 0}), Bytes{a.firmwareVersion});
}

// 0000: mov a,#0   0002: inc a   0003: sjmp 0002
void loadCounter(AdapterSim &a)
{
    // The jump at 0003 is two bytes long, so its offset 0xFD (-3) counts from 0005 and lands on
    // 0002. The mov runs once and ACC then grows by one per loop, which lets a test tell from ACC
    // how often the loop has run.
    const Bytes code{0x74, 0x00, 0x04, 0x80, 0xFD};
    for (size_t i = 0; i < code.size(); ++i)
        a.target().setCodeByte(uint32_t(i), code[i]);
}

TEST(Checksums, KnownVectors)
{
    // The all-zero sector and the one with only its first byte set to 0x80 both give 0, so a zero
    // checksum does not prove that a sector is blank. The vector with 0x01 shows that the first
    // byte does count.
    Bytes sector(512, 0);
    EXPECT_EQ(sectorChecksum(sector.data(), sector.size()), 0x0000);
    sector[0] = 0x01;
    EXPECT_EQ(sectorChecksum(sector.data(), sector.size()), 0xF7A1);
    sector[0] = 0x80;
    EXPECT_EQ(sectorChecksum(sector.data(), sector.size()), 0x0000);
    // The 32-bit result differs from the widely used CRC-32 of the same text, 0x352441C2, so a
    // stock CRC-32 routine cannot replace this one without breaking the check.
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(crc16Xmodem(abc, 3), 0x9DD6);
    EXPECT_EQ(crc32Reflected(abc, 3), 0xCA6598D0u);
}

TEST(C2RunControl, RunsToABreakpointStepsAndTakesANewPc)
{
    // Family 20 is reached through the C2 commands. With haltAfterPolls at 2, a stop is reported
    // on the second poll, so each run below needs two polls and the first one answers 0.
    AdapterSim a(Personality::Serial, 20);
    a.faults.haltAfterPolls = 2;
    loadCounter(a);
    toFirmware(a);
    ASSERT_EQ(send(a, {0x20}), Bytes{0x0D});
    // The host clears all four slots, then programs the enabled one.
    for (uint8_t high : {0x86, 0xAC, 0xCF, 0xD3})
        ASSERT_EQ(send(a, {0x29, high, 1, 0}), Bytes{0x0D});
    // The address goes in low byte first, and bit 7 of the high byte enables the slot: 0x03 and
    // 0x80 make an enabled breakpoint at 0x0003. The slot was cleared above, so it is not live
    // while only its low half is written.
    ASSERT_EQ(send(a, {0x29, 0x85, 1, 0x03}), Bytes{0x0D});
    ASSERT_EQ(send(a, {0x29, 0x86, 1, 0x80}), Bytes{0x0D});

    ASSERT_EQ(send(a, {0x24}), Bytes{0x0D});
    EXPECT_EQ(send(a, {0x27}), (Bytes{0, 0x0D})) << "seen on the second poll";
    EXPECT_EQ(send(a, {0x27}), (Bytes{1, 0x0D}));
    // The core stops before the instruction at the breakpoint. From 0 it runs mov (ACC 0) and inc
    // (ACC 1) and halts at 0003 with the jump still to come, so the copies read PC 0x0003, low
    // byte first, and ACC 1.
    EXPECT_EQ(send(a, {0x28, 0x20, 3}), (Bytes{0x03, 0x00, 1, 0x0D})) << "PC and ACC copies";

    // Go from the breakpoint does not re-halt at once.
    ASSERT_EQ(send(a, {0x24}), Bytes{0x0D});
    // This answer is dropped on purpose: it is the poll that still reports a running core. The run
    // itself takes the jump and one more inc, so ACC is 2 when PC is back at 0003.
    send(a, {0x27});
    EXPECT_EQ(send(a, {0x27}), (Bytes{1, 0x0D}));
    EXPECT_EQ(send(a, {0x28, 0x20, 3}), (Bytes{0x03, 0x00, 2, 0x0D}));

    // The step executes only the jump, which moves PC from 0003 to 0002 and leaves ACC alone.
    EXPECT_EQ(send(a, {0x26}), Bytes{0x0D});
    EXPECT_EQ(send(a, {0x28, 0x20, 2}), (Bytes{0x02, 0x00, 0x0D}));
    // A PC written into the copies is where the next step starts.
    ASSERT_EQ(send(a, {0x29, 0x20, 2, 0x00, 0x00}), Bytes{0x0D});
    EXPECT_EQ(send(a, {0x26}), Bytes{0x0D});
    // The step ran the mov at 0000: PC is 0002 and ACC went from 2 back to 0. Had the written PC
    // been ignored, the inc at 0002 would have run and given PC 0003 with ACC 3.
    EXPECT_EQ(send(a, {0x28, 0x20, 3}), (Bytes{0x02, 0x00, 0, 0x0D}));

    ASSERT_EQ(send(a, {0x24}), Bytes{0x0D});
    EXPECT_EQ(send(a, {0x26}), Bytes{0x01}) << "step needs a halted target";
    EXPECT_EQ(send(a, {0x25}), Bytes{0x0D});

    // A reset (Connect) keeps the breakpoint: the run from 0 stops at it again.
    ASSERT_EQ(send(a, {0x20}), Bytes{0x0D});
    ASSERT_EQ(send(a, {0x24}), Bytes{0x0D});
    send(a, {0x27});
    EXPECT_EQ(send(a, {0x27}), (Bytes{1, 0x0D}));
    EXPECT_EQ(send(a, {0x28, 0x20, 3}), (Bytes{0x03, 0x00, 1, 0x0D}));
}

TEST(C2RunControl, HaltKeepsTheProgramsValuesInPrivateRam)
{
    AdapterSim a(Personality::Serial, 20);
    // The last instruction, at 0006, jumps to itself. PC therefore rests at 0x0006 however long
    // the program runs, and neither PSCTL nor RAM is written again after the first pass.
    const Bytes code{0x75, 0x8F, 0x05, 0x75, 0x20, 0x77, 0x80, 0xFE}; // PSCTL := 5; [0x20] := 0x77
    for (size_t i = 0; i < code.size(); ++i)
        a.target().setCodeByte(uint32_t(i), code[i]);
    toFirmware(a);
    send(a, {0x20});
    send(a, {0x24});
    a.tick(100);
    ASSERT_EQ(send(a, {0x25}), Bytes{0x0D});
    // While the core is halted, addresses from 0x20 up in the 0x28 read reach saved register
    // copies instead of the RAM below them. RAM 0x20 holds 0x77 here, but the direct read gives
    // the PC copy 0x0006; the indirect read 0x2A still finds the 0x77.
    EXPECT_EQ(send(a, {0x28, 0x29, 1}), (Bytes{0x05, 0x0D})) << "PSCTL copy";
    EXPECT_EQ(send(a, {0x28, 0x20, 2}), (Bytes{0x06, 0x00, 0x0D})) << "PC copy, not RAM";
    EXPECT_EQ(send(a, {0x2A, 0x20, 1}), (Bytes{0x77, 0x0D})) << "indirect RAM is the program's";
    // The new value goes into the copy only and reaches the real SFR 0x8F when Go restores the
    // registers. The program is in its closing loop and cannot set it back to 5, so the 0 read
    // afterwards comes from the copy.
    ASSERT_EQ(send(a, {0x29, 0x29, 1, 0x00}), Bytes{0x0D});
    ASSERT_EQ(send(a, {0x24}), Bytes{0x0D});
    EXPECT_EQ(a.target().readSfr(0x8F), 0x00) << "a written copy goes back on resume";
    EXPECT_EQ(send(a, {0x28, 0x20, 1}), (Bytes{0x77, 0x0D})) << "running: plain RAM";
}

TEST(JtagRunControl, GoPollFlagsAndStep)
{
    // Family 0 is a JTAG part, with other codes than C2. In these frames the byte after the code
    // counts the bytes that follow it, so {0x0B, 2, 1, 0} carries two.
    AdapterSim a(Personality::Serial, 0);
    loadCounter(a);
    toFirmware(a);
    ASSERT_EQ(send(a, {0x0B, 2, 1, 0}), Bytes{0x0D});
    ASSERT_EQ(send(a, {0x13, 0}), (Bytes{1, 0x0D}));
    // PC is set through its copies, low byte at 0x20 and high byte at 0x21, so that the run starts
    // at 0000 with the mov.
    ASSERT_EQ(send(a, {0x03, 2, 0x20, 0}), Bytes{0x0D});
    ASSERT_EQ(send(a, {0x03, 2, 0x21, 0}), Bytes{0x0D});
    // Scan 0x90 takes the breakpoint address as 16 bits, low byte first, giving 0x0003; scan 0x86
    // then switches it on with bit 0. The core is still halted, so it cannot run past 0003 before
    // the breakpoint is armed.
    ASSERT_EQ(send(a, {0x0D, 5, 0x90, 16, 0x03, 0, 0}), Bytes{0x0D});
    ASSERT_EQ(send(a, {0x0D, 5, 0x86, 16, 0x01, 0, 0}), Bytes{0x0D});

    ASSERT_EQ(send(a, {0x0B, 2, 0, 0}), Bytes{0x0D});
    ASSERT_EQ(send(a, {0x09, 0}), Bytes{0x0D}) << "a no-op once released";
    EXPECT_EQ(send(a, {0x13, 0}), (Bytes{1, 0x0D}));
    // The core has stopped by itself at the breakpoint, yet the halt is sent before its registers
    // are read. Flag 0x04 in 0x97 tells this stop from a plain halt and stays set until the write
    // to address 0x00 clears it.
    ASSERT_EQ(send(a, {0x0B, 2, 1, 0}), Bytes{0x0D});
    EXPECT_EQ(send(a, {0x02, 2, 0x97, 1}), (Bytes{0x04, 0x0D})) << "breakpoint flag";
    EXPECT_EQ(send(a, {0x03, 2, 0x00, 0}), Bytes{0x0D});
    EXPECT_EQ(send(a, {0x02, 2, 0x97, 1}), (Bytes{0x00, 0x0D}));
    EXPECT_EQ(send(a, {0x02, 2, 0x20, 2}), (Bytes{0x03, 0x00, 0x0D}));
    EXPECT_EQ(send(a, {0x06, 2, 0x00, 1}), (Bytes{0x00, 0x0D})) << "R0 untouched by the clear";

    // The first step takes the jump from 0003 to 0002 and sets no flag. The second runs the inc
    // and arrives at 0003, which sets flag 0x04 again even though the core was only stepping.
    EXPECT_EQ(send(a, {0x09, 0}), Bytes{0x0D});
    EXPECT_EQ(send(a, {0x13, 0}), (Bytes{1, 0x0D})) << "halted again at once after a step";
    EXPECT_EQ(send(a, {0x02, 2, 0x20, 2}), (Bytes{0x02, 0x00, 0x0D}));
    EXPECT_EQ(send(a, {0x02, 2, 0x97, 1}), (Bytes{0x00, 0x0D}));
    EXPECT_EQ(send(a, {0x09, 0}), Bytes{0x0D});
    EXPECT_EQ(send(a, {0x02, 2, 0x97, 1}), (Bytes{0x04, 0x0D})) << "stepped onto the breakpoint";

    // The disconnect sends only run control 0 and leaves the core running.
    ASSERT_EQ(send(a, {0x0D, 5, 0x86, 16, 0x00, 0, 0}), Bytes{0x0D});
    ASSERT_EQ(send(a, {0x0B, 2, 0, 0}), Bytes{0x0D});
    EXPECT_EQ(send(a, {0x13, 0}), (Bytes{0, 0x0D}));
}

TEST(JtagRunControl, WatchpointHaltsWhenItsByteMatches)
{
    // One row is one watchpoint setup and the state expected when it fires. The two last fields
    // pin down the instruction after which the core stopped, since ACC and RAM 0x40 are raised by
    // different instructions.
    struct Case
    {
        const char *name;
        uint8_t family;
        uint8_t address, enable;
        uint8_t value;
        uint8_t ramAtHalt, accAtHalt;
    };
    // Both counters start at 0 and ACC is raised first. Watching RAM 0x40 for 3 stops with both at
    // 3, while watching ACC for 2 stops between the two incs, with ACC 2 and RAM still 1. Enable
    // 0x01 turns the test into "differs", so value 0 already fires at the first inc of RAM, with
    // both at 1.
    const Case cases[] = {
        {"data byte equals", 0, 0x40, 0x00, 3, 3, 3},
        {"ACC through its copy", 0, 0x22, 0x10, 2, 1, 2},
        {"data byte differs", 0, 0x40, 0x01, 0, 1, 1},
        {"paged family's own registers", 5, 0x40, 0x00, 2, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AdapterSim a(Personality::Serial, c.family);
        // The enable, control and flag registers sit at different addresses in the two families,
        // so they are taken from the family's row; 0x3D to 0x3F and the ACC copy 0x22 are used for
        // both.
        const FamilyRow &row = a.target().family();
        const Bytes code{0x04, 0x05, 0x40, 0x80, 0xFB}; // inc a; inc 0x40; sjmp 0
        for (size_t i = 0; i < code.size(); ++i)
            a.target().setCodeByte(uint32_t(i), code[i]);
        toFirmware(a);
        send(a, {0x0B, 2, 1, 0});
        send(a, {0x03, 2, 0x3F, c.address});
        send(a, {0x03, 2, 0x3E, c.value});
        send(a, {0x03, 2, 0x3D, 0xFF});
        send(a, {0x03, 2, row.watchEnable, c.enable});
        // Control is written last, so the watchpoint is armed only once its address, value and
        // enable bits are in place, and the core is released after that.
        send(a, {0x03, 2, row.watchControl, 0x80 | 0x10}); // armed, one comparator, all
        send(a, {0x0B, 2, 0, 0});
        EXPECT_EQ(send(a, {0x13, 0}), (Bytes{1, 0x0D}));
        EXPECT_EQ(send(a, {0x02, 2, row.debugFlagSfr, 1}), (Bytes{0x10, 0x0D}));
        EXPECT_EQ(send(a, {0x06, 2, 0x40, 1}), (Bytes{c.ramAtHalt, 0x0D}));
        EXPECT_EQ(send(a, {0x02, 2, 0x22, 1}), (Bytes{c.accAtHalt, 0x0D}));
    }
}

TEST(PagedSfrs, EachPageKeepsItsOwnRegistersAndSharesTheCore)
{
    AdapterSim a(Personality::Serial, 5);
    // mov 0x84,#2; mov 0xC0,#0x55; mov 0xE0,#0x66; mov 0x84,#0; sjmp $
    const Bytes code{0x75, 0x84, 0x02, 0x75, 0xC0, 0x55, 0x75, 0xE0, 0x66,
                     0x75, 0x84, 0x00, 0x80, 0xFE};
    for (size_t i = 0; i < code.size(); ++i)
        a.target().setCodeByte(uint32_t(i), code[i]);
    toFirmware(a);
    send(a, {0x0B, 2, 2, 0});
    a.tick(100);
    ASSERT_EQ(send(a, {0x0B, 2, 1, 0}), Bytes{0x0D});
    EXPECT_EQ(send(a, {0x02, 2, 0x29, 1}), (Bytes{0x00, 0x0D})) << "page copy at the halt";
    EXPECT_EQ(send(a, {0x02, 2, 0xC0, 1}), (Bytes{0x00, 0x0D}));
    // Writing 0x84 from the host moves its SFR window to page 2, where the program's 0x55 appears.
    // The 0x77 stored there must not show up once page 0 is selected again, which the last read of
    // 0xC0 checks.
    ASSERT_EQ(send(a, {0x03, 2, 0x84, 2}), Bytes{0x0D});
    EXPECT_EQ(send(a, {0x02, 2, 0xC0, 1}), (Bytes{0x55, 0x0D}));
    EXPECT_EQ(send(a, {0x02, 2, 0xE0, 1}), (Bytes{0x66, 0x0D})) << "ACC is on every page";
    ASSERT_EQ(send(a, {0x03, 2, 0xC0, 0x77}), Bytes{0x0D});
    ASSERT_EQ(send(a, {0x03, 2, 0x84, 0}), Bytes{0x0D});
    EXPECT_EQ(send(a, {0x02, 2, 0xC0, 1}), (Bytes{0x00, 0x0D}));
    EXPECT_EQ(a.target().readSfr(0x84), 0);
}

TEST(JtagFlash, ScratchPadIsReachedWithFlashControlBit7)
{
    AdapterSim a(Personality::Serial, 5);
    toFirmware(a);
    // Scan 0x82 is the 8-bit flash control and scan 0x84 the 16-bit flash address, low byte first.
    // Bit 7 picks the scratch pad and the low bits the action: 0x10 program, 0x20 erase, 0x01
    // read. Hence 0x90 programs, 0x81 reads and 0xA0 erases the pad.
    auto control = [&](uint8_t c) { send(a, {0x0D, 5, 0x82, 8, c, 0, 0}); };
    auto address = [&](uint16_t v) {
        send(a, {0x0D, 5, 0x84, 16, uint8_t(v), uint8_t(v >> 8), 0});
    };
    control(0x90);
    address(0x0005);
    EXPECT_EQ(send(a, {0x0F, 1, 0x3C}), Bytes{0x0D});
    EXPECT_EQ(a.target().codeByte(0x0005), 0xFF) << "code flash untouched";
    control(0x81);
    // The address is set again so that the read starts at the byte just programmed.
    address(0x0005);
    EXPECT_EQ(send(a, {0x11, 2, 1, 0}), (Bytes{0x3C, 0x0D}));
    control(0xA0);
    // In erase mode the data byte 0xA5 is a key and is not stored. No address is sent before it,
    // so the erase works from where the read left off and still clears byte 5, as it takes a whole
    // page.
    EXPECT_EQ(send(a, {0x0F, 1, 0xA5}), Bytes{0x0D});
    EXPECT_EQ(a.target().scratch()[5], 0xFF);
}

TEST(JtagFlash, DataWriteWithTheControllerIdleChangesNothing)
{
    AdapterSim a(Personality::Serial, 5);
    toFirmware(a);
    // Two different neighbours make the final read tell the outcomes apart: 0x11 means nothing
    // happened, 0x22 that the idle write moved the address on, and 0x3C that it was stored. The
    // write itself is still answered with 0x0D.
    a.target().setCodeByte(0x0005, 0x11);
    a.target().setCodeByte(0x0006, 0x22);
    send(a, {0x0D, 5, 0x84, 16, 0x05, 0x00, 0});
    send(a, {0x0D, 5, 0x82, 8, 0x00, 0, 0});
    EXPECT_EQ(send(a, {0x0F, 1, 0x3C}), Bytes{0x0D});
    send(a, {0x0D, 5, 0x82, 8, 0x01, 0, 0});
    EXPECT_EQ(send(a, {0x11, 2, 1, 0}), (Bytes{0x11, 0x0D})) << "same byte, same address";
}

TEST(JtagFlash, LockedPartErasesOnlyThroughItsLockPage)
{
    AdapterSim a(Personality::Serial, 0);
    toFirmware(a);
    // An erase takes three frames: control 0x20, an address inside the page, then the key 0xA5 as
    // data. The answer to the key is the erase's result, 0x0D when done and 0x03 when refused.
    auto erase = [&](uint16_t address) {
        send(a, {0x0D, 5, 0x82, 8, 0x20, 0, 0});
        send(a, {0x0D, 5, 0x84, 16, uint8_t(address), uint8_t(address >> 8), 0});
        return send(a, {0x0F, 1, 0xA5});
    };
    a.target().setCodeByte(0x0000, 0x12);
    a.target().setCodeByte(0x0400, 0x34);
    EXPECT_EQ(erase(0x0000), Bytes{0x0D});
    EXPECT_EQ(a.target().codeByte(0x0000), 0xFF);
    EXPECT_EQ(a.target().codeByte(0x0400), 0x34) << "unlocked: one page only";
    // 0x7DFF holds the read lock on this family, and erasing its page clears all code even on an
    // unlocked part. A host that means to erase a single page must therefore keep away from this
    // one.
    EXPECT_EQ(erase(0x7DFF), Bytes{0x0D});
    EXPECT_EQ(a.target().codeByte(0x0400), 0xFF) << "unlocked: the read-lock page erases all";
    a.target().setCodeByte(0x0400, 0x34);

    a.target().setCodeByte(0x7DFF, 0x00); // read lock
    EXPECT_EQ(erase(0x0400), Bytes{0x03});
    send(a, {0x0D, 5, 0x82, 8, 0x10, 0, 0});
    send(a, {0x0D, 5, 0x84, 16, 0x00, 0x01, 0});
    EXPECT_EQ(send(a, {0x0F, 1, 0x00}), Bytes{0x03}) << "locked: no programming";
    // The lock page is the one erase a locked part accepts. It takes the lock byte with it, so the
    // code is gone and the part is unlocked in the same step.
    EXPECT_EQ(erase(0x7DFF), Bytes{0x0D});
    EXPECT_EQ(a.target().codeByte(0x0400), 0xFF);
    EXPECT_FALSE(a.target().locked());
}

// The erase of all code space on a two-half part writes the key at the lower half's lock byte
// first and at the part's own lock byte second; on a locked part both must be taken.
TEST(JtagFlash, LockedTwoHalfPartErasesThroughBothLockBytes)
{
    AdapterSim a(Personality::Serial, 5);
    toFirmware(a);
    auto erase = [&](uint16_t address) {
        send(a, {0x0D, 5, 0x82, 8, 0x20, 0, 0});
        send(a, {0x0D, 5, 0x84, 16, uint8_t(address), uint8_t(address >> 8), 0});
        return send(a, {0x0F, 1, 0xA5});
    };
    a.target().setCodeByte(0x0100, 0x12);
    a.target().setCodeByte(0x9000, 0x34);
    // The lock byte sits in the upper half, at 0xFDFF, and governs both halves: from here an
    // ordinary page erase such as the one at 0x9000 answers 0x03.
    a.target().setCodeByte(0xFDFF, 0x00); // read lock
    EXPECT_EQ(erase(0x9000), Bytes{0x03});
    // With the part locked, this address clears the lower half only. The lock byte lies outside
    // that half, so the part stays locked until the erase at 0xFDFF clears the rest.
    EXPECT_EQ(erase(0x7FFF), Bytes{0x0D});
    EXPECT_EQ(a.target().codeByte(0x0100), 0xFF);
    EXPECT_EQ(a.target().codeByte(0x9000), 0x34) << "the upper half stays";
    EXPECT_TRUE(a.target().locked());
    EXPECT_EQ(erase(0xFDFF), Bytes{0x0D});
    EXPECT_EQ(a.target().codeByte(0x9000), 0xFF);
    EXPECT_FALSE(a.target().locked());
    // Unlocked, the lower half's lock page is a page like any other.
    a.target().setCodeByte(0x0100, 0x12);
    a.target().setCodeByte(0x7FFF, 0x56);
    EXPECT_EQ(erase(0x7FFF), Bytes{0x0D});
    EXPECT_EQ(a.target().codeByte(0x7FFF), 0xFF);
    EXPECT_EQ(a.target().codeByte(0x0100), 0x12);
}

TEST(C2Memory, XdataPortAdvancesOnEveryPath)
{
    for (uint8_t family : {uint8_t(20), uint8_t(15)}) {
        SCOPED_TRACE(int(family));
        AdapterSim a(Personality::Serial, family);
        const FamilyRow &row = a.target().family();
        // Two bytes below the end of on-chip XRAM, so a three-byte access uses both of them and
        // then has to wrap to 0. The size comes from the family's row because the two families may
        // differ.
        const uint16_t top = uint16_t(row.xramSize - 2);
        toFirmware(a);
        send(a, {0x20});
        auto point = [&](uint16_t address) {
            ASSERT_EQ(send(a, {0x29, row.xadrl, 1, uint8_t(address)}), Bytes{0x0D});
            ASSERT_EQ(send(a, {0x29, row.xadrh, 1, uint8_t(address >> 8)}), Bytes{0x0D});
        };
        // Each access through the port moves the shared XRAM address on by one. The block write
        // leaves it at 1, so it is set again before reading; the three reads then use three
        // different commands and must continue one another: 0x11, 0x22 and, after the wrap, 0x33.
        point(top);
        ASSERT_EQ(send(a, {0x2D, row.xdataPort, 0x00, 3, 0x11, 0x22, 0x33}), Bytes{0x0D});
        // The last two bytes, then round to 0 within the on-chip size.
        EXPECT_EQ(a.target().xdata()[top], 0x11);
        EXPECT_EQ(a.target().xdata()[0x000], 0x33);
        point(top);
        EXPECT_EQ(send(a, {0x28, row.xdataPort, 1}), (Bytes{0x11, 0x0D}));
        EXPECT_EQ(send(a, {0x36, row.xdataPort, 1}), (Bytes{0x22, 0x0D}));
        EXPECT_EQ(send(a, {0x2C, row.xdataPort, 0x00, 1}), (Bytes{0x33, 0x0D}));

        // Locked part: the probe reads status 3 and the lock SFR holds the complement.
        a.target().setCodeByte(row.lockRead, 0xF0);
        EXPECT_EQ(send(a, {0x2E, 0x00, 0x00, 1}), (Bytes{0x00, 0x03}));
        EXPECT_EQ(send(a, {0x36, row.lockSfr, 1}), (Bytes{0x0F, 0x0D}));
        EXPECT_EQ(send(a, {0x2F, 0x00, 0x00, 1, 0x00}), Bytes{0x03});
    }
}

TEST(C2RunControl, PagedPartKeepsBreakpointsOnEveryPage)
{
    AdapterSim a(Personality::Serial, 15);
    // mov 0xBF,#3 (SFR page 3); mov 0xE8,#0x42; inc a; sjmp $-1
    const Bytes code{0x75, 0xBF, 0x03, 0x75, 0xE8, 0x42, 0x04, 0x80, 0xFD};
    for (size_t i = 0; i < code.size(); ++i)
        a.target().setCodeByte(uint32_t(i), code[i]);
    toFirmware(a);
    EXPECT_EQ(send(a, {0x23}), (Bytes{0x01, 0x5A, 0x0D})) << "the row's derivative";
    send(a, {0x20});
    // As the host programs this family: slot 0's address on the default page, then bit 0 of the
    // breakpoint control register 0xE5 on SFR page 1; the high byte is all address.
    ASSERT_EQ(send(a, {0x29, 0xCC, 1, 0x07}), Bytes{0x0D}); // slot 0 at 0x0007
    ASSERT_EQ(send(a, {0x29, 0xCD, 1, 0x00}), Bytes{0x0D});
    ASSERT_EQ(send(a, {0x37, 0xBF, 1, 0x01}), Bytes{0x0D});
    ASSERT_EQ(send(a, {0x37, 0xE5, 1, 0x01}), Bytes{0x0D});
    // The page is put back to 0 before the run, so the 3 found in the page copy after the halt can
    // only come from the program.
    ASSERT_EQ(send(a, {0x37, 0xBF, 1, 0x00}), Bytes{0x0D});
    ASSERT_EQ(send(a, {0x24}), Bytes{0x0D});
    EXPECT_EQ(send(a, {0x27}), (Bytes{1, 0x0D})) << "the program's page change keeps it";
    EXPECT_EQ(send(a, {0x28, 0x2C, 1}), (Bytes{0x03, 0x0D})) << "page copy";
    // Code 0x36 reads the SFR on the page now selected, which is still the program's page 3. Once
    // 0x37 has written 0 to 0xBF, the same read shows page 0's own value.
    EXPECT_EQ(send(a, {0x36, 0xE8, 1}), (Bytes{0x42, 0x0D}));
    ASSERT_EQ(send(a, {0x37, 0xBF, 1, 0x00}), Bytes{0x0D});
    EXPECT_EQ(send(a, {0x36, 0xE8, 1}), (Bytes{0x00, 0x0D})) << "page 0 has its own 0xE8";
}

// Family 15 enables its slots through the control register only: bit 7 of a high SFR is an
// address bit there, and a slot whose control bit is clear never halts the core.
TEST(C2RunControl, ControlRegisterFamilyEnablesSlotsByItsBits)
{
    struct Case
    {
        const char *name;
        uint8_t high;
        uint8_t control;
        bool halts;
    };
    // Slot 2 belongs to control bit 2, 0x04. In the second row the high byte 0x80 makes the slot's
    // address 0x8002 with no control bit set, and in the third the address is right but the bit is
    // slot 0's; neither may stop the core.
    const Case cases[] = {
        {"enabled by control bit 2", 0x00, 0x04, true},
        {"high bit 7 is no enable", 0x80, 0x00, false},
        {"another slot's bit", 0x00, 0x01, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AdapterSim a(Personality::Serial, 15);
        a.pollBudget = 2000;
        loadCounter(a);
        toFirmware(a);
        send(a, {0x20});
        send(a, {0x29, 0xD4, 1, 0x02}); // slot 2 at 0x0002 (inc a)
        send(a, {0x29, 0xD5, 1, c.high});
        send(a, {0x37, 0xBF, 1, 0x01});
        send(a, {0x37, 0xE5, 1, c.control});
        send(a, {0x37, 0xBF, 1, 0x00});
        send(a, {0x20}); // a target reset keeps the debug logic's registers
        ASSERT_EQ(send(a, {0x24}), Bytes{0x0D});
        EXPECT_EQ(send(a, {0x27}), (Bytes{uint8_t(c.halts ? 1 : 0), 0x0D}));
        if (c.halts) {
            // The breakpoint is on the inc itself, so the core stops before running it, with PC at
            // 0x0002.
            EXPECT_EQ(send(a, {0x28, 0x20, 2}), (Bytes{0x02, 0x00, 0x0D}));
        }
    }
}

// One fault, the frame sent under it and the exact answer. An empty expected answer means silence,
// which a host meets as a timeout and not as an error status.
struct FaultCase
{
    const char *name;
    uint8_t family;
    std::function<void(AdapterSim &)> set;
    Bytes frame;
    Bytes expected;
};

TEST(FaultSwitches, ChangeExactlyTheirReply)
{
    // Rows with an empty set function test refusals that need no fault, such as a JTAG frame with
    // count 1 where two bytes are due, or a read of 61 bytes when 60 is the limit; both give 0x02.
    // The row for another code shows that a fault tied to 0x2F leaves 0x24 alone.
    const FaultCase cases[] = {
        {"dropped reply", 20, [](AdapterSim &a) { a.faults.dropReplies = 1; }, {0x22}, {}},
        {"extra byte", 20, [](AdapterSim &a) { a.faults.extraByte = true; }, {0x21},
         {0x0D, 0x0D}},
        {"status byte", 20, [](AdapterSim &a) { a.faults.status = 0x57; }, {0x24}, {0x57}},
        {"status for another code", 20,
         [](AdapterSim &a) {
             a.faults.status = 0x02;
             a.faults.statusCode = 0x2F;
         },
         {0x24}, {0x0D}},
        {"silent adapter", 20, [](AdapterSim &a) { a.faults.silent = true; }, {0x22}, {}},
        {"wrong JTAG id", 0, [](AdapterSim &a) { a.faults.jtagId = 0x0122; }, {0x0A, 0},
         {0x22, 0x01, 0, 0, 0, 23, 0x0D}},
        {"JTAG id of a C2 part", 20, [](AdapterSim &) {}, {0x0A, 0},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 23, 0x0D}},
        {"C2 connect to a JTAG part", 0, [](AdapterSim &) {}, {0x20}, {0x02}},
        {"unsupported family", 20, [](AdapterSim &a) { a.identity.familyCode = 21; }, {0x22},
         {21, 0, 0x0D}},
        {"flash write fails", 20, [](AdapterSim &a) { a.faults.flashWriteFails = true; },
         {0x2F, 0x00, 0x00, 1, 0x12}, {0x03}},
        {"never halts", 0, [](AdapterSim &a) { a.faults.neverHalt = true; }, {0x0B, 2, 1, 0},
         {0x0D}},
        {"scan limit 0", 0, [](AdapterSim &a) { a.faults.drScanLimit = 0; }, {0x15, 2, 8, 0},
         {0, 0x0D}},
        {"poll fails", 0, [](AdapterSim &a) { a.faults.dropCode = 0x13; }, {0x13, 0}, {}},
        {"autobaud answer", 20, [](AdapterSim &a) { a.faults.autobaudAnswer = 0x5B; }, {0x55},
         {0x5B}},
        {"autobaud twice", 20, [](AdapterSim &a) { a.faults.autobaudTwice = true; }, {0x55},
         {0x5A, 0x5A}},
        {"malformed JTAG count", 0, [](AdapterSim &) {}, {0x0B, 1, 1}, {0x02}},
        {"oversized read", 20, [](AdapterSim &) {}, {0x28, 0x00, 61}, {0x02}},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        AdapterSim a(Personality::Serial, c.family);
        toFirmware(a);
        // The fault is set only after the adapter has reached its firmware. Set earlier, the
        // autobaud and silence faults would already spoil the entry frames, and a one-shot fault
        // such as dropReplies would be used up there.
        c.set(a);
        EXPECT_EQ(send(a, c.frame), c.expected);
    }
}

TEST(FaultSwitches, NeverHaltKeepsOutReadyLowAndTheLinkCanDie)
{
    AdapterSim a(Personality::Serial, 0);
    a.pollBudget = 1000;
    toFirmware(a);
    a.faults.neverHalt = true;
    send(a, {0x0B, 2, 1, 0});
    // The halt was accepted, but each poll must go on answering "not halted" with status 0x0D: the
    // command works and only the target fails to stop. A host has to end such a wait by its own
    // limit.
    for (int poll = 0; poll < 8; ++poll)
        EXPECT_EQ(send(a, {0x13, 0}), (Bytes{0, 0x0D}));

    // One more frame is answered and from then on the link is dead, so the same frame gives an
    // answer the first time and silence the second.
    a.faults.dieAfterFrames = 1;
    EXPECT_EQ(send(a, {0x10, 0}), (Bytes{1, 0x0D}));
    EXPECT_TRUE(send(a, {0x10, 0}).empty());
    EXPECT_TRUE(a.linkDead());
}

// Writes one sector record the way the host does; data unmasked.
void writeSector(AdapterSim &a, uint8_t sector, const Bytes &data, bool erase = true)
{
    ASSERT_EQ(send(a, {0x01, sector, 0}), Bytes{0});
    if (erase) {
        ASSERT_EQ(send(a, {0x02, 0, 0}), Bytes{0});
    }
    // The length goes high byte first: 0x02, 0x00 is 512. The adapter then takes the next 512
    // bytes as data whatever their values, so a caller must pass exactly that many or the
    // following commands would be swallowed as data.
    ASSERT_EQ(send(a, {0x03, 0x02, 0x00}), Bytes{0});
    Bytes masked = data;
    // Only the bytes on the wire are masked. Checksum and read-back work on the plain data, so
    // callers compare against what they passed in.
    for (uint8_t &b : masked)
        b ^= wire::boot::SectorMask;
    ASSERT_EQ(send(a, masked), Bytes{0});
}

TEST(Bootloader, FirmwareUpdateWritesMaskedSectorsAndStartsTheImagesVersion)
{
    AdapterSim a(Personality::Serial, 20);
    a.bootloaderMode = 2;
    a.firmwareVersion = 17; // what the old firmware reports
    ASSERT_EQ(send(a, {0x55}), Bytes{0x5A});
    ASSERT_EQ(send(a, {0x00, 0, 0}), Bytes{2});

    Bytes data(512);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 5 + 1);
    // The version is part of the image. Go must answer 23 from here after the update, not the 17
    // set on the adapter above, which shows that the new image is the one started.
    data[wire::boot::ImageVersionOffset] = 23;
    uint16_t crc = sectorChecksum(data.data(), data.size());
    for (uint8_t sector : {3, 4}) {
        writeSector(a, sector, data);
        // The sector is still selected from the write, so no new select is needed. The checksum
        // comes high byte first.
        EXPECT_EQ(send(a, {0x04, 0, 0}), (Bytes{uint8_t(crc >> 8), uint8_t(crc)}));
        // The read-back takes a flat address, high byte first. A 512-byte sector starts at sector
        // * 0x200, so its high byte is sector * 2: for sector 3 the frame reads 0x0607, byte 7 of
        // that sector.
        EXPECT_EQ(send(a, {0x05, uint8_t(sector * 2), 7}), Bytes{data[7]});
        if (sector == 3) {
            // Half-way through: the firmware is not valid, Go stays silent.
            ASSERT_EQ(send(a, {0x01, 4, 0}), Bytes{0});
            ASSERT_EQ(send(a, {0x02, 0, 0}), Bytes{0});
            ASSERT_EQ(send(a, {0x01, 3, 0}), Bytes{0});
            EXPECT_TRUE(send(a, {0x06, 0, 0}).empty());
        }
    }
    ASSERT_EQ(send(a, {0x01, 3, 0}), Bytes{0});
    EXPECT_EQ(send(a, {0x06, 0, 0}), Bytes{23});
    EXPECT_EQ(a.mode(), AdapterMode::Firmware);
    // Autobaud also works from the running firmware and leads back to the bootloader, as the next
    // frame shows: it is answered with the bootloader's number and not with a firmware status.
    EXPECT_EQ(send(a, {0x55}), Bytes{0x5A});
    EXPECT_EQ(send(a, {0x00, 0, 0}), Bytes{2}) << "the firmware update leaves the bootloader";

    // The bootloader update: three records, a fourth without erase; the firmware stays.
    for (uint8_t sector : wire::boot::SerialBootloaderSectors)
        writeSector(a, sector, Bytes(512, 0x11), sector != wire::boot::SerialBootloaderSectors[3]);
    ASSERT_EQ(send(a, {0x01, 3, 0}), Bytes{0});
    EXPECT_EQ(send(a, {0x06, 0, 0}), Bytes{23});
    EXPECT_EQ(send(a, {0x55}), Bytes{0x5A});
    EXPECT_EQ(send(a, {0x00, 0, 0}), Bytes{3}) << "the bootloader was renewed";
}

TEST(Bootloader, SmallAdapterStartsItsUpdatedFirmwareByFeatureReport)
{
    AdapterSim a(Personality::SmallNoBridge, 20);
    Bytes data(512, 0x42);
    // The version byte differs from the 4 the adapter starts with, so the last check can tell the
    // new image from the old firmware.
    data[wire::boot::ImageVersionOffset] = wire::boot::SmallOldFirmwareVersion;
    a.firmwareVersion = 4;
    for (uint8_t sector = 1; sector <= 17; ++sector) {
        auto frame = [&](const Bytes &f) {
            Bytes out;
            for (const Reply &reply : a.receiveFrame(f.data(), f.size()))
                out.insert(out.end(), reply.bytes.begin(), reply.bytes.end());
            return out;
        };
        ASSERT_EQ(frame({0x01, sector, 0}), Bytes{0});
        ASSERT_EQ(frame({0x02, 0, 0}), Bytes{0});
        ASSERT_EQ(frame({0x03, 0x02, 0x00}), Bytes{0});
        Bytes masked = data;
        for (uint8_t &b : masked)
            b ^= wire::boot::SectorMask;
        // The whole masked sector goes in as one frame here, after the select, erase and length
        // frames have each been answered with 0.
        ASSERT_EQ(frame(masked), Bytes{0});
    }
    EXPECT_TRUE(a.enterFirmware());
    EXPECT_EQ(a.firmwareVersion, wire::boot::SmallOldFirmwareVersion);
}

TEST(Bootloader, RefusalsTheHostMustSee)
{
    AdapterSim a(Personality::Serial, 20);
    ASSERT_EQ(send(a, {0x55}), Bytes{0x5A});
    EXPECT_EQ(send(a, {0x01, 40, 0}), Bytes{1}) << "no such sector";
    EXPECT_TRUE(send(a, {0x06, 0, 0}).empty()) << "Go from sector 0";
    a.faults.setSectorAnswer = 1;
    EXPECT_EQ(send(a, {0x01, 3, 0}), Bytes{1});
    a.faults.setSectorAnswer = 0;
    send(a, {0x01, 3, 0});
    a.faults.goSilent = true;
    EXPECT_TRUE(send(a, {0x06, 0, 0}).empty());
    a.faults.goSilent = false;
    a.faults.sectorCrcWrong = true;
    // A new adapter's sector 3 reads as blank, though Go from it works. The faulty checksum is the
    // true one of 512 bytes of 0xFF with its lowest bit flipped, and the faulty read-back turns
    // 0xFF into 0xFE.
    Bytes erased(512, 0xFF);
    uint16_t crc = sectorChecksum(erased.data(), erased.size()) ^ 1;
    EXPECT_EQ(send(a, {0x04, 0, 0}), (Bytes{uint8_t(crc >> 8), uint8_t(crc)}));
    a.faults.readBackWrong = true;
    EXPECT_EQ(send(a, {0x05, 0x06, 0x00}), Bytes{0xFE});
    // The unknown code is dropped together with its two argument bytes. Were only the code
    // dropped, the two zeros would be taken as the start of the next command and the Go below
    // would be misread.
    EXPECT_TRUE(send(a, {0x77, 0, 0}).empty()) << "unknown bootloader code: silence";
    EXPECT_EQ(send(a, {0x06, 0, 0}), Bytes{23}) << "and the line is still in step";
}

TEST(Bootloader, ResetUtilityErasesFirmwarePagesUntilOneFails)
{
    AdapterSim a(Personality::Serial, 20);
    // The pages are filled with 0x00 because blank pages already read 0xFF; only so can the checks
    // tell an erased page from an untouched one.
    for (int page = 0; page < 20; ++page)
        a.sector(page).fill(0x00);
    a.faults.setSectorFailsAt = 9;
    ASSERT_EQ(send(a, {0x55}), Bytes{0x5A});
    int page = 2;
    for (; page <= 19; ++page) {
        // Any answer but a single 0 ends the loop, silence included. With the fault at page 9,
        // pages 2 to 8 are erased and page 9 keeps its 0x00.
        if (send(a, {0x01, uint8_t(page), 0}) != Bytes{0})
            break;
        ASSERT_EQ(send(a, {0x02, 0, 0}), Bytes{0});
    }
    EXPECT_EQ(page, 9);
    EXPECT_EQ(a.sector(1)[0], 0x00) << "the bootloader pages stay";
    EXPECT_EQ(a.sector(8)[0], 0xFF);
    EXPECT_EQ(a.sector(9)[0], 0x00);
    // The firmware is gone: Go from its sector stays silent.
    ASSERT_EQ(send(a, {0x01, 3, 0}), Bytes{0});
    EXPECT_TRUE(send(a, {0x06, 0, 0}).empty());
}

// Sound: after the reset utility erased pages 2-19, rewriting the serial image (sectors 3-19)
// completes the update, and the blank page 2 outside the image holds nothing back; faulty:
// every erased sector had to be written again, so the IDE's reload never got Go's answer.
TEST(Bootloader, ReloadAfterTheResetUtilitysEraseNeedsOnlyTheImageSectors)
{
    AdapterSim a(Personality::Serial, 20);
    ASSERT_EQ(send(a, {0x55}), Bytes{0x5A});
    for (uint8_t page = 2; page <= 19; ++page) {
        ASSERT_EQ(send(a, {0x01, page, 0}), Bytes{0});
        ASSERT_EQ(send(a, {0x02, 0, 0}), Bytes{0});
    }
    Bytes image(512, 0x3C);
    image[wire::boot::ImageVersionOffset] = 24; // not the version the adapter had
    const uint8_t first = wire::boot::SerialImageFirstSector;
    const uint8_t last = first + wire::boot::SerialImageRecords - 1;
    ASSERT_EQ(last, 19);
    // The loop stops one short of the last sector on purpose: with 3 to 18 written and 19 blank,
    // Go must still be refused by silence, and only the write of sector 19 makes the image
    // complete.
    for (uint8_t sector = first; sector < last; ++sector)
        writeSector(a, sector, image);
    // One image sector still erased: the firmware is not there yet.
    ASSERT_EQ(send(a, {0x01, first, 0}), Bytes{0});
    EXPECT_TRUE(send(a, {0x06, 0, 0}).empty());

    writeSector(a, last, image);
    ASSERT_EQ(send(a, {0x01, first, 0}), Bytes{0});
    EXPECT_EQ(send(a, {0x06, 0, 0}), Bytes{24});
    EXPECT_EQ(a.sector(2)[0], 0xFF) << "the page outside the image stays blank";
}

TEST(UsbFrames, LengthMismatchIsAnsweredAsAFailedCommand)
{
    AdapterSim a(Personality::UsbDebug, 0);
    auto frame = [&](const Bytes &f) {
        Bytes out;
        for (const Reply &r : a.receiveFrame(f.data(), f.size()))
            out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        return out;
    };
    EXPECT_EQ(frame({0x01, 12, 0}), Bytes{0});
    EXPECT_EQ(frame({0x06, 0, 0}), Bytes{39});
    // The count says 0 but one more byte follows, so the frame is refused as a whole. On USB a
    // frame has a known end, so the surplus byte is not kept as the start of another command, and
    // the valid frame further down is answered normally.
    EXPECT_EQ(frame({0x0A, 0, 0}), Bytes{0x02});
    EXPECT_EQ(frame({0x99}), Bytes{0x02});
    EXPECT_EQ(frame({0x10, 0}), (Bytes{1, 0x0D}));
    EXPECT_EQ(a.stats().malformed, 2);
}

// Garbage on the line, in every mode, must be answered or dropped, never crash the adapter, and
// leave it able to autobaud again.
TEST(MalformedInput, RandomBytesNeverBreakTheAdapter)
{
    // The seed is fixed and this generator's sequence is set by the standard, so a failing round
    // can be repeated exactly.
    std::mt19937 rng(1234);
    for (uint8_t family : {uint8_t(0), uint8_t(20)}) {
        SCOPED_TRACE(int(family));
        AdapterSim serial(Personality::Serial, family);
        AdapterSim usb(Personality::UsbDebug, family);
        toFirmware(serial);
        for (int round = 0; round < 400; ++round) {
            Bytes chunk(1 + rng() % 70);
            for (uint8_t &b : chunk)
                b = uint8_t(rng());
            // No answer is longer than the largest the host reads: 60 data bytes and a status.
            for (const Reply &r : serial.receive(chunk.data(), chunk.size()))
                ASSERT_LE(r.bytes.size(), 61u);
            ASSERT_LE(usb.receiveFrame(chunk.data(), chunk.size()).size(), 1u);
            serial.tick(50);
            usb.tick(50);
        }
        // A long enough stream of zeros completes whatever frame was begun.
        Bytes zeros(1100, 0);
        serial.receive(zeros.data(), zeros.size());
        // After the zeros the adapter may be in either mode with any sector selected, so it is put
        // back in the bootloader before autobaud is tried. The closing 3 shows that the bootloader
        // answers commands again, not just autobaud.
        serial.resetToBootloader();
        EXPECT_EQ(send(serial, {0x55}), Bytes{0x5A});
        EXPECT_EQ(send(serial, {0x00, 0, 0}), Bytes{3});
    }
}

} // namespace
} // namespace qm::sim

namespace qm::sim {
namespace {

// Random USB frames, in the bootloader and in the firmware of each USB personality: a frame gets
// at most one answer, and an answer always fits one input report; a frame the firmware knows
// but whose count is out of range is refused rather than answered with a truncated reply.
TEST(MalformedInput, RandomUsbFramesGetAtMostOneAnswerThatFitsAReport)
{
    std::mt19937 rng(99);
    // One time limit is shared by all combinations. Once it has passed, the remaining rounds are
    // skipped without a failure, so a slow machine tests fewer frames and still passes; the entry
    // into each firmware is checked regardless.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (Personality p : {Personality::UsbDebug, Personality::SmallBridge}) {
        for (uint8_t family : {uint8_t(0), uint8_t(20)}) {
            SCOPED_TRACE(std::string(personalityInfo(p).name) + " " + std::to_string(family));
            for (bool firmware : {false, true}) {
                AdapterSim a(p, family);
                if (firmware) {
                    // Small personalities enter the firmware by a call of their own, the other one
                    // by select and Go frames as on the serial line. The mode is asserted because
                    // a failed entry would quietly repeat the bootloader rounds.
                    if (personalityInfo(p).isSmall) {
                        ASSERT_TRUE(a.enterFirmware());
                    } else {
                        const Bytes select{0x01, a.firmwareSector(), 0}, go{0x06, 0, 0};
                        a.receiveFrame(select.data(), select.size());
                        a.receiveFrame(go.data(), go.size());
                        ASSERT_EQ(a.mode(), AdapterMode::Firmware);
                    }
                }
                for (int round = 0; round < 1500; ++round) {
                    if (std::chrono::steady_clock::now() > deadline)
                        break;
                    Bytes frame(1 + rng() % 64);
                    for (uint8_t &b : frame)
                        b = uint8_t(rng());
                    // Most frames get a count byte that fits their length, so the handlers
                    // behind the length check are reached too.
                    size_t at = rng() % 4;
                    // The count may sit at index 1, 2 or 3, depending on the command. For a frame
                    // of 10 bytes and at = 2 the byte becomes 7, the number of bytes behind it.
                    // With at = 0, or a frame too short, the bytes stay purely random.
                    if (at > 0 && frame.size() > at + 1)
                        frame[at] = uint8_t(frame.size() - at - 1);
                    std::vector<Reply> replies = a.receiveFrame(frame.data(), frame.size());
                    ASSERT_LE(replies.size(), 1u) << "frame of " << frame.size() << " from "
                                                  << int(frame[0]);
                    for (const Reply &r : replies) {
                        // An answer without bytes is not allowed either: silence has to show as no
                        // reply at all, not as an empty one.
                        ASSERT_GE(r.bytes.size(), 1u);
                        ASSERT_LE(r.bytes.size(), size_t(wire::hid::MaxPayload))
                            << "code " << int(frame[0]);
                    }
                    a.tick(20);
                }
            }
        }
    }
}

// Counted frames whose count asks for more than one report can carry.
TEST(MalformedInput, OversizedCountsAreRefused)
{
    AdapterSim a(Personality::UsbDebug, 0);
    const Bytes select{0x01, a.firmwareSector(), 0}, go{0x06, 0, 0};
    a.receiveFrame(select.data(), select.size());
    a.receiveFrame(go.data(), go.size());
    auto answer = [&](const Bytes &f) {
        Bytes out;
        for (const Reply &r : a.receiveFrame(f.data(), f.size()))
            out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        return out;
    };
    Bytes scan61{0x16, 61};
    scan61.resize(2 + 61, 0);
    EXPECT_EQ(answer(scan61), Bytes{0x02});
    Bytes scan8{0x16, 8};
    scan8.resize(2 + 8, 0);
    // The answer holds the 8 scanned bytes and a status. By the same sum a scan of 61 would need
    // 62 bytes, and it is refused with the single status 0x02.
    EXPECT_EQ(answer(scan8).size(), 9u);
}

// C2 block writes over the serial line: 60 data bytes pass, 61 are refused and write nothing.
TEST(MalformedInput, C2BlockWritesOverSixtyAreRefused)
{
    struct Case
    {
        Bytes header; // the count is its last byte
    };
    const Case cases[] = {{{0x29, 0x40}}, {{0x2B, 0x40}}, {{0x2D, 0x84, 0x00}},
                          {{0x2F, 0x00, 0x10}}, {{0x33, 0x00, 0x10}}, {{0x3F, 0x00, 0x01}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.header[0]));
        // Both sides of the limit are tried with a new adapter each time, so the first write
        // cannot hide what the second one did.
        for (size_t n : {size_t(60), size_t(61)}) {
            AdapterSim a(Personality::Serial, 20);
            toFirmware(a);
            Bytes frame = c.header;
            frame.push_back(uint8_t(n));
            frame.resize(frame.size() + n, 0x00);
            // The refused frame must still be consumed to its end. If its data bytes were left on
            // the line, they would be read as further commands and their answers would be joined
            // to the 0x02.
            EXPECT_EQ(send(a, frame), Bytes{uint8_t(n <= 60 ? 0x0D : 0x02)});
            if (c.header[0] == 0x2F) {
                // Header bytes 0x00, 0x10 are address 0x1000, low byte first. Blank flash reads
                // 0xFF and the data is 0x00, so this one byte shows whether anything was written.
                EXPECT_EQ(a.target().codeByte(0x1000), n <= 60 ? 0x00 : 0xFF);
            }
        }
    }
}

} // namespace
} // namespace qm::sim
