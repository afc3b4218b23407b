#include "editor/model/ptn_strategy_profile.h"

#include "platform/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::editor_model {

namespace fs = std::filesystem;

// Follows a chain of symlinks, so the save replaces the file and keeps the link.
static std::string followLinks(const std::string &path)
{
    std::error_code ec;
    fs::path current(path);
    for (int hops = 0; hops < 40 && fs::is_symlink(current, ec); ++hops) {
        fs::path next = fs::read_symlink(current, ec);
        if (ec)
            break;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current.string();
}

SECPTNStrategyProfile::SECPTNStrategyProfile(std::string path)
    : m_path(std::move(path))
{
    m_target = followLinks(m_path);
}

SECPTNStrategyProfile::~SECPTNStrategyProfile()
{
    if (!m_finished)
        discardTemp();
}

std::string SECPTNStrategyProfile::BuildSectionName(const std::vector<std::string> &path)
{
    std::string section;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (!section.empty())
            section += kSeparator;
        section += *it;
    }
    return section;
}

bool SECPTNStrategyProfile::isEndMarkerSection(const std::string &section)
{
    const std::size_t dot = section.rfind('.');
    const std::string last = dot == std::string::npos ? section : section.substr(dot + 1);
    return equalsIgnoringCase(last, kEndMarker);
}

void SECPTNStrategyProfile::fail(const std::string &reason)
{
    if (m_error.empty())
        m_error = reason;
    discardTemp();
}

void SECPTNStrategyProfile::discardTemp()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

bool SECPTNStrategyProfile::openTemp()
{
    struct stat info {};
    if (::stat(m_target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            fail("not a regular file");
            return false;
        }
        // A rename would replace a read-only file without asking. A file system mounted read
        // only refuses it too, and the user must hear which of the two it is.
        const bool readOnlyFile = !(info.st_mode & S_IWUSR);
        if (readOnlyFile || ::access(m_target.c_str(), W_OK) != 0) {
            fail(!readOnlyFile && errno == EROFS ? std::strerror(EROFS) : "the file is read-only");
            return false;
        }
    }
    const fs::path target(m_target);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        fail(std::strerror(errno));
        return false;
    }
    m_fd = fd;
    m_tempPath = pattern;
    return true;
}

ssize_t SECPTNStrategyProfile::writeBytes(int fd, const char *data, std::size_t length)
{
    return ::write(fd, data, length);
}

int SECPTNStrategyProfile::writeLine(const std::string &line, bool isHeader,
                                     const std::string &section)
{
    if (m_finished || failed())
        return 0;
    if (isHeader && isEndMarkerSection(section)) {
        m_closedByMarker = true;
        return 1;
    }
    if (m_closedByMarker) {
        // The original closed the file here and a further line would have truncated it.
        fail("a section follows the end marker");
        return 0;
    }
    if (m_fd < 0 && !openTemp())
        return 0;
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = writeBytes(m_fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? std::strerror(errno) : "the disk is full");
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    return 1;
}

int SECPTNStrategyProfile::WriteSectionHeader(const std::vector<std::string> &path)
{
    const std::string section = BuildSectionName(path);
    if (section.empty())
        return 0;
    return writeLine("[" + section + "]\r\n", true, section);
}

int SECPTNStrategyProfile::WriteEntry(const std::vector<std::string> &path,
                                      const std::string &key, const std::string &value)
{
    return writeLine(key + "=" + value + "\r\n", false, BuildSectionName(path));
}

int SECPTNStrategyProfile::WriteChildList(const std::vector<std::string> &path,
                                          const std::vector<std::string> &childNames)
{
    int result = 1;
    for (std::size_t i = 0; i < childNames.size(); ++i) {
        if (!WriteEntry(path, kChildPrefix + std::to_string(i + 1), childNames[i]))
            result = 0;
    }
    return result;
}

bool SECPTNStrategyProfile::finish()
{
    if (m_finished)
        return !failed();
    m_finished = true;
    if (failed())
        return false;
    if (m_fd < 0 && !openTemp()) // an empty tree still replaces the file
        return false;
    mode_t mode = 0666;
    struct stat info {};
    if (::stat(m_target.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(m_fd, mode) != 0 || ::fsync(m_fd) != 0) {
        fail(std::strerror(errno));
        return false;
    }
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) {
        fail(std::strerror(errno));
        return false;
    }
    if (::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        fail(std::strerror(errno));
        return false;
    }
    m_tempPath.clear();
    const fs::path folder = fs::path(m_target).has_parent_path()
                                ? fs::path(m_target).parent_path()
                                : fs::path(".");
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

void SECPTNStrategyProfile::setProfile(ProfileFile profile)
{
    m_profile = std::make_unique<ProfileFile>(std::move(profile));
}

int SECPTNStrategyProfile::listedAt(const std::string &section) const
{
    const auto it = m_listedAt.find(platform::lowerAscii(section));
    return it == m_listedAt.end() ? 0 : it->second;
}

int SECPTNStrategyProfile::ReadKeyNames(const std::string &section,
                                        std::vector<std::string> &names)
{
    names.clear();
    if (!m_profile) {
        auto read = ProfileFile::read(m_path);
        if (!read) {
            m_error = read.error();
            return 0;
        }
        m_profile = std::make_unique<ProfileFile>(std::move(read.value()));
    }
    for (std::size_t size = kFirstKeyBuffer;; size *= 2) {
        const std::size_t count = m_profile->keyNames(section, size, names);
        if (count == 0)
            return 0;
        if (count != size - 2 || size >= kMaxKeyBuffer)
            return 1;
    }
}

int SECPTNStrategyProfile::ReadNode(const std::vector<std::string> &path,
                                    std::vector<std::string> &childNames,
                                    std::vector<std::string> &keys,
                                    std::vector<std::string> &values)
{
    childNames.clear();
    keys.clear();
    values.clear();
    const std::string section = BuildSectionName(path);
    if (section.empty())
        return 0;
    if (++m_nodesRead > kMaxNodes) {
        if (m_error.empty())
            m_error = fileMessage(m_path, 0, "the file lists too many nodes");
        return 0;
    }
    std::vector<std::string> names;
    if (!ReadKeyNames(section, names))
        return 0;
    const std::string prefix = kChildPrefix;
    for (const std::string &key : names) {
        const std::string value = m_profile->getString(section, key);
        if (key.compare(0, prefix.size(), prefix) == 0) {
            childNames.push_back(value);
            const std::string child = platform::lowerAscii(section + kSeparator + value);
            if (!m_listedAt.count(child)) {
                const ProfileFile::Entry *entry = m_profile->findEntry(section, key);
                m_listedAt[child] = entry ? entry->lineNo : 0;
            }
        } else {
            keys.push_back(key);
            values.push_back(value);
        }
    }
    return 1;
}

} // namespace qm::editor_model
