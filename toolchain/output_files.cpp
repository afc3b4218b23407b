/*
 * Moves tool output files into the host's panes and clears the way for new output by deleting old
 * files or turning them into numbered backups. The pane functions go through readOutputLines,
 * which normalises line ends and reports an unreadable file as nullopt. The backup functions work
 * on names ending in ".#" and a number, and MakeNumberedBackup uses ReplaceFile for its moves.
 * When a deletion or backup step fails, the user gets a message box and the caller gets false.
 */
#include "output_files.h"

#include "toolchain/build_host.h"

#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "platform/paths.h"
#include "platform/user_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qm::toolchain {

namespace fs = std::filesystem;

namespace {

constexpr const char *kRemoveHeading = "Error has occured removing old file: ";

bool isAccessDenied(const std::error_code &ec)
{
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted
        || ec == std::errc::read_only_file_system;
}

std::string removalMessage(const std::string &path, const std::error_code &ec)
{
    std::string text = std::string(kRemoveHeading) + "\n" + path;
    if (isAccessDenied(ec))
        text += "\nAccess is denied";
    return text;
}

bool removeFile(const std::string &path, std::error_code &ec)
{
    ec.clear();
    // remove returns false both for an absent file and for an error; `ec` tells the two apart.
    if (fs::remove(path, ec))
        return true;
    return !ec; // absent counts as removed
}

} // namespace

void BuildHost::pumpMessages()
{
    platform::PumpMessages();
}

std::optional<std::string> readOutputLines(const std::string &path)
{
    std::string bytes;
    // readUserFile yields a true value on failure. An empty file is no failure and gives an empty
    // string, which callers treat differently from nullopt.
    if (platform::readUserFile(path, kMaxBuildOutputBytes, bytes))
        return std::nullopt;
    std::string out;
    out.reserve(bytes.size() + 1);
    std::size_t from = 0;
    while (from < bytes.size()) {
        std::size_t end = bytes.find('\n', from);
        const bool last = end == std::string::npos;
        if (last)
            end = bytes.size();
        std::size_t stop = end;
        // "a\r\nb" becomes "a\nb\n": a "\r" is dropped just before a line break, and an
        // unterminated last line gains a break, the one extra byte reserved above.
        if (!last && stop > from && bytes[stop - 1] == '\r')
            --stop;
        out.append(bytes, from, stop - from);
        out += '\n';
        from = last ? bytes.size() : end + 1;
    }
    return out;
}

bool CopyOutputToBuildWindow(BuildHost &host, const std::string &path)
{
    const auto lines = readOutputLines(path);
    if (!lines)
        return false;
    if (!lines->empty())
        host.appendBuildOutput(*lines);
    return true;
}

bool ShowOutputFileInBuildWindow(BuildHost &host, const std::string &path)
{
    // Cleared before the read, so an unreadable file leaves an empty pane and not the text of an
    // earlier run.
    host.clearBuildOutput();
    return CopyOutputToBuildWindow(host, path);
}

void LoadToolOutputFile(BuildHost &host, const std::string &path)
{
    host.clearToolOutput();
    const auto lines = readOutputLines(path);
    if (!lines) {
        host.appendToolOutput(host.text(kTextToolOutputUnreadable));
        return;
    }
    if (!lines->empty())
        host.appendToolOutput(*lines);
    // An empty file gets here too; the unreadable case has already returned with its message.
    host.showToolOutput(0);
}

void ReportToolStep(BuildHost &host, const std::string &outputPath, bool succeeded, bool aborted,
                    int cancelTextId, int failureTextId, bool clearPanes)
{
    // After an abort the output file is not read, and `clearPanes` has an effect in this case
    // alone. A run that is both aborted and not successful gets the cancel text followed by the
    // failure text.
    if (aborted) {
        if (clearPanes) {
            host.clearBuildOutput();
            host.clearListOutput();
        }
        host.appendBuildOutput(host.text(cancelTextId));
    } else {
        // A failed run's own lines are shown too: they are what the user double-clicks.
        CopyOutputToBuildWindow(host, outputPath);
    }
    if (!succeeded)
        host.appendBuildOutput(host.text(failureTextId));
}

bool DeleteOldOutput(const std::string &path)
{
    std::error_code ec;
    if (!fs::exists(path, ec))
        return true;
    if (removeFile(path, ec))
        return true;
    platform::ShowMessage(removalMessage(path, ec));
    return false;
}

std::string backupName(const std::string &path, uint64_t number)
{
    return path + ".#" + std::to_string(number);
}

bool ReplaceFile(const std::string &source, const std::string &destination)
{
    std::error_code ec;
    // A missing source counts as done and leaves the destination alone.
    if (!fs::exists(source, ec))
        return true;
    if (fs::exists(destination, ec)) {
        platform::SetFileReadOnly(destination, false);
        if (!removeFile(destination, ec)) {
            platform::ShowMessage(removalMessage(destination, ec)
                                  + "\nBackup file cannot be created");
            return false;
        }
    }
    fs::rename(source, destination, ec);
    if (ec) {
        platform::ShowMessage(removalMessage(destination, ec) + "\nBackup file cannot be created");
        return false;
    }
    return true;
}

// With count 3 and backups 1, 2 and 3 present, 2 replaces 3, 1 replaces 2 and the file becomes the
// new 1, so the oldest drops out. A count of 0 works like 1: nothing moves up and backup 1 is
// replaced. A path that is not a regular file needs no backup and gives true.
bool MakeNumberedBackup(const std::string &path, uint32_t count, BackupMode mode)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return true;
    const uint64_t keep = std::max<uint64_t>(count, 1);

    // Only the backups that exist move up; a count in the billions must not mean a loop.
    const fs::path file(path);
    const std::string prefix = file.filename().string() + ".#";
    // Numbers are collected before the first rename, so the folder does not change while it is
    // being iterated.
    std::vector<uint64_t> numbers;
    // A bare file name has an empty parent path, which cannot be iterated.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        uint64_t n = 0;
        const char *first = name.data() + prefix.size();
        const char *last = name.data() + name.size();
        const auto [end, err] = std::from_chars(first, last, n);
        // The whole rest of the name must be a number without a leading zero: ".#01" would parse
        // as 1, but backupName would then build ".#1", another file. Numbers from `keep` upwards
        // are not moved.
        if (err == std::errc() && end == last && n >= 1 && n < keep && *first != '0')
            numbers.push_back(n);
    }
    // Highest first: moving 1 to 2 before 2 has gone to 3 would delete backup 2.
    std::sort(numbers.rbegin(), numbers.rend());
    for (uint64_t n : numbers) {
        if (!ReplaceFile(backupName(path, n), backupName(path, n + 1)))
            return false;
    }

    const std::string first = backupName(path, 1);
    if (mode == BackupMode::Move)
        return ReplaceFile(path, first);
    // Backup 1 can still be here when `keep` is 1, as nothing was moved up then, and copy_file
    // without options refuses an existing target. Unlike Move, this branch leaves the original in
    // place.
    if (fs::exists(first, ec)) {
        platform::SetFileReadOnly(first, false);
        if (!removeFile(first, ec)) {
            platform::ShowMessage(removalMessage(first, ec) + "\nBackup file cannot be created");
            return false;
        }
    }
    fs::copy_file(path, first, ec);
    if (ec) {
        platform::ShowMessage("Backup file cannot be created\n" + first);
        return false;
    }
    return true;
}

} // namespace qm::toolchain
