#pragma once

#include "views/model/ext_reg_file.h"
#include "views/model/watch_symbol.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::views {

// What an external register view reaches of the target: external data through the family's
// external-memory road and SFRs on a page. Each returns the adapter status (below 0 failed).
class ExtRegBus
{
public:
    using Status = std::int32_t;
    virtual Status readXdata(std::uint32_t address, std::uint8_t *buffer, std::uint32_t count)
        = 0;
    virtual Status writeXdata(std::uint32_t address, const std::uint8_t *data,
                              std::uint32_t count)
        = 0;
    virtual Status readSfr(std::uint8_t address, std::uint8_t &value, std::uint16_t page) = 0;
    virtual Status writeSfr(std::uint8_t address, std::uint8_t value, std::uint16_t page) = 0;

protected:
    ~ExtRegBus() = default;
};

// One register row as the view shows it. Its record is a watch of the register: name the
// label, external data, the register's address, an unsigned char, page 0.
struct ExtRegRow
{
    WatchSymbol record;
    std::string value; ///< "??" when it could not be read
    std::string offset;

    const std::string &label() const { return record.name; }
    std::uint32_t address() const { return std::uint32_t(record.address); }
};

// The rows of one definition file and the script that reaches them. The rows are in
// descending label order, as each is put on top of the ones before.
class ExtRegView
{
public:
    using Status = ExtRegBus::Status;

    /// Not owned; null reads every value as "??" and writes nothing.
    void setBus(ExtRegBus *bus) { m_bus = bus; }
    /// The longest wait of "ReadRegUntilBitSet" (one second).
    void setPollBound(std::chrono::steady_clock::duration bound) { m_pollBound = bound; }

    /// Replaces the view's file and rows: the script runs once in read mode and makes the rows
    /// at its "ReadData" line (a script without one shows none).
    void load(ExtRegDefinition definition);
    bool loaded() const { return !m_definition.registers.empty(); }
    const ExtRegDefinition &definition() const { return m_definition; }
    const std::vector<ExtRegRow> &rows() const { return m_rows; }

    void ClearRegisters();
    /// The script in read mode over the existing rows; nothing while no file is loaded.
    void Refresh();
    /// 0 hexadecimal, 1 decimal; shown from the next read.
    void SetRadix(int radix) { m_radix = radix ? 1 : 0; }
    int GetRadix() const { return m_radix; }
    /// The Delete key's removal; false without such a row.
    bool removeRow(int row);

    /// The script in write mode for the typed text of a row's value: written once, at the
    /// script's "ReadData" line, or after its last line when it has none. False (and nothing
    /// written) when the text is no number or too wide for the register.
    bool editValue(int row, const std::string &text);
    /// The status of the last "ReadRegUntilBitSet" (0 when none ran or it saw its bit).
    Status lastPollStatus() const { return m_lastPoll; }

    /// The script run: `rowCount` registers still wait for their rows.
    bool RunScript(int rowCount, bool write, int row, const std::string &text);

private:
    void runLine(const ScriptLine &line);
    void AddRegisterRows();
    void RefreshRegisterValues();
    bool WriteRegisterValue(int row, const std::string &text, int width);
    std::string ReadDirectRegister(std::uint32_t address);
    std::string ReadIndirectRegister(std::uint32_t number);
    bool WriteIndirectRegister(std::uint32_t number, const std::uint8_t value[2]);
    bool writeDirectRegister(std::uint32_t address, std::uint8_t value);
    std::string shown(std::uint32_t value) const;

    // Bus accesses at absolute addresses; one that would leave the 64 KiB space, or an SFR
    // address or page out of range, fails without reaching the bus.
    bool read(std::uint64_t address, std::uint8_t *buffer, std::uint32_t count);
    bool write(std::uint64_t address, const std::uint8_t *data, std::uint32_t count);
    bool readSfr(std::uint32_t sfr, std::uint8_t &value, std::uint32_t page);
    bool writeSfr(std::uint32_t sfr, std::uint32_t value, std::uint32_t page);

    ExtRegBus *m_bus = nullptr;
    ExtRegDefinition m_definition;
    std::vector<ExtRegRow> m_rows;
    int m_radix = 0;
    std::chrono::steady_clock::duration m_pollBound = std::chrono::seconds(1);
    Status m_lastPoll = 0;
    // The bus timing PreRead saved for PostRead (EMI0CF, EMI0TC); absent when not read.
    int m_savedConfig = -1;
    int m_savedTiming = -1;
};

} // namespace qm::views
