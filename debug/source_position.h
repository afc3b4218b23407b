#pragma once

#include "devices/target_device_record.h"
#include "objfiles/sym_file.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm::debug {

// What the PC-to-source lookups need of the program around them.
struct SourceLookup
{
    bool omfLoaded = false; // the last download was an object file with line information
    bool hexLoaded = false; // ... or an Intel HEX file, which has none
    std::string downloadedObjectPath;
    bool sdccProject = false; // SDCC names sources without their extension
    // The project's path of a file name, when the project lists it.
    std::function<std::optional<std::string>(const std::string &name)> findProjectFile;
};

// The source line of a code address as the line table counts it (from 1), with its file
// (blanks the table stored as "@" given back); -1 after a HEX download or without a line, 0 when
// nothing was downloaded.
int LineForAddress(const objfiles::CSymFile &symbols, const SourceLookup &lookup,
                   std::int32_t address, std::string &file);

// The code address of a line of the active document, -1 when none: tried under the document's
// name, then with its blanks as "_", then as "@".
std::int32_t AddressForLineInActiveFile(const objfiles::CSymFile &symbols,
                                        const SourceLookup &lookup, int line,
                                        const std::string &activeDocumentPath);

// The file to open for a line-table file name: the project's file, else a name beside the
// downloaded object, found on disk ignoring case. Windows names (either separator, a drive) are
// taken as they come. Gives the name as written when nothing exists.
std::string ResolvePcSourceFile(const SourceLookup &lookup, const std::string &file);

// Whether a linear PC lies strictly inside the device's reserved code area.
bool pcInReservedRange(const devices::TargetDeviceRecord &record, std::uint32_t linearPc);

// True when the file opens for reading.
bool FileExists(const std::string &path);

} // namespace qm::debug
