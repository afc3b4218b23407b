/*
 * Takes paths apart, compares them and finds the files they name, for text in Windows or native
 * style. splitPath() and MakePath() are the pair beneath the getters for single parts, and they
 * work on text alone, with "/" as the separator of their results. findFileIgnoringCase() is the
 * step to the disk on which the read-only calls, IsSamePath() and resolveStoredPath() rest. The
 * project look-up at the end uses IsSamePath() to match a name against stored lists. No state is
 * kept here, but relative names depend on the working folder of the process.
 */
#include "paths.h"

#include "platform/folders.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qm::platform {

namespace fs = std::filesystem;

bool isPathSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool hasDriveLetter(const std::string &path)
{
    // The cast is needed because isalpha() is undefined for negative values, which a non-ASCII
    // char can have.
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// A drive letter is enough: "C:x" counts as absolute although no separator follows the colon.
bool isAbsolutePath(const std::string &path)
{
    return hasDriveLetter(path) || (!path.empty() && isPathSeparator(path[0]));
}

std::string toNativePath(const std::string &path)
{
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Touches A to Z alone, whatever the locale, so the bytes of UTF-8 letters pass through unchanged
// and "Ä" stays different from "ä".
std::string lowerAscii(const std::string &text)
{
    std::string out = text;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string GetModuleDirectory(bool flag)
{
    return flag ? programFolder().string() : std::string();
}

// "C:\src\main.c" gives the drive "C:", the folder "/src/", the name "main" and the extension
// ".c". The folder keeps its last separator and the extension its dot, so MakePath() can join the
// parts again without adding anything. A path that ends in a separator has an empty name and
// extension.
PathParts splitPath(const std::string &path)
{
    PathParts parts;
    std::string rest = toNativePath(path);
    if (hasDriveLetter(rest)) {
        parts.drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    const std::size_t slash = rest.rfind('/');
    if (slash != std::string::npos) {
        parts.folder = rest.substr(0, slash + 1);
        rest.erase(0, slash + 1);
    }
    // Looked for after the folder is cut off, so the dot in "/a.b/c" is not taken for an
    // extension. The last dot counts: "x.tar.gz" has ".gz", and ".rc" is all extension with an
    // empty name.
    const std::size_t dot = rest.rfind('.');
    if (dot != std::string::npos) {
        parts.extension = rest.substr(dot);
        rest.erase(dot);
    }
    parts.name = rest;
    return parts;
}

std::string MakePath(const std::string &drive, const std::string &folder,
                     const std::string &name, const std::string &extension)
{
    std::string out = drive + toNativePath(folder);
    // Separator and dot are added where they are missing: "C:", "src", "main" and "c" give
    // "C:src/main.c". An empty folder gets no separator, as that would turn a bare name into one
    // at the root.
    if (!folder.empty() && !isPathSeparator(folder.back()))
        out += '/';
    out += name;
    if (!extension.empty() && extension.front() != '.')
        out += '.';
    out += extension;
    return out;
}

// Unwanted parts go to MakePath() as empty text. Since the parts bring their own separators,
// leaving one out leaves no stray "/" or "." behind.
std::string SplitPathParts(const std::string &path, bool drive, bool folder, bool name,
                           bool extension, bool upperCase)
{
    const PathParts p = splitPath(path);
    std::string out = MakePath(drive ? p.drive : std::string(), folder ? p.folder : std::string(),
                               name ? p.name : std::string(),
                               extension ? p.extension : std::string());
    if (upperCase) {
        for (char &c : out)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string GetPathDrive(const std::string &path)
{
    return SplitPathParts(path, true, false, false, false);
}
std::string GetPathDir(const std::string &path)
{
    return SplitPathParts(path, false, true, false, false);
}
std::string GetPathBaseName(const std::string &path)
{
    return SplitPathParts(path, false, false, true, false);
}
std::string GetPathExtension(const std::string &path)
{
    return SplitPathParts(path, false, false, false, true);
}
// Includes the drive, unlike GetPathDir(): "C:\a\b.c" gives "C:/a/". The last separator stays, so
// a file name can be appended directly.
std::string GetPathFolder(const std::string &path)
{
    return SplitPathParts(path, true, true, false, false);
}
std::string GetPathFileName(const std::string &path)
{
    return SplitPathParts(path, false, false, true, true);
}

// "/a/b.c" gives "/a", and a bare "b.c" gives empty text.
std::string GetDirectoryPart(const std::string &path)
{
    std::string out = GetPathFolder(path);
    // The native root keeps its "/": without it the folder would read as the current one.
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// The position of the first "\.." (or "/..") that is a whole component, from `from` on.
static std::size_t findParentStep(const std::string &text, std::size_t from)
{
    for (std::size_t i = from; i + 2 < text.size(); ++i) {
        // The character after the two dots must be a separator or the end, so a folder named "..a"
        // is not a step up.
        if (isPathSeparator(text[i]) && text[i + 1] == '.' && text[i + 2] == '.'
            && (i + 3 == text.size() || isPathSeparator(text[i + 3])))
            return i;
    }
    return std::string::npos;
}

std::string ExpandPath(const std::string &text, const std::string &placeholder,
                       const std::string &value)
{
    std::string out = text;
    if (!placeholder.empty()) {
        std::size_t at = 0;
        while ((at = out.find(placeholder, at)) != std::string::npos) {
            out.replace(at, placeholder.size(), value);
            // Continues behind the inserted value, so a value that contains the placeholder is not
            // expanded again and the loop ends.
            at += value.size();
        }
    }
    // Each round removes one folder with the step that follows it: in "a/b/../c" the step is at 3
    // and the separator before it at 1, so the 5 characters "/b/.." go and "a/c" remains. The loop
    // ends when no separator stands before the step, so "a/../b" and "/../b" stay as they are.
    // Other separators keep their style.
    for (;;) {
        const std::size_t step = findParentStep(out, 0);
        if (step == std::string::npos)
            break;
        std::size_t folder = std::string::npos;
        for (std::size_t i = step; i-- > 0;) {
            if (isPathSeparator(out[i])) {
                folder = i;
                break;
            }
        }
        if (folder == std::string::npos)
            break;
        out.erase(folder, step + 3 - folder);
    }
    return out;
}

bool PathsEqual(const std::string &a, const std::string &b)
{
    return lowerAscii(a) == lowerAscii(b);
}

static bool isWindowsPath(const std::string &path)
{
    return hasDriveLetter(path) || path.find('\\') != std::string::npos;
}

bool FoldersEqual(const std::string &a, const std::string &b)
{
    // One Windows-style path is enough to ignore case; otherwise "/Inc" and "/inc" are two
    // folders. Separators are not unified, so "C:\inc" and "C:/inc" differ here, while
    // IsSamePath() treats them as equal.
    if (isWindowsPath(a) || isWindowsPath(b))
        return PathsEqual(a, b);
    return a == b;
}

// Stored names may differ in case from the file on a case-sensitive disk.
static std::string onDisk(const std::string &path)
{
    if (auto found = findFileIgnoringCase(path))
        return *found;
    return toNativePath(path);
}

// Goes by the owner's write bit, not by whether this process may write. A file that cannot be
// examined gives false.
bool IsFileReadOnly(const std::string &path)
{
    struct stat st;
    if (::stat(onDisk(path).c_str(), &st) != 0)
        return false;
    return (st.st_mode & S_IWUSR) == 0;
}

bool SetFileReadOnly(const std::string &path, bool readOnly)
{
    const std::string native = onDisk(path);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0)
        return false;
    // Keeps the permission bits and drops the file type, which st_mode also holds.
    mode_t mode = st.st_mode & 07777;
    // Read-only takes write permission from everyone, but the way back returns it to the owner
    // alone: 0664 becomes 0444 and then 0644.
    if (readOnly)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    return ::chmod(native.c_str(), mode) == 0;
}

std::string GetShortPath(const std::string &path)
{
    return toNativePath(path);
}

// Gives the spelling found on disk; a path that is not found comes back as it was, backslashes
// included.
std::string GetLongPath(const std::string &path)
{
    if (auto found = findFileIgnoringCase(path))
        return *found;
    return path;
}

// Works on the text without asking the disk, so the path need not exist and symbolic links are not
// followed. "/a/./b/../c/" gives "/a/c": a separator at the end is lost.
std::string normalizePath(const std::string &path)
{
    std::string native = toNativePath(path);
    std::string drive;
    if (hasDriveLetter(native)) {
        drive = native.substr(0, 2);
        native.erase(0, 2);
    }
    const bool rooted = !native.empty() && native[0] == '/';
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= native.size()) {
        std::size_t at = native.find('/', from);
        if (at == std::string::npos)
            at = native.size();
        const std::string part = native.substr(from, at - from);
        if (part.empty() || part == ".") {
        } else if (part == ".." && !parts.empty() && parts.back() != "..") {
            // Cancels the folder before it. A ".." with no folder before it is kept in a relative
            // path, so "../../x" comes back unchanged.
            parts.pop_back();
        } else if (part == ".." && rooted) {
            // Above the root is the root.
        } else {
            parts.push_back(part);
        }
        from = at + 1;
    }
    std::string out = drive + (rooted ? "/" : "");
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? "/" : "") + parts[i];
    // Happens when everything cancels out: "a/.." gives ".", and "C:a/.." gives "C:".
    if (out.empty())
        out = drive.empty() ? "." : drive;
    return out;
}

std::string GetFullPath(const std::string &path)
{
    // A path with a drive letter counts as full already and is returned untouched, not even
    // normalised.
    if (hasDriveLetter(path) || path.empty())
        return path;
    const std::string native = toNativePath(path);
    if (native[0] == '/')
        return normalizePath(native);
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    // The working folder may have been deleted; the path then stays relative instead of an
    // exception being thrown.
    if (ec)
        return path;
    return normalizePath(cwd.string() + "/" + native);
}

// Goes from cheap to costly: plain text, then a bare name against a full one, then normalised
// text, and the disk last. The text steps ignore case, so two files whose names differ only in
// case count as the same.
bool IsSamePath(const std::string &a, const std::string &b)
{
    std::string la = lowerAscii(toNativePath(a));
    std::string lb = lowerAscii(toNativePath(b));
    if (la == lb)
        return true;
    const std::string fa = GetPathFolder(la);
    const std::string fb = GetPathFolder(lb);
    // When just one side has a folder, the other is taken to lie in it: "main.c" equals
    // "/src/Main.C". This lets a bare name find its full entry in a file list.
    if (fa.empty() != fb.empty()) {
        if (fa.empty())
            la = fb + GetPathFileName(la);
        else
            lb = fa + GetPathFileName(lb);
        if (la == lb)
            return true;
    }
    if (lowerAscii(normalizePath(a)) == lowerAscii(normalizePath(b)))
        return true;
    // Both must exist from here on; equivalent() then recognises one file reached by two paths, as
    // through a link.
    const auto ra = findFileIgnoringCase(a);
    const auto rb = findFileIgnoringCase(b);
    if (!ra || !rb)
        return false;
    std::error_code ec;
    return fs::equivalent(*ra, *rb, ec);
}

// "C:\a\b\x.c" gives "C:/", "a/" and "b/", and for a native path the root "/" is a component of
// its own. The text behind the last separator is taken as a file name and left out, so a folder
// passed in must end with a separator.
std::vector<std::string> SplitFolderComponents(const std::string &path)
{
    const std::string folder = GetPathFolder(path);
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from < folder.size()) {
        std::size_t at = folder.find('/', from);
        if (at == std::string::npos)
            break; // a folder always ends with its separator
        parts.push_back(folder.substr(from, at + 1 - from));
        from = at + 1;
    }
    return parts;
}

// From the base "/p/proj/x.prj", "/p/src/a.c" becomes "../src/a.c": "/" and "p/" are common,
// "proj/" turns into one "../", and "src/" is appended.
std::string MakeRelativePath(const std::string &path, const std::string &base)
{
    const auto a = SplitFolderComponents(path);
    const auto b = SplitFolderComponents(base);
    std::size_t common = 0;
    while (common < a.size() && common < b.size() && PathsEqual(a[common], b[common]))
        ++common;
    // Without a common first component, as with two drives, the path is returned as given.
    if (common == 0)
        return path;
    std::string out;
    for (std::size_t i = common; i < b.size(); ++i)
        out += "../";
    for (std::size_t i = common; i < a.size(); ++i)
        out += a[i];
    return out + GetPathFileName(path);
}

// Walks down from the root or the working folder, one component at a time, and takes the exact
// name where it exists, otherwise one that differs in ASCII case. Folders are found as well as
// files. The result is empty when a component has no match, and for a path with a drive letter.
std::optional<std::string> findFileIgnoringCase(const std::string &path)
{
    if (path.empty() || hasDriveLetter(path))
        return std::nullopt;
    const std::string native = toNativePath(path);
    std::error_code ec;
    // A path spelled as on disk ends here, without listing folders.
    if (fs::exists(native, ec))
        return native;

    std::string found = native[0] == '/' ? "/" : "";
    std::size_t from = 0;
    while (from <= native.size()) {
        std::size_t at = native.find('/', from);
        if (at == std::string::npos)
            at = native.size();
        const std::string part = native.substr(from, at - from);
        from = at + 1;
        if (part.empty())
            continue;
        // None after the root "/" or before the first part of a relative path; the latter would
        // make it absolute.
        const std::string sep = found.empty() || found.back() == '/' ? "" : "/";
        const std::string exact = found + sep + part;
        if (part == "." || part == ".." || fs::exists(exact, ec)) {
            found = exact;
            continue;
        }
        // Sorted, so that of two names differing only in case the same one wins every time.
        std::vector<std::string> matches;
        const fs::path folder = found.empty() ? fs::path(".") : fs::path(found);
        // With the error_code forms, a folder that cannot be read gives no matches instead of an
        // exception.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (PathsEqual(name, part))
                matches.push_back(name);
        }
        if (matches.empty())
            return std::nullopt;
        std::sort(matches.begin(), matches.end());
        found += sep + matches.front();
    }
    return found;
}

// A relative name is taken from baseFolder, or left relative when that is empty. The path comes
// back even if nothing is found, so a result does not mean that the file exists.
std::string resolveStoredPath(const std::string &stored, const std::string &baseFolder)
{
    std::string native = toNativePath(stored);
    if (!isAbsolutePath(native) && !baseFolder.empty())
        native = normalizePath(toNativePath(baseFolder) + "/" + native);
    if (auto found = findFileIgnoringCase(native))
        return *found;
    return native;
}

bool FindInFileList(const std::vector<std::string> &list, const std::string &name,
                    std::string &out)
{
    for (const auto &entry : list) {
        if (IsSamePath(name, entry)) {
            // The entry as stored, which may differ from name in case or have a folder that name
            // lacks.
            out = entry;
            return true;
        }
    }
    return false;
}

bool FindInProjectGroups(const std::vector<std::vector<std::string>> &groups,
                         const std::string &name, std::string &out)
{
    for (const auto &group : groups) {
        if (FindInFileList(group, name, out))
            return true;
    }
    return false;
}

// True does not mean the file is listed or exists: absolute names and unlisted ones also give a
// path. False comes back for a name that is not absolute when there is no project.
bool FindFileInProjectLists(const ProjectFileLists *project, const std::string &name,
                            std::string &out)
{
    if (isAbsolutePath(name)) {
        // A drive letter means nothing here, so such a name is kept exactly as stored.
        out = hasDriveLetter(name) ? name : toNativePath(name);
        return true;
    }
    if (!project)
        return false;
    // The order matters for a bare name that fits several entries: the first match wins, and the
    // groups come after these lists.
    for (const auto *list : {&project->cFiles, &project->pFiles, &project->aFiles,
                             &project->lFiles}) {
        if (FindInFileList(*list, name, out))
            return true;
    }
    if (FindInProjectGroups(project->groups, name, out))
        return true;
    // An unlisted name is placed beside the project file: "/p/a.prj" and "inc/b.h" give
    // "/p/inc/b.h".
    out = GetPathFolder(project->projectFile) + GetPathDir(name) + GetPathFileName(name);
    return true;
}

} // namespace qm::platform
