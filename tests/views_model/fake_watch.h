/*
 * Gives watch window code a target, symbols and surroundings that a test controls through public
 * members. The memory fake keeps real contents per space, so a written value can be read back, and
 * records the calls made on it. The symbol fake answers its three lookups from one table, which
 * watchSym helps to fill. The context fake returns preset answers and counts how often an SFR page
 * was asked for.
 */
#pragma once

#include "objfiles/omf_records.h"
#include "views/model/watch_page.h"
#include "views/model/watch_types.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

// Fakes of the watch window's seams: a halted target, a symbol table and the program around.
namespace qm::views::test {

// A halted target: code, internal RAM and external RAM, and one SFR page, with every read,
// write and commit counted.
class FakeWatchMemory : public WatchMemory
{
public:
    struct Access
    {
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
        std::uint8_t space;
        bool operator==(const Access &) const = default;
    };

    // Picks the memory by comparing codes in ascending order, so it relies on the code space's
    // values lying lowest, then the data space's, with the rest taken as external RAM. The None
    // code has no memory of its own; read turns it away before coming here.
    std::vector<std::uint8_t> &space(std::uint8_t code)
    {
        return code <= watch_space::CodeWrite    ? m_code
               : code <= watch_space::DataWrite ? m_data
                                                 : m_xdata;
    }

    std::int32_t read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
                      std::uint8_t code) override
    {
        // Counted before the checks, so failed reads count too.
        ++reads;
        // A read may end exactly at the end of its space: 16 bytes at 0xF0 fit the 0x100 bytes of
        // data RAM, 17 do not.
        if (code == watch_space::None || address + length > space(code).size())
            return -1;
        std::copy_n(space(code).begin() + address, length, buffer);
        return 0;
    }
    std::int32_t write(const std::uint8_t *data, std::uint32_t address, std::uint32_t length,
                       std::uint8_t code) override
    {
        // Recorded before the refusal, so a test can see what was attempted. The result is the
        // number of bytes written, which is 0 for a refused write.
        writes.push_back({address, {data, data + length}, code});
        if (refuseWrites)
            return 0;
        std::copy_n(data, length, space(code).begin() + address);
        return std::int32_t(length);
    }
    bool connected() const override { return isConnected; }
    // Only records the call; the memory changes through write alone.
    std::int32_t commit(const std::uint8_t *data, std::uint32_t address, std::uint32_t length,
                        std::uint8_t code) override
    {
        commits.push_back({address, {data, data + length}, code});
        return 0;
    }
    std::int32_t readSfrSnapshot(std::uint8_t *destination, std::uint8_t sfr,
                                 std::uint32_t length, std::uint16_t page) override
    {
        lastPage = page;
        // Index 0 stands for SFR 0x80, so 0x90 is read from index 16. The caller must pass an sfr
        // of at least 0x80 and a length that ends by 0xFF. The same bytes are returned whatever
        // the page, which is only noted in lastPage.
        std::copy_n(sfrs.begin() + (sfr - 0x80), length, destination);
        return 0;
    }
    void setPassCache(bool on) override { passCache.push_back(on); }

    std::vector<std::uint8_t> m_code = std::vector<std::uint8_t>(0x10000);
    std::vector<std::uint8_t> m_data = std::vector<std::uint8_t>(0x100);
    std::vector<std::uint8_t> m_xdata = std::vector<std::uint8_t>(0x10000);
    std::array<std::uint8_t, 128> sfrs{};
    std::vector<Access> writes, commits;
    std::vector<bool> passCache;
    int reads = 0;
    // Stays -1 until a snapshot is read, a value no unsigned page number can give.
    int lastPage = -1;
    bool isConnected = true;
    bool refuseWrites = false;
};

class FakeSymbols : public WatchSymbolSource
{
public:
    // Searched from the front by each lookup, so the first match wins and the order of duplicates
    // matters.
    std::vector<qm::objfiles::OmfSymbolRecord> table;
    // Mutable because the lookup that records it is const.
    mutable int lastLine = -1;

    bool FindSymbol(const std::string &name, qm::objfiles::OmfSymbolRecord &out) const override
    {
        for (const qm::objfiles::OmfSymbolRecord &r : table) {
            if (r.name == name) {
                out = r;
                return true;
            }
        }
        return false;
    }
    bool FindSymbolInModule(const std::string &name, const std::string &, int line,
                            qm::objfiles::OmfSymbolRecord &out) const override
    {
        lastLine = line;
        for (const qm::objfiles::OmfSymbolRecord &r : table) {
            if (r.name == name && line >= r.lineLo && line <= r.lineHi) {
                out = r;
                return true;
            }
        }
        return false;
    }
    // All three texts must be equal, so an empty function finds only records without a function,
    // such as watchSym makes by default.
    bool LookupScopedSymbol(const std::string &name, const std::string &module,
                            const std::string &function,
                            qm::objfiles::OmfSymbolRecord &out) const override
    {
        for (const qm::objfiles::OmfSymbolRecord &r : table) {
            if (r.name == name && r.module == module && r.function == function) {
                out = r;
                return true;
            }
        }
        return false;
    }
};

class FakeContext : public WatchContext
{
public:
    int vendorCode = 5;
    bool pro = true;
    int familyCode = 20;
    bool idle = true;
    // While this is empty, askSfrPage returns no page but still counts the question.
    std::optional<int> page;
    int pageAsked = 0;

    int vendor() const override { return vendorCode; }
    bool hitechPro() const override { return pro; }
    int family() const override { return familyCode; }
    std::string activeDocumentPath() const override { return "watch.c"; }
    bool connectedIdle() const override { return idle; }
    std::optional<int> askSfrPage() override
    {
        ++pageAsked;
        return page;
    }
};

// The module is the same text that FakeContext gives as its active document. The line range is not
// set here, so a test that uses FindSymbolInModule must fill in lineLo and lineHi itself.
inline qm::objfiles::OmfSymbolRecord watchSym(const std::string &name, int memoryClass,
                                              std::int32_t address, int type,
                                              const std::string &function = {})
{
    qm::objfiles::OmfSymbolRecord r;
    r.name = name;
    r.module = "watch.c";
    r.function = function;
    r.symInfo = std::uint32_t(memoryClass);
    r.address = address;
    r.displayType = type;
    return r;
}

} // namespace qm::views::test
