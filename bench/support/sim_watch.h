/*
 * Implements three watch interfaces, in which reading memory is the one operation that reaches the
 * simulated target. Writes, commits and SFR snapshots return fixed codes and change nothing. Names
 * are looked up in a vector that the benchmark fills, for which watchSymbol makes the records, and
 * the context answers with constants, so nothing waits for a user. SpacesWatchMemory keeps only a
 * reference, so the memory spaces must outlive it.
 */
#pragma once

// The watch window's target, symbols and context over the benchmarks' simulated part.

#include "debug/memory_spaces.h"
#include "objfiles/omf_records.h"
#include "views/model/watch_page.h"

#include <string>
#include <vector>

namespace qm::bench {

// The debug engine's memory spaces; the pass cache switches the external RAM block cache as
// the program's watch commands do.
class SpacesWatchMemory final : public views::WatchMemory
{
public:
    explicit SpacesWatchMemory(debug::MemorySpaces &spaces) : m_spaces(spaces) { }
    std::int32_t read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
                      std::uint8_t space) override
    {
        return m_spaces.ReadTargetMemory(buffer, address, length, space);
    }
    std::int32_t write(const std::uint8_t *, std::uint32_t, std::uint32_t, std::uint8_t) override
    {
        return 0;
    }
    bool connected() const override { return true; }
    std::int32_t commit(const std::uint8_t *, std::uint32_t, std::uint32_t,
                        std::uint8_t) override
    {
        return -1;
    }
    std::int32_t readSfrSnapshot(std::uint8_t *, std::uint8_t, std::uint32_t,
                                 std::uint16_t) override
    {
        return -1;
    }
    void setPassCache(bool on) override
    {
        if (!useCache)
            return;
        m_spaces.setXdataReadCacheSwitch(on);
    }
    // When false, setPassCache forwards neither on nor off and the spaces keep the setting they
    // had. Change it between passes: clearing it while the switch is on would leave the switch on.
    bool useCache = true;

private:
    debug::MemorySpaces &m_spaces;
};

class WatchSymbols final : public views::WatchSymbolSource
{
public:
    std::vector<objfiles::OmfSymbolRecord> table;
    // Scans from the front, so the first of several equal names wins, and a miss leaves out
    // untouched. The cost grows with the table.
    bool FindSymbol(const std::string &name, objfiles::OmfSymbolRecord &out) const override
    {
        for (const auto &r : table) {
            if (r.name == name) {
                out = r;
                return true;
            }
        }
        return false;
    }
    // The module is ignored, as it is in LookupScopedSymbol, so equal names in two modules cannot
    // be told apart.
    bool FindSymbolInModule(const std::string &name, const std::string &, int,
                            objfiles::OmfSymbolRecord &out) const override
    {
        return FindSymbol(name, out);
    }
    bool LookupScopedSymbol(const std::string &name, const std::string &, const std::string &,
                            objfiles::OmfSymbolRecord &out) const override
    {
        return FindSymbol(name, out);
    }
};

// An SDCC project on family 15, connected and halted.
class WatchBenchContext final : public views::WatchContext
{
public:
    int vendor() const override { return 5; }
    bool hitechPro() const override { return false; }
    int family() const override { return 15; }
    std::string activeDocumentPath() const override { return {}; }
    bool connectedIdle() const override { return true; }
    std::optional<int> askSfrPage() override { return std::nullopt; }
};

inline objfiles::OmfSymbolRecord watchSymbol(const std::string &name, int memoryClass,
                                             int address, int type)
{
    // memoryClass becomes the whole of symInfo; fields not set here stay as default construction
    // leaves them.
    objfiles::OmfSymbolRecord r;
    r.name = name;
    r.symInfo = std::uint32_t(memoryClass);
    r.address = address;
    r.displayType = type;
    return r;
}

} // namespace qm::bench
