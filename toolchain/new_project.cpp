/*
 * Does the disk and name work for new files and projects: builds paths and file names, creates
 * empty files, lists example folders and copies headers. The directory and copy calls take an
 * error_code, so a failure there shows as a shorter list or no match instead of an exception.
 * CopyExampleHeader picks a source with firstMatch and hands it to copyInto, which appends the
 * resulting path to the returned list.
 */
#include "new_project.h"

#include "platform/paths.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qm::toolchain {

// Has to stay in lower case: firstMatch compares it, as `skip`, with a name already lowered.
static const char kCommonHeader[] = "compiler_defs.h";

const char *newFileExtension(NewFileKind kind)
{
    switch (kind) {
    case NewFileKind::CSource: return ".c";
    case NewFileKind::AsmSource: return ".asm";
    case NewFileKind::CHeader: return ".h";
    case NewFileKind::AsmHeader: return ".INC";
    case NewFileKind::Blank: break;
    }
    return "";
}

std::string joinLocation(const std::string &location, const std::string &name)
{
    if (!location.empty() && platform::isPathSeparator(location.back()))
        return location + name;
    return location + "/" + name;
}

std::string locationNoSlash(const std::string &location)
{
    // The size test keeps a lone "/" intact, which would otherwise become an empty path.
    if (location.size() > 1 && platform::isPathSeparator(location.back()))
        return location.substr(0, location.size() - 1);
    return location;
}

std::string newFileName(const std::string &name, NewFileKind kind)
{
    if (name.find('.') != std::string::npos)
        return name;
    return name + newFileExtension(kind);
}

bool createEmptyFile(const std::string &path)
{
    // O_CREAT with O_EXCL makes the existence test and the creation one step, so a file that
    // appears at the last moment is not opened either.
    const int fd = ::open(platform::toNativePath(path).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    return ::close(fd) == 0;
}

std::vector<std::string> exampleFamilies(const std::string &programFolder)
{
    std::vector<std::string> families;
    std::error_code ec;
    // A missing Examples folder sets `ec`; the loop then does not start and the list is empty.
    fs::directory_iterator it(fs::path(platform::toNativePath(programFolder)) / "Examples", ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec))
            families.push_back(it->path().filename().string());
    }
    std::sort(families.begin(), families.end(), [](const std::string &a, const std::string &b) {
        return platform::lowerAscii(a) < platform::lowerAscii(b);
    });
    return families;
}

static bool endsWithIgnoringCase(const std::string &name, const std::string &suffix)
{
    return name.size() >= suffix.size()
           && platform::lowerAscii(name.substr(name.size() - suffix.size()))
                  == platform::lowerAscii(suffix);
}

// The first regular file (by name, case ignored) whose name ends in the mask's text after "*",
// leaving out `skip`.
static std::optional<fs::path> firstMatch(const std::string &folder, const std::string &mask,
                                          const std::string &skip = {})
{
    // "*_defs.h" gives the suffix "_defs.h"; a mask without a leading "*" is taken whole.
    const std::string suffix = mask.empty() || mask[0] != '*' ? mask : mask.substr(1);
    std::optional<fs::path> best;
    std::error_code ec;
    fs::directory_iterator it(fs::path(platform::toNativePath(folder)), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // `skip` must come in lower case; its empty default equals no file name.
        if (!it->is_regular_file(ec) || !endsWithIgnoringCase(name, suffix)
            || platform::lowerAscii(name) == skip)
            continue;
        // Directory order is unspecified, so the smallest name is kept while scanning: "b.h"
        // followed by "A.h" ends with "A.h".
        if (!best || platform::lowerAscii(name) < platform::lowerAscii(best->filename().string()))
            best = it->path();
    }
    return best;
}

// A file already at the destination stays: a new project in a used folder keeps its headers.
static void copyInto(const fs::path &source, const std::string &destination,
                     std::vector<std::string> &added)
{
    const fs::path target = fs::path(platform::toNativePath(destination)) / source.filename();
    std::error_code ec;
    // copy_file without options fails on an existing target, hence the test before it. A failed
    // copy adds nothing to the list and is not reported in another way.
    if (fs::exists(target, ec) || fs::copy_file(source, target, ec))
        added.push_back(target.string());
}

std::vector<std::string> CopyExampleHeader(const std::string &sourceFolder,
                                           const std::string &mask,
                                           const std::string &destination)
{
    std::vector<std::string> added;
    const bool cHeaders = platform::lowerAscii(mask) == "*_defs.h";
    // The common header comes on its own below; the first one is the family's.
    std::optional<fs::path> first
        = firstMatch(sourceFolder, mask, cHeaders ? kCommonHeader : std::string());
    if (!first) {
        if (cHeaders) {
            // There is no `skip` here: in a folder whose one header is compiler_defs.h, the first
            // search finds nothing and this one copies it.
            if (std::optional<fs::path> any = firstMatch(sourceFolder, "*.h"))
                copyInto(*any, destination, added);
        }
        return added;
    }
    copyInto(*first, destination, added);
    if (cHeaders) {
        // Copied last, so it follows the family's header in the returned list.
        const fs::path common = fs::path(platform::toNativePath(sourceFolder)) / kCommonHeader;
        std::error_code ec;
        if (fs::is_regular_file(common, ec))
            copyInto(common, destination, added);
    }
    return added;
}

} // namespace qm::toolchain
