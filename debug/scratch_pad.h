#pragma once

#include "adapter/board_protocol.h"
#include "adapter/status_codes.h"
#include "debug/flash_engine.h"
#include "debug/flash_host.h"
#include "devices/device_session.h"

#include <cstdint>

namespace qm::debug {

/// The scratch-pad flash behind memory spaces 24 and 25: reads into the device state's scratch
/// image, edits marked per byte until written, and the write of the whole pad before a run.
/// User-interface thread only.
class ScratchPad
{
public:
    ScratchPad(FlashEngine &flash, adapter::CBoardProtocol &protocol,
               devices::DeviceSession &device, FlashHost &host);

    /// Reads the pad into `buffer` and the image. An edited byte keeps its pending value in
    /// both, so the window shows what the next write-back sends.
    adapter::AdapterStatus ReadScratchBlock(std::uint32_t count, std::uint32_t address,
                                            std::uint8_t *buffer);
    /// An edit: the bytes go into the image and are marked. Always 1.
    int WriteScratchImage(std::uint32_t count, std::uint32_t address, const std::uint8_t *data);
    /// Callers stay below the image's 1024 bytes; a byte past it is ignored.
    void SetScratchImageByte(std::uint32_t position, std::uint8_t value);
    bool dirty() const { return m_device.state().scratchEdited.any(); }

    /// Erases (unless `skipErase`) and programs `count` bytes of the image from `address`;
    /// false after a failure, which has been told.
    bool WriteScratchPage(std::uint32_t count, std::uint32_t address, bool skipErase,
                          DownloadProgress *progress, bool verify);
    /// Writes the device's whole scratch pad from the image. After a failed page write the
    /// image stays dirty and 0x8100001A is returned; the flash access and the flash control
    /// bits are closed on every path (on the host only once the reset question ended in the
    /// target-failure recovery).
    adapter::AdapterStatus SyncFlashCache();

private:
    // The reset question; false when it ended in the target-failure recovery.
    bool askReset();

    FlashEngine &m_flash;
    adapter::CBoardProtocol &m_protocol;
    devices::DeviceSession &m_device;
    FlashHost &m_host;
};

} // namespace qm::debug
