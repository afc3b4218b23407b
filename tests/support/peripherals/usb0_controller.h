#pragma once

#include "sim/target_model.h"

#include <array>
#include <cstdint>

namespace qm::peripherals {

// The USB0 controller of family 15 as the debugger reaches it: the address and data SFRs 0x96
// and 0x97 in front of 64 indirect registers, the clock bit of 0xA9 and 1 KB of FIFO RAM in
// xdata 0x400-0x7FF (the endpoint FIFOs fill downward from their tops). Registers 0x10-0x1F and
// 0x30-0x3F are per endpoint, chosen by INDEX (register 14); the rest are common. Attach it to
// a model of family 15 and keep it alive as long as that model.
class Usb0Controller : private sim::SfrHook, private sim::XdataHook
{
public:
    static constexpr std::uint8_t AdrSfr = 0x96;
    static constexpr std::uint8_t DatSfr = 0x97;
    static constexpr std::uint8_t ClockSfr = 0xA9;
    static constexpr std::uint8_t IndexRegister = 14;
    static constexpr std::uint8_t FreezeRegister = 11; ///< bit 7 freezes the interrupt flags
    static constexpr std::uint16_t FifoBase = 0x400;
    static constexpr std::uint16_t FifoSize = 0x400;
    static constexpr int Endpoints = 4;

    explicit Usb0Controller(sim::TargetModel &target);

    /// A register of an endpoint (the endpoint is ignored for common registers).
    std::uint8_t &reg(std::uint8_t number, int endpoint = 0);
    std::array<std::uint8_t, FifoSize> &fifoRam() { return m_fifo; }

    /// With the clock stopped, bit 7 of 0xA9 reads back as written (the host's clock test).
    bool clockRunning = true;
    /// Reads of 0x96 that still show BUSY after a register select.
    int busyReads = 0;
    /// Told on the simulator's side when a write sets the freeze bit (a test injects its fault
    /// there); null: nobody.
    class FreezeListener
    {
    public:
        virtual ~FreezeListener() = default;
        virtual void frozen() = 0;
    };
    FreezeListener *freezeListener = nullptr;
    /// Interrupt flag registers 2-10 clear when read unless register 11 bit 7 is set.
    static bool isFlagRegister(std::uint8_t number) { return number >= 2 && number <= 10; }

private:
    std::uint8_t readSfr(std::uint8_t address, std::uint8_t page) override;
    void writeSfr(std::uint8_t address, std::uint8_t page, std::uint8_t value) override;
    std::uint8_t readXdata(std::uint16_t address) override;
    void writeXdata(std::uint16_t address, std::uint8_t value) override;

    static bool perEndpoint(std::uint8_t number)
    {
        return (number >= 0x10 && number < 0x20) || number >= 0x30;
    }
    std::uint8_t readRegister(std::uint8_t number);

    std::array<std::uint8_t, 64> m_common{};
    std::array<std::array<std::uint8_t, 64>, Endpoints> m_endpoint{};
    std::array<std::uint8_t, FifoSize> m_fifo{};
    std::uint8_t m_address = 0;
    std::uint8_t m_latch = 0;
    std::uint8_t m_clock = 0;
    int m_busyLeft = 0;
};

} // namespace qm::peripherals
