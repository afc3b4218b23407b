#pragma once

#include "adapter/board_protocol.h"
#include "adapter/frames.h"
#include "adapter/link_host.h"
#include "adapter/link_state.h"

#include <map>
#include <vector>

namespace qm::adapter {

enum class FirmwareImage { Serial, SmallOld, Small, UsbMode1, Usb, SerialBootloader };

// The firmware images this program carries, as the adapter receives them: consecutive sector
// records with their data masked and their checksums over the plain data.
const std::vector<SectorRecord> &firmwareImage(FirmwareImage image);
// The version an image installs and the sector Go starts it from.
uint8_t firmwareImageVersion(FirmwareImage image);

// What the connect road expects of each adapter: firmware sector, version, bootloader mode.
struct FirmwareExpectation
{
    uint8_t sector = 0;
    uint8_t version = 0;
    uint8_t bootloaderMode = 0;
    bool setSector = true; // the small adapters start their firmware without Set Sector
};
FirmwareExpectation expectedFirmware(const LinkState &state, uint8_t bootloaderMode);

// The adapter firmware update over the bootloader commands. The connect road provides the
// autobaud and the target reset; everything else is here. UI thread.
class AdapterFirmware
{
public:
    // What the update needs of the connect road around it.
    class Road
    {
    public:
        virtual ~Road() = default;
        // Wakes the bootloader (serial: DTR + 'U'); false when it did not answer.
        virtual bool autobaud() = 0;
        // Resets and halts the target.
        virtual AdapterStatus resetTarget() = 0;
    };

    // The road outlives the updater.
    AdapterFirmware(CBoardProtocol &protocol, LinkState &state, LinkHost &host, Road &road);

    // Rewrites the adapter firmware from the image that fits the adapter and mode.
    AdapterStatus UpdateAdapterFirmware(uint8_t bootloaderMode);
    // Checks the version after an update and resets the target.
    AdapterStatus VerifyAdapterFirmware();
    // Serial adapter: rewrites the bootloader, then restarts it.
    AdapterStatus UpdateAdapterBootloader(uint8_t bootloaderMode);
    AdapterStatus RestartAdapterBootloader();

    // The program's copy of an image (the power byte of a USB adapter is kept in it).
    std::vector<SectorRecord> &image(FirmwareImage which);
    FirmwareImage imageFor(uint8_t bootloaderMode) const;

private:
    CBoardProtocol &m_protocol;
    LinkState &m_state;
    LinkHost &m_host;
    Road &m_road;
    std::map<FirmwareImage, std::vector<SectorRecord>> m_images;
};

} // namespace qm::adapter
