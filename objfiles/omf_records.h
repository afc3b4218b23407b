#pragma once

#include "objfiles/omf_type.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::objfiles {

struct OmfSymbolRecord
{
    std::string name;
    std::string module;   // file name plus extension of the symbol's module or source
    std::string function; // enclosing function or outermost scope; empty outside any
    std::uint32_t symInfo = 0; // low three bits: memory class; bit 5: register bank symbol
    std::int32_t address = -1;
    std::int32_t displayType = 0;
    TypeRef type;
    std::int32_t lineLo = -1;
    std::int32_t lineHi = -1;
    std::int32_t addrLo = -1;
    std::int32_t addrHi = -1;
};

struct OmfLineRecord
{
    std::uint32_t line = 0;
    std::int32_t address = -1;
    std::uint32_t size = 0; // code bytes up to the next line of the same function or block
    std::string module;     // lower-case file name plus extension
    std::string function;
};

/// Code bytes at an address; the bytes are a view into the code text of the tables holding
/// the record (SymbolTables::codeBytes), so a load allocates once for all of its code.
struct OmfCodeRecord
{
    std::int32_t address = 0;
    std::string_view bytes;
};

} // namespace qm::objfiles
