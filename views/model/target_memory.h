#pragma once

#include <cstdint>

namespace qm::views {

// The debug windows' way to the target's memory spaces; the debug session supplies it.
// Called on the user-interface thread.
class TargetMemory
{
public:
    virtual ~TargetMemory() = default;
    /// Reads `length` bytes of memory space `space` (an even code) into `buffer`. Returns an
    /// adapter status: 0 or above is success, below 0 (0x81xxxxxx) a failure, after which the
    /// buffer's contents mean nothing.
    virtual std::int32_t read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
                              std::uint8_t space) = 0;
    /// Writes through memory space `space` (the odd code). Above 0 is success; 0 or below means
    /// the byte was refused (reserved area, lock byte, write protection, a failed write) and the
    /// engine has told the user why.
    virtual std::int32_t write(const std::uint8_t *data, std::uint32_t address,
                               std::uint32_t length, std::uint8_t space) = 0;
    virtual bool connected() const = 0;
};

} // namespace qm::views
