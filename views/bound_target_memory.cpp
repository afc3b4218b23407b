/*
 * Passes memory reads and writes on to functions given at construction, after asking a third
 * function whether the target is connected. The answer is not kept: each access asks again, so a
 * lost connection takes effect at the next one.
 */
#include "bound_target_memory.h"

#include "adapter/status_codes.h"
#include "debug/memory_spaces.h"

namespace qm::views {

BoundTargetMemory::BoundTargetMemory(Read read, Write write, std::function<bool()> connected)
    : m_read(std::move(read))
    , m_write(std::move(write))
    , m_connected(std::move(connected))
{ }

BoundTargetMemory BoundTargetMemory::over(debug::MemorySpaces &spaces,
                                          std::function<bool()> connected)
{
    // Both lambdas hold only a reference to `spaces`, while the connection test is moved into the
    // result.
    return BoundTargetMemory(
        [&spaces](std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
                  std::uint8_t space) {
            return spaces.ReadTargetMemory(buffer, address, length, space);
        },
        [&spaces](const std::uint8_t *data, std::uint32_t address, std::uint32_t length,
                  std::uint8_t space) {
            return spaces.WriteTargetMemory(data, address, length, space);
        },
        std::move(connected));
}

std::int32_t BoundTargetMemory::read(std::uint8_t *buffer, std::uint32_t address,
                                     std::uint32_t length, std::uint8_t space)
{
    // Checked before the call because invoking an empty std::function throws; a read refused here
    // leaves `buffer` untouched.
    if (!m_read || !connected())
        return adapter::status::NotConnected;
    return m_read(buffer, address, length, space);
}

std::int32_t BoundTargetMemory::write(const std::uint8_t *data, std::uint32_t address,
                                      std::uint32_t length, std::uint8_t space)
{
    // 0 refuses the edit, so the cell keeps its old value.
    if (!m_write || !connected())
        return 0;
    return m_write(data, address, length, space);
}

bool BoundTargetMemory::connected() const
{
    // An object without a connection test counts as not connected, which covers the
    // default-constructed state.
    return m_connected && m_connected();
}

} // namespace qm::views
