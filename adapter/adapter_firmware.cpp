/*
 * Builds the adapter firmware images as masked sector records and writes them through the
 * bootloader commands. A firmware update picks the image by adapter and mode, wakes the
 * bootloader, writes the sectors and then verifies by starting the firmware and comparing the
 * version it reports. The mode passes from update to verification through the link state, where a
 * successful verification also marks the target connected. Rewriting the serial adapter's
 * bootloader is a separate path that ends with a restart and a second autobaud.
 */
#include "adapter_firmware.h"

#include "platform/log.h"
#include "adapter/wire/adapter_wire.h"

#include <algorithm>
#include <array>

namespace qm::adapter {

namespace b = wire::boot;

namespace {

// Sector numbers run upwards from firstSector, one per record, except for the serial bootloader,
// whose numbers come from a table.
struct ImageShape
{
    uint8_t firstSector;
    uint32_t records;
    uint8_t version;
};

ImageShape shapeOf(FirmwareImage image)
{
    switch (image) {
    case FirmwareImage::Serial:
        return {b::SerialImageFirstSector, b::SerialImageRecords, b::SerialFirmwareVersion};
    case FirmwareImage::SmallOld:
        return {b::SmallImageFirstSector, b::SmallOldImageRecords, b::SmallOldFirmwareVersion};
    case FirmwareImage::Small:
        return {b::SmallImageFirstSector, b::SmallImageRecords, b::SmallFirmwareVersion};
    case FirmwareImage::UsbMode1:
        return {b::UsbMode1ImageFirstSector, b::UsbImageRecords, b::UsbMode1FirmwareVersion};
    case FirmwareImage::Usb:
        return {b::UsbImageFirstSector, b::UsbImageRecords, b::UsbFirmwareVersion};
    case FirmwareImage::SerialBootloader:
        return {0, b::SerialBootloaderRecords, 0};
    }
    // Reached only by a value outside the enumeration; zero records make an empty image.
    return {0, 0, 0};
}

std::vector<SectorRecord> buildImage(FirmwareImage image)
{
    const ImageShape shape = shapeOf(image);
    std::vector<SectorRecord> records;
    // The seed depends on the image number alone, so an image has the same bytes at every build.
    // The + 1 keeps it from being zero for Serial, whose number is 0.
    uint32_t seed = 0x9E3779B9u * (uint32_t(image) + 1);
    for (uint32_t i = 0; i < shape.records; ++i) {
        const uint8_t sector = image == FirmwareImage::SerialBootloader
                                   ? b::SerialBootloaderSectors[i]
                                   : uint8_t(shape.firstSector + i);
        std::array<uint8_t, b::SectorSize> plain{};
        for (auto &byte : plain) {
            // The unsigned arithmetic wraps at 32 bits by design. The top byte is taken because
            // the low bits of such a generator repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            byte = uint8_t(seed >> 24);
        }
        // Has to be set before the record is made, since the checksum is computed over the plain
        // data.
        plain[b::ImageVersionOffset] = shape.version;
        records.push_back(makeSectorRecord(sector, plain.data()));
    }
    return records;
}

} // namespace

const std::vector<SectorRecord> &firmwareImage(FirmwareImage image)
{
    // Built once, at the first call, for all the images together. Callers share these constant
    // records; AdapterFirmware::image makes the copy that may be changed.
    static const std::map<FirmwareImage, std::vector<SectorRecord>> images = [] {
        std::map<FirmwareImage, std::vector<SectorRecord>> m;
        for (FirmwareImage i : {FirmwareImage::Serial, FirmwareImage::SmallOld,
                                FirmwareImage::Small, FirmwareImage::UsbMode1,
                                FirmwareImage::Usb, FirmwareImage::SerialBootloader})
            m[i] = buildImage(i);
        return m;
    }();
    return images.at(image);
}

uint8_t firmwareImageVersion(FirmwareImage image)
{
    return shapeOf(image).version;
}

// The order of the checks matters: the serial kind decides first, then the small adapter by its
// product id, and the mode counts only for the rest. A larger USB adapter in mode 1 gets the
// UsbMode1 values, in mode 3 the Usb ones.
FirmwareExpectation expectedFirmware(const LinkState &state, uint8_t bootloaderMode)
{
    if (state.adapterKind == wire::AdapterKindSerial)
        return {b::SerialFirmwareSector, b::SerialFirmwareVersion, b::SerialBootloaderMode, true};
    if (state.smallAdapter) {
        const uint8_t v = state.productId == wire::PidSmallAdapterOld ? b::SmallOldFirmwareVersion
                                                                      : b::SmallFirmwareVersion;
        return {0, v, b::SmallBootloaderMode, false};
    }
    if (bootloaderMode == 1)
        return {b::UsbMode1FirmwareSector, b::UsbMode1FirmwareVersion, b::UsbBootloaderMode, true};
    return {b::UsbFirmwareSector, b::UsbFirmwareVersion, b::UsbBootloaderMode, true};
}

AdapterFirmware::AdapterFirmware(CBoardProtocol &protocol, LinkState &state, LinkHost &host,
                                 Road &road)
    : m_protocol(protocol), m_state(state), m_host(host), m_road(road)
{}

// Copies the shared image at the first request and returns that same copy later, so a power byte
// patched in by one update is still there at the next. The reference stays valid when other images
// are added, as map entries do not move.
std::vector<SectorRecord> &AdapterFirmware::image(FirmwareImage which)
{
    auto it = m_images.find(which);
    if (it == m_images.end())
        it = m_images.emplace(which, firmwareImage(which)).first;
    return it->second;
}

// Must choose by the same conditions as expectedFirmware, or verification would reject the version
// of the image just written.
FirmwareImage AdapterFirmware::imageFor(uint8_t mode) const
{
    if (m_state.adapterKind == wire::AdapterKindSerial)
        return FirmwareImage::Serial;
    if (m_state.smallAdapter)
        return m_state.productId == wire::PidSmallAdapterOld ? FirmwareImage::SmallOld
                                                             : FirmwareImage::Small;
    return mode == 1 ? FirmwareImage::UsbMode1 : FirmwareImage::Usb;
}

AdapterStatus AdapterFirmware::UpdateAdapterFirmware(uint8_t mode)
{
    const uint32_t kind = m_state.adapterKind & 0xFF;
    if (kind != wire::AdapterKindSerial && kind != wire::AdapterKindUsb) {
        // Kind 1 has no image; it is treated like no adapter at all.
        m_host.warn("Valid Adapter selection has not been assigned yet.");
        return status::CommandFailed;
    }
    // Stored for VerifyAdapterFirmware, which takes the mode from the state and not as an
    // argument.
    m_state.bootloaderMode = mode;
    std::vector<SectorRecord> &records = image(imageFor(mode));
    // No sector has been written yet, so a failure here leaves the adapter's firmware as it was.
    if (!m_road.autobaud()) {
        m_host.warn("Autobaud failure has occurred.\nFirmware could not be downloaded.");
        return status::FirmwareUpdateFailed;
    }
    const bool showProgress = !m_host.silent();
    if (showProgress)
        m_host.progressBegin("Upgrading serial adapter firmware...", "Writing firmware blocks...",
                             int(records.size()));

    if (kind == wire::AdapterKindUsb) {
        // The adapter's power byte lives in its flash; carry it over into the new image.
        const uint8_t sector = (m_state.smallAdapter || mode == 1) ? b::PowerSectorMode1
                                                                   : b::PowerSectorOther;
        uint8_t power = 0;
        // Must come before the write loop, which replaces the sector holding this byte.
        const AdapterStatus r = m_protocol.BootReadByte(uint16_t(sector * b::SectorSize + 511),
                                                        &power);
        // The old small adapter does not keep the byte, the newer one does in any mode, and the
        // larger adapters do in modes 1 to 3. In mode 4 a larger adapter is sent the byte already
        // in the records.
        const bool keep = !(m_state.smallAdapter && m_state.productId == wire::PidSmallAdapterOld)
                          && (m_state.smallAdapter || (mode >= 1 && mode <= 3));
        // A failed read only warns; the update continues with the byte the records hold.
        if (r != status::Ok) {
            m_host.warn("The power value was not read from the firmware.");
        } else if (keep) {
            for (SectorRecord &rec : records) {
                if (rec[0] != sector)
                    continue;
                // The record is unmasked, patched and made anew, because changing the masked byte
                // in place would leave the old checksum.
                auto plain = unmaskedSectorData(rec);
                plain[511] = power;
                rec = makeSectorRecord(sector, plain.data());
            }
        }
    }

    AdapterStatus result = status::Ok;
    for (const SectorRecord &rec : records) {
        result = m_protocol.BootWriteSector(rec, mode);
        if (result != status::Ok)
            break;
        if (showProgress) {
            m_host.progressStep();
            // Checked after a sector was written, so cancelling can leave the image partly
            // replaced. It counts as a failure even after the last sector, and verification is
            // then skipped.
            if (m_host.progressCancelled()) {
                result = status::FirmwareUpdateFailed;
                break;
            }
        }
    }
    // The loop leaves by break, not return, so the display is closed after errors and cancelling
    // too.
    if (showProgress)
        m_host.progressEnd();
    if (result != status::Ok)
        return result;
    return VerifyAdapterFirmware();
}

AdapterStatus AdapterFirmware::VerifyAdapterFirmware()
{
    const FirmwareExpectation want = expectedFirmware(m_state, m_state.bootloaderMode);
    if (want.setSector) {
        uint8_t answer = 0;
        const AdapterStatus r = m_protocol.BootSetSector(want.sector, &answer);
        if (r != status::Ok)
            return r;
        // An Ok status says only that the exchange worked; the answer byte tells whether the
        // bootloader accepted the sector.
        if (answer != b::AnswerDone)
            return status::IncorrectBootAnswer;
    }
    uint8_t version = 0;
    const AdapterStatus go = m_protocol.BootGo(&version, b::GoWaitMs);
    if (go == status::Ok)
        m_state.firmwareVersion = version;
    // An adapter that gave no version after the update still has the wrong firmware.
    if (version != want.version) {
        m_host.warn("Incorrect Firmware version download!");
        return status::IncorrectBootAnswer;
    }
    if (go != status::Ok)
        return go;
    const AdapterStatus reset = m_road.resetTarget();
    if (reset != status::Ok) {
        m_host.warn("Target could not be reset.\r\nConfirm cable and power connections and "
                    "retry.\r\n");
        m_state.connected = 0;
        m_protocol.link().Open(false);
        return reset; // not the Go result: a failed reset must not read as success
    }
    // Set only once the version has matched and the target has been reset.
    m_state.connected = 1;
    return go;
}

AdapterStatus AdapterFirmware::UpdateAdapterBootloader(uint8_t mode)
{
    if (m_state.adapterKind != wire::AdapterKindSerial) {
        m_host.warn("USB Debug adapter bootload firmware not yet available.");
        return RestartAdapterBootloader();
    }
    const std::vector<SectorRecord> &records = image(FirmwareImage::SerialBootloader);
    // Leaves out the last record, which is sent in two steps below: with 4 records this writes 0,
    // 1 and 2.
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        const AdapterStatus r = m_protocol.BootWriteSector(records[i], mode);
        if (r != status::Ok)
            return r;
    }
    const SectorRecord &last = records.back();
    uint8_t answer = 0;
    AdapterStatus r = m_protocol.BootSetSector(last[0], &answer);
    if (r != status::Ok)
        return r;
    if (answer != b::AnswerDone)
        return status::IncorrectBootAnswer;
    // Element 0 of the record is the sector number, already sent by Set Sector, so the data starts
    // at element 1.
    r = m_protocol.BootWriteSectorData(b::SectorSize, &last[1], &answer);
    if (r != status::Ok)
        return r;
    if (answer != b::AnswerDone)
        return status::IncorrectBootAnswer;
    return RestartAdapterBootloader();
}

AdapterStatus AdapterFirmware::RestartAdapterBootloader()
{
    if (!IsValidAdapterType(m_state.adapterKind)) {
        m_host.warn("Valid Adapter selection has not been assigned yet.");
        return status::InvalidArgument;
    }
    uint8_t answer = 0;
    AdapterStatus r = m_protocol.BootSetSector(b::SerialFirmwareSector, &answer);
    if (r != status::Ok)
        return r;
    if (answer != b::AnswerDone)
        return status::IncorrectBootAnswer;
    uint8_t version = 0;
    // The version is required by the call but not compared here; only the status decides.
    r = m_protocol.BootGo(&version, b::GoWaitAfterBootloaderMs);
    if (r != status::Ok)
        return r;
    // The restarted bootloader has to be woken again before it can take further commands.
    if (!m_road.autobaud())
        return status::FirmwareUpdateFailed;
    return status::Ok;
}

} // namespace qm::adapter
