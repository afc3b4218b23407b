/*
 * Decides whether a source must be translated again by comparing file times. IsOutOfDate() first
 * compares the source with its object, and only when that object is current does it read the
 * object's own dependency list, for vendors that have one. File times that cannot be read give -1
 * in IsNotOlder(), and the two callers treat that differently.
 */
#include "up_to_date.h"

#include "toolchain/output_files.h"
#include "toolchain/tool_vendor.h"

#include "platform/paths.h"
#include "platform/user_file.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace qm::toolchain {

namespace fs = std::filesystem;

namespace {

bool fileTime(const std::string &path, fs::file_time_type &out)
{
    if (path.empty() || platform::hasDriveLetter(path))
        return false;
    const auto found = platform::findFileIgnoringCase(path);
    if (!found)
        return false;
    std::error_code ec;
    if (!fs::is_regular_file(*found, ec))
        return false;
    // The error-code overloads keep a file that vanishes midway from throwing; `out` has meaning
    // only when true is returned.
    out = fs::last_write_time(*found, ec);
    return !ec;
}

} // namespace

int IsNotOlder(const std::string &first, const std::string &second)
{
    fs::file_time_type a, b;
    if (!fileTime(first, a) || !fileTime(second, b))
        return -1;
    return b >= a ? 1 : 0;
}

bool KeilDependencyChanged(const std::string &objectPath)
{
    std::vector<std::uint8_t> bytes;
    if (platform::readUserFile(platform::toNativePath(objectPath), kMaxBuildOutputBytes, bytes))
        return false;
    std::size_t at = 0;
    while (at + 3 <= bytes.size() && bytes[at] == 0x70) {
        // The bytes 70 0A 00 give length 10, so with `at` 0 the body starts at 3 and ends at 13.
        // One entry with a three-letter name fills it: a kind byte, five skipped bytes, a length
        // byte and the name. Kind 0xFF lacks the five bytes.
        const std::size_t length = bytes[at + 1] | (bytes[at + 2] << 8);
        const std::size_t body = at + 3;
        const std::size_t end = body + length;
        if (end > bytes.size())
            return false; // a short record ends the walk
        std::size_t p = body;
        while (p < end) {
            const unsigned char kind = bytes[p++];
            if (kind != 0xFF)
                p += 5;
            if (p >= end)
                break;
            const std::size_t nameLength = bytes[p++];
            if (p + nameLength > end)
                break; // an entry past its record is not read
            const std::string name(bytes.begin() + static_cast<long>(p),
                                   bytes.begin() + static_cast<long>(p + nameLength));
            p += nameLength;
            // Only a definite 0 counts: a dependency that is missing or has a drive letter gives
            // -1 and does not force a new translation.
            if (kind == 2 && IsNotOlder(name, objectPath) == 0)
                return true;
        }
        at = end;
    }
    return false;
}

bool IsOutOfDate(int vendor, const std::string &source, const std::string &objectExtension)
{
    const platform::PathParts p = platform::splitPath(source);
    const std::string object = platform::MakePath(p.drive, p.folder, p.name, objectExtension);
    // Here -1 counts as out of date, so a missing object is built.
    if (IsNotOlder(source, object) != 1)
        return true;
    return toolVendor(vendor).objectsListDependencies() && KeilDependencyChanged(object);
}

} // namespace qm::toolchain
