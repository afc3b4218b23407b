#pragma once

#include "adapter/status_codes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qm::debug {

using adapter::AdapterStatus;

// What a slot's failure does to its pass.
enum class SlotFailure {
    EndsPass,         ///< the first failure ends the pass and is returned
    GoesOnIfNoClock,  ///< 0x81000026 (clock off, not supported) lets the pass go on
    NotChecked,       ///< the result is not looked at
};

// One debug window (or a group the passes treat as one) in the fixed order of the passes. A
// hidden window costs nothing: neither of its steps runs.
struct WindowSlot
{
    std::string name;
    std::function<bool()> visible;         ///< empty: always takes part
    std::function<AdapterStatus()> refresh;   ///< empty: nothing to read
    std::function<AdapterStatus()> writeBack; ///< empty: nothing to write
    SlotFailure failure = SlotFailure::EndsPass;
};

// The refresh after a halt and the write-back before a run, over the windows' slots in their
// order; the windows fill their own slots. A refresh reads each SFR page at most once.
class DebugWindowPass
{
public:
    static constexpr AdapterStatus ClockOff = adapter::statusCode(0x81000026);
    static constexpr int PageCount = 257; ///< pages 0-255 and 256, unpaged

    void setRefreshOrder(std::vector<WindowSlot> order) { m_refresh = std::move(order); }
    void setWriteBackOrder(std::vector<WindowSlot> order) { m_writeBack = std::move(order); }

    AdapterStatus RefreshAllDebugWindows();
    AdapterStatus WriteBackDebugWindows();

    // During a refresh: runs `read` for a page not read yet in this pass and marks it read
    // when it succeeds.
    AdapterStatus readPageOnce(uint16_t page, const std::function<AdapterStatus()> &read);
    bool pageRead(uint16_t page) const { return page < PageCount && m_pageRead[page]; }
    // During a write-back: true for the first caller only, so the code and Disassembly windows
    // program the flash once between them.
    bool takeFlashTurn();

private:
    static AdapterStatus run(const std::vector<WindowSlot> &order,
                             std::function<AdapterStatus()> WindowSlot::*step);

    std::vector<WindowSlot> m_refresh;
    std::vector<WindowSlot> m_writeBack;
    std::array<bool, PageCount> m_pageRead{};
    bool m_flashTaken = false;
};

// The register bank the PSW selects: its first data address.
constexpr uint8_t registerBankBase(uint8_t psw)
{
    return uint8_t(((psw >> 3) & 3) * 8);
}

// Writes the edited registers of the current bank (bit k of `edited` for Rk) at bank base + k;
// the first failure ends it.
AdapterStatus writeBackRegisterBank(uint8_t psw, uint8_t edited, std::span<const uint8_t, 8> values,
                                    const std::function<AdapterStatus(uint8_t, uint8_t)> &write);

} // namespace qm::debug
