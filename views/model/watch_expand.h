#pragma once

#include "objfiles/omf_type.h"
#include "views/model/watch_values.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm::views {

// Where a row's value lives, so an edit writes what the row shows.
struct WatchCell
{
    bool editable = false;
    std::uint32_t address = 0;
    std::uint8_t readSpace = 0;
    std::uint8_t writeSpace = 0;
    int typeCode = 0;
    int unitLength = 1; ///< a bit field's unit, 1 or 2 bytes
    int bitNumber = 0;  ///< a bit field's bit in its unit
    int sfrPage = 256;

    friend bool operator==(const WatchCell &, const WatchCell &) = default;
};

// One row of a page: its label, its value and the rows an expansion put under it.
struct WatchRow
{
    std::string label;
    std::string value;
    std::vector<WatchRow> children;
    WatchCell cell;
};

// The rows of a typed object: structures, unions, arrays, pointers and bit fields walked from
// the symbol's type tree. Members are taken as contiguous. No walk goes past the end of its
// memory space, so a damaged descriptor cannot make millions of rows.
class TypeExpander
{
public:
    /// `messages`: the build tells the user what it cannot show; a refresh (false) writes the
    /// first line of the message into the row's value cell instead.
    TypeExpander(WatchReader &reader, const WatchFormat &format, bool messages);

    /// The object's top row with everything under it.
    WatchRow ExpandType(const objfiles::TypeRef &type, const std::string &name,
                        std::int32_t address, int memoryClass);

    /// Bytes of a type as the expansion steps over it.
    static std::uint32_t TypeByteSize(const objfiles::TypeRef &type, bool inUnion = false);

private:
    struct Walk
    {
        std::uint32_t address;
        int memoryClass;
    };
    void node(const objfiles::TypeRef &type, const std::string &name, Walk &walk,
              std::vector<WatchRow> &into);
    void members(const objfiles::OmfTypeNode &list, bool isUnion, Walk &walk,
                 std::vector<WatchRow> &into);
    void pointer(const objfiles::OmfTypeNode &type, const std::string &name, Walk &walk,
                 std::vector<WatchRow> &into);
    void array(const objfiles::OmfTypeNode &type, const std::string &name, Walk &walk,
               std::vector<WatchRow> &into);
    WatchRow scalar(const std::string &name, int typeCode, const Walk &walk, int unitLength = 1,
                    int bitNumber = 0);
    /// The space of a memory class, or the failure's text on the row.
    bool spaceOf(int memoryClass, std::uint8_t &read, std::uint8_t &write, std::string &why);
    bool fits(const Walk &walk, std::uint32_t size) const;
    void tell(const std::string &text, WatchRow &row);

    WatchReader &m_reader;
    WatchFormat m_format;
    bool m_messages;
    std::size_t m_rows = 0;
};

/// A pointer's bytes at `address` (3 for a generic pointer, attribute 1 or 3), most
/// significant first: a generic pointer's tag in bits 16-23, its address in bits 0-15.
/// False when they could not be read.
bool ReadPointer(WatchReader &reader, const WatchFormat &format, std::uint32_t address,
                 int size, int attribute, std::uint8_t readSpace, std::uint32_t &value);

} // namespace qm::views
