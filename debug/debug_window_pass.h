#pragma once

#include "adapter/status_codes.h"
#include "debug/core_sfr_table.h"
#include "devices/target_device_record.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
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
    const std::vector<WindowSlot> &refreshOrder() const { return m_refresh; }
    const std::vector<WindowSlot> &writeBackOrder() const { return m_writeBack; }

    AdapterStatus RefreshAllDebugWindows();
    AdapterStatus WriteBackDebugWindows();

    // During a refresh: runs `read` for a page not read yet in this pass and marks it read
    // when it succeeds. Outside a refresh (a window opened by its command) `read` always runs:
    // edits written or a run since the last pass may have changed the page.
    AdapterStatus readPageOnce(uint16_t page, const std::function<AdapterStatus()> &read);
    bool inRefresh() const { return m_inRefresh; }
    /// Counts the refreshes from 1, so a cache of the pass's reads knows a new pass began.
    std::uint64_t refreshNumber() const { return m_refreshNumber; }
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
    bool m_inRefresh = false;
    std::uint64_t m_refreshNumber = 0;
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

// An edited register of a peripheral window, as the write-back sends it.
struct RegisterFieldWrite
{
    std::array<std::uint8_t, 4> addresses{}; ///< SFRs of value bits 0-7, 8-15, 16-23, 24-31
    std::uint16_t page = 256;                ///< 256: not paged
    std::uint8_t kind = 0;                   ///< 0 one byte, 1 two, 2 four, 3 three
    std::uint32_t value = 0;
    bool programCounter = false; ///< the "pc     = " item, written as the core's PC
    bool edited = true;          ///< cleared once the register is written
};

// The connected chip as the register write-back sees it: which SFRs its debug logic copies.
struct RegisterFieldChip
{
    std::uint16_t family = 0;
    std::uint8_t derivative = 0;
    bool c2 = false;
    bool writeOnce = false;
    devices::HaltRegisterMap haltMap{};
};

// Where the register write-back sends its bytes. Each write answers the target's status; the
// first failure ends the write-back.
class RegisterFieldTarget
{
public:
    virtual ~RegisterFieldTarget() = default;
    /// Through the C2 SFR command (the C2-only SFRs).
    virtual AdapterStatus c2WriteSfr(std::uint8_t sfr, std::uint8_t value) = 0;
    /// A byte of direct space (the debug logic's copies live at 0x20-0x3F while halted).
    virtual AdapterStatus writeDirectByte(std::uint8_t address, std::uint8_t value) = 0;
    /// An SFR on its page (256: unpaged), the page register put back after.
    virtual AdapterStatus writeSfr(std::uint8_t sfr, std::uint8_t value, std::uint16_t page) = 0;
    virtual AdapterStatus setProgramCounter(std::uint16_t value) = 0;
};

// The debug logic's copy that the halt snapshot of `page` shows in place of `sfr`, if any: the
// halted core's ACC, PSW, DPL and DPH always, and the family's saved SFRs.
std::optional<std::uint8_t> debugCopyOf(const RegisterFieldChip &chip, std::uint8_t sfr,
                                        std::uint16_t page);

// Writes every edited item, least significant byte first, and clears its flag. A byte the
// snapshot shows from a copy goes to that copy, so the core takes it when it runs; the C2-only
// SFRs go through the C2 SFR command. An item with an address below the SFRs is not a plain
// register and is left to its own writer. The first failure stops the list and is returned.
AdapterStatus WriteBackRegisterFields(std::span<RegisterFieldWrite> items,
                                      const RegisterFieldChip &chip, RegisterFieldTarget &target);

} // namespace qm::debug
