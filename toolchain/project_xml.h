#pragma once

#include "platform/result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qm::toolchain {

// A project described by a ".wsx" file that another tool writes, read whole and checked
// before anything changes; the import then builds the project from it and saves it at once.

struct ImportedFile
{
    std::string path; ///< native, resolved against the .wsx file's folder
    bool build = false;
};

struct ImportedGroup
{
    std::string name; ///< empty: the top level of the project
    bool collapsed = false;
    std::vector<ImportedFile> files;
};

/// Each member is absent when its element is (or, but for the part number, has no text).
struct ProjectXmlDescription
{
    std::optional<std::string> workspaceName; ///< native path ending in ".wsp"
    std::optional<std::string> partNumber;    ///< empty when the element has no text
    std::optional<int> vendor;                ///< 0-6
    std::optional<std::string> assembler, assemblerFlags;
    std::optional<std::string> compiler, compilerFlags;
    std::optional<std::string> linker, linkerFlags;
    std::optional<int> debugInterface;        ///< 0 JTAG, 1 C2
    std::optional<std::string> adapterSerial;
    std::vector<ImportedGroup> groups;
};

inline constexpr std::size_t kImportPathCapacity = 259;
inline constexpr std::size_t kImportFlagCapacity = 8191;

/// Reads and checks the file. The message is the one the user sees: "The project file
/// \"<path>\" could not be imported: <reason>", the reason naming the parser's error and line
/// or the element at fault. Group names are left to the import, which checks them as the
/// workspace stores them.
Result<ProjectXmlDescription> readProjectXml(const std::string &path,
                                             std::size_t serialCapacity);

/// The refusal of the file at `path` for `reason`, as readProjectXml words it.
std::string projectXmlRefusal(const std::string &path, const std::string &reason);

} // namespace qm::toolchain
