#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::platform {

/// Why a user's file was not read.
struct FileRefusal
{
    enum class Kind {
        Missing,        ///< nothing at the path (a reader may take that as an empty file)
        NotRegularFile, ///< a folder, FIFO, device or socket
        TooLarge,
        Unreadable,     ///< the open or read failed otherwise, a link loop included
    };

    std::string path;
    Kind kind = Kind::Unreadable;
    /// "not a regular file", "the file is larger than 16 MB", or the system's text for `error`.
    std::string reason;
    int error = 0; ///< errno of the failed call; 0 for a refusal of the file's kind or size

    bool missing() const { return kind == Kind::Missing; }
    /// "<path>: <reason>"
    std::string message() const;
};

/// Reads a file the user chose or the program keeps for the user, whole, and never waits for
/// it: the open does not block (a FIFO has no writer to wait for), links are followed (a loop
/// is refused with its own reason), only a regular file is read, and one above `maxBytes` is
/// refused before a byte is read. On refusal `bytes` is empty.
std::optional<FileRefusal> readUserFile(const std::string &path, std::uint64_t maxBytes,
                                        std::string &bytes);
/// The same into a byte buffer, whose capacity is reused.
std::optional<FileRefusal> readUserFile(const std::string &path, std::uint64_t maxBytes,
                                        std::vector<std::uint8_t> &bytes);

/// The checks of readUserFile without the read: nullopt when the file would be read.
std::optional<FileRefusal> checkUserFile(const std::string &path, std::uint64_t maxBytes);

/// "16 MB", "4 KB" or "100 bytes": a size limit as a refusal gives it.
std::string sizeText(std::uint64_t bytes);

} // namespace qm::platform
