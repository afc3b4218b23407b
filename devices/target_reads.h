#pragma once

#include <cstdint>

namespace qm::devices {

/// The few target reads the device database needs, served by the adapter protocol. Each call is
/// one exchange on the user-interface thread with the protocol's own time-out; it returns 0 or an
/// adapter status, and a failed read leaves `value` as it was.
class TargetReads
{
public:
    virtual ~TargetReads() = default;

    // One SFR through the checked SFR read; family 36 reports its breakpoint count in SFR 0xF2.
    virtual std::uint32_t readSfr(std::uint8_t address, std::uint8_t &value) = 0;
    // One byte of direct space; family 7's debug logic keeps the saved code bank there.
    virtual std::uint32_t readDirect(std::uint8_t address, std::uint8_t &value) = 0;
    // One byte through the C2 direct block read; the live bank register of families 32 and 42.
    virtual std::uint32_t c2ReadDirect(std::uint8_t address, std::uint8_t &value) = 0;
};

} // namespace qm::devices
