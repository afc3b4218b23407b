/*
 * Turns the raw bytes of a trace buffer into numbered lines of source and destination cells.
 * DecodeTrace() lists the values newest first, SetTraceValues() deals them out to the two columns
 * by the configuration byte, and SetEntry() splits off the bank and draws the cell. Cells can be
 * drawn only once the text is laid out; values set earlier stay in the entries, and RedrawValues()
 * can draw them later. AddressAt() goes the other way, from a text position back to the full code
 * address.
 */
#include "trace_rec_model.h"

#include <algorithm>
#include <cstdio>

namespace qm::views {

static bool inRange(std::uint8_t c, char low, char high)
{
    return c >= std::uint8_t(low) && c <= std::uint8_t(high);
}

// A subset of the codes in wideValues(), which adds 'm' and 'n': their records have three bytes
// too, but the value stays whole and the label gets no digit.
bool TracRecModel::bankDigits() const
{
    return m_banked && (inRange(m_derivative, 'H', 'O') || inRange(m_derivative, 'k', 'l'));
}

bool TracRecModel::wideValues() const
{
    return m_banked && (inRange(m_derivative, 'H', 'O') || inRange(m_derivative, 'k', 'n'));
}

// A negative count becomes 0, which gives no lines. Only the number is stored; nothing is laid out
// again here.
void TracRecModel::SetRecordCount(int count)
{
    m_recordCount = std::max(count, 0);
}

// Rounds up: the default 123 gives 62 lines, while 200 would give 100 and is cut to 64, the size
// of the entry arrays.
int TracRecModel::lineCount() const
{
    // The window holds 64 lines; a larger count from the device tables must not pass them.
    return std::min((m_recordCount + 1) / 2, trace::kMaxLines);
}

void TracRecModel::DefineFields()
{
    for (int line = 0; line < trace::kMaxLines; ++line) {
        TraceEntry &s = m_sources[std::size_t(line)];
        TraceEntry &d = m_destinations[std::size_t(line)];
        InitWordField(s.field, "HHHH", "%0.4X", kBlack, "", line, true, 256);
        InitWordField(d.field, "HHHH", "%0.4X", kBlack, "", line, true, 256);
        // Index of the digit within the label that AppendFields() builds: character 6 in "[00]
        // b3:" and character 8 in "  [00] b3:". A change to either label format must change these
        // too.
        s.bankDigitPos = 6;
        d.bankDigitPos = 8;
        s.field.value = d.field.value = 0xFFFF;
        s.valid = d.valid = false;
    }
}

void TracRecModel::AppendFields()
{
    AppendValue("UUUUUU        UUUUUUUUUUU", "source        destination", 0);
    EndLine();
    for (int line = 0; line < lineCount(); ++line) {
        char text[32];
        TraceEntry &s = m_sources[std::size_t(line)];
        TraceEntry &d = m_destinations[std::size_t(line)];
        std::snprintf(text, sizeof text, "[%02x] ", unsigned(line));
        s.field.label = text;
        std::snprintf(text, sizeof text, "  [%02x] ", unsigned(line));
        d.field.label = text;
        if (bankDigits()) {
            s.field.label += "b" + std::string(1, char('0' + s.bank)) + ":";
            d.field.label += "b" + std::string(1, char('0' + d.bank)) + ":";
        } else if (!m_banked || wideValues()) {
            d.field.label.insert(0, "     ");
        }
        AppendWordField(s.field, false);
        AppendWordField(d.field, true);
    }
}

std::vector<std::uint32_t> TracRecModel::DecodeTrace(std::span<const std::uint8_t> raw) const
{
    const int n = lineCount();
    // Bytes past the end of a short buffer read as 0xFF, so a missing two-byte record becomes
    // 0xFFFF, the empty value of the unbanked case.
    const auto byteAt = [raw](std::size_t i) -> std::uint32_t {
        return i < raw.size() ? raw[i] : 0xFF;
    };
    std::vector<std::uint32_t> values(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        // The buffer has its oldest record first: with 62 two-byte records, value 0 comes from
        // record 61, bytes 122 and 123.
        const std::size_t k = std::size_t(n - 1 - i);
        if (!m_banked) {
            values[std::size_t(i)] = byteAt(2 * k) | byteAt(2 * k + 1) << 8;
        } else if (wideValues()) {
            std::uint32_t v = byteAt(3 * k) | byteAt(3 * k + 1) << 8 | byteAt(3 * k + 2) << 16;
            // 17 set bits mark an empty record as well; mapping them to emptyValue() leaves
            // SetEntry() a single comparison.
            if (v == 0x1FFFF)
                v = 0x3FFFF;
            values[std::size_t(i)] = v;
        }
    }
    return values;
}

void TracRecModel::SetEntry(TraceEntry &entry, std::uint32_t value)
{
    entry.bank = 0;
    entry.valid = value != emptyValue();
    // Splits a linear address into a 32K bank and a 16-bit address in the upper half: 0x1A345
    // gives bank 3 and 0xA345. Values up to 0x7FFF stay as they are, with bank 0.
    if (entry.valid && bankDigits() && value > 0x7FFF) {
        entry.bank = std::uint8_t(value >> 15);
        value = (value & 0x7FFF) | 0x8000;
    }
    entry.field.value = value;
    drawEntry(entry);
}

void TracRecModel::SetTraceValues(const std::vector<std::uint32_t> &values,
                                  std::uint8_t configuration)
{
    const int lines = lineCount();
    for (int line = 0; line < lines; ++line) {
        SetEntry(m_sources[std::size_t(line)], emptyValue());
        SetEntry(m_destinations[std::size_t(line)], emptyValue());
    }
    const bool source = configuration & trace::kBranchSource;
    const bool destination = configuration & trace::kBranchDestination;
    const auto value = [&values](std::size_t i) { return values[i]; };
    for (int line = 0; line < lines; ++line) {
        const std::size_t k = std::size_t(line);
        if (source && destination) {
            if (2 * k < values.size())
                SetEntry(m_destinations[k], value(2 * k));
            if (2 * k + 1 < values.size())
                SetEntry(m_sources[k], value(2 * k + 1));
        } else if (source && k < values.size()) {
            SetEntry(m_sources[k], value(k));
        } else if (destination && k < values.size()) {
            SetEntry(m_destinations[k], value(k));
        }
    }
    // AddressAt() needs this to know which columns a click can hit.
    m_configuration = configuration;
}

void TracRecModel::drawEntry(TraceEntry &entry)
{
    RegisterField &field = entry.field;
    // textEnd is the position just past the four digits. Without a layout, or with an end outside
    // the text, there is nothing to draw on.
    if (!laidOut() || field.textEnd < 4 || field.textEnd > length())
        return;
    const int from = field.textEnd - 4;
    const int labelStart = from - int(field.label.size());
    if (bankDigits() && labelStart >= 0) {
        const int at = labelStart + entry.bankDigitPos;
        if (at < from)
            setDisplayChar(at, char('0' + entry.bank));
    }
    // The cell shows bits 0 to 15 only, so a wider value of the 'm' and 'n' codes appears cut,
    // though AddressAt() still returns it whole.
    char text[16];
    if (readOnly() && entry.valid)
        std::snprintf(text, sizeof text, "????");
    else if (entry.valid)
        std::snprintf(text, sizeof text, "%04X", unsigned(field.value & 0xFFFF));
    else
        std::snprintf(text, sizeof text, "    ");
    for (int i = 0; i < 4; ++i)
        setDisplayChar(from + i, text[i]);
    setColour(std::max(labelStart, 0), field.textEnd, kBlack);
}

void TracRecModel::RedrawValues()
{
    for (int line = 0; line < lineCount(); ++line) {
        drawEntry(m_sources[std::size_t(line)]);
        drawEntry(m_destinations[std::size_t(line)]);
    }
}

bool TracRecModel::OnKeyDown(MaskKey, bool, int)
{
    // Display-only: keys neither move nor type; copying is the widget's.
    setKeyHandled(true);
    return true;
}

// Undoes the split in SetEntry(): bank 3 with 0xA345 gives 0x2345 | 0x18000 = 0x1A345.
std::uint32_t TracRecModel::fullAddress(const TraceEntry &entry) const
{
    if (bankDigits() && entry.bank != 0)
        return (entry.field.value & 0x7FFF) | std::uint32_t(entry.bank) << 15;
    return entry.field.value;
}

std::optional<std::uint32_t> TracRecModel::AddressAt(int pos) const
{
    const bool source = m_configuration & trace::kBranchSource;
    const bool destination = m_configuration & trace::kBranchDestination;
    // Takes the first configured cell that ends at or after `pos`, so a click on a label counts
    // for the address behind it. An empty cell ends the search without an address.
    for (int line = 0; line < lineCount(); ++line) {
        const TraceEntry *hit = nullptr;
        if (source && m_sources[std::size_t(line)].field.textEnd >= pos)
            hit = &m_sources[std::size_t(line)];
        else if (destination && m_destinations[std::size_t(line)].field.textEnd >= pos)
            hit = &m_destinations[std::size_t(line)];
        if (hit)
            return hit->valid ? std::optional<std::uint32_t>(fullAddress(*hit)) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace qm::views
