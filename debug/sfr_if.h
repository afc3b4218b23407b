#pragma once

#include "adapter/board_protocol.h"
#include "adapter/link_host.h"
#include "adapter/link_state.h"
#include "adapter/status_codes.h"
#include "debug/core_sfr_table.h"
#include "devices/device_session.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace qm::debug {

using adapter::AdapterStatus;

// The page number that means "no paging" (or "whatever page is current").
inline constexpr std::uint16_t kUnpaged = 256;
inline constexpr int kPageSlots = 257;

// 128 SFR values of one page; byte k is the SFR at 0x80 + k.
using SfrSnapshot = std::array<std::uint8_t, 128>;

// The SFRPAGE register of a family; none for unpaged families. The C2 form treats families 5-10
// as unpaged.
std::optional<std::uint8_t> sfrPageRegister(std::uint16_t family);
std::optional<std::uint8_t> sfrPageRegisterC2(std::uint16_t family);
// The page that windows and memory spaces start in (kUnpaged for unpaged families and 5-7).
std::uint16_t defaultSfrPage(std::uint16_t family);

// Whether the connected part is read- or write-locked, asked once per halt snapshot: a locked
// part's SFRs that the snapshot reads live through C2 show as 0.
class LockCheck
{
public:
    virtual ~LockCheck() = default;
    /// Either lock byte not 0xFF. A failed read answers false (the live reads then fail too).
    virtual bool deviceLocked() = 0;
};

// SFR access with the SFR page saved, switched and restored, the halt snapshot of a page and the
// indirect USB0 registers. A failed step never leaves the program's page, its saved SFRs or the
// USB registers switched: what was changed is put back as far as the target lets it, and the
// first failure is returned. User-interface thread only.
class CSFRIF
{
public:
    CSFRIF(adapter::CBoardProtocol &protocol, const adapter::LinkState &link,
           const devices::DeviceSession &device, adapter::LinkHost &host, LockCheck &lock);
    // Not bound to a link yet: every target access answers "not connected".
    CSFRIF() = default;
    virtual ~CSFRIF() = default;
    CSFRIF(const CSFRIF &) = delete;
    CSFRIF &operator=(const CSFRIF &) = delete;

    AdapterStatus GetSfrPage(std::uint16_t &page);
    AdapterStatus GetDefaultSfrPage(std::uint16_t &page) const;
    AdapterStatus SetSfrPage(std::uint16_t page);
    AdapterStatus ReadSfr(std::uint8_t address, std::uint8_t &value, std::uint16_t page);
    // 0x8100001A (busy or running) counts as success.
    AdapterStatus WriteSfr(std::uint8_t address, std::uint8_t value, std::uint16_t page);

    // The same through the C2 SFR commands (flash CRC engine, scratch pad).
    AdapterStatus GetSfrPageC2(std::uint16_t &page);
    AdapterStatus SetSfrPageC2(std::uint16_t page);
    AdapterStatus ReadSfrPaged(std::uint8_t address, std::uint8_t &value, std::uint16_t page);
    AdapterStatus WriteSfrPaged(std::uint8_t address, std::uint8_t value, std::uint16_t page);

    // The SFRs of `page` as the halted program sees them.
    AdapterStatus ReadRegisterSnapshot(SfrSnapshot &snapshot, std::uint16_t page);

    AdapterStatus CheckUsbClock();
    AdapterStatus SelectUsbRegister(std::uint8_t index);
    AdapterStatus SaveUsbRegisters();
    AdapterStatus RestoreUsbRegisters();
    // `registers` is indexed by register number and must reach first + count.
    AdapterStatus ReadUsbRegisters(std::span<std::uint8_t> registers, std::uint8_t first,
                                   std::uint8_t count, std::uint8_t index);
    AdapterStatus WriteUsbRegisters(std::span<std::uint8_t> registers, std::uint8_t first,
                                    std::uint8_t count, std::uint8_t index);

    // The page cache: slot p holds the last snapshot of page p. Whether it is current for this
    // refresh is the window pass's to say.
    SfrSnapshot &cacheSlot(std::uint16_t page)
    {
        return (*m_cache)[page < kPageSlots ? page : kUnpaged];
    }
    // The SFR name table in use (set after every connect).
    const devices::SfrNameTable *nameTable = nullptr;

    std::uint8_t savedUsbAddress() const { return m_usbAdr; }
    std::uint8_t savedUsbData() const { return m_usbDat; }
    std::uint8_t savedUsbIndex() const { return m_usbIndex; }

    // Bit 7 of USB0ADR is polled at most this often before the register counts as stuck.
    static constexpr int UsbBusyPolls = 64;
    static constexpr std::uint8_t UsbAdr = 0x96;
    static constexpr std::uint8_t UsbDat = 0x97;
    static constexpr std::uint8_t UsbIndexRegister = 14;

private:
    struct PageOps
    {
        AdapterStatus (CSFRIF::*getPage)(std::uint16_t &);
        AdapterStatus (CSFRIF::*setPage)(std::uint16_t);
        AdapterStatus (adapter::CBoardProtocol::*read)(std::uint8_t, std::uint8_t *);
        AdapterStatus (adapter::CBoardProtocol::*write)(std::uint8_t, std::uint8_t);
    };
    AdapterStatus pagedAccess(const PageOps &ops, std::uint16_t page,
                              const std::function<AdapterStatus()> &access);
    AdapterStatus pagedRead(const PageOps &ops, std::uint8_t address, std::uint8_t &value,
                            std::uint16_t page);
    AdapterStatus pagedWrite(const PageOps &ops, std::uint8_t address, std::uint8_t value,
                             std::uint16_t page);
    AdapterStatus usbPreamble(std::uint8_t index);
    AdapterStatus walkUsbRegisters(std::span<std::uint8_t> registers, std::uint8_t first,
                                   std::uint8_t count, std::uint8_t index,
                                   const std::function<AdapterStatus(std::uint8_t)> &one);
    AdapterStatus c2Read(std::uint8_t sfr, std::uint8_t &value);
    AdapterStatus c2Write(std::uint8_t sfr, std::uint8_t value);
    bool bound() const { return m_protocol && m_link && m_device; }
    std::uint16_t family() const { return m_device ? m_device->record().familyCode : 0; }

    adapter::CBoardProtocol *m_protocol = nullptr;
    const adapter::LinkState *m_link = nullptr;
    const devices::DeviceSession *m_device = nullptr;
    adapter::LinkHost *m_host = nullptr;
    LockCheck *m_lock = nullptr;
    std::unique_ptr<std::array<SfrSnapshot, kPageSlots>> m_cache =
        std::make_unique<std::array<SfrSnapshot, kPageSlots>>();
    std::uint8_t m_usbAdr = 0;
    std::uint8_t m_usbDat = 0;
    std::uint8_t m_usbIndex = 0;
    bool m_usbClockWarned = false;
};

} // namespace qm::debug
