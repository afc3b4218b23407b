/*
 * Translates between program addresses and source lines, and finds the source file to show for a
 * program counter. The loaded-file flags in SourceLookup are tested before the symbols are used,
 * as only an OMF load without a hex load gives line information here. File names from the symbols
 * can differ from those on disk in drive, separators, letter case or the character standing for a
 * space, so names are converted and tried in several spellings.
 */
#include "debug/source_position.h"

#include "platform/paths.h"
#include "platform/user_file.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace qm::debug {

namespace {

std::string replaced(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// A stored name without its drive and with native separators.
std::string localName(const std::string &file)
{
    // Separators change first, then the two drive characters go: "C:\src\main.c" becomes
    // "/src/main.c".
    std::string name = replaced(file, '\\', '/');
    if (platform::hasDriveLetter(name))
        name.erase(0, 2);
    return name;
}

std::optional<std::string> existing(const std::string &path)
{
    if (path.empty())
        return std::nullopt;
    // Returns the path as the search found it, whose letter case can differ from the one asked
    // for.
    if (auto found = platform::findFileIgnoringCase(path); found && FileExists(*found))
        return found;
    return std::nullopt;
}

std::optional<std::string> inProject(const SourceLookup &lookup, const std::string &name)
{
    if (!lookup.findProjectFile)
        return std::nullopt;
    return lookup.findProjectFile(name);
}

} // namespace

bool FileExists(const std::string &path)
{
    // Opened as a read would open it, so a FIFO named as a source is not waited on.
    return !platform::checkUserFile(path, UINT64_MAX);
}

int LineForAddress(const objfiles::CSymFile &symbols, const SourceLookup &lookup,
                   std::int32_t address, std::string &file)
{
    // The two early answers differ, -1 for a hex load and 0 for no OMF load, and both leave `file`
    // untouched.
    if (lookup.hexLoaded)
        return -1;
    if (!lookup.omfLoaded)
        return 0;
    const int line = symbols.FindSourceLine(address, file);
    file = replaced(file, '@', ' ');
    return line;
}

std::int32_t AddressForLineInActiveFile(const objfiles::CSymFile &symbols,
                                        const SourceLookup &lookup, int line,
                                        const std::string &activeDocumentPath)
{
    if (lookup.hexLoaded || !lookup.omfLoaded)
        return -1;
    const std::string name = platform::GetPathFileName(activeDocumentPath);
    std::int32_t address = symbols.FindLineAddress(line, name);
    if (address == -1)
        address = symbols.FindLineAddress(line, replaced(name, ' ', '_'));
    if (address == -1)
        address = symbols.FindLineAddress(line, replaced(name, ' ', '@'));
    return address;
}

std::string ResolvePcSourceFile(const SourceLookup &lookup, const std::string &file)
{
    const std::string name = localName(file);
    const bool noExtension = platform::GetPathExtension(name).empty();
    std::string candidate = name;
    // For SDCC projects a name without extension is tried as ".c" before ".asm", so the C source
    // wins when the project has both.
    if (lookup.sdccProject && noExtension) {
        for (const char *ext : {".c", ".asm"}) {
            if (auto hit = inProject(lookup, name + ext)) {
                candidate = *hit;
                break;
            }
        }
    }
    if (auto hit = inProject(lookup, candidate))
        return *hit;
    // They differ only after an SDCC hit, which is kept even if the second project lookup does not
    // find it.
    if (candidate != name)
        return candidate;
    if (!lookup.omfLoaded || lookup.downloadedObjectPath.empty())
        return existing(name).value_or(name);
    if (noExtension) {
        for (const char *ext : {".a51", ".c", ".asm", ".src"}) {
            if (auto hit = inProject(lookup, name + ext))
                return *hit;
        }
    }
    const platform::PathParts object = platform::splitPath(localName(lookup.downloadedObjectPath));
    platform::PathParts parts = platform::splitPath(name);
    // A bare name is looked for beside the downloaded object: "main" with the object
    // "C:\proj\app.omf" is tried in /proj as main.c, main.asm and main.src. A name with a folder
    // keeps its own.
    if (parts.folder.empty())
        parts.folder = object.folder;
    const std::string first = parts.extension.empty() ? ".c" : parts.extension;
    for (const std::string &ext : {first, std::string(".asm"), std::string(".src")}) {
        const std::string path = platform::MakePath("", parts.folder, parts.name, ext);
        if (auto found = existing(path))
            return *found;
    }
    // The fallback is the converted name, with no file found for it, so a returned path does not
    // prove that the file exists.
    return name;
}

// Both bounds are outside the range: with 0x100 and 0x200, 0x101 to 0x1FF count as reserved. Equal
// bounds give an empty range.
bool pcInReservedRange(const devices::TargetDeviceRecord &record, std::uint32_t linearPc)
{
    return linearPc > record.reservedStart && linearPc < record.reservedEnd;
}

} // namespace qm::debug
