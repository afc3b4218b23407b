#pragma once

#include "adapter/status_codes.h"

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <span>

namespace qm::debug {

class PeripheralBus;

// The Durnet Ethernet controller's registers in external data.
namespace durnet {
inline constexpr std::uint16_t RxPort = 0x2002;
inline constexpr std::uint16_t TxPort = 0x2004;
inline constexpr std::uint16_t FlashData = 0x2005;     ///< reads move the flash address on
inline constexpr std::uint16_t BufferAddress = 0x2008; ///< high byte, then low byte
inline constexpr std::uint16_t KeyPrefix = 0x2066;     ///< written back with each key byte
inline constexpr std::uint16_t FlashAddress = 0x2068;  ///< low byte, then high byte
inline constexpr std::uint16_t EraseStart = 0x2069;    ///< pair (high address byte, 1)
inline constexpr std::uint16_t Status = 0x207B;
inline constexpr std::uint8_t EraseFinished = 0x01;
inline constexpr std::uint8_t WriteFinished = 0x02;
/// The bytes the controller's flash key register takes before each erase and byte write, in
/// order. Unconfirmed: the controller's unlock sequence as published for its family.
inline constexpr std::uint8_t kFlashKey[2] = {0xA5, 0xF1};
/// A byte write: the pair (kByteWriteLead, value) at FlashData, so the value lands at the
/// register after it. Unconfirmed, as the key.
inline constexpr std::uint8_t kByteWriteLead = 0;

inline constexpr std::uint32_t FlashSize = 8192;
inline constexpr std::uint32_t PageSize = 512;
inline constexpr int Pages = 16;
inline constexpr int MacPage = 15; ///< holds the controller's MAC address
inline constexpr std::uint32_t RxSize = 4096;
inline constexpr std::uint32_t TxSize = 2048;
inline constexpr std::chrono::milliseconds kStatusPollBound{2000};
} // namespace durnet

/// The host side of the Durnet controller's memories (spaces 42-47): the flash image with its
/// marks (edited bytes, dirty pages, pages that need an erase), and the copies of the receive
/// and transmit buffers. Every controller sequence puts the address registers it changes back
/// on every exit and returns its first failure. User-interface thread only; the target halted.
class DurnetMemory
{
public:
    DurnetMemory() { FreeDurnetBuffers(); }

    /// Space 42: `count` flash bytes from `address`. Bytes that hold an edit keep (and show) it;
    /// the others take the controller's value. Without a bus: not connected.
    adapter::AdapterStatus ReadDurnetFlash(PeripheralBus *bus, std::uint8_t *buffer,
                                           std::uint32_t address, std::uint32_t count);
    /// Spaces 44 / 46: buffer bytes through their port, kept in the copy.
    adapter::AdapterStatus ReadDurnetRxBuffer(PeripheralBus *bus, std::uint8_t *buffer,
                                              std::uint32_t address, std::uint32_t count);
    adapter::AdapterStatus ReadDurnetTxBuffer(PeripheralBus *bus, std::uint8_t *buffer,
                                              std::uint32_t address, std::uint32_t count);
    /// Space 43: edits into the image, marked, and their pages marked dirty (and for erase when
    /// a bit goes from 0 to 1). Nothing is sent. Always 1.
    int WriteDurnetFlashImage(std::uint32_t count, std::uint32_t address,
                              const std::uint8_t *data);
    /// Spaces 45 / 47: into the copy and to the controller at once.
    adapter::AdapterStatus WriteDurnetRxBuffer(PeripheralBus *bus, std::uint32_t count,
                                               std::uint32_t address, const std::uint8_t *data);
    adapter::AdapterStatus WriteDurnetTxBuffer(PeripheralBus *bus, std::uint32_t count,
                                               std::uint32_t address, const std::uint8_t *data);

    /// The write-back: each dirty page in order, erased first when it must be (the MAC page
    /// only after the user agreed; Cancel drops every pending edit), with the bytes the image
    /// does not hold read from the controller before the erase. A page's marks clear once it
    /// is programmed; a failure keeps the marks of that page and the ones after it, shows
    /// "Error updating Durnet Flash" with the status text and is returned. A status bit that
    /// does not come within `pollBound` gives 0x81000011.
    adapter::AdapterStatus ProgramDurnetFlash(
        PeripheralBus &bus, std::chrono::milliseconds pollBound = durnet::kStatusPollBound);

    bool flashModified() const { return m_modified; }
    bool pageDirty(int page) const { return m_dirty[std::size_t(page)]; }
    bool pageNeedsErase(int page) const { return m_erase[std::size_t(page)]; }
    bool byteEdited(std::uint32_t index) const { return m_edited[index]; }
    std::span<const std::uint8_t, durnet::FlashSize> flashImage() const { return m_flash; }

    /// Back to the start: images 0xFF, no marks, nothing held.
    void FreeDurnetBuffers();

private:
    adapter::AdapterStatus programPage(PeripheralBus &bus, int page,
                                       std::chrono::milliseconds pollBound);
    adapter::AdapterStatus fillUnheld(PeripheralBus &bus, int page);
    void clearPage(int page);

    std::array<std::uint8_t, durnet::FlashSize> m_flash{};
    std::array<std::uint8_t, durnet::RxSize> m_rx{};
    std::array<std::uint8_t, durnet::TxSize> m_tx{};
    std::bitset<durnet::FlashSize> m_edited; ///< typed, not yet programmed
    std::bitset<durnet::FlashSize> m_held;   ///< read from the controller or typed
    std::bitset<durnet::Pages> m_dirty;
    std::bitset<durnet::Pages> m_erase;
    bool m_modified = false;
};

} // namespace qm::debug
