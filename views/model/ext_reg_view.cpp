/*
 * Shows and edits the registers of a definition file by running its script against the target's
 * bus. load, Refresh and editValue all go through RunScript, which hands ordinary lines to runLine
 * and does the actual register access at "ReadData", between whatever set-up and clean-up the
 * script has around it. The definition's access flag chooses between one byte at the register's
 * address and a 16-bit value reached through index and value registers. Accesses pass through four
 * small wrappers that check the range and turn a status into true or false. The saved bus timing
 * is shared between "PreRead" and "PostRead" of one run.
 */
#include "ext_reg_view.h"

#include "adapter/status_codes.h"
#include "views/model/watch_values.h"

#include <cstdio>

namespace qm::views {

// One past the last address, so an access fits when address + count is no larger than this.
static constexpr std::uint64_t kXdataEnd = 0x10000;

// The bus timing SFRs PreRead slows down on page 0, and the values it sets.
static constexpr std::uint8_t kEmi0Cf = 0xA3;
static constexpr std::uint8_t kEmi0Tc = 0xA1;
static constexpr std::uint8_t kSlowConfig = 0x14;
static constexpr std::uint8_t kSlowTiming = 0xFF;

// A 16-bit view reaches its registers through these offsets from the base: the index, the
// value (high byte, then low byte) and the strobe.
static constexpr std::uint32_t kIndexOffset = 10;
static constexpr std::uint32_t kValueOffset = 11;
static constexpr std::uint32_t kStrobeOffset = 13;

static bool ok(ExtRegBus::Status status)
{
    // Zero and positive statuses both count as success.
    return status >= 0;
}

void ExtRegView::load(ExtRegDefinition definition)
{
    // The old rows must go first, because AddRegisterRows only inserts and would leave them among
    // the new ones.
    ClearRegisters();
    m_definition = std::move(definition);
    RunScript(m_definition.registerLines, false, -1, {});
}

void ExtRegView::ClearRegisters()
{
    // An empty definition also makes loaded() false, which turns Refresh into a no-op.
    m_definition = {};
    m_rows.clear();
}

void ExtRegView::Refresh()
{
    // A row count of 0 makes "ReadData" reread the existing rows instead of adding new ones.
    if (loaded())
        RunScript(0, false, -1, {});
}

bool ExtRegView::removeRow(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return false;
    // Only the row goes; the definition keeps the register. Refresh works on the remaining rows
    // and does not bring it back, but load makes all rows anew.
    m_rows.erase(m_rows.begin() + row);
    return true;
}

bool ExtRegView::editValue(int row, const std::string &text)
{
    const int width = m_definition.accessFlag ? 2 : 1;
    // A value the register cannot hold is refused before the script touches the bus.
    if (row < 0 || row >= int(m_rows.size()) || !parseWatchNumber(text, width))
        return false;
    return RunScript(0, true, row, text);
}

// Runs the lines in file order, which is also their order on the bus. A failed line does not stop
// the run, so a later "PostRead" still gets its turn. The result tells only whether a value was
// written, so read mode returns false. Write mode leaves the text in m_rows alone until the next
// read.
bool ExtRegView::RunScript(int rowCount, bool write, int row, const std::string &text)
{
    const int width = m_definition.accessFlag ? 2 : 1;
    // Forgets the timing of an earlier run, so "PostRead" can only restore what this run's
    // "PreRead" has saved.
    m_savedConfig = m_savedTiming = -1;
    bool reachedData = false;
    bool wrote = false;
    for (const std::string &line : m_definition.script) {
        const ScriptLine command = splitScriptLine(line);
        if (command.command != "ReadData") {
            runLine(command);
            continue;
        }
        // The value goes once, at the first "ReadData": after PostRead the bus timing is back
        // to the program's.
        if (write) {
            if (!reachedData)
                wrote = WriteRegisterValue(row, text, width);
        } else if (rowCount >= 1 && loaded()) {
            AddRegisterRows();
            // With three register lines and three different labels the count drops from 3 to 0,
            // and a second "ReadData" in the same script refreshes the rows.
            rowCount -= int(m_definition.registers.size());
        } else {
            RefreshRegisterValues();
        }
        reachedData = true;
    }
    if (write && !reachedData)
        wrote = WriteRegisterValue(row, text, width);
    return wrote;
}

void ExtRegView::runLine(const ScriptLine &line)
{
    const std::vector<std::uint32_t> &a = line.arguments;
    const std::uint64_t base = m_definition.baseAddress;
    const std::string &c = line.command;
    // The SFR commands take the page as an optional third argument; without it they use page 0.
    auto page = [&a] { return a.size() > 2 ? a[2] : 0u; };
    if (c == "PreRead" || c == "PostRead") {
        if (!m_definition.indirectNumber)
            return;
        if (c == "PreRead") {
            std::uint8_t value = 0;
            // The slow value is written only once the old one has been read, so a failed read
            // leaves that SFR alone and "PostRead" skips it too.
            if (readSfr(kEmi0Cf, value, 0)) {
                m_savedConfig = value;
                writeSfr(kEmi0Cf, kSlowConfig, 0);
            }
            if (readSfr(kEmi0Tc, value, 0)) {
                m_savedTiming = value;
                writeSfr(kEmi0Tc, kSlowTiming, 0);
            }
        } else {
            if (m_savedConfig >= 0)
                writeSfr(kEmi0Cf, std::uint32_t(m_savedConfig), 0);
            if (m_savedTiming >= 0)
                writeSfr(kEmi0Tc, std::uint32_t(m_savedTiming), 0);
        }
    } else if (c == "SetReg" || c == "ClrReg" || c == "SetBit" || c == "ClrBit") {
        const bool isBit = c == "SetBit" || c == "ClrBit";
        // The size tests come before a[1] is used. "ClrReg" needs only an offset, and bit numbers
        // stop at 7 because the shifts below work on one byte.
        if (a.empty() || (c != "ClrReg" && a.size() < 2) || (isBit && a[1] > 7))
            return;
        // The write goes in pairs: the next register keeps the value just read, and without
        // that value nothing is written.
        std::uint8_t bytes[2] = {};
        // At 0xFFFF the pair would leave the 64 KiB space, so the read fails and the command does
        // nothing.
        if (!read(base + a[0], bytes, 2))
            return;
        if (c == "SetReg")
            bytes[0] = std::uint8_t(a[1]);
        else if (c == "ClrReg")
            bytes[0] = 0;
        else if (c == "SetBit")
            bytes[0] = std::uint8_t(bytes[0] | (1u << a[1]));
        else
            bytes[0] = std::uint8_t(bytes[0] & ~(1u << a[1]));
        write(base + a[0], bytes, 2);
    } else if (c == "SetSFR") {
        if (a.size() >= 2)
            writeSfr(a[0], a[1] & 0xFF, page());
    } else if (c == "SetSFRBit" || c == "ClrSFRBit") {
        std::uint8_t value = 0;
        if (a.size() < 2 || a[1] > 7 || !readSfr(a[0], value, page()))
            return;
        // The SFR is read first so that its other seven bits are written back unchanged.
        const std::uint8_t mask = std::uint8_t(1u << a[1]);
        writeSfr(a[0], c == "SetSFRBit" ? value | mask : value & ~mask, page());
    } else if (c == "ReadRegUntilBitSet") {
        if (a.size() < 2 || a[1] > 7)
            return;
        // The loop polls without a pause and blocks the caller until the bit is set, a read fails
        // or the bound has passed. The clock is checked after the bit, so even a bound of zero
        // gives the register one look. The outcome goes to m_lastPoll only; the script carries on
        // either way.
        const auto end = std::chrono::steady_clock::now() + m_pollBound;
        for (;;) {
            std::uint8_t value = 0;
            if (!read(base + a[0], &value, 1)) {
                m_lastPoll = adapter::status::NoResponse;
                return;
            }
            if (value & (1u << a[1])) {
                m_lastPoll = 0;
                return;
            }
            if (std::chrono::steady_clock::now() >= end) {
                m_lastPoll = adapter::status::NoResponse;
                return;
            }
        }
    }
}

static std::string offsetText(std::uint32_t address, std::uint32_t base)
{
    char text[16];
    // At least two digits are shown: base 0xF000 and address 0xF005 give "0x05". An address below
    // the base, possible when its line stands above the "BaseAddr" line, is shown whole because
    // the difference would wrap.
    std::snprintf(text, sizeof text, "0x%.*x", 2, address >= base ? address - base : address);
    return text;
}

void ExtRegView::AddRegisterRows()
{
    for (const auto &[label, address] : m_definition.registers) {
        ExtRegRow row;
        row.record.name = label;
        row.record.symInfo = 1;
        // The parser keeps addresses at or below 0xFFFF, so the signed field holds them and
        // address() gets them back unchanged.
        row.record.address = std::int32_t(address);
        row.record.typeCode = 3;
        row.record.sfrPage = 0;
        row.offset = offsetText(address, m_definition.baseAddress);
        row.value = m_definition.accessFlag ? ReadIndirectRegister(address)
                                            : ReadDirectRegister(address);
        // The map runs upwards by label, so inserting at the front gives the descending order.
        m_rows.insert(m_rows.begin(), std::move(row));
    }
}

void ExtRegView::RefreshRegisterValues()
{
    for (ExtRegRow &row : m_rows) {
        row.value = m_definition.accessFlag ? ReadIndirectRegister(row.address())
                                            : ReadDirectRegister(row.address());
    }
}

std::string ExtRegView::shown(std::uint32_t value) const
{
    char text[16];
    // Both formats take a precision and an unsigned value, so the arguments fit either. The value
    // 5 is shown as "0x05" or "05", and 0x1234 as "0x1234" or "4660".
    std::snprintf(text, sizeof text, m_radix ? "%.*u" : "0x%.*x", 2, value);
    return text;
}

std::string ExtRegView::ReadDirectRegister(std::uint32_t address)
{
    std::uint8_t value = 0;
    return read(address, &value, 1) ? shown(value) : UnknownValue;
}

// The register number a 16-bit view writes into its index register.
static std::uint8_t registerNumber(std::uint32_t address, std::uint32_t base)
{
    // Falls back to the whole address below the base, as offsetText does, and keeps the low eight
    // bits.
    return std::uint8_t(address >= base ? address - base : address);
}

std::string ExtRegView::ReadIndirectRegister(std::uint32_t address)
{
    const std::uint64_t base = m_definition.baseAddress;
    std::uint8_t saved[3] = {};
    // Takes the index and both value bytes in one read. If it fails nothing has been written yet,
    // so there is nothing to restore.
    if (!read(base + kIndexOffset, saved, 3))
        return UnknownValue;
    // Writes go in pairs, so the byte after the index, the high value byte, is sent back as it was
    // read.
    const std::uint8_t select[2] = {registerNumber(address, m_definition.baseAddress),
                                    saved[1]};
    std::uint8_t strobe = 0;
    std::uint8_t value[2] = {};
    // The order matters: select the register, read the strobe, then fetch the value. The strobe's
    // content is not used, only the access, and && stops at the first failure.
    const bool got = write(base + kIndexOffset, select, 2)
                     && read(base + kStrobeOffset, &strobe, 1)
                     && read(base + kValueOffset, value, 2);
    // Runs after a failure too, because the index may already have changed. The two overlapping
    // pairs put back index, high byte and low byte; their statuses do not affect the result.
    write(base + kIndexOffset, saved, 2);
    write(base + kValueOffset, saved + 1, 2);
    return got ? shown(std::uint32_t(value[0]) << 8 | value[1]) : UnknownValue;
}

bool ExtRegView::WriteRegisterValue(int row, const std::string &text, int width)
{
    if (row < 0 || row >= int(m_rows.size()))
        return false;
    const std::optional<std::uint32_t> value = parseWatchNumber(text, width);
    if (!value)
        return false;
    const std::uint32_t address = m_rows[std::size_t(row)].address();
    if (!m_definition.accessFlag)
        return writeDirectRegister(address, std::uint8_t(*value));
    // The value registers take the high byte first: 0x1234 becomes 0x12, 0x34.
    const std::uint8_t bytes[2] = {std::uint8_t(*value >> 8), std::uint8_t(*value)};
    return WriteIndirectRegister(address, bytes);
}

bool ExtRegView::writeDirectRegister(std::uint32_t address, std::uint8_t value)
{
    std::uint8_t bytes[2] = {};
    // The neighbouring byte is read so that the paired write can return it unchanged. An address
    // of 0xFFFF is refused here, although ReadDirectRegister can read that single byte.
    if (!read(address, bytes, 2))
        return false;
    bytes[0] = value;
    const bool wrote = write(address, bytes, 2);
    // The result of this read is dropped; the caller learns only whether the write succeeded.
    read(address, bytes, 2);
    return wrote;
}

bool ExtRegView::WriteIndirectRegister(std::uint32_t address, const std::uint8_t value[2])
{
    const std::uint64_t base = m_definition.baseAddress;
    std::uint8_t saved[3] = {};
    if (!read(base + kIndexOffset, saved, 3))
        return false;
    const std::uint8_t select[2] = {registerNumber(address, m_definition.baseAddress),
                                    saved[1]};
    // This pair starts at the low value byte, so it repeats that byte and puts 1 into the strobe
    // register behind it. It goes last, when index and value are in place.
    const std::uint8_t strobe[2] = {value[1], 1};
    const bool wrote = write(base + kIndexOffset, select, 2)
                       && write(base + kValueOffset, value, 2)
                       && write(base + kValueOffset + 1, strobe, 2);
    // The index and value registers get back what they held, whatever happened above.
    write(base + kIndexOffset, saved, 2);
    write(base + kValueOffset, saved + 1, 2);
    return wrote;
}

bool ExtRegView::read(std::uint64_t address, std::uint8_t *buffer, std::uint32_t count)
{
    // The 64-bit sum cannot wrap for a base plus a script offset. One byte at 0xFFFF gives 0x10000
    // and passes; two bytes there do not.
    if (!m_bus || address + count > kXdataEnd)
        return false;
    return ok(m_bus->readXdata(std::uint32_t(address), buffer, count));
}

bool ExtRegView::write(std::uint64_t address, const std::uint8_t *data, std::uint32_t count)
{
    if (!m_bus || address + count > kXdataEnd)
        return false;
    return ok(m_bus->writeXdata(std::uint32_t(address), data, count));
}

bool ExtRegView::readSfr(std::uint32_t sfr, std::uint8_t &value, std::uint32_t page)
{
    // Checked before the casts below narrow the numbers; otherwise 0x1A3 would be cut to 0xA3 and
    // reach a different SFR.
    if (!m_bus || sfr < 0x80 || sfr > 0xFF || page > 0xFF)
        return false;
    return ok(m_bus->readSfr(std::uint8_t(sfr), value, std::uint16_t(page)));
}

bool ExtRegView::writeSfr(std::uint32_t sfr, std::uint32_t value, std::uint32_t page)
{
    if (!m_bus || sfr < 0x80 || sfr > 0xFF || page > 0xFF)
        return false;
    return ok(m_bus->writeSfr(std::uint8_t(sfr), std::uint8_t(value), std::uint16_t(page)));
}

} // namespace qm::views
