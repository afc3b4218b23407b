#pragma once

#include "views/model/target_memory.h"

#include <cstdint>
#include <functional>

namespace qm::debug {
class MemorySpaces;
} // namespace qm::debug

namespace qm::views {

// The debug windows' target memory as functions the frame binds at creation: the debug
// session's memory spaces in the program. Until they are bound the target reads as not
// connected, so the windows show '?' and take no typing.
class BoundTargetMemory : public TargetMemory
{
public:
    using Read = std::function<std::int32_t(std::uint8_t *buffer, std::uint32_t address,
                                            std::uint32_t length, std::uint8_t space)>;
    using Write = std::function<std::int32_t(const std::uint8_t *data, std::uint32_t address,
                                             std::uint32_t length, std::uint8_t space)>;

    BoundTargetMemory() = default;
    BoundTargetMemory(Read read, Write write, std::function<bool()> connected);

    /// Reads and writes through the memory spaces' ReadTargetMemory and WriteTargetMemory;
    /// `spaces` must outlive the result. A write changes the engine's image only: the
    /// write-back before the target runs sends it.
    static BoundTargetMemory over(debug::MemorySpaces &spaces, std::function<bool()> connected);

    std::int32_t read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
                      std::uint8_t space) override;
    std::int32_t write(const std::uint8_t *data, std::uint32_t address, std::uint32_t length,
                       std::uint8_t space) override;
    bool connected() const override;

private:
    Read m_read;
    Write m_write;
    std::function<bool()> m_connected;
};

} // namespace qm::views
