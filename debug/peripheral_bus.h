#pragma once

#include "adapter/status_codes.h"

#include <cstdint>
#include <span>

namespace qm::adapter {
class CBoardProtocol;
class ConnectRoad;
struct LinkState;
} // namespace qm::adapter
namespace qm::devices {
class DeviceSession;
} // namespace qm::devices

namespace qm::debug {

class CSFRIF;
class MemorySpaces;

using adapter::AdapterStatus;

// What the peripheral register sequences (RTC, DMA, USB, indirect SFRs, CAN, trace, cache,
// external controllers) reach of the target. User-interface thread only; the target is halted
// unless a member says otherwise. Every member returns the adapter's status and, when the link,
// device or memory road it needs is not there, NotConnected with nothing sent. A failed call
// leaves the target as the underlying road leaves it: restoring is the caller's business (see
// RestoreGuard).
class PeripheralBus
{
public:
    virtual ~PeripheralBus() = default;

    /// The identified chip's family code; -1 without a device record.
    virtual int family() const = 0;
    /// The chip is reached through C2 (else JTAG).
    virtual bool isC2() const = 0;

    // SFRs on a page (kUnpaged: the current one) with the program's page saved, switched and
    // restored around the access.
    virtual AdapterStatus readSfr(std::uint8_t address, std::uint8_t &value,
                                  std::uint16_t page) = 0;
    virtual AdapterStatus writeSfr(std::uint8_t address, std::uint8_t value,
                                   std::uint16_t page) = 0;
    virtual AdapterStatus getSfrPage(std::uint16_t &page) = 0;
    virtual AdapterStatus setSfrPage(std::uint16_t page) = 0;

    // The C2 SFR commands: no page handling; the page register is read and written as any SFR.
    virtual AdapterStatus readSfrC2(std::uint8_t address, std::uint8_t &value) = 0;
    virtual AdapterStatus writeSfrC2(std::uint8_t address, std::uint8_t value) = 0;
    virtual AdapterStatus getSfrPageC2(std::uint16_t &page) = 0;
    virtual AdapterStatus setSfrPageC2(std::uint16_t page) = 0;

    // The indirect USB0 registers behind 0x96/0x97 (see CSFRIF): `registers` is indexed by
    // register number and must reach first + count.
    virtual AdapterStatus readUsbRegisters(std::span<std::uint8_t> registers, std::uint8_t first,
                                           std::uint8_t count, std::uint8_t index) = 0;
    virtual AdapterStatus writeUsbRegisters(std::span<std::uint8_t> registers,
                                            std::uint8_t first, std::uint8_t count,
                                            std::uint8_t index) = 0;

    // JTAG indirect registers (IR, width in bits) and the debug logic's run control.
    virtual AdapterStatus readJtagIndirect(std::uint8_t ir, std::uint8_t bits,
                                           std::uint32_t &value) = 0;
    virtual AdapterStatus writeJtagIndirect(std::uint8_t ir, std::uint8_t bits,
                                            std::uint32_t value) = 0;
    virtual AdapterStatus jtagRunControl(std::uint8_t state, std::uint8_t argument) = 0;
    virtual AdapterStatus jtagWriteDsrPort(std::uint32_t value) = 0;

    /// Halts a running target through the connect road (its poll and time-out).
    virtual AdapterStatus haltTarget(std::uint8_t argument) = 0;

    // External data as the family reaches it (on-chip XRAM port or EMIF), uncached.
    virtual AdapterStatus readXdata(std::uint32_t count, std::uint32_t address,
                                    std::uint8_t *buffer) = 0;
    virtual AdapterStatus writeXdata(std::uint32_t count, std::uint32_t address,
                                     const std::uint8_t *data) = 0;
};

// The bus over the session's roads. The debug session owns one and binds it again whenever a
// road comes or goes (device record, connection, download road); tests bind their own.
class TargetPeripheralBus final : public PeripheralBus
{
public:
    struct Roads
    {
        adapter::CBoardProtocol *protocol = nullptr;
        const adapter::LinkState *link = nullptr;
        const devices::DeviceSession *device = nullptr;
        CSFRIF *sfrif = nullptr;
        adapter::ConnectRoad *connectRoad = nullptr;
        MemorySpaces *memory = nullptr;
    };
    void bind(const Roads &roads) { m_roads = roads; }
    const Roads &roads() const { return m_roads; }

    int family() const override;
    bool isC2() const override;
    AdapterStatus readSfr(std::uint8_t address, std::uint8_t &value,
                          std::uint16_t page) override;
    AdapterStatus writeSfr(std::uint8_t address, std::uint8_t value, std::uint16_t page) override;
    AdapterStatus getSfrPage(std::uint16_t &page) override;
    AdapterStatus setSfrPage(std::uint16_t page) override;
    AdapterStatus readSfrC2(std::uint8_t address, std::uint8_t &value) override;
    AdapterStatus writeSfrC2(std::uint8_t address, std::uint8_t value) override;
    AdapterStatus getSfrPageC2(std::uint16_t &page) override;
    AdapterStatus setSfrPageC2(std::uint16_t page) override;
    AdapterStatus readUsbRegisters(std::span<std::uint8_t> registers, std::uint8_t first,
                                   std::uint8_t count, std::uint8_t index) override;
    AdapterStatus writeUsbRegisters(std::span<std::uint8_t> registers, std::uint8_t first,
                                    std::uint8_t count, std::uint8_t index) override;
    AdapterStatus readJtagIndirect(std::uint8_t ir, std::uint8_t bits,
                                   std::uint32_t &value) override;
    AdapterStatus writeJtagIndirect(std::uint8_t ir, std::uint8_t bits,
                                    std::uint32_t value) override;
    AdapterStatus jtagRunControl(std::uint8_t state, std::uint8_t argument) override;
    AdapterStatus jtagWriteDsrPort(std::uint32_t value) override;
    AdapterStatus haltTarget(std::uint8_t argument) override;
    AdapterStatus readXdata(std::uint32_t count, std::uint32_t address,
                            std::uint8_t *buffer) override;
    AdapterStatus writeXdata(std::uint32_t count, std::uint32_t address,
                             const std::uint8_t *data) override;

private:
    Roads m_roads;
};

} // namespace qm::debug
