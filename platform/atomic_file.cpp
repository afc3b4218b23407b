#include "atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qm::platform {

namespace {

class SystemWrite final : public FileWriteCall
{
public:
    ssize_t write(int fd, const void *data, std::size_t size) override
    {
        return ::write(fd, data, size);
    }
};

std::string reason(int error)
{
    return std::strerror(error);
}

} // namespace

std::optional<std::string> writeFileAtomically(const std::string &path, std::string_view bytes,
                                               FileWriteCall *writeCall)
{
    SystemWrite system;
    FileWriteCall &call = writeCall ? *writeCall : system;
    const std::filesystem::path target(path);
    std::error_code ignored;
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ignored);

    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return reason(errno);
    temp.assign(name.data());
    auto fail = [&](int error) -> std::optional<std::string> {
        ::close(fd);
        ::unlink(temp.c_str());
        return reason(error);
    };

    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = call.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            return fail(ENOSPC); // a write that makes no progress never will
        done += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file 0600; a replaced file keeps the usual mode.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return reason(error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return reason(error);
    }
    return std::nullopt;
}

} // namespace qm::platform
