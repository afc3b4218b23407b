#pragma once

#include "views/model/gen_reg_model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm::views {

// Bits of the trace configuration byte (SFR 0xC4 on page 0xFF).
namespace trace {
inline constexpr std::uint8_t kBranchSource = 0x80, kBranchDestination = 0x40,
                              kIsrAndReti = 0x20, kCallAndRet = 0x10, kConditional = 0x08,
                              kCompression = 0x01;
inline constexpr int kMaxLines = 64;
inline constexpr std::size_t kBufferBytes = 192; ///< 64 records of up to 3 bytes
} // namespace trace

// One cell of the trace window: a source or destination address.
struct TraceEntry
{
    RegisterField field;
    std::uint8_t bank = 0;
    std::uint8_t bankDigitPos = 0; ///< inside the label: 6 for sources, 8 for destinations
    bool valid = false;
};

// The trace record window: program-flow changes newest first, one numbered line per pair of
// source and destination. Display-only; empty entries show blank cells.
class TracRecModel : public GenRegModel
{
public:
    TracRecModel() { DefineFields(); }

    /// After identification: banked trace addresses and the derivative code letter decide
    /// how records decode and how the labels read.
    void SetBanked(bool banked) { m_banked = banked; }
    bool IsBanked() const { return m_banked; }
    void SetDerivative(std::uint8_t code) { m_derivative = code; }
    void SetRecordCount(int count);
    int recordCount() const { return m_recordCount; }
    /// (record count + 1) / 2, never more than the window's 64 lines.
    int lineCount() const;

    /// The values in `raw` (bytes as read from the trace memory), newest first.
    std::vector<std::uint32_t> DecodeTrace(std::span<const std::uint8_t> raw) const;
    void SetTraceValues(const std::vector<std::uint32_t> &values, std::uint8_t configuration);
    void ShowTraceBuffer(std::span<const std::uint8_t> raw, std::uint8_t configuration)
    {
        SetTraceValues(DecodeTrace(raw), configuration);
    }
    /// The full code address of the configured entry that a double click at `pos` hits, if
    /// that entry holds one.
    std::optional<std::uint32_t> AddressAt(int pos) const;

    const TraceEntry &source(int line) const { return m_sources[std::size_t(line)]; }
    const TraceEntry &destination(int line) const { return m_destinations[std::size_t(line)]; }
    std::uint32_t emptyValue() const { return wideValues() ? 0x3FFFF : 0xFFFF; }

    void AppendFields() override;
    void DefineFields() override;
    int FieldAt(int) override { return -1; }
    bool OnKeyDown(MaskKey key, bool shift, int visibleLines = 1) override;
    void RedrawValues() override;

private:
    // Derivatives whose records carry a bank: with a bank digit in the labels, or stored as
    // read (the 'm' and 'n' codes).
    bool bankDigits() const;
    bool wideValues() const;
    void SetEntry(TraceEntry &entry, std::uint32_t value);
    void drawEntry(TraceEntry &entry);
    std::uint32_t fullAddress(const TraceEntry &entry) const;

    std::array<TraceEntry, trace::kMaxLines> m_sources;
    std::array<TraceEntry, trace::kMaxLines> m_destinations;
    bool m_banked = false;
    std::uint8_t m_derivative = 0;
    int m_recordCount = 123;
    std::uint8_t m_configuration = 0;
};

} // namespace qm::views
