#include "fake_sfr_adapter.h"

#include "debug/indirect_sfr.h"
#include "debug/peripheral_bus.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace qm::debug::test {
namespace {

namespace c2 = qm::wire::c2;

// The fake chip with an indexed register file behind one index/data pair.
class IndirectSfr : public FakeSfrAdapter
{
protected:
    void attach(std::uint16_t family, IndirectPair pair)
    {
        useFamily(family, true);
        m_pair = pair;
        bus.bind({&proto, &state, &device, &sfrif, nullptr, nullptr});
        c2Read = [this](std::uint8_t sfr) {
            return sfr == m_pair.data ? regs[live(m_pair.index)] : live(sfr);
        };
        c2Write = [this](std::uint8_t sfr, std::uint8_t value) {
            if (sfr != m_pair.data)
                return false;
            regs[live(m_pair.index)] = value;
            return true;
        };
        for (size_t i = 0; i < regs.size(); ++i)
            regs[i] = std::uint8_t(0xA0 + i);
    }
    // Fails the n-th frame from now (1-based); 0 fails none.
    void failFrame(int n)
    {
        const size_t at = frames.size() + size_t(n);
        fail = [this, at, n](const Bytes &) { return n > 0 && frames.size() == at; };
    }
    bool isWrite(const Bytes &f) const { return f[0] == c2::WriteIndDataRegister; }
    // A write that puts back one of the values the failure test saved.
    bool isRestoreWrite(const Bytes &f, IndirectPair pair) const
    {
        if (f[0] != c2::WriteIndDataRegister && f[0] != c2::WriteDirectBlock)
            return false;
        const std::uint8_t sfr = f[1], value = f[3];
        return (sfr == pair.index && value == 7) || (sfr == 0xA7 && value == 3)
               || (sfr == 0xF8 && value == 0x07) || (sfr == pair.data && value == 0x4F);
    }

    TargetPeripheralBus bus;
    std::array<std::uint8_t, 256> regs{};

private:
    IndirectPair m_pair;
};

// Sound: the block window reads the triple of its family, switches to the control SFR's page
// only for that read and puts index and page back; faulty: families 28 and 34 read the 0x92
// triple, or the program's page stays switched.
TEST_F(IndirectSfr, BlockReadUsesTheFamilysTripleAndPutsItAllBack)
{
    struct Case
    {
        std::uint16_t family;
        IndirectBlockSfrs sfrs;
    };
    const Case cases[] = {{17, {{0x92, 0x93}, 0x95, 0}},
                          {28, {{0xD3, 0xD2}, 0xC9, 15}},
                          {32, {{0x92, 0x93}, 0x95, 0}},
                          {34, {{0xD3, 0xD2}, 0xC9, 15}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family);
        const IndirectBlockSfrs sfrs = indirectBlockSfrs(c.family);
        EXPECT_EQ(sfrs.pair.index, c.sfrs.pair.index);
        EXPECT_EQ(sfrs.pair.data, c.sfrs.pair.data);
        EXPECT_EQ(sfrs.control, c.sfrs.control);
        EXPECT_EQ(sfrs.page, c.sfrs.page);
        attach(c.family, sfrs.pair);
        page = 3; // the program's page
        cell(3, sfrs.pair.index) = 5;
        cell(std::uint8_t(sfrs.page), sfrs.control) = 0x5C;
        cell(3, sfrs.control) = 0x33;

        std::array<std::uint8_t, kIndirectBlockSize> out{};
        ASSERT_EQ(ReadIndirectRegisterBlock(bus, out, sfrs), adapter::status::Ok);
        EXPECT_EQ(out[0], 5);
        EXPECT_EQ(out[1], regs[0]) << "the data SFR is saved with index 0";
        EXPECT_EQ(out[2], 0x5C) << "the control SFR of the window's page";
        for (int i = 0; i < kIndirectBlockRegisters; ++i)
            EXPECT_EQ(out[size_t(3 + i)], regs[size_t(i)]) << i;
        EXPECT_EQ(page, 3);
        EXPECT_EQ(live(sfrs.pair.index), 5);
    }
}

// Sound: whichever frame fails, the sequence reports it and the index, the flag it cleared and
// the program's page are back as they were (the restore runs after the failure); faulty: the
// sequence returns at the failure and leaves them switched.
TEST_F(IndirectSfr, EverySavedSfrIsBackAfterAFailureAtAnyStep)
{
    struct Case
    {
        const char *name;
        std::uint16_t family;
        IndirectPair pair;
        std::function<AdapterStatus(PeripheralBus &)> run;
    };
    const IndirectBlockSfrs lin = indirectBlockSfrs(28);
    const Case cases[] = {
        {"block read", 28, lin.pair,
         [lin](PeripheralBus &b) {
             std::array<std::uint8_t, kIndirectBlockSize> out{};
             return ReadIndirectRegisterBlock(b, out, lin);
         }},
        {"pair A read (0xAB flag register)", 14, {0xAB, 0xAC},
         [](PeripheralBus &b) {
             std::array<std::uint8_t, 65> out{};
             return ReadIndirectRegisters(b, out, {0xAB, 0xAC});
         }},
        {"pair B read (0xF8 flag)", 14, {0xAD, 0xAE},
         [](PeripheralBus &b) {
             std::array<std::uint8_t, 45> out{};
             return ReadIndirectRegisters(b, out, {0xAD, 0xAE});
         }},
        {"register write", 14, {0xAD, 0xAE},
         [](PeripheralBus &b) {
             const std::array<std::uint8_t, 45> values{0x11, 0x22, 0x33};
             return WriteIndirectRegister(b, values, 2, {0xAD, 0xAE});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        attach(c.family, c.pair);
        page = 3;
        const std::uint16_t runPage = page;
        // A clean run gives the frame count; the restore tail is what a failure must not skip.
        cell(3, c.pair.index) = 7;
        regs[0x40] = 0x4F;
        cell(3, 0xF8) = 0x07;
        const size_t before = frames.size();
        ASSERT_EQ(c.run(bus), adapter::status::Ok);
        const int total = int(frames.size() - before);
        std::vector<bool> restores;
        for (size_t i = before; i < frames.size(); ++i)
            restores.push_back(isRestoreWrite(frames[i], c.pair));
        for (int k = 1; k <= total; ++k) {
            SCOPED_TRACE(k);
            page = 3;
            cell(3, c.pair.index) = 7;
            regs[0x40] = 0x4F;
            cell(3, 0xF8) = 0x07;
            failFrame(k);
            const AdapterStatus r = c.run(bus);
            fail = nullptr;
            EXPECT_LT(r, 0);
            // A failed restore write cannot put its own SFR back; every other step can.
            if (restores[size_t(k - 1)])
                continue;
            EXPECT_EQ(page, runPage);
            EXPECT_EQ(live(c.pair.index), 7);
            if (c.pair.index == 0xAB) {
                EXPECT_EQ(regs[0x40], 0x4F);
            } else if (c.family == 14) {
                EXPECT_EQ(live(0xF8), 0x07);
            }
        }
    }
}

TEST_F(IndirectSfr, FlagRegisterIsClearedForTheReadAndShownAsItWas)
{
    struct Case
    {
        IndirectPair pair;
        size_t count;
        size_t flagAt;  // where the buffer shows the flag byte
        std::uint8_t flagSfrOrIndex;
    };
    for (const Case &c : {Case{{0xAB, 0xAC}, 65, 64, 0x40}, Case{{0xAD, 0xAE}, 45, 0, 0xF8}}) {
        SCOPED_TRACE(int(c.pair.index));
        attach(14, c.pair);
        regs[0x40] = 0x4F;
        cell(0, 0xF8) = 0x07;
        cell(0, c.pair.index) = 9;
        c2Written.clear();
        std::vector<std::uint8_t> out(c.count);
        ASSERT_EQ(ReadIndirectRegisters(bus, out, c.pair), adapter::status::Ok);
        if (c.pair.index == 0xAB) {
            EXPECT_EQ(out[c.flagAt], 0x4F);
            EXPECT_EQ(regs[0x40], 0x4F);
            // Bit 6 was cleared through the data SFR while the index pointed at it.
            EXPECT_NE(std::find(c2Written.begin(), c2Written.end(),
                                std::pair<std::uint8_t, std::uint8_t>{0xAC, 0x0F}),
                      c2Written.end());
            for (size_t i = 0; i < 64; ++i)
                EXPECT_EQ(out[i], regs[i]) << i;
        } else {
            EXPECT_EQ(out[c.flagAt], 0x07);
            EXPECT_EQ(live(0xF8), 0x07);
            EXPECT_NE(std::find(c2Written.begin(), c2Written.end(),
                                std::pair<std::uint8_t, std::uint8_t>{0xF8, 0x03}),
                      c2Written.end());
            for (size_t i = 1; i < c.count; ++i)
                EXPECT_EQ(out[i], regs[i]) << i;
        }
        EXPECT_EQ(live(c.pair.index), 9);
    }
}

// Sound: each edited item goes to its own SFR or register and loses its flag; the item whose
// write fails keeps it and ends the list.
TEST_F(IndirectSfr, BlockItemsWriteTheirKindAndKeepTheFlagOfAFailure)
{
    const IndirectBlockSfrs sfrs = indirectBlockSfrs(28);
    attach(28, sfrs.pair);
    page = 3;
    cell(3, sfrs.pair.index) = 4;
    IndirectBlockShadow shadow;
    std::vector<IndirectItem> items = {
        {2, 0x81, true},      // control, on page 15
        {3 + 6, 0x66, true},  // register 6
        {1, 0x12, false},     // not edited: not written
        {3 + 99, 0x01, true}, // no such register: nothing sent
    };
    ASSERT_EQ(WriteIndirectRegisterItems(bus, items, sfrs, shadow), adapter::status::Ok);
    EXPECT_EQ(cell(15, sfrs.control), 0x81);
    EXPECT_EQ(page, 3);
    EXPECT_EQ(regs[6], 0x66);
    EXPECT_EQ(shadow.registers[6], 0x66);
    EXPECT_EQ(live(sfrs.pair.index), 4) << "the register write keeps the index";
    EXPECT_FALSE(items[0].edited);
    EXPECT_FALSE(items[1].edited);
    EXPECT_FALSE(items[3].edited);

    std::vector<IndirectItem> more = {{0, 0x02, true}, {1, 0x55, true}};
    fail = [&](const Bytes &f) { return isWrite(f) && f[1] == sfrs.pair.data; };
    EXPECT_LT(WriteIndirectRegisterItems(bus, more, sfrs, shadow), 0);
    EXPECT_FALSE(more[0].edited);
    EXPECT_TRUE(more[1].edited);
    EXPECT_EQ(live(sfrs.pair.index), 2);

    frames.clear();
    fail = nullptr;
    const std::array<std::uint8_t, 3> values{};
    EXPECT_EQ(WriteIndirectRegister(bus, values, 3, sfrs.pair), adapter::status::InvalidArgument);
    EXPECT_TRUE(frames.empty());
}

} // namespace
} // namespace qm::debug::test
