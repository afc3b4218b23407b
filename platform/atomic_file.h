#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace qm::platform {

// The write(2) the atomic writer calls; tests install one that writes short.
class FileWriteCall
{
public:
    virtual ~FileWriteCall() = default;
    /// As write(2): the bytes written, or -1 with errno set.
    virtual ssize_t write(int fd, const void *data, std::size_t size) = 0;
};

/// Replaces the file with `bytes` so that a reader sees the old file or the whole new one:
/// a temporary file in the same folder, every write checked, fsync, rename. The folder is
/// created when missing. On failure the old file stays, no temporary file is left, and the
/// reason comes back. `writeCall` null: the system's write.
std::optional<std::string> writeFileAtomically(const std::string &path, std::string_view bytes,
                                               FileWriteCall *writeCall = nullptr);

} // namespace qm::platform
