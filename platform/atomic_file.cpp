/*
 * Saves a file by filling a temporary beside it and renaming that over the target. The constructor
 * resolves links once into m_target, and the later steps work on that path. write(),
 * finishWriting() and replace() each run the step before them when it is still due, so a caller
 * may start at any of them. Progress lives in m_fd, m_temp, m_written and m_done. Failures of
 * these steps pass through fail(), which drops the temporary and leaves an error that makes open()
 * refuse from then on.
 */
#include "atomic_file.h"

#include "platform/system_error.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::platform {

namespace fs = std::filesystem;

namespace {

class SystemWrite final : public FileWriteCall
{
public:
    ssize_t write(int fd, const void *data, std::size_t size) override
    {
        return ::write(fd, data, size);
    }
};

constexpr int kMaxLinkHops = 40; // as the kernel's own limit for a path

// The file a chain of links ends at, which need not exist yet; a loop is ELOOP.
std::optional<std::string> followLinks(const std::string &path, int &error)
{
    // Links are followed one at a time, because the last one may name a file that does not exist
    // yet; lstat then fails and that path is the answer.
    fs::path current(path);
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current.string();
        // Tested only once another link is found: 40 links are followed, a 41st is ELOOP.
        if (hops == kMaxLinkHops) {
            error = ELOOP;
            return std::nullopt;
        }
        std::error_code ec;
        const fs::path next = fs::read_symlink(current, ec);
        if (ec) {
            error = ec.value();
            return std::nullopt;
        }
        // A relative link counts from the folder that holds the link, not from the working
        // directory.
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
}

std::string folderOf(const std::string &path)
{
    const fs::path p(path);
    return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

mode_t newFileMode()
{
    // umask can only be read by setting it, hence the second call that puts it back. A mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::string AtomicFile::temporaryPrefix(const std::string &fileName)
{
    // FNV-1a: the same name gives the same prefix in every run of the program.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : fileName) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string prefix = ".qm";
    // Sixteen hex digits, highest first, leading zeros kept: the prefix is 3 + 16 + 1 = 20
    // characters for any name.
    for (int shift = 60; shift >= 0; shift -= 4)
        prefix += kHex[(hash >> shift) & 0xF];
    return prefix + ".";
}

AtomicFile::AtomicFile(std::string path)
    : AtomicFile(std::move(path), Options{})
{ }

AtomicFile::AtomicFile(std::string path, Options options)
    : m_path(std::move(path))
    , m_options(options)
{
    int error = 0;
    if (std::optional<std::string> target = followLinks(m_path, error))
        m_target = std::move(*target);
    else
        fail(systemErrorText(error));
}

AtomicFile::~AtomicFile()
{
    if (!m_done)
        discard();
}

bool AtomicFile::fail(const std::string &reason)
{
    // A later failure does not overwrite the first reason.
    if (m_error.empty())
        m_error = reason;
    discard();
    return false;
}

void AtomicFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

void AtomicFile::removeStaleTemporaries() const
{
    const std::string prefix = temporaryPrefix(fs::path(m_target).filename().string());
    // Six for the characters mkstemp puts in place of XXXXXX, so a full name has 26.
    const std::size_t length = prefix.size() + 6;
    std::error_code ec;
    // A file that cannot be removed does not end the loop: increment() sets ec anew before it is
    // tested.
    for (fs::directory_iterator it(folderOf(m_target), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == length && name.compare(0, prefix.size(), prefix) == 0
            && it->is_regular_file(ec))
            fs::remove(it->path(), ec);
    }
}

bool AtomicFile::open()
{
    if (failed() || m_done)
        return false;
    if (m_fd >= 0)
        return true;
    const std::string folder = folderOf(m_target);
    // An error here is not lost: without the folder, mkstemp below fails and gives the reason.
    std::error_code ignored;
    if (m_options.createFolder)
        fs::create_directories(folder, ignored);
    struct stat info {};
    if (::stat(m_target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return fail("not a regular file");
        // A rename would replace a read-only file without asking. A file system mounted read
        // only refuses it too, and the user must hear which of the two it is.
        const bool readOnlyFile = !(info.st_mode & S_IWUSR);
        // errno is read below only when the owner's write bit is set, so it then comes from this
        // access call.
        if (readOnlyFile || ::access(m_target.c_str(), W_OK) != 0)
            return fail(!readOnlyFile && errno == EROFS ? systemErrorText(EROFS)
                                                        : "the file is read-only");
    }
    // Must run before mkstemp, or it would remove the temporary just made.
    removeStaleTemporaries();
    std::string pattern = (fs::path(folder)
                           / (temporaryPrefix(fs::path(m_target).filename().string())
                              + "XXXXXX"))
                              .string();
    // mkstemp writes the final name into pattern, which m_temp then keeps.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return fail(systemErrorText(errno));
    m_fd = fd;
    m_temp = pattern;
    return true;
}

bool AtomicFile::write(std::string_view bytes)
{
    if (m_written || !open())
        return false;
    SystemWrite system;
    FileWriteCall &call = m_options.writeCall ? *m_options.writeCall : system;
    std::size_t done = 0;
    // A short write goes on where it stopped: 4 of 10 bytes written, then 6 asked for from offset
    // 4. Empty input skips the loop, but open() has already made the file.
    while (done < bytes.size()) {
        const ssize_t n = call.write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(systemErrorText(errno));
        if (n == 0)
            return fail(systemErrorText(ENOSPC)); // a write that makes no progress never will
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFile::finishWriting()
{
    if (m_written)
        return !failed();
    if (!open())
        return false;
    struct stat old {};
    const mode_t mode = ::stat(m_target.c_str(), &old) == 0 ? (old.st_mode & 07777)
                                                            : newFileMode();
    // Both come before the rename, so the target's name never shows mkstemp's private mode or
    // points at data not yet flushed.
    if (::fchmod(m_fd, mode) != 0 || ::fsync(m_fd) != 0)
        return fail(systemErrorText(errno));
    const int closed = ::close(m_fd);
    // Reset before the result is checked, so that discard() does not close the descriptor again.
    m_fd = -1;
    if (closed != 0)
        return fail(systemErrorText(errno));
    m_written = true;
    return true;
}

bool AtomicFile::replace()
{
    if (!finishWriting())
        return false;
    if (m_done)
        return !failed();
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
        return fail(systemErrorText(errno));
    // The temporary's name is gone after the rename; cleared, so discard() has nothing to unlink.
    m_temp.clear();
    m_done = true;
    // The rename itself is on disk only once the folder is.
    const int folder = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or sync the folder is not reported, as the new file is already in place.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

std::optional<std::string> writeFileAtomically(const std::string &path, std::string_view bytes,
                                               FileWriteCall *writeCall)
{
    AtomicFile file(path, {true, writeCall});
    if (file.write(bytes) && file.commit())
        return std::nullopt;
    return file.error();
}

} // namespace qm::platform
