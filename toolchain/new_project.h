#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qm::toolchain {

// The file work behind New File and New Project: names, empty files and the family's example
// header copied into a new project's folder.

enum class NewFileKind : uint8_t {
    Blank = 0,
    CSource = 1,
    AsmSource = 2,
    CHeader = 3,
    AsmHeader = 4
};

/// The extension a name without a "." gets; none for a blank file.
const char *newFileExtension(NewFileKind kind);
/// The location and the name joined with one separator.
std::string joinLocation(const std::string &location, const std::string &name);
/// The location without one final separator.
std::string locationNoSlash(const std::string &location);
/// The name with the kind's extension when it has no "." of its own.
std::string newFileName(const std::string &name, NewFileKind kind);

/// Creates the empty file. An existing file is never emptied (it may be the user's work):
/// false then, as for a file that cannot be made.
bool createEmptyFile(const std::string &path);

/// The device families with example folders below `programFolder`/Examples, sorted by name
/// ignoring case.
std::vector<std::string> exampleFamilies(const std::string &programFolder);

/// Copies the first file of `sourceFolder` whose name ends as `mask` ("*.INC", "*_defs.h",
/// case ignored) into `destination` (for "*_defs.h", any "*.h" when none matches, and
/// "compiler_defs.h" as well). Returns the paths to list under "Header Files": each copy, and a
/// file of that name already in the destination, which is kept as it is.
std::vector<std::string> CopyExampleHeader(const std::string &sourceFolder,
                                           const std::string &mask,
                                           const std::string &destination);

} // namespace qm::toolchain
