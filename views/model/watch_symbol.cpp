/*
 * Copies a symbol table record into a watch; the record's type tree may be null, which leaves the
 * union flag at 0.
 */
#include "watch_symbol.h"

#include "objfiles/omf_records.h"

namespace qm::views {

void WatchSymbol::Assign(const objfiles::OmfSymbolRecord &record)
{
    name = record.name;
    module = record.module;
    function = record.function;
    symInfo = record.symInfo;
    unionFlag = record.type && record.type->code == objfiles::TypeStruct && record.type->isUnion;
    address = record.address;
    typeCode = record.displayType;
}

} // namespace qm::views
