/*
 * Tests the register sequences for the RTC, ADC0 calibration, DMA channels, pulse counters and
 * E2PROM, most of which reach their data through an index or address SFR. The sequences run on a
 * real TargetPeripheralBus over a fake adapter, in which small models answer for some SFRs through
 * read and write hooks. A sequence borrows index, control or page registers that the target
 * program also uses and must put them back, even when a frame fails; failEachStep checks this by
 * failing one frame after another. Write-backs are driven by items marked as edited, and a
 * successful write clears the mark.
 */
#include "debug_test_support.h"
#include "fake_sfr_adapter.h"
#include "tests/support/peripherals/rtc_interface.h"

#include "debug/adc0_calibration.h"
#include "debug/code_image.h"
#include "debug/flash_engine.h"
#include "debug/memory_spaces.h"
#include "debug/dma_indirect.h"
#include "debug/e2prom.h"
#include "debug/peripheral_bus.h"
#include "debug/pulse_counter.h"
#include "debug/rtc.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace qm::debug::test {
namespace {

TEST(RtcCalendar, ConvertsBothWays)
{
    struct Case
    {
        std::uint32_t seconds;
        Calendar calendar;
    };
    // The rows cover the epoch, the leap day of 2000, a year divisible by 400, and a count above
    // 2147483647, which would turn negative in a signed 32-bit integer.
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
        {4102444799u, {2099, 12, 31, 23, 59, 59}},
        {1234567890, {2009, 2, 13, 23, 31, 30}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(SecondsToCalendar(c.seconds), c.calendar);
        EXPECT_EQ(CalendarToSeconds(c.calendar), c.seconds);
        const Calendar &k = c.calendar;
        // The second form takes two packed words, with the year in the low 16 bits of the first,
        // then month and day, and the hour in the low byte of the second, then minute and second.
        // For 2009-02-13 23:31:30 they are 0x0D0207D9 and 0x1E1F17.
        EXPECT_EQ(CalendarToSeconds(k.year | std::uint32_t(k.month) << 16
                                        | std::uint32_t(k.day) << 24,
                                    k.hour | k.minute << 8 | k.second << 16),
                  c.seconds);
    }
}

// The fake chip with peripheral models behind some SFRs.
class PeripheralRegisters : public FakeSfrAdapter
{
protected:
    // May be called again within a test to change the family; the bus is then bound anew.
    void attach(std::uint16_t family)
    {
        useFamily(family, true);
        bus.bind({&proto, &state, &device, &sfrif, nullptr, nullptr});
    }
    // Fails the n-th frame from now (1-based).
    void failFrame(int n)
    {
        // This relies on the adapter logging a frame before it asks fail. With 10 frames logged
        // and n = 1, the target count is 11, which holds just while the next frame is handled.
        const size_t at = frames.size() + size_t(n);
        fail = [this, at](const Bytes &) { return frames.size() == at; };
    }
    // Runs `run` once cleanly for its frame count, then with each frame failing in turn; after
    // every failure `back` must hold unless the failed frame is a write that `restoring` names.
    void failEachStep(const std::function<AdapterStatus()> &run, const std::function<void()> &reset,
                      const std::function<void()> &back,
                      const std::function<bool(const Bytes &)> &restoring)
    {
        // The clean run starts from the same state as the failing ones, so its frames match theirs
        // up to the frame that fails.
        reset();
        const size_t before = frames.size();
        ASSERT_GE(run(), 0);
        const int total = int(frames.size() - before);
        // A copy of the clean frames, used to look up what kind of frame number k is. The list
        // itself keeps growing with each run.
        std::vector<Bytes> clean(frames.begin() + long(before), frames.end());
        for (int k = 1; k <= total; ++k) {
            SCOPED_TRACE(k);
            reset();
            failFrame(k);
            const AdapterStatus r = run();
            fail = nullptr;
            // Each failed frame has to reach the caller as a negative status, the restoring writes
            // included.
            EXPECT_LT(r, 0);
            // A CSFRIF write reads the page register first: failing that read fails the write.
            const size_t at = size_t(k - 1);
            const bool pageReadOfRestore = isPageRead(clean[at]) && at + 1 < clean.size()
                                           && restoring(clean[at + 1]);
            if (!restoring(clean[at]) && !pageReadOfRestore)
                back();
        }
    }
    static bool isPageRead(const Bytes &f)
    {
        namespace c2 = qm::wire::c2;
        return (f[0] == c2::ReadDirectBlock || f[0] == c2::ReadIndDataRegister) && f[1] == 0xA7;
    }
    // Both commands carry the SFR address in byte 1. Callers that also care about the value
    // written look at byte 3.
    static bool isWriteOf(const Bytes &f, std::uint8_t sfr)
    {
        namespace c2 = qm::wire::c2;
        return (f[0] == c2::WriteDirectBlock || f[0] == c2::WriteIndDataRegister) && f[1] == sfr;
    }

    TargetPeripheralBus bus;
};

using RtcModel = peripherals::RtcInterface;

class RtcRegisters : public PeripheralRegisters
{
protected:
    void attachRtc(std::uint16_t family)
    {
        attach(family);
        rtc.ram15 = family != 42;
        // The hooks pass SFR accesses to the RTC model, which is a member of the fixture, so the
        // tests can look at the registers without sending frames.
        modelRead = [this](std::uint8_t sfr) { return rtc.read(sfr); };
        modelWrite = [this](std::uint8_t sfr, std::uint8_t v) { return rtc.write(sfr, v); };
    }
    void resetRtc()
    {
        // These are the values the target program is taken to have left behind, and expectRtcBack
        // looks for the same four. They differ from one another, so a byte restored to the wrong
        // place shows.
        rtc.address = 0x01;
        rtc.control = 0x81;
        rtc.regs[1] = 0x5A; // the data byte the interface shows at address 1
        rtc.regs[14] = 0x09;
    }
    void expectRtcBack()
    {
        EXPECT_EQ(rtc.address, 0x01);
        EXPECT_EQ(rtc.control, 0x81);
        EXPECT_EQ(rtc.regs[1], 0x5A);
        EXPECT_EQ(rtc.regs[14], 0x09);
    }
    RtcModel rtc;
};

TEST_F(RtcRegisters, ReadFillsRegistersCalendarsAndSavedBytes)
{
    attachRtc(12);
    resetRtc();
    const std::uint32_t count = 1234567890;
    // The count is spread low byte first over registers 2 to 5: 1234567890 is 0x499602D2, so
    // register 2 gets 0xD2 and register 5 gets 0x49.
    for (int i = 0; i < 4; ++i)
        rtc.regs[size_t(2 + i)] = std::uint8_t(count >> (8 * i));
    rtc.regs[15] = 0x77;
    std::array<std::uint8_t, kRtcBufferSize> buffer{};
    ASSERT_EQ(ReadRtcRegisters(bus, buffer), adapter::status::Ok);
    EXPECT_EQ(buffer[2], rtc.regs[2]);
    EXPECT_EQ(buffer[14], 0x81) << "the interface control byte as found";
    // The year takes two bytes, low byte first: 2009 is 0x07D9. Month to second follow as one byte
    // each, in bytes 17 to 21 of the buffer.
    const std::uint8_t calendar[] = {0xD9, 0x07, 2, 13, 23, 31, 30}; // 2009-02-13 23:31:30
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(buffer[size_t(15 + i)], calendar[i]) << i;
    // Bytes 29 to 31 hold what the sequence had to save: the interface address, the data byte
    // shown at that address, and register 14. Register 14 is kept here because byte 14 of the
    // buffer carries the control byte.
    EXPECT_EQ(buffer[29], 0x01);
    EXPECT_EQ(buffer[30], 0x5A);
    EXPECT_EQ(buffer[31], 0x09);
    expectRtcBack();

    attachRtc(42);
    resetRtc();
    rtc.regs[19] = 0x19;
    std::array<std::uint8_t, kRtcBufferSize42> small{};
    ASSERT_EQ(ReadRtcRegisters(bus, small), adapter::status::Ok);
    EXPECT_EQ(small[19], 0x19);
    expectRtcBack();
}

// Sound: a failure at any step of an RTC sequence leaves the interface as it was; faulty: the
// control byte stays 2 and the address switched, so the program's clock access goes astray.
TEST_F(RtcRegisters, EverySavedByteIsBackAfterAFailure)
{
    attachRtc(12);
    RtcRamImage ram;
    std::array<std::uint8_t, kRtcBufferSize> buffer{};
    std::array<std::uint8_t, kRtcRamSize> bytes{};
    const std::uint8_t one = 0x42;
    // The writes that put a saved byte back.
    auto restoring = [](const Bytes &f) {
        // Value and SFR are both compared, because the sequences write the same SFRs for their own
        // work. A failed working write must still be followed by a restore and is therefore not
        // exempt.
        return (isWriteOf(f, 0xAE) && f[3] == 0x81)
               || (isWriteOf(f, 0xAC) && (f[3] == 0x01 || f[3] == 0x41 || f[3] == 14))
               || (isWriteOf(f, 0xAD) && (f[3] == 0x5A || f[3] == 0x09));
    };
    const std::function<AdapterStatus()> runs[] = {
        [&] { return ReadRtcRegisters(bus, buffer); },
        [&] { return ReadRtcRam(bus, ram, bytes.data(), 0, kRtcRamSize); },
        [&] {
            // The edit is made anew for each run, since a successful write clears the mark and the
            // next run would then send no frames at all.
            ram.WriteRtcRamImage(1, 5, &one);
            return WriteRtcRam(bus, ram);
        },
    };
    for (const auto &run : runs)
        failEachStep(run, [this] { resetRtc(); }, [this] { expectRtcBack(); }, restoring);
}

TEST_F(RtcRegisters, StuckBusyBitGivesUpAfterASecondAndRestores)
{
    attachRtc(12);
    resetRtc();
    rtc.stuckBusy = true;
    std::array<std::uint8_t, kRtcBufferSize> buffer{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadRtcRegisters(bus, buffer), adapter::statusCode(0x81000011));
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the sequence really waited for the busy bit, and the upper one
    // leaves room for a second wait during the restore.
    EXPECT_GE(took, kRtcBusyLimit);
    EXPECT_LT(took, 4 * kRtcBusyLimit) << "the restore's own wait ends too";
    EXPECT_EQ(rtc.control, 0x81);
}

// Sound: family 42's field writes report their failure; faulty: they are dropped and the
// write-back reports success with the clock unchanged.
TEST_F(RtcRegisters, Family42FieldFailureIsReturnedAndKeepsTheEdit)
{
    attachRtc(42);
    resetRtc();
    std::array<std::uint8_t, kRtcBufferSize42> image{};
    // An item holds the byte offset, the size as a power of two, the value and the edited mark.
    // Size 2 means four bytes, stored low byte first, so 0x44 goes to register 8 and 0x11 to
    // register 11.
    std::vector<PeripheralItem> items = {{8, 2, 0x11223344, true}};
    ASSERT_EQ(WriteRtcFields(bus, items, image), adapter::status::Ok);
    EXPECT_EQ(rtc.regs[8], 0x44);
    EXPECT_EQ(rtc.regs[11], 0x11);
    EXPECT_FALSE(items[0].edited);

    items[0] = {8, 2, 0x55667788, true};
    // 0x66 is the byte for register 10, so the failure falls inside the item. The mark has to stay
    // on, so that the whole value can be written again.
    fail = [](const Bytes &f) { return isWriteOf(f, 0xAD) && f[3] == 0x66; };
    EXPECT_LT(WriteRtcFields(bus, items, image), 0);
    EXPECT_TRUE(items[0].edited);
    fail = nullptr;
    EXPECT_EQ(rtc.control, 0x81);
}

TEST_F(RtcRegisters, CalendarEditWritesTheCountLowByteFirst)
{
    attachRtc(12);
    resetRtc();
    std::array<std::uint8_t, kRtcBufferSize> image{};
    ASSERT_EQ(ReadRtcRegisters(bus, image), adapter::status::Ok); // 1970-01-01
    // The offsets are those of the read buffer: the two-byte year at 15, month to second at 17 to
    // 21, and the control byte at 14. The six calendar edits have to end up as a single 32-bit
    // count.
    std::vector<PeripheralItem> items = {{15, 1, 2009, true}, {17, 0, 2, true}, {18, 0, 13, true},
                                         {19, 0, 23, true},   {20, 0, 31, true}, {21, 0, 30, true},
                                         {14, 0, 0x44, true}};
    ASSERT_EQ(WriteRtcFields(bus, items, image), adapter::status::Ok);
    std::uint32_t count = 0;
    for (int i = 0; i < 4; ++i)
        count |= std::uint32_t(rtc.regs[size_t(2 + i)]) << (8 * i);
    EXPECT_EQ(count, 1234567890u);
    EXPECT_EQ(rtc.control, 0x44) << "an edited control byte is what the restore leaves";
}

// Sound: an edited RTC RAM byte survives reads until it is written; faulty: a read (hide and
// show, a scroll) overwrites it and clears the dirty flag, and the edit is gone.
TEST_F(RtcRegisters, RamEditSurvivesReadsUntilWritten)
{
    attachRtc(12);
    resetRtc();
    for (size_t i = 0; i < rtc.ram.size(); ++i)
        rtc.ram[i] = std::uint8_t(i);
    RtcRamImage ram;
    const std::uint8_t edit = 0xEE;
    // Count, offset and data. The edit goes into the image and is marked there, while byte 10 of
    // the target's RAM stays 10 until WriteRtcRam runs.
    ram.WriteRtcRamImage(1, 10, &edit);
    std::array<std::uint8_t, kRtcRamSize> shown{};
    // 200 is more than the RAM holds; the count is cut, or the read would run past the end of
    // shown. The edited byte comes from the image and its neighbour from the target.
    ASSERT_EQ(ReadRtcRam(bus, ram, shown.data(), 0, 200), adapter::status::Ok);
    EXPECT_EQ(shown[10], 0xEE);
    EXPECT_EQ(shown[11], 11);
    EXPECT_TRUE(ram.dirty());
    expectRtcBack();

    // Room for four bytes is enough although ten are asked for, because just addresses 60 to 63
    // exist from there on.
    std::array<std::uint8_t, 4> part{};
    ASSERT_EQ(ReadRtcRam(bus, ram, part.data(), 60, 10), adapter::status::Ok)
        << "the count is cut at the RAM's end";
    EXPECT_EQ(part[3], 63);

    // Fails the write of the edited byte itself, so the mark must not be cleared before that write
    // has succeeded.
    fail = [](const Bytes &f) { return isWriteOf(f, 0xAD) && f[3] == 0xEE; };
    EXPECT_LT(WriteRtcRam(bus, ram), 0);
    EXPECT_TRUE(ram.edited(10)) << "a failed write keeps the mark";
    fail = nullptr;
    ASSERT_EQ(WriteRtcRam(bus, ram), adapter::status::Ok);
    EXPECT_FALSE(ram.dirty());
    EXPECT_EQ(rtc.ram[10], 0xEE);
    EXPECT_EQ(rtc.ram[11], 11);
    expectRtcBack();
    frames.clear();
    EXPECT_EQ(WriteRtcRam(bus, ram), adapter::status::Ok);
    EXPECT_TRUE(frames.empty()) << "nothing to write";
}

// The RTC RAM window's memory spaces: 41 marks an edit, 40 reads around it, and the write-back
// sends the RAM once.
TEST_F(RtcRegisters, RtcRamSpacesReadEditAndFlush)
{
    attachRtc(12);
    resetRtc();
    for (size_t i = 0; i < rtc.ram.size(); ++i)
        rtc.ram[i] = std::uint8_t(0xC0 ^ i);
    CodeImage image{device};
    // The engine takes the image and the host, and the spaces take the engine, so the order of
    // these declarations matters.
    QuietFlashHost flashHost;
    FlashEngine engine{proto, state, device, image, flashHost};
    MemorySpaces spaces{proto, state, device, image, engine, flashHost};
    std::array<std::uint8_t, 8> shown{};
    EXPECT_EQ(spaces.ReadTargetMemory(shown.data(), 0, 8, space::RtcRam),
              adapter::status::NotConnected) << "no bus bound yet";
    spaces.setPeripheralBus(&bus);
    // With a bus bound but no edit made, a flush has nothing to do and succeeds.
    EXPECT_EQ(spaces.FlushRtcRam(), adapter::status::Ok);
    const std::uint8_t edit = 0x3E;
    EXPECT_EQ(spaces.WriteTargetMemory(&edit, 62, 1, space::RtcRam + 1), 1);
    ASSERT_EQ(spaces.ReadTargetMemory(shown.data(), 60, 8, space::RtcRam), adapter::status::Ok);
    // Four values are given for eight elements, so the rest compare as 0. They stand for addresses
    // 64 to 67, past the end of the RAM.
    EXPECT_EQ(shown, (std::array<std::uint8_t, 8>{0xC0 ^ 60, 0xC0 ^ 61, 0x3E, 0xC0 ^ 63}))
        << "the edit shows, and past the RAM reads 0";
    ASSERT_EQ(spaces.FlushRtcRam(), adapter::status::Ok);
    EXPECT_EQ(rtc.ram[62], 0x3E);
    EXPECT_FALSE(spaces.rtcRam().dirty());
    expectRtcBack();
}

// The ADC0 calibration registers behind 0xBE/0xBD.
class Adc0Calibration : public PeripheralRegisters
{
protected:
    void attachAdc(std::uint16_t family)
    {
        attach(family);
        // An empty result, or false from the write hook, leaves the access to the fake chip's
        // ordinary cells. The control SFR 0xBC is handled that way.
        modelRead = [this](std::uint8_t sfr) -> std::optional<std::uint8_t> {
            if (sfr == 0xBD)
                return raw[index % raw.size()];
            if (sfr == 0xBE)
                return index;
            return std::nullopt;
        };
        modelWrite = [this](std::uint8_t sfr, std::uint8_t v) {
            if (sfr == 0xBD)
                raw[index % raw.size()] = v;
            else if (sfr == 0xBE)
                index = v;
            return sfr == 0xBD || sfr == 0xBE;
        };
        // Register i holds 0x11 * i cut to a byte, so register 7 is 0x77 and register 4 is 0x44.
        // Up to register 15 both halves of a byte name the register it came from.
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = std::uint8_t(0x10 * i + i);
    }
    std::array<std::uint8_t, 32> raw{};
    std::uint8_t index = 0;
};

TEST_F(Adc0Calibration, PacksTwelveBitValuesAndWritesTheirNibbles)
{
    attachAdc(12);
    // The starting state that has to survive: the index, the data register it selects, and the
    // control SFR.
    index = 0x1F;
    raw[0x1F] = 0x3C;
    cell(0, 0xBC) = 0x40;
    std::array<std::uint8_t, kAdc0CalibrationSize> shown{};
    ASSERT_EQ(ReadAdc0CalibrationRegisters(bus, shown), adapter::status::Ok);
    EXPECT_EQ(shown[0], raw[1]);
    EXPECT_EQ(shown[1], raw[3] >> 4);
    // A 12-bit value is split over two registers. Register 4 holds its upper eight bits and the
    // high half of register 7 its low four, so 0x44 and 0x77 give 0x447, shown as 0x47 and then
    // 0x04.
    EXPECT_EQ(shown[4], std::uint8_t((raw[7] >> 4) | (raw[4] << 4)));
    EXPECT_EQ(shown[5], raw[4] >> 4);
    // The low half of register 7 belongs to another value, whose upper bits are in register 6:
    // 0x66 and 0x77 give a first byte of 0x67.
    EXPECT_EQ(shown[8], std::uint8_t((raw[7] & 0x0F) | (raw[6] << 4)));
    // From here on the bytes are plain copies, with byte i taken from register i - 1.
    EXPECT_EQ(shown[10], raw[9]);
    EXPECT_EQ(shown[21], raw[20]);
    EXPECT_EQ(index, 0x1F);
    EXPECT_EQ(raw[0x1F], 0x3C);
    EXPECT_EQ(cell(0, 0xBC), 0x40);

    // The neighbour's half of register 7. Writing the item at byte 4 must merge with it and not
    // replace it.
    const std::uint8_t low7 = raw[7] & 0x0F;
    // 0xABC splits into 0xAB for register 4 and 0xC for the high half of register 7, which becomes
    // 0xC7. The one-byte item at 12 goes to register 11.
    std::vector<PeripheralItem> items = {{4, 1, 0xABC, true}, {12, 0, 0x99, true}};
    ASSERT_EQ(WriteAdc0CalibrationFields(bus, items), adapter::status::Ok);
    EXPECT_EQ(raw[4], 0xAB);
    EXPECT_EQ(raw[7], 0xC0 | low7);
    EXPECT_EQ(raw[11], 0x99);
    EXPECT_EQ(index, 0x1F);

    attachAdc(5); // no such layout: zeros, and no write
    ASSERT_EQ(ReadAdc0CalibrationRegisters(bus, shown), adapter::status::Ok);
    EXPECT_EQ(shown, (std::array<std::uint8_t, kAdc0CalibrationSize>{}));
}

TEST_F(Adc0Calibration, ControlIndexAndDataAreBackAfterAFailure)
{
    attachAdc(12);
    std::array<std::uint8_t, kAdc0CalibrationSize> shown{};
    std::vector<PeripheralItem> items;
    auto reset = [&] {
        index = 0x1F;
        raw[0x1F] = 0x3C;
        cell(0, 0xBC) = 0x40;
        // Built again for each run, because a clean write clears the marks and later runs would
        // have nothing to send.
        items = {{0, 1, 0x123, true}, {8, 1, 0x456, true}};
    };
    auto back = [&] {
        EXPECT_EQ(index, 0x1F);
        EXPECT_EQ(raw[0x1F], 0x3C);
        EXPECT_EQ(cell(0, 0xBC), 0x40);
    };
    // The sequences work through these same SFRs, so a failed write to any of them is exempt from
    // the check, whether it was a working step or a restore.
    auto restoring = [](const Bytes &f) {
        return isWriteOf(f, 0xBE) || isWriteOf(f, 0xBD) || isWriteOf(f, 0xBC);
    };
    failEachStep([&] { return ReadAdc0CalibrationRegisters(bus, shown); }, reset, back,
                 restoring);
    failEachStep([&] { return WriteAdc0CalibrationFields(bus, items); }, reset, back, restoring);
}

// DMA channels behind 0xD1 on page 2.
class DmaIndirect : public PeripheralRegisters
{
protected:
    void attachDma()
    {
        attach(42);
        modelRead = [this](std::uint8_t sfr) -> std::optional<std::uint8_t> {
            // The channel registers exist on page 2 only. On other pages the model steps aside and
            // the ordinary cells answer.
            if (page != 2)
                return std::nullopt;
            if (sfr == 0xD1)
                return channel;
            if (const int k = layoutIndex(sfr); k >= 0)
                return regs[channel % 8][size_t(k)];
            return std::nullopt;
        };
        modelWrite = [this](std::uint8_t sfr, std::uint8_t v) {
            if (page != 2)
                return false;
            if (sfr == 0xD1) {
                channel = v;
                return true;
            }
            const int k = layoutIndex(sfr);
            if (k >= 0)
                regs[channel % 8][size_t(k)] = v;
            return k >= 0;
        };
        // The high half of a byte is its channel and the low half its place in the layout, so 0x22
        // is register 2 of channel 2.
        for (int n = 0; n < 8; ++n)
            for (int k = 0; k < 8; ++k)
                regs[size_t(n)][size_t(k)] = std::uint8_t(n << 4 | k);
    }
    // Gives the place in kDmaLayout and not a distance between addresses, since the layout is not
    // contiguous: 0xC9 is followed by 0xD6. The result is -1 for an SFR that is not in it.
    static int layoutIndex(std::uint8_t sfr)
    {
        for (size_t k = 0; k < kDmaLayout.size(); ++k) {
            if (kDmaLayout[k] == sfr)
                return int(k);
        }
        return -1;
    }
    std::array<std::array<std::uint8_t, 8>, 8> regs{};
    std::uint8_t channel = 0;
};

// Sound: byte i of the window is channel i >> 3's register layout[i & 7], and a 16-bit item's
// high byte goes to the next layout SFR; faulty: channel (i + 1) >> 3 sends byte 7 to the next
// channel, and the high byte lands on the next SFR address (0xCA after 0xC9).
TEST_F(DmaIndirect, ReadsInLayoutOrderAndWritesEachByteToItsChannel)
{
    attachDma();
    // The channel the program had selected; it must be selected again after the read and after the
    // write.
    channel = 5;
    std::array<std::uint8_t, kDmaBufferSize> out{};
    ASSERT_EQ(ReadDmaIndirectRegisters(bus, out), adapter::status::Ok);
    for (int i = 0; i < kDmaBufferSize; ++i)
        EXPECT_EQ(out[size_t(i)], (i >> 3) << 4 | (i & 7)) << i;
    EXPECT_EQ(channel, 5);

    // Byte 7 is the last one of channel 0, where a wrong rounding would reach channel 1. For byte
    // 16, 16 >> 3 is channel 2 and 16 & 7 is register 0, so the two bytes go to places 0 and 1 of
    // the layout.
    std::vector<PeripheralItem> items = {{7, 0, 0xE7, true}, {16, 1, 0xBEEF, true}};
    ASSERT_EQ(WriteDmaFields(bus, items), adapter::status::Ok);
    EXPECT_EQ(regs[0][7], 0xE7) << "byte 7 is channel 0's 0xCF";
    EXPECT_EQ(regs[1][7], 0x17) << "channel 1 untouched";
    EXPECT_EQ(regs[2][0], 0xEF) << "low byte at 0xC9 of channel 2";
    EXPECT_EQ(regs[2][1], 0xBE) << "high byte at 0xD6, the next layout SFR";
    EXPECT_EQ(regs[2][2], 0x22);
    EXPECT_EQ(channel, 5);
    EXPECT_FALSE(items[0].edited);

    // The program on page 2 itself, so the frames are the sequence's own.
    auto reset = [&] {
        page = 2;
        channel = 5;
        items = {{7, 0, 0xE7, true}};
    };
    auto back = [&] { EXPECT_EQ(channel, 5); };
    auto restoring = [](const Bytes &f) { return isWriteOf(f, 0xD1); };
    failEachStep([&] { return ReadDmaIndirectRegisters(bus, out); }, reset, back, restoring);
    failEachStep([&] { return WriteDmaFields(bus, items); }, reset, back, restoring);
}

TEST_F(PeripheralRegisters, PulseCounterStreamsCountersAndRearmsTheLatch)
{
    attach(42);
    page = 2;
    cell(2, 0xC1) = 0x01;
    cell(2, 0xC2) = 0x02;
    cell(2, 0xC3) = 0x03;
    cell(2, 0xE4) = 0x06;
    // The SFRs of an item are listed low byte first. The first item is a single byte with its
    // other places 0, the second a counter of three bytes, so the stream has four bytes in all.
    std::vector<PulseCounterItem> items = {{{0xB1, 0, 0}, false},
                                           {{0xC3, 0xC2, 0xC1}, true}};
    cell(2, 0xB1) = 0x77;
    std::vector<std::uint8_t> stream;
    c2Written.clear();
    ASSERT_EQ(ReadPulseCounterRegisters(bus, items, stream), adapter::status::Ok);
    EXPECT_EQ(stream, (std::vector<std::uint8_t>{0x77, 0x03, 0x02, 0x01}));
    // High SFR 0xC1 latches: 0xE4 read and, bit 0 clear, written back unchanged.
    bool rearmed = false;
    // The latch SFR gets back the value it already had, so its cell looks the same either way. The
    // write can be seen in the frames alone.
    for (const Bytes &f : frames)
        rearmed = rearmed || (isWriteOf(f, 0xE4) && f[3] == 0x06);
    EXPECT_TRUE(rearmed);

    items[1].edited = true;
    // The value goes out by the same order: 0x0C to 0xC3, the lowest byte, and 0x0A to 0xC1, the
    // highest.
    items[1].value = 0x0A0B0C;
    std::vector<PulseCounterItem> readOnly = {{{0xDC, 0xDB, 0xDA}, true, 0x1, true}};
    ASSERT_EQ(WritePulseCounterFields(bus, items), adapter::status::Ok);
    EXPECT_EQ(cell(2, 0xC1), 0x0A);
    EXPECT_EQ(cell(2, 0xC3), 0x0C);
    frames.clear();
    // An edit to these SFRs is dropped: nothing is sent, the call succeeds and the mark is
    // cleared.
    ASSERT_EQ(WritePulseCounterFields(bus, readOnly), adapter::status::Ok);
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(readOnly[0].edited);
}

// E2PROM behind 0xB6/0xD1 on page 15 of family 30.
class E2prom : public PeripheralRegisters
{
protected:
    void attachE2prom()
    {
        attach(30);
        c2Read = [this](std::uint8_t sfr) {
            // Each read of the data SFR moves the address on by one, and so does each write below.
            // The address SFR therefore has to be saved before a sequence and put back after it.
            if (sfr == 0xD1 && page == 15)
                return mem[cell(15, 0xB6)++ % mem.size()];
            return live(sfr);
        };
        c2Write = [this](std::uint8_t sfr, std::uint8_t v) {
            // Key bytes are noted in the order they arrive; the write still takes its normal
            // course, because the hook returns false for this SFR.
            if (sfr == 0xC6 && page == 15)
                keys.push_back(v);
            if (sfr != 0xD1 || page != 15)
                return false;
            mem[cell(15, 0xB6)++ % mem.size()] = v;
            return true;
        };
        for (size_t i = 0; i < mem.size(); ++i)
            mem[i] = std::uint8_t(0x80 + i);
    }
    void resetE2prom()
    {
        // A page other than 15, the one the sequences need, so that a page left selected is
        // noticed.
        page = 3;
        cell(15, 0xC5) = 0x10;
        cell(15, 0xB6) = 0x07;
    }
    void expectBack()
    {
        EXPECT_EQ(page, 3);
        EXPECT_EQ(cell(15, 0xC5), 0x10);
        EXPECT_EQ(cell(15, 0xB6), 0x07);
    }
    std::array<std::uint8_t, 64> mem{};
    std::vector<std::uint8_t> keys;
};

// Sound: the E2PROM sequences leave the old page, control and address in place, also after a
// failure, and a write runs only with an edit (key first); faulty: page 15 stays selected.
TEST_F(E2prom, ReadAndWriteKeepThePageAndRunOnlyWithEdits)
{
    attachE2prom();
    resetE2prom();
    std::array<std::uint8_t, kE2promSize> out{};
    ASSERT_EQ(ReadE2promMemory(bus, out), adapter::status::Ok);
    for (int i = 0; i < kE2promSize; ++i)
        EXPECT_EQ(out[size_t(i)], mem[size_t(i)]) << i;
    expectBack();

    // The list covers the whole E2PROM and holds the bytes just read, none of them marked.
    std::vector<PeripheralItem> items(kE2promSize);
    for (int i = 0; i < kE2promSize; ++i)
        items[size_t(i)] = {i, 0, out[size_t(i)], false};
    frames.clear();
    ASSERT_EQ(WriteE2promMemory(bus, items, out), adapter::status::Ok);
    EXPECT_TRUE(frames.empty()) << "no edit, no write";

    items[4].value = 0x44;
    items[4].edited = true;
    ASSERT_EQ(WriteE2promMemory(bus, items, out), adapter::status::Ok);
    EXPECT_EQ(mem[4], 0x44);
    // The neighbour must keep its 0x80 + 5, which would be lost if the address were off by one.
    EXPECT_EQ(mem[5], 0x85);
    // The full list is compared, so the key must have been sent exactly once and in order. The
    // call without an edit must have added nothing to it.
    EXPECT_EQ(keys, (std::vector<std::uint8_t>(kE2promKey.begin(), kE2promKey.end())));
    EXPECT_FALSE(items[4].edited);
    expectBack();

    auto restoring = [](const Bytes &f) {
        // The page register counts as well here, because the sequence switches to page 15 and
        // back.
        return isWriteOf(f, 0xA7) || isWriteOf(f, 0xC5) || isWriteOf(f, 0xB6);
    };
    failEachStep([&] { return ReadE2promMemory(bus, out); }, [this] { resetE2prom(); },
                 [this] { expectBack(); }, restoring);
}

} // namespace
} // namespace qm::debug::test
