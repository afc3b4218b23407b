/*
 * Checks how a chip's identity is turned into a target record and the device state that goes with
 * it. A load refuses an unknown family before writing, then fills in the identity and the memory
 * map, asks the target for its breakpoint count where the family needs that, and sets the part
 * name last. Values for which the tables have no row stay from the previous load, so many tests
 * load twice into the same record and state, and the order of those loads matters.
 */
#include "devices/device_loader.h"

#include "devices/family_tables.h"
#include "devices/part_names.h"
#include "fake_target_reads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace qm::devices;

namespace {

DeviceIdentity chip(std::uint16_t family, std::uint8_t derivative)
{
    DeviceIdentity identity;
    identity.familyCode = family;
    identity.derivativeId = derivative;
    // Version and revision are nonzero so that a test can tell copied values from the zeros of an
    // empty record.
    identity.dsrVersion = 3;
    identity.revision = 1;
    return identity;
}

} // namespace

TEST(LoadDeviceInfo, FreshRecordDescribesFamilyZero)
{
    DeviceState state;
    const TargetDeviceRecord record = createTargetDevice(DebugInterface::C2, state);
    EXPECT_EQ(record.familyCode, 0);
    EXPECT_EQ(record.derivativeId, 0);
    // This is 0x8080, 128 bytes more than 32 KB.
    EXPECT_EQ(record.codeSize, 32896u);
    EXPECT_EQ(record.flashPageSize, 512u);
    // The reserved area is one 512-byte page, 0x7E00 to 0x7FFF, and the two lock bytes sit
    // directly below it at 0x7DFF and 0x7DFE.
    EXPECT_EQ(record.reservedStart, 0x7E00u);
    EXPECT_EQ(record.reservedEnd, 0x7FFFu);
    EXPECT_EQ(record.readLockAddress, 0x7DFFu);
    EXPECT_EQ(record.writeLockAddress, 0x7DFEu);
    EXPECT_EQ(record.internalRamSize, 256);
    EXPECT_EQ(record.externalRamSize, 0u);
    EXPECT_EQ(record.maxHardwareBreakpoints, 4);
    EXPECT_EQ(record.addressWidth, 16);
    EXPECT_EQ(record.flashScale, 6);
    EXPECT_EQ(state.massEraseScale, 10);
    EXPECT_FALSE(state.writeOnce);
    // The name is held in both the record and the state, and the two must agree after a load.
    EXPECT_EQ(partNameOf(record), state.partName);
    EXPECT_EQ(state.partName, partNameFor(0, 0));
}

TEST(LoadDeviceInfo, FillsRecordAndFrameStateForFamilySeven)
{
    TargetDeviceRecord record{};
    DeviceState state;
    ASSERT_EQ(loadDeviceInfo(chip(7, 0x48), DebugInterface::Jtag, nullptr, record, state),
              kStatusOk);
    EXPECT_EQ(record.dsrVersion, 3);
    EXPECT_EQ(record.revision, 1);
    // 131072 bytes is 2^17, which is why the address width is 17 and not 16.
    EXPECT_EQ(record.codeSize, 131072u);
    EXPECT_EQ(record.lockSectorSize, 16384u);
    EXPECT_EQ(record.scratchSize, 256u);
    EXPECT_EQ(record.addressWidth, 17);
    EXPECT_EQ(record.flashScale, 49);
    EXPECT_EQ(record.externalRamSize, 65536u);
    EXPECT_EQ(state.haltMap.codeBank, 0x2A);
    EXPECT_EQ(state.massEraseScale, 49);
    // The count together with the bytes at 255 and 256 pins the erased area to the first 256 bytes
    // of the image; what follows stays zero.
    EXPECT_EQ(std::count(state.scratchImage.begin(), state.scratchImage.end(), 0xFF), 256);
    EXPECT_EQ(state.scratchImage[255], 0xFF);
    EXPECT_EQ(state.scratchImage[256], 0);
}

// Intended: a derivative that a family's rows do not list keeps the previous load's memory map,
// RAM sizes and debug registers, while the identity fields take the new chip's values.
TEST(LoadDeviceInfo, UnlistedDerivativeKeepsPreviousMemoryMap)
{
    TargetDeviceRecord record{};
    DeviceState state;
    // The first load uses a listed derivative, so the record holds real values that the second
    // load must leave alone.
    ASSERT_EQ(loadDeviceInfo(chip(3, 0x29), DebugInterface::Jtag, nullptr, record, state), 0u);
    const TargetDeviceRecord before = record;
    ASSERT_EQ(loadDeviceInfo(chip(3, 0x00), DebugInterface::Jtag, nullptr, record, state), 0u);
    EXPECT_EQ(record.derivativeId, 0);
    EXPECT_EQ(record.codeSize, 32768u);
    EXPECT_EQ(record.reservedStart, 0x8000u);
    EXPECT_EQ(record.readLockAddress, before.readLockAddress);
    EXPECT_EQ(record.externalRamSize, before.externalRamSize);
    // The name is not kept with the memory map: it follows the new derivative, which has none.
    EXPECT_EQ(partNameOf(record), kUnknownPartName);

    // Family 36 has no debug-register rows: the previous family's stay.
    ASSERT_EQ(loadDeviceInfo(chip(20, 0), DebugInterface::C2, nullptr, record, state), 0u);
    const auto bpl = state.breakpointLowRegisters;
    const auto xmem = state.externalMemory;
    FakeTargetReads reads;
    // Family 36 asks the target during the load, so the reader has to answer for the load to
    // succeed; the value itself is not checked here.
    reads.value = 0xFF;
    ASSERT_EQ(loadDeviceInfo(chip(36, 0xD0), DebugInterface::C2, &reads, record, state), 0u);
    EXPECT_EQ(state.breakpointLowRegisters, bpl);
    EXPECT_EQ(state.externalMemory, xmem);
    EXPECT_EQ(record.reservedStart, 0xFFFFu);
    EXPECT_EQ(record.reservedEnd, 0xFFFFu);
}

TEST(LoadDeviceInfo, UnknownFamiliesAreRefusedAndWriteNothing)
{
    DeviceState state;
    // Starting from a filled record and state lets the full comparison catch a refused load that
    // cleared or changed something.
    TargetDeviceRecord record = createTargetDevice(DebugInterface::C2, state);
    const TargetDeviceRecord recordBefore = record;
    const DeviceState stateBefore = state;
    // 55 is a gap between known families 54 and 56, and the others lie above the last known code.
    for (std::uint16_t family : {55, 57, 60, 0xFFFF}) {
        SCOPED_TRACE(family);
        EXPECT_EQ(loadDeviceInfo(chip(family, 0xD0), DebugInterface::C2, nullptr, record, state),
                  kStatusUnknownFamily);
        EXPECT_EQ(record, recordBefore);
        EXPECT_EQ(state, stateBefore);
    }
}

TEST(LoadDeviceInfo, Family36ReadsItsBreakpointCount)
{
    // In these rows the count is the number of clear bits below the lowest set one: 0x80 has
    // seven, 0xF0 four and 0xFE one. 0xFF has none, yet it gives 8, the same as 0x00.
    const std::pair<std::uint8_t, int> cases[] = {{0x80, 7}, {0xC0, 6}, {0xE0, 5}, {0xF0, 4},
                                                  {0xF8, 3}, {0xFC, 2}, {0xFE, 1}, {0xFF, 8},
                                                  {0x00, 8}};
    for (const auto &[sfr, count] : cases) {
        SCOPED_TRACE(int(sfr));
        TargetDeviceRecord record{};
        DeviceState state;
        FakeTargetReads reads;
        reads.value = sfr;
        ASSERT_EQ(loadDeviceInfo(chip(36, 0xD0), DebugInterface::C2, &reads, record, state), 0u);
        EXPECT_EQ(record.maxHardwareBreakpoints, count);
        // One SFR read must be enough to find the count.
        ASSERT_EQ(reads.reads.size(), 1u);
        EXPECT_EQ(reads.reads[0].kind, 's');
        EXPECT_EQ(reads.reads[0].address, 0xF2);
    }
}

TEST(LoadDeviceInfo, FailedBreakpointReadKeepsCountAndPartName)
{
    DeviceState state;
    TargetDeviceRecord record = createTargetDevice(DebugInterface::C2, state);
    FakeTargetReads reads;
    // The read comes after the memory map is written and before the count and name are, so a
    // failure leaves a mixed record: identity and map of family 36, count and name of family 0.
    // Callers must go by the status.
    reads.status = 0x8100001C;
    EXPECT_EQ(loadDeviceInfo(chip(36, 0xD0), DebugInterface::C2, &reads, record, state),
              0x8100001Cu);
    EXPECT_EQ(record.familyCode, 36);
    EXPECT_EQ(record.codeSize, 32768u);  // the new memory map
    EXPECT_EQ(record.maxHardwareBreakpoints, 4);
    EXPECT_EQ(partNameOf(record), partNameFor(0, 0));
    // Without a target to ask the load cannot complete either.
    EXPECT_EQ(loadDeviceInfo(chip(36, 0xD0), DebugInterface::C2, nullptr, record, state),
              kStatusNotConnected);
}

TEST(LoadDeviceInfo, WriteOnceFlagAndBreakpointsFollowTheFamily)
{
    // All four loads share one record and state, so each value has to be actively reset: family 46
    // must clear the flag that 45 set, and 21 must raise the count that 13 lowered to 2.
    TargetDeviceRecord record{};
    DeviceState state;
    ASSERT_EQ(loadDeviceInfo(chip(45, 0), DebugInterface::C2, nullptr, record, state), 0u);
    EXPECT_TRUE(state.writeOnce);
    ASSERT_EQ(loadDeviceInfo(chip(46, 0xD0), DebugInterface::C2, nullptr, record, state), 0u);
    EXPECT_FALSE(state.writeOnce);
    ASSERT_EQ(loadDeviceInfo(chip(13, 0), DebugInterface::C2, nullptr, record, state), 0u);
    EXPECT_EQ(record.maxHardwareBreakpoints, 2);
    ASSERT_EQ(loadDeviceInfo(chip(21, 0), DebugInterface::C2, nullptr, record, state), 0u);
    EXPECT_EQ(record.maxHardwareBreakpoints, 4);
    EXPECT_EQ(record.scratchStart, 0xFC00u);
    EXPECT_EQ(std::count(state.scratchImage.begin(), state.scratchImage.end(), 0xFF), 1024);
}

TEST(LoadDeviceInfo, OversizedScratchSizeStaysInsideTheImage)
{
    TargetDeviceRecord record{};
    DeviceState state;
    record.scratchSize = 4096;  // a damaged value; family 4 does not list derivative 0
    // Because the derivative is not listed, the load keeps the 4096 already in the record, and the
    // fill has to stop at the image's 1024 bytes.
    ASSERT_EQ(loadDeviceInfo(chip(4, 0x00), DebugInterface::C2, nullptr, record, state), 0u);
    EXPECT_EQ(std::count(state.scratchImage.begin(), state.scratchImage.end(), 0xFF), 1024);
}

TEST(PartNameField, HoldsAtMostSixtyThreeCharacters)
{
    TargetDeviceRecord record{};
    // Of the 70 characters 63 are kept, since the last place in the field is needed for the
    // terminating zero.
    setPartName(record, std::string(70, 'x'));
    EXPECT_EQ(partNameOf(record).size(), 63u);
    EXPECT_EQ(record.partName.back(), '\0');
    // A shorter name after a longer one must not show remains of the old text.
    setPartName(record, "Tarne01");
    EXPECT_EQ(partNameOf(record), "Tarne01");
}

TEST(SupportedDevice, ByFamilyAndDerivative)
{
    // Supported is narrower than loadable: family 21 with derivative 0 loads in the test above but
    // is not supported here. Several rows sit on either side of a limit, such as 0x57 and 0x58 in
    // family 9. Family 300 would become 44 if it were cut to one byte.
    struct Case
    {
        std::uint16_t family;
        std::uint8_t derivative;
        bool supported;
    } cases[] = {
        {0, 0x00, true},  {9, 0x57, false}, {9, 0x58, true},  {9, 0x59, true},
        {10, 0x2B, false}, {10, 0x2F, true}, {10, 0x61, true}, {10, 0xB0, false},
        {21, 0x00, false}, {56, 0xD0, false}, {55, 0x00, false}, {36, 0xD0, true},
        {36, 0xD1, false}, {37, 0x40, false}, {37, 0x50, false}, {37, 0x41, true},
        {54, 0x00, true},  {57, 0x00, false}, {300, 0x00, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << "/" << int(c.derivative));
        // The version must make no difference, so low values and the highest one give the same
        // answer.
        for (std::uint8_t dsr : {0, 1, 0xFF})
            EXPECT_EQ(isSupportedDevice(c.family, dsr, c.derivative), c.supported);
    }
    EXPECT_TRUE(kUnsupportedTargetMessage.starts_with("Detected un-supported target revision."));
}

// Every family code and derivative id a chip could report loads without harm: known families
// succeed with a plausible description, the rest are refused.
TEST(LoadDeviceInfo, EveryReportableChip)
{
    FakeTargetReads reads;
    // 0xF0 gives family 36 four breakpoints, the same as the other families apart from 13, so one
    // check below covers them all.
    reads.value = 0xF0;
    for (unsigned family = 0; family < 64; ++family) {
        for (unsigned derivative = 0; derivative < 256; ++derivative) {
            // The record and state are made anew for each chip; otherwise an unlisted derivative
            // would inherit the previous chip's values and the result would depend on loop order.
            DeviceState state;
            TargetDeviceRecord record = createTargetDevice(DebugInterface::C2, state);
            const std::uint32_t status = loadDeviceInfo(
                chip(std::uint16_t(family), std::uint8_t(derivative)), DebugInterface::C2,
                &reads, record, state);
            const bool known = family <= 54 || family == 56;
            // ASSERT stops at the first bad chip, so one broken rule does not print a failure for
            // each of the 16384 combinations.
            ASSERT_EQ(status, known ? kStatusOk : kStatusUnknownFamily)
                << family << "/" << derivative;
            if (!known)
                continue;
            ASSERT_EQ(record.familyCode, family);
            ASSERT_TRUE(record.flashPageSize == 512 || record.flashPageSize == 1024);
            ASSERT_EQ(record.internalRamSize, 256);
            ASSERT_LE(record.scratchSize, kScratchImageSize);
            const bool banked = family == 7 || family == 32 || family == 42;
            const bool listed = findMemoryMapRow(std::uint16_t(family), std::uint8_t(derivative));
            // An unlisted derivative keeps family 0's width from the fresh record.
            ASSERT_EQ(record.addressWidth, banked && listed ? 17 : 16)
                << family << "/" << derivative;
            ASSERT_EQ(record.maxHardwareBreakpoints, family == 13 ? 2 : 4);
            ASSERT_EQ(state.haltMap.pc, 0x20);
            ASSERT_FALSE(partNameOf(record).empty());
        }
    }
}
