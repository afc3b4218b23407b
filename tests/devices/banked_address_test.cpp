/*
 * Checks the conversion between a bank with a 16-bit address and a linear code address, where
 * linear is bank * 0x8000 plus the low 15 bits. It covers which devices have banks, printing and
 * parsing of the b3:c000 form, and turning a halted program counter into a linear address by
 * reading the current bank from the target. Device records come from the real loader, so the bank
 * limits follow the device tables and not numbers made up for the test.
 */
#include "devices/banked_address.h"

#include "devices/device_loader.h"
#include "fake_target_reads.h"

#include <gtest/gtest.h>

using namespace qm::devices;

namespace {

TargetDeviceRecord device(std::uint16_t family, std::uint8_t derivative)
{
    TargetDeviceRecord record{};
    DeviceState state;
    DeviceIdentity identity;
    identity.familyCode = family;
    identity.derivativeId = derivative;
    // These families load without a target reader. The state is dropped because formatting and
    // parsing take the record alone.
    EXPECT_EQ(loadDeviceInfo(identity, DebugInterface::C2, nullptr, record, state), 0u);
    return record;
}

} // namespace

TEST(BankedAddress, BankedDevices)
{
    // Banking depends on both family and derivative: in family 7 the id 0x6C is still banked and
    // 0x6D is not, while 0x48 is banked in family 7 but not in family 3.
    EXPECT_TRUE(isBankedDevice(7, 0x48));
    EXPECT_TRUE(isBankedDevice(7, 0x6C));
    EXPECT_FALSE(isBankedDevice(7, 0x6D));
    EXPECT_TRUE(isBankedDevice(32, 0xDC));
    EXPECT_TRUE(isBankedDevice(42, 0x00));
    EXPECT_FALSE(isBankedDevice(3, 0x48));
    // The count follows the derivative's code size in 32 KB banks, so within family 42 it is 4 for
    // 0xD0 and 1 for 0xD8.
    EXPECT_EQ(bankCount(device(42, 0xD0)), 4u);
    EXPECT_EQ(bankCount(device(32, 0xD4)), 3u);
    EXPECT_EQ(bankCount(device(42, 0xD8)), 1u);
    EXPECT_EQ(makeBankedAddress(42, 0x8123, 1), 0x8123u);
    // Bank 3 starts at 3 * 0x8000 = 0x18000, and adding 0x0123 gives 0x18123. For family 3 the
    // bank is ignored and the address comes back unchanged.
    EXPECT_EQ(makeBankedAddress(42, 0x0123, 3), 0x18123u);
    EXPECT_EQ(makeBankedAddress(3, 0x8123, 3), 0x8123u);
}

TEST(BankedAddress, Format)
{
    const TargetDeviceRecord f42 = device(42, 0xD0);
    const TargetDeviceRecord f7plain = device(7, 0x6D);
    const TargetDeviceRecord f0 = device(0, 0x00);
    struct Case
    {
        const TargetDeviceRecord *device;
        std::uint32_t value;
        bool isCode;
        int radix;
        // A width of -1 means no padding; otherwise the number is filled with leading zeros, so
        // 0x1F at width 4 prints as 001f.
        int width;
        const char *text;
    } cases[] = {
        {&f42, 0x04000, true, 16, -1, "b0:4000"},  {&f42, 0x08000, true, 16, -1, "b1:8000"},
        {&f42, 0x1C000, true, 16, -1, "b3:c000"},  {&f42, 0x1C000, true, 10, -1, "b3:49152"},
        {&f42, 0x1C000, false, 16, -1, "1c000"},   {&f7plain, 0x1C000, true, 16, -1, "1c000"},
        {&f7plain, 0x08000, true, 16, -1, "8000"}, {&f0, 0x1F, true, 16, 4, "001f"},
        {&f0, 31, false, 10, 3, "031"},            {&f0, 31, false, 10, -1, "31"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The radix applies to the address after the colon: 0x1C000 is bank 3 with offset 0x4000,
        // shown in the upper window as c000 or 49152. Data addresses and unbanked devices print
        // the plain number.
        EXPECT_EQ(formatAddress(*c.device, c.value, c.isCode, c.radix, c.width), c.text);
    }
}

TEST(BankedAddress, Parse)
{
    const TargetDeviceRecord f42 = device(42, 0xD0);
    const TargetDeviceRecord f42small = device(42, 0xD8);
    const TargetDeviceRecord f32 = device(32, 0xD4);
    const TargetDeviceRecord f0 = device(0, 0x00);
    struct Case
    {
        const TargetDeviceRecord *device;
        const char *text;
        int radix;
        bool isCode;
        // For refused text this is what had been read when parsing stopped: 12G4 leaves 0x12, and
        // a number too large for 32 bits leaves 0xFFFFFFFF.
        std::uint32_t value;
        bool ok;
    } cases[] = {
        {&f42, "B3:C000", 16, true, 0x1C000, true},
        {&f42, " b3:c000", 16, true, 0x1C000, true},
        {&f42, "B1:0123", 16, true, 0x8123, true},  // the bank replaces bit 15
        {&f42, "b1:32768", 10, true, 0x8000, true},
        {&f42, "B3:C000", 16, false, 0xC000, true}, // not a code address: no bank
        {&f42, "4000", 16, true, 0x4000, true},
        {&f0, "12G4", 16, false, 0x12, false},
        {&f0, "X:1F", 16, true, 0x1F, true},
        {&f0, "0x1F", 16, false, 0x1F, true},
        {&f0, "1F", 10, false, 1, false},
        {&f0, "", 16, false, 0, true},
        {&f0, "", 10, true, 0, true},
        {&f0, "X:", 16, true, 0, true},
        {&f42, "B1:", 16, true, 0x8000, true},
        {&f0, "  ", 16, false, 0, false},  // blanks are not an address
        {&f0, "FFFFFFFFF", 16, false, 0xFFFFFFFF, false},
        {&f0, "123456789012345678901234567890", 10, false, 0xFFFFFFFF, false},
        {&f42, "B4:0000", 16, true, 0, false},      // beyond the four banks
        {&f32, "B3:8000", 16, true, 0x8000, false}, // 96 KB: banks 0 to 2
        {&f42small, "B1:8000", 16, true, 0x8000, false},
        {&f42, "BZ:8000", 16, true, 0x8000, false},
        {&f42, "B:8000", 16, true, 0x8000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedAddress parsed = parseAddress(*c.device, c.text, c.radix, c.isCode);
        EXPECT_EQ(parsed.ok, c.ok) << parsed.message;
        // The message is empty exactly when parsing succeeded, so callers may test either one.
        EXPECT_EQ(parsed.message.empty(), c.ok);
        // A refused row with value 0 makes no claim about the value; just the flag and the message
        // are checked for it.
        if (c.ok || c.value != 0) {
            EXPECT_EQ(parsed.value, c.value);
        }
    }
    // A device with several banks names its range, while one with a single bank gets its own
    // wording.
    EXPECT_EQ(parseAddress(f42, "B4:0000", 16, true).message,
              "Bank 4 is outside this device: its banks are 0 to 3");
    EXPECT_EQ(parseAddress(f42small, "B1:8000", 16, true).message,
              "Bank 1 is outside this device: it has bank 0 only");
}

TEST(BankedAddress, LinearProgramCounter)
{
    struct Case
    {
        std::uint16_t family;
        std::uint8_t derivative;
        std::uint16_t pc;
        std::uint8_t bank;
        std::uint32_t linear;
        char readKind;  // 0: no read
        std::uint8_t readAddress;
    } cases[] = {
        {32, 0xD0, 0x7FFF, 2, 0x7FFF, 0, 0},
        {32, 0xD0, 0x8123, 2, 0x10123, 'c', 0xF5},
        {42, 0xD0, 0xC000, 3, 0x1C000, 'c', 0x84},
        {7, 0x48, 0x9000, 0x81, 0x09000, 'd', 0x2A},  // only the two bank bits count
        {7, 0x48, 0x9000, 1, 0x09000, 'd', 0x2A},
        {0, 0x00, 0x9000, 1, 0x9000, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << " pc " << std::hex << c.pc);
        TargetDeviceRecord record{};
        DeviceState state;
        DeviceIdentity identity;
        identity.familyCode = c.family;
        identity.derivativeId = c.derivative;
        // The state has to come from the same load as the record, because its halt map tells where
        // family 7 saved the bank, at 0x2A.
        ASSERT_EQ(loadDeviceInfo(identity, DebugInterface::C2, nullptr, record, state), 0u);
        FakeTargetReads reads;
        reads.value = c.bank;
        std::uint32_t linear = 0;
        // For 0x8123 in bank 2 the result is 2 * 0x8000 + 0x0123 = 0x10123.
        EXPECT_EQ(toLinearCodeAddress(record, state.haltMap, &reads, c.pc, linear), 0u);
        EXPECT_EQ(linear, c.linear);
        // Addresses below 0x8000 are the same in each bank, so the first row needs no read, and
        // neither does the unbanked family in the last row. The others ask the target exactly
        // once.
        ASSERT_EQ(reads.reads.size(), c.readKind ? 1u : 0u);
        if (c.readKind) {
            EXPECT_EQ(reads.reads[0].kind, c.readKind);
            EXPECT_EQ(reads.reads[0].address, c.readAddress);
        }
    }
    const TargetDeviceRecord f32 = device(32, 0xD0);
    FakeTargetReads failing;
    // When the bank cannot be read, the status is passed on unchanged and the output still
    // receives the plain program counter; it started at 0, so the final check proves it was
    // written.
    failing.status = 0x8100001C;
    std::uint32_t linear = 0;
    EXPECT_EQ(toLinearCodeAddress(f32, HaltRegisterMap{}, &failing, 0x8123, linear), 0x8100001Cu);
    EXPECT_EQ(linear, 0x8123u);
}
