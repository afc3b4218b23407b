#pragma once

#include "adapter/board_protocol.h"
#include "adapter/link_host.h"
#include "adapter/status_codes.h"
#include "devices/device_session.h"

#include <array>
#include <bitset>
#include <cstdint>

namespace qm::adapter {

// The target data RAM as the debug engine and the debug windows reach it: direct-space reads
// and writes and the 256-byte on-board RAM image. Reads and writes need a halted target. UI
// thread only.
class TargetRam
{
public:
    static constexpr int ImageSize = 256;

    // What the RAM helpers need of the debug session above them.
    class Session
    {
    public:
        virtual ~Session() = default;
        // The session's run state; reads and writes need Halted.
        virtual uint8_t runState() const = 0;
        // The engine's read of a memory space (0x12 internal RAM).
        virtual AdapterStatus readTargetMemory(uint8_t space, uint32_t address, uint32_t count,
                                               uint8_t *buffer) = 0;
        // Switches the engine's memory cache and returns what it was. Optional: an engine
        // without a cache keeps the default, which switches nothing.
        virtual bool setMemoryCache(bool on)
        {
            (void)on;
            return false;
        }
    };

    // Without a session (the helpers alone) the target counts as halted, the image is read
    // through ReadOnboardRam and the low bytes are not read again.
    TargetRam(CBoardProtocol &protocol, LinkHost &host, const devices::DeviceSession &device,
              Session *session = nullptr);

    AdapterStatus ReadRAM(uint32_t count, uint8_t address, uint8_t *buffer);
    AdapterStatus WriteRAM(uint32_t count, uint8_t address, const uint8_t *data);

    AdapterStatus ReadOnboardRam(uint32_t count, uint8_t address, uint8_t *buffer);
    AdapterStatus WriteOnboardRam(uint32_t count, uint8_t address, const uint8_t *data);
    // Stores a byte read from the target; a byte the user edited and that has not been written
    // yet keeps the edit.
    void SetRamImageByte(uint32_t address, uint8_t value);
    int WriteRamImage(uint32_t count, uint32_t address, const uint8_t *data);
    const std::array<uint8_t, ImageSize> &ramImage() const { return m_image; }
    bool ramImageValid() const { return m_imageValid; }
    void invalidateRamImage() { m_imageValid = false; }
    // Edited image bytes that no WriteOnboardRam has carried to the target yet.
    bool ramEditPending(uint32_t address) const
    {
        return address < ImageSize && m_pending.test(address);
    }
    bool hasPendingRamEdits() const { return m_pending.any(); }
    // A download or reset replaces what the program holds: an edit typed before it is dropped.
    void discardRamEdits() { m_pending.reset(); }

    // After a PC read: data bytes 0-2 as the program has them (the debug logic's copies) go
    // into the image through the engine's read of internal RAM. Without that hook nothing is
    // read.
    AdapterStatus RereadLowRamBytes();
    // After a reset or a download: image bytes 0-2 go back to the target.
    AdapterStatus RestoreLowRamBytes();

    AdapterStatus ReadDirectWord(uint8_t address, uint8_t *buffer);
    AdapterStatus ReadDirectByte(uint8_t *buffer, uint8_t address);
    AdapterStatus WriteDirectByte(uint8_t address, uint8_t value);

    // Reads of the image fill: 32 blocks of 8 bytes from address 0.
    static constexpr int ImageBlocks = 32;
    static constexpr int ImageBlockSize = 8;

private:
    bool halted() const;
    int ramSize() const;
    // The debug logic keeps its own copies of data bytes 0-2 while halted.
    uint8_t lowByteRegister(uint32_t address) const;

    CBoardProtocol &m_protocol;
    LinkHost &m_host;
    const devices::DeviceSession &m_device;
    Session *m_session = nullptr;
    std::array<uint8_t, ImageSize> m_image{};
    std::bitset<ImageSize> m_pending;
    bool m_imageValid = false;
};

} // namespace qm::adapter
