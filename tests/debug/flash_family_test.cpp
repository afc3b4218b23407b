#include "flash_engine_rig.h"

#include "adapter/wire/adapter_wire.h"
#include "devices/family_capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>

namespace qm::debug {
namespace {

using Bytes = std::vector<std::uint8_t>;
using SfrWrite = std::pair<std::uint8_t, std::uint8_t>;
using SfrWrites = std::vector<SfrWrite>;
namespace c2 = wire::c2;

// A C2 adapter played by a script: one SFR store behind both the direct and the C2 SFR
// commands, flash that reads 0xA5 (and locked on request), and a record of every frame and
// every SFR write in order. A lock SFR can sit on a page: it answers its value only while its
// page register holds that page, so a read on the wrong page shows.
class FlashFamilyScript : public ::testing::Test, protected test::FlashEngineRig
{
protected:
    void open(std::uint16_t family, std::uint8_t derivative = 0)
    {
        state.familyCode = family;
        state.writeOnce = devices::isWriteOnceFamily(family);
        device.state().writeOnce = state.writeOnce;
        auto &r = device.record();
        r.familyCode = family;
        r.derivativeId = derivative;
        r.flashPageSize = 512;
        r.codeSize = 0x20000;
        r.readLockAddress = 0x7FFF;
        r.writeLockAddress = 0x7FFE;
        board.OpenWithLink(std::make_unique<adapter::InProcessByteLink>(
            [this](const Bytes &f) { return answer(f); }));
    }
    Bytes answer(const Bytes &f)
    {
        frames.push_back(f);
        auto read = [&](std::uint8_t a) -> std::uint8_t {
            const bool onPage = !lock.pageRegister || sfr[lock.pageRegister] == lock.page;
            if (lock.sfr && a == lock.sfr && onPage)
                return lock.value;
            return std::uint8_t(sfr[a] | doneBits[a]);
        };
        auto write = [&](std::uint8_t a, std::uint8_t v) {
            sfr[a] = v;
            writes.emplace_back(a, v);
        };
        switch (f[0]) {
        case c2::ReadDirectBlock: {
            Bytes out;
            for (std::uint8_t i = 0; i < f[2]; ++i)
                out.push_back(read(std::uint8_t(f[1] + i)));
            out.push_back(wire::StatusDone);
            return out;
        }
        case c2::WriteDirectBlock:
            for (std::uint8_t i = 0; i < f[2]; ++i)
                write(std::uint8_t(f[1] + i), f[3 + i]);
            return {wire::StatusDone};
        case c2::ReadIndDataRegister: return {read(f[1]), wire::StatusDone};
        case c2::WriteIndDataRegister: write(f[1], f[3]); return {wire::StatusDone};
        case c2::ReadAddressRegister: return {0x00, wire::StatusDone};
        case c2::ReadProgramBlock: {
            Bytes out(f[3], 0xA5);
            out.push_back(flashLocked ? wire::ProgramReadLocked : wire::StatusDone);
            return out;
        }
        case c2::CrcPage: return {0, 0, wire::StatusDone};
        case c2::CrcPage32: return {0, 0, 0, 0, wire::StatusDone};
        default: return {wire::StatusDone};
        }
    }
    // The frames of the checks the adapter makes itself: page CRCs and read-backs.
    std::vector<Bytes> adapterChecks() const
    {
        std::vector<Bytes> out;
        for (const Bytes &f : frames) {
            if (f[0] == c2::CrcPage || f[0] == c2::CrcPage32 || f[0] == c2::ReadProgramBlock)
                out.push_back(f);
        }
        return out;
    }

    std::array<std::uint8_t, 256> sfr{};
    std::array<std::uint8_t, 256> doneBits{}; // always read as set, like a finished engine
    struct
    {
        std::uint8_t sfr = 0, pageRegister = 0, page = 0, value = 0;
    } lock;
    bool flashLocked = false;
    std::vector<Bytes> frames;
    SfrWrites writes;
};

// The flash-access bracket over C2: which SFRs each family sets for the access, in order, and
// that the end puts every one of them back.
TEST_F(FlashFamilyScript, FlashAccessBracketSetsTheFamilysRegistersAndPutsThemBack)
{
    struct Case
    {
        const char *what;
        std::uint16_t family;
        std::uint8_t derivative;
        bool forWriting;
        SfrWrites begin, end;
    } cases[] = {
        {"port 0xB0, no page switch", 20, 0, true,
         {{0xB0, 0x10}, {0xB0, 0x00}, {0xFF, 0x80}, {0xEF, 0x02}},
         {{0xEF, 0x00}, {0xFF, 0x00}}},
        {"on page 0", 22, 0, true,
         {{0xA7, 0x00}, {0xA0, 0x10}, {0xA0, 0x00}, {0xFF, 0x80}, {0xEF, 0x02}, {0xA7, 0x0F}},
         {{0xA7, 0x00}, {0xEF, 0x00}, {0xFF, 0x00}, {0xA7, 0x0F}}},
        {"port read on SFR page 1", 15, 0, true,
         {{0xBF, 0x01}, {0xA0, 0x10}, {0xA0, 0x00}, {0xBF, 0x00}, {0xFF, 0x80}, {0xEF, 0x02}},
         {{0xEF, 0x00}, {0xFF, 0x00}}},
        {"flash write bit and both monitor bits", 28, 0, true,
         {{0xB6, 0x02}, {0xA7, 0x00}, {0xB0, 0x10}, {0xB0, 0x00}, {0xFF, 0xA0}, {0xEF, 0x02},
          {0xA7, 0x0F}},
         {{0xB6, 0x00}, {0xA7, 0x00}, {0xEF, 0x00}, {0xFF, 0x00}, {0xA7, 0x0F}}},
        {"reading needs no monitor bits", 28, 0, false,
         {{0xA7, 0x00}, {0xB0, 0x10}, {0xB0, 0x00}, {0xEF, 0x02}, {0xA7, 0x0F}},
         {{0xA7, 0x00}, {0xEF, 0x00}, {0xA7, 0x0F}}},
        {"derivative with the 0xC9 bit", 17, 0xD5, true,
         {{0xC9, 0x10}, {0xA0, 0x10}, {0xA0, 0x00}, {0xFF, 0xA0}, {0xEF, 0x02}},
         {{0xEF, 0x00}, {0xFF, 0x00}, {0xC9, 0x00}}},
        {"derivative without it", 17, 0x10, true,
         {{0xA0, 0x10}, {0xA0, 0x00}, {0xFF, 0xA0}, {0xEF, 0x02}},
         {{0xEF, 0x00}, {0xFF, 0x00}}},
        {"no VDD monitor set-up", 11, 0, true, {}, {}},
        {"write-once part", 23, 0, true, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open(c.family, c.derivative);
        sfr = {};
        sfr[0xA7] = 0x0F;
        const auto before = sfr;
        writes.clear();
        ASSERT_EQ(engine.BeginFlashAccess(c.forWriting), 0);
        EXPECT_EQ(writes, c.begin);
        writes.clear();
        ASSERT_EQ(engine.EndFlashAccess(), 0);
        EXPECT_EQ(writes, c.end);
        EXPECT_EQ(sfr, before);
    }
}

// A part whose flash reads back as locked gives its lock byte from the family's lock SFR, on
// its page, complemented or as read; the others read the flash byte itself.
TEST_F(FlashFamilyScript, LockByteOfALockedPartComesFromTheFamilysLockSfr)
{
    struct Case
    {
        std::uint16_t family;
        bool readLock;
        std::uint8_t lockSfr, pageRegister, page;
        std::uint8_t expected;
    } cases[] = {
        {15, true, 0xB4, 0, 0, 0xC3},    {20, true, 0xB5, 0, 0, 0xC3},
        {14, true, 0xB5, 0xA7, 1, 0xC3}, {24, true, 0xA7, 0xBF, 1, 0x3C},
        {40, true, 0xB3, 0xBF, 1, 0xC3}, {48, false, 0xB5, 0xA7, 1, 0xC3},
        {21, true, 0xAC, 0xA7, 1, 0xC3}, {30, true, 0xA4, 0xA7, 1, 0xC3},
        {18, true, 0xA4, 0xA7, 1, 0x3C}, {33, true, 0xBE, 0xA7, 1, 0x3C},
        {35, true, 0xB5, 0xA7, 1, 0xC3}, {11, true, 0xB5, 0x97, 0, 0xC3},
        {50, true, 0xB5, 0xA7, 1, 0xC3}, {50, false, 0, 0, 0, 0xA5},
        {0, true, 0, 0, 0, 0xA5},        {36, true, 0, 0, 0, 0xFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "family " << c.family << (c.readLock ? " read lock" : " write lock"));
        open(c.family);
        sfr = {};
        sfr[0x97] = 0x0F; // a page register left on another page
        lock = {c.lockSfr, c.pageRegister, c.page, 0x3C};
        flashLocked = true;
        const auto before = sfr;
        image.data()[device.record().readLockAddress] = 0xFF;
        const std::uint32_t address = c.readLock ? device.record().readLockAddress
                                                 : device.record().writeLockAddress;
        std::uint8_t value = 0;
        ASSERT_EQ(engine.ReadLockByte(address, value, false), 0);
        EXPECT_EQ(value, c.expected);
        if (c.lockSfr) {
            EXPECT_EQ(image.at(device.record().readLockAddress), c.expected);
        }
        EXPECT_EQ(sfr, before);
    }
}

// Families that take the lock SFR as read replace an unset (0xFF) value by the image's.
TEST_F(FlashFamilyScript, UnsetLockSfrTakesTheImagesReadLockByte)
{
    for (std::uint16_t family : {12, 20}) {
        SCOPED_TRACE(family);
        open(family);
        lock = {0xB5, std::uint8_t(family == 12 ? 0xA7 : 0), 1, 0xFF};
        flashLocked = true;
        image.data()[device.record().readLockAddress] = 0x7E;
        std::uint8_t value = 0;
        ASSERT_EQ(engine.ReadLockByte(device.record().readLockAddress, value, false), 0);
        EXPECT_EQ(value, family == 12 ? 0x7E : 0x00);
    }
}

// The C2 page erase: the page number by the family's page layout, the code bank selected on the
// banked parts and put back afterwards, and nothing at all where there is nothing to erase.
TEST_F(FlashFamilyScript, PageEraseSendsTheFamilysPageAndBank)
{
    struct Case
    {
        std::uint16_t family;
        std::uint32_t address;
        std::vector<std::uint8_t> erased;
        std::uint8_t bankSfr, bank;
    } cases[] = {
        {20, 0x0400, {0x02}, 0, 0},
        {50, 0x0400, {0x02}, 0, 0},
        {50, 0xF900, {0x90}, 0, 0},
        {36, 0x0400, {}, 0, 0},
        {32, 0x10200, {0x81}, 0xF5, 0x22},
        {42, 0x10200, {0x81}, 0x84, 0x22},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << c.family << " at " << c.address);
        open(c.family);
        sfr = {};
        frames.clear();
        writes.clear();
        ASSERT_EQ(engine.ErasePage(c.address), 0);
        std::vector<std::uint8_t> erased;
        for (const Bytes &f : frames) {
            if (f[0] == c2::ErasePage)
                erased.push_back(f[1]);
        }
        EXPECT_EQ(erased, c.erased);
        const SfrWrites bankWrites = c.bankSfr ? SfrWrites{{c.bankSfr, c.bank}, {c.bankSfr, 0}}
                                               : SfrWrites{};
        EXPECT_EQ(writes, bankWrites);
    }
}

// How a programmed block at 0x400 is checked: the adapter's 16- or 32-bit page CRC with the
// family's block size and page numbering, the target's CRC engine or OTP CRC unit, a read-back,
// or nothing.
TEST_F(FlashFamilyScript, BlockCheckTakesTheFamilysRoad)
{
    struct Case
    {
        const char *what;
        std::uint16_t family;
        std::uint32_t count;
        std::vector<Bytes> adapterChecks;
        SfrWrites start; // the writes that start a check on the target, with its page
        std::uint8_t doneSfr = 0, doneBit = 0;
    } cases[] = {
        {"16-bit page CRC", 20, 256, {{c2::CrcPage, 4}}, {}},
        {"page CRC on a write-once part", 39, 256, {{c2::CrcPage, 4}}, {}},
        {"32-bit CRC of 1 KB blocks", 42, 1024, {{c2::CrcPage32, 1}}, {}},
        {"OTP CRC unit", 23, 256, {}, {{0xA7, 0x01}, {0xA9, 0x04}, {0xA7, 0x00}}},
        {"CRC engine of 512-byte blocks", 30, 512, {},
         {{0xA7, 0x0F}, {0x96, 0x82}, {0xA7, 0x00}}, 0x96, 0x40},
        {"CRC engine, page number shifted", 41, 512, {}, {{0x9E, 0x84}}, 0x9D, 0x80},
        {"CRC engine without start flag", 46, 512, {}, {{0x9E, 0x04}}, 0x84, 0x80},
        {"CRC engine of 256-byte blocks", 12, 256, {},
         {{0xA7, 0x01}, {0xB9, 0x04}, {0xA7, 0x00}}},
        {"read back", 37, 512, {{c2::ReadProgramBlock, 0x00, 0x04, 60}}, {}},
        {"small top pages read back", 50, 64, {{c2::ReadProgramBlock, 0x00, 0x04, 60}}, {}},
        {"nothing to check", 45, 256, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open(c.family);
        sfr = {};
        doneBits = {};
        doneBits[c.doneSfr] = c.doneBit;
        // The image equals what the flash reads, so a read-back asks nothing.
        std::fill(image.data() + 0x400, image.data() + 0x800, 0xA5);
        frames.clear();
        writes.clear();
        engine.C2CrcVerify(c.count, 0x400, image.data() + 0x400, false, nullptr);
        auto checks = adapterChecks();
        if (!checks.empty())
            checks.resize(1);
        EXPECT_EQ(checks, c.adapterChecks);
        if (!c.start.empty()) {
            EXPECT_NE(std::search(writes.begin(), writes.end(), c.start.begin(), c.start.end()),
                      writes.end());
        }
    }
}

// The cache byte saved before programming: the family's control SFR gets bit 0 (on the
// family's page), and the byte is read with the control at 6 and the control put back after.
TEST_F(FlashFamilyScript, CacheSaveUsesTheFamilysControlRegister)
{
    struct Case
    {
        std::uint16_t family;
        std::uint8_t derivative;
        SfrWrites writes;
    } cases[] = {
        {11, 0, {{0xE3, 0x01}, {0xE3, 0x06}, {0xE3, 0x01}}},
        {15, 0, {{0xBF, 0x01}, {0xAF, 0x01}, {0xBF, 0x00}, {0xAF, 0x06}, {0xAF, 0x01}}},
        {15, 0xC1, {}}, // this derivative has no cache
        {20, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "family " << c.family << " " << int(c.derivative));
        open(c.family, c.derivative);
        sfr = {};
        writes.clear();
        ASSERT_EQ(engine.SaveFlashCacheState(), 0);
        EXPECT_EQ(writes, c.writes);
    }
}

} // namespace
} // namespace qm::debug
