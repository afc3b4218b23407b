#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::devices {

/// One name per SFR address 0x80-0xFF (entry i names 0x80 + i); an address without a register
/// has the empty text, never a null pointer.
using SfrNameTable = std::array<const char *, 128>;

// The register is the same on every SFR page.
inline constexpr std::uint32_t kEveryPage = 256;

struct SfrName
{
    std::uint8_t address;
    const char *name;
};

/// The SFRs every 8051 has, at their addresses on every family: the names of a chip without a
/// name table of its own.
std::span<const SfrName> base8051SfrNames();

struct PagedSfrName
{
    std::uint8_t address;
    std::uint16_t page;
    const char *name;
};

struct PagedSfrEntry
{
    std::string name;
    std::uint32_t address = 0;
    std::uint32_t page = 0;
};

/// The SFR names of a paged family, one entry per (address, page); several entries may share an
/// address on different pages.
class CPagedSfrList
{
public:
    void Add(std::string name, std::uint32_t address, std::uint32_t page);
    // Null when the index is outside the list.
    const PagedSfrEntry *GetAt(std::size_t index) const;
    // The first entry with that address and exactly that page: an unpaged register is found
    // only with kEveryPage.
    std::optional<std::string_view> FindName(std::uint32_t address, std::uint32_t page) const;

    std::size_t count() const { return m_entries.size(); }
    void clear() { m_entries.clear(); }

private:
    std::vector<PagedSfrEntry> m_entries;
};

// The eight static tables, A to H.
enum class StaticSfrTable { A, B, C, D, E, F, G, H };
const SfrNameTable &staticSfrNameTable(StaticSfrTable which);

// The paged lists as they are stored, before ordering (for tests and the watchpoint dialog).
std::span<const PagedSfrName> family5PagedNames();
std::span<const PagedSfrName> family6PagedNames(std::uint8_t derivative);  // empty if none
std::span<const PagedSfrName> family7PagedNames();
std::span<const PagedSfrName> family7MacPagedNames();

/// Chooses the names of a family: points `table` at a static table (or null) and refills `list`
/// for the paged families 5 to 7. Returns false for families that are not known here, and for
/// family-6 derivatives outside both of its lists; both outputs are then empty.
bool selectSfrNameTable(std::uint16_t family, std::uint8_t derivative,
                        const SfrNameTable *&table, CPagedSfrList &list);

} // namespace qm::devices
