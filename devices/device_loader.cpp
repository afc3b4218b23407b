/*
 * Fills the record and state of a chip from built-in tables looked up by family and derivative,
 * and answers which chips are supported. loadDeviceInfo does the work in a fixed order: identity,
 * halt map, memory map, scratch image, RAM, registers, breakpoint count and finally the part name.
 * A table without a row for the chip is not an error, so values from the previous load can remain.
 * The target is read only for family 36, and a failure there ends the load before the breakpoint
 * count and part name are written.
 */
#include "devices/device_loader.h"

#include "devices/family_tables.h"
#include "devices/id_sets.h"
#include "devices/part_names.h"
#include "platform/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qm::devices {

namespace {

void logUnlisted(const char *table, const DeviceIdentity &identity)
{
    char text[128];
    std::snprintf(text, sizeof text,
                  "family %u derivative 0x%02X has no %s row; keeping the previous values",
                  unsigned(identity.familyCode), unsigned(identity.derivativeId), table);
    log::debug("devices", text);
}

// Works as a whole: without a row no field changes, so sizes and lock addresses never mix two
// chips within one call.
void applyMemoryMap(const DeviceIdentity &identity, TargetDeviceRecord &record)
{
    const MemoryMapRow *row = findMemoryMapRow(identity.familyCode, identity.derivativeId);
    if (!row) {
        logUnlisted("memory-map", identity);
        return;
    }
    record.codeSize = row->codeSize;
    record.scratchSize = row->scratchSize;
    record.scratchStart = row->scratchStart;
    record.flashPageSize = row->flashPageSize;
    record.lockSectorSize = row->lockSectorSize;
    record.reservedStart = row->reservedStart;
    record.reservedEnd = row->reservedEnd;
    record.readLockAddress = row->readLockAddress;
    record.writeLockAddress = row->writeLockAddress;
    record.addressWidth = row->addressWidth;
    // A row can leave the scale alone while setting everything else. The test must come before the
    // cast, since the marker is compared at the row's own width.
    if (row->flashScale != kUnchanged)
        record.flashScale = std::uint8_t(row->flashScale);
}

// The image mirrors the scratch-pad flash: erased bytes for its size, zero beyond; a size above
// the image (no table row has one) must not overrun it.
void resetScratchImage(std::uint32_t scratchSize, DeviceState &state)
{
    // Limited before it is added to an iterator, which must not pass the end of the image. A size
    // of 0 zeroes the whole image.
    const std::size_t erased = std::min<std::size_t>(scratchSize, kScratchImageSize);
    std::fill(state.scratchImage.begin(), state.scratchImage.begin() + erased, 0xFF);
    std::fill(state.scratchImage.begin() + erased, state.scratchImage.end(), 0);
    // The edit marks refer to the contents just replaced, so they go with them.
    state.scratchEdited.reset();
}

} // namespace

std::string_view partNameOf(const TargetDeviceRecord &record)
{
    // The length is bounded by the array, so a name without a terminator is still read correctly.
    // The view points into the record and holds only while the record lives and its name is
    // unchanged.
    return std::string_view(record.partName.data(),
                            strnlen(record.partName.data(), record.partName.size()));
}

void setPartName(TargetDeviceRecord &record, std::string_view text)
{
    // Longer names are cut to leave room for a terminating zero. `text` must not point into this
    // record's own name, because the fill erases it before the copy.
    const std::size_t length = std::min(text.size(), record.partName.size() - 1);
    record.partName.fill('\0');
    std::memcpy(record.partName.data(), text.data(), length);
}

int breakpointCountFromSfrF2(std::uint8_t value)
{
    // Each leading one bit takes one from eight: 0xE0 has three, which leaves 5. The match is
    // exact, so 0x00, 0xFF and any mixed pattern give 8.
    switch (value) {
    case 0x80: return 7;
    case 0xC0: return 6;
    case 0xE0: return 5;
    case 0xF0: return 4;
    case 0xF8: return 3;
    case 0xFC: return 2;
    case 0xFE: return 1;
    default: return 8;
    }
}

std::uint32_t loadDeviceInfo(const DeviceIdentity &identity, DebugInterface debugInterface,
                             TargetReads *reads, TargetDeviceRecord &record, DeviceState &state)
{
    const std::uint16_t family = identity.familyCode;
    if (!isKnownFamily(family))
        return kStatusUnknownFamily;

    record.revision = identity.revision;
    record.familyCode = family;
    record.derivativeId = identity.derivativeId;
    record.dsrVersion = identity.dsrVersion;

    applyHaltRegisterMap(family, debugInterface, state.haltMap);
    applyMemoryMap(identity, record);
    // Must follow applyMemoryMap, which sets the scratch size. If that found no row, the image is
    // sized by the value already in the record.
    resetScratchImage(record.scratchSize, state);
    state.massEraseScale = massEraseScale(family);

    if (const RamRow *ram = findRamRow(family, identity.derivativeId)) {
        record.internalRamSize = kInternalRamSize;
        record.externalRamSize = ram->externalRamSize;
    } else {
        logUnlisted("RAM", identity);
    }
    // Unlike the memory-map and RAM lookups, a missing row here is not logged; the state keeps its
    // earlier registers.
    if (const BreakpointRegisterRow *row = findBreakpointRegisterRow(family))
        state.breakpointLowRegisters = row->lowRegisters;
    if (const ExternalMemoryRegisterRow *row = findExternalMemoryRegisterRow(family))
        state.externalMemory = row->registers;
    state.writeOnce = isWriteOnceFamily(family);

    if (family == 13) {
        record.maxHardwareBreakpoints = 2;
    } else if (family == 36) {
        std::uint8_t value = 0;
        // A null `reads` takes the same path as a failed read, so family 36 cannot be loaded
        // without a connection.
        const std::uint32_t status = reads ? reads->readSfr(0xF2, value) : kStatusNotConnected;
        if (status != kStatusOk)
            return status;
        record.maxHardwareBreakpoints = breakpointCountFromSfrF2(value);
    } else {
        record.maxHardwareBreakpoints = 4;
    }

    // The state keeps the full name, while the record's fixed array may hold a shortened one.
    state.partName = partNameFor(family, identity.derivativeId);
    setPartName(record, state.partName);
    return kStatusOk;
}

TargetDeviceRecord createTargetDevice(DebugInterface debugInterface, DeviceState &state)
{
    // Zeroed first, so that a field no table row sets is 0 and not left undefined. `state` gets no
    // such clearing.
    TargetDeviceRecord record{};
    // Family 0 reads nothing from the target, so this load cannot fail.
    (void)loadDeviceInfo({}, debugInterface, nullptr, record, state);
    return record;
}

bool isSupportedDevice(std::uint16_t family, std::uint8_t dsrVersion, std::uint8_t derivative)
{
    struct SupportRow
    {
        FamilySet families;
        DerivativeSet supported;
    };
    // The first row containing the family decides, so the special cases must stay above "0-56".
    // Family 36 with derivative 0xD1 is refused by its own row and never reaches the last one; a
    // family above 56 matches no row and is refused.
    static constexpr SupportRow kRows[] = {
        {families("9"), ids("0x58-0x59")},
        {families("10"), ids("0x2C-0x2F, 0x60-0x61")},
        {families("21, 26, 33, 38, 39, 45, 46, 47, 49, 53, 55, 56"), ids("none")},
        {families("36"), ids("0xD0")},
        {families("37"), ids("0x00-0x3F, 0x41-0x4F, 0x51-0xFF")},
        {families("0-56"), ids("all")},
    };
    for (const SupportRow &row : kRows) {
        if (row.families.contains(family))
            return row.supported.contains(derivative);
    }
    return false;
}

} // namespace qm::devices
