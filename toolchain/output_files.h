#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm::toolchain {

class BuildHost;

/// The text file as pane lines: every line, whatever its length, followed by "\n"; "\r\n"
/// counts as one line end and a last line without one is kept. Nothing when it cannot be read.
std::optional<std::string> readOutputLines(const std::string &path);

/// The largest tool output, object or debug file the build reads: those of an 8051 program are
/// well under a megabyte.
inline constexpr std::uint64_t kMaxBuildOutputBytes = std::uint64_t(64) << 20;

/// Appends the file to the Build pane; false when it could not be read.
bool CopyOutputToBuildWindow(BuildHost &host, const std::string &path);
/// Empties the Build pane first.
bool ShowOutputFileInBuildWindow(BuildHost &host, const std::string &path);
/// Shows a user tool's output in the Tool pane from its first line.
void LoadToolOutputFile(BuildHost &host, const std::string &path);

/// The closing report of a tool step: the output (also of a failed run, so its error lines can
/// be double-clicked), then the cancel text when aborted and the failure text when failed, the
/// panes emptied first with `clearPanes`.
void ReportToolStep(BuildHost &host, const std::string &outputPath, bool succeeded, bool aborted,
                    int cancelTextId, int failureTextId, bool clearPanes);

/// Removes an old output when it exists; false, after a message box, when it cannot be removed.
bool DeleteOldOutput(const std::string &path);

/// The backup `number` of a file: its whole name followed by ".#number".
std::string backupName(const std::string &path, uint64_t number);

enum class BackupMode {
    Move, ///< the caller writes a new file in its place (an output before a link)
    Copy, ///< the file stays (a source before a save)
};
/// Rotates the file's existing backups up to `count` (0 and 1 keep one) and puts the file at
/// number 1. False, after a message box, when a backup could not be made.
bool MakeNumberedBackup(const std::string &path, uint32_t count, BackupMode mode);

/// Moves `source` over `destination` when the source exists, clearing a read-only destination
/// first. False, after a message box, when the destination cannot be removed.
bool ReplaceFile(const std::string &source, const std::string &destination);

} // namespace qm::toolchain
