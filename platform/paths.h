#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm::platform {

// Paths are byte strings. Every function here reads Windows paths ("\" or "/", a drive letter
// such as "C:") as well as native ones, because stored files (workspaces, presets, object files)
// hold Windows paths. Paths they build are written native, with "/". Names compare the way the
// stored data expects: ignoring ASCII case.

bool isPathSeparator(char c);
/// "C:..." (one letter and a colon).
bool hasDriveLetter(const std::string &path);
/// A leading separator or a drive letter.
bool isAbsolutePath(const std::string &path);
/// Every "\" becomes "/".
std::string toNativePath(const std::string &path);
/// ASCII lower case; the rest of the bytes unchanged.
std::string lowerAscii(const std::string &text);

/// The program's folder when `flag` is true, else an empty text.
std::string GetModuleDirectory(bool flag);
/// Drive and folder of the path without a final separator: "C:\Keil\BIN\x.exe" gives
/// "C:/Keil/BIN", "C:\x.exe" gives "C:"; a file in the native root gives "/".
std::string GetDirectoryPart(const std::string &path);
/// Replaces every `placeholder` in `text` by `value`, then collapses "folder\.." pairs. Only a
/// whole ".." component counts: "\..x" is a name. The text keeps its own separators.
std::string ExpandPath(const std::string &text, const std::string &placeholder,
                       const std::string &value);
/// Equal when equal ignoring case; nothing else is normalised.
bool PathsEqual(const std::string &a, const std::string &b);
/// Folders of tool settings: a Windows path (a drive letter or a "\" in either) compares
/// ignoring case, native ones exactly, since "/src/Inc" and "/src/inc" are two folders here.
bool FoldersEqual(const std::string &a, const std::string &b);

// Read-only attribute: on Linux the file's write permissions. Read-only means the owner may not
// write; clearing it gives the owner write permission back and keeps every other mode bit.
// The file is found ignoring case, as stored names need.
bool IsFileReadOnly(const std::string &path);
bool SetFileReadOnly(const std::string &path, bool readOnly);

/// No short (8.3) names exist here: the path, written native.
std::string GetShortPath(const std::string &path);
/// The path as spelled on disk (found ignoring case); unchanged when no such file exists.
std::string GetLongPath(const std::string &path);
/// Absolute against the current folder, "." and ".." resolved; a drive-letter path unchanged.
std::string GetFullPath(const std::string &path);
/// Lexical clean-up: native separators, no doubled separators, "." removed, "x/.." collapsed.
std::string normalizePath(const std::string &path);

struct PathParts
{
    std::string drive;     ///< "C:" or empty
    std::string folder;    ///< with its leading and trailing separator where the path has them
    std::string name;      ///< without the extension
    std::string extension; ///< with its dot
};
PathParts splitPath(const std::string &path);
std::string SplitPathParts(const std::string &path, bool drive, bool folder, bool name,
                           bool extension, bool upperCase = false);
std::string GetPathDrive(const std::string &path);
std::string GetPathDir(const std::string &path);
std::string GetPathBaseName(const std::string &path);
std::string GetPathExtension(const std::string &path);
std::string GetPathFolder(const std::string &path);
std::string GetPathFileName(const std::string &path);
/// Joins the parts; a folder that lacks a final separator gets one.
std::string MakePath(const std::string &drive, const std::string &folder,
                     const std::string &name, const std::string &extension);

bool IsSamePath(const std::string &a, const std::string &b);
/// The drive and folder cut after every separator: "C:\work\src\main.c" gives "C:/", "work/",
/// "src/".
std::vector<std::string> SplitFolderComponents(const std::string &path);
/// `path` relative to the folder of `base` (a file path; its own name is ignored). With no common
/// first component (another drive) the path comes back unchanged.
std::string MakeRelativePath(const std::string &path, const std::string &base);

/// The file's path as it is on disk: tried as written, then each component looked up ignoring
/// case, so names from Windows-made files are found on a case-sensitive disk.
std::optional<std::string> findFileIgnoringCase(const std::string &path);
/// A stored (possibly Windows, possibly relative) path made native and resolved against
/// `baseFolder`; found on disk ignoring case when it exists there.
std::string resolveStoredPath(const std::string &stored, const std::string &baseFolder);

// Searching a name along a project's file lists.
struct ProjectFileLists
{
    std::vector<std::string> cFiles; ///< CFiles
    std::vector<std::string> pFiles; ///< PFiles
    std::vector<std::string> aFiles; ///< AFiles
    std::vector<std::string> lFiles; ///< LFiles
    std::vector<std::vector<std::string>> groups; ///< the file list of each project group
    std::string projectFile;
};

bool FindInFileList(const std::vector<std::string> &list, const std::string &name,
                    std::string &out);
bool FindInProjectGroups(const std::vector<std::vector<std::string>> &groups,
                         const std::string &name, std::string &out);
/// The full path of a file named in a debug record or symbol file; false only without a
/// project. A hit is the list entry as stored: pass it through resolveStoredPath to open it.
bool FindFileInProjectLists(const ProjectFileLists *project, const std::string &name,
                            std::string &out);

} // namespace qm::platform
