#include "user_file.h"

#include "platform/system_error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::platform {

namespace {

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

FileRefusal refusal(const std::string &path, int error)
{
    using Kind = FileRefusal::Kind;
    return {path, error == ENOENT ? Kind::Missing : Kind::Unreadable, systemErrorText(error),
            error};
}

FileRefusal tooLarge(const std::string &path, std::uint64_t maxBytes)
{
    return {path, FileRefusal::Kind::TooLarge, "the file is larger than " + sizeText(maxBytes),
            0};
}

// Opened without O_NONBLOCK a FIFO waits for a writer, and a terminal or other device may
// wait too; the flag is cleared once the file is known to be a regular one.
std::optional<FileRefusal> openChecked(const std::string &path, std::uint64_t maxBytes, int &fd,
                                       std::uint64_t &size)
{
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return refusal(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return refusal(path, errno);
    if (!S_ISREG(info.st_mode))
        return FileRefusal{path, FileRefusal::Kind::NotRegularFile, "not a regular file", 0};
    size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxBytes)
        return tooLarge(path, maxBytes);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refusal(path, errno);
    return std::nullopt;
}

template<typename Bytes>
std::optional<FileRefusal> readInto(const std::string &path, std::uint64_t maxBytes,
                                    Bytes &bytes)
{
    int raw = -1;
    std::uint64_t size = 0;
    std::optional<FileRefusal> refused = openChecked(path, maxBytes, raw, size);
    const Descriptor fd(raw);
    if (refused) {
        bytes.clear();
        return refused;
    }
    // Resized, not cleared first: a reused buffer is not filled again where the read
    // overwrites it anyway, nor its old bytes moved when it must grow. One byte past the size
    // is asked for, so that a file growing while it is read is still cut off at the limit.
    if (bytes.capacity() < size + 1)
        bytes.clear();
    bytes.resize(static_cast<std::size_t>(size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > maxBytes)
                break;
            bytes.resize(std::min<std::uint64_t>(maxBytes + 1, got * 2 + 4096));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            bytes.clear();
            return refusal(path, error);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > maxBytes) {
        bytes.clear();
        return tooLarge(path, maxBytes);
    }
    bytes.resize(got);
    return std::nullopt;
}

} // namespace

std::string FileRefusal::message() const
{
    return path + ": " + reason;
}

std::optional<FileRefusal> readUserFile(const std::string &path, std::uint64_t maxBytes,
                                        std::string &bytes)
{
    return readInto(path, maxBytes, bytes);
}

std::optional<FileRefusal> readUserFile(const std::string &path, std::uint64_t maxBytes,
                                        std::vector<std::uint8_t> &bytes)
{
    return readInto(path, maxBytes, bytes);
}

std::optional<FileRefusal> checkUserFile(const std::string &path, std::uint64_t maxBytes)
{
    int raw = -1;
    std::uint64_t size = 0;
    std::optional<FileRefusal> refused = openChecked(path, maxBytes, raw, size);
    const Descriptor fd(raw);
    return refused;
}

std::string sizeText(std::uint64_t bytes)
{
    constexpr std::uint64_t kKilo = 1024, kMega = kKilo * 1024, kGiga = kMega * 1024;
    if (bytes >= kGiga && bytes % kGiga == 0)
        return std::to_string(bytes / kGiga) + " GB";
    if (bytes >= kMega && bytes % kMega == 0)
        return std::to_string(bytes / kMega) + " MB";
    if (bytes >= kKilo && bytes % kKilo == 0)
        return std::to_string(bytes / kKilo) + " KB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

} // namespace qm::platform
