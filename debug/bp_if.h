#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qm::debug {

struct BreakpointRecord
{
    std::unique_ptr<BreakpointRecord> next;
    uint32_t address = 0;
    int line = -1;
    std::string file;
    bool enabled = false;
    uint32_t slot = 0; // hardware slot 0-7
    uint32_t enableMask = 0;
};

// Hardware breakpoints: up to eight slots. Replaced whole on every debug-state reset.
class CBPIF
{
public:
    static constexpr int SlotCount = 8;

    CBPIF() = default;
    ~CBPIF() { ClearAll(); }
    CBPIF(const CBPIF &) = delete;
    CBPIF &operator=(const CBPIF &) = delete;

    const BreakpointRecord *GetFirst() const { return m_first.get(); }
    int count() const { return m_count; }
    uint8_t inUseMask() const { return m_inUseMask; }
    uint8_t activeMask() const { return m_activeMask; }
    uint8_t freeSlotMask() const { return m_freeSlotMask; }
    bool AnyEnabled() const;
    void ClearAll();

    // SFR addresses of the low address registers of hardware breakpoints 0-3; set per family
    // when the device is loaded, kept for families without a row.
    std::array<uint8_t, 4> lowAddressSfr{};

private:
    std::unique_ptr<BreakpointRecord> m_first;
    int m_count = 0;
    uint8_t m_inUseMask = 0;
    uint8_t m_activeMask = 0;
    uint8_t m_freeSlotMask = 0xFF;
};

} // namespace qm::debug
