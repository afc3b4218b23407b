#pragma once

#include "sim/target_model.h"

#include <array>
#include <cstdint>
#include <optional>

namespace qm::peripherals {

// The real-time clock's interface as a model: 0xAC address (bit 7 busy while an access runs,
// bit 6 write back), 0xAD data, 0xAE control; register 15 streams the backup RAM from the
// address in register 14. Usable without a simulator through read and write, or as the hook of
// page 0 of a model.
class RtcInterface : public sim::SfrHook
{
public:
    static constexpr std::uint8_t AddressSfr = 0xAC, DataSfr = 0xAD, ControlSfr = 0xAE;

    RtcInterface() = default;
    /// Attaches to page 0 of `target`; this must outlive the model's use of it.
    explicit RtcInterface(sim::TargetModel &target);

    std::array<std::uint8_t, 20> regs{};
    std::array<std::uint8_t, 64> ram{};
    std::uint8_t address = 0, control = 0;
    bool stuckBusy = false;
    bool ram15 = true; ///< register 15 is the backup RAM's port (not on family 42)

    /// The SFR's value; nothing for an SFR the interface does not own.
    std::optional<std::uint8_t> read(std::uint8_t sfr);
    /// False for an SFR the interface does not own.
    bool write(std::uint8_t sfr, std::uint8_t value);

    std::uint8_t readSfr(std::uint8_t address, std::uint8_t page) override;
    void writeSfr(std::uint8_t address, std::uint8_t page, std::uint8_t value) override;
};

} // namespace qm::peripherals
