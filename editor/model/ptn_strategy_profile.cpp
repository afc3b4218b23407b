/*
 * Writes a tree of named nodes to a text file as "[section]" headers with "key=value" lines, and
 * reads such sections back. On the way out, each node path becomes a section name, every line goes
 * through writeLine to an AtomicFile, and finish commits the result. On the way in, ReadNode loads
 * the profile on first use and splits a section's keys into child names and plain values. Writing
 * stops at the first error, which stays in m_error, so callers must check what finish returns.
 */
#include "editor/model/ptn_strategy_profile.h"

#include "platform/atomic_file.h"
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

// The strategy's own write call, so that tests can make it write short.
class SECPTNStrategyProfile::WriteCall final : public platform::FileWriteCall
{
public:
    explicit WriteCall(SECPTNStrategyProfile &owner) : m_owner(owner) { }
    ssize_t write(int fd, const void *data, std::size_t size) override
    {
        return m_owner.writeBytes(fd, static_cast<const char *>(data), size);
    }

private:
    SECPTNStrategyProfile &m_owner;
};

// The file gets a raw pointer to m_writeCall, so that member must be initialised first. The
// declaration order in the class decides this, not the order of this list.
SECPTNStrategyProfile::SECPTNStrategyProfile(std::string path)
    : m_path(std::move(path))
    , m_writeCall(std::make_unique<WriteCall>(*this))
    , m_file(std::make_unique<platform::AtomicFile>(
          m_path, platform::AtomicFile::Options{false, m_writeCall.get()}))
{ }

SECPTNStrategyProfile::~SECPTNStrategyProfile() = default;

const std::string &SECPTNStrategyProfile::targetPath() const
{
    return m_file->targetPath();
}

// The path runs from leaf to root and is walked backwards, so {"Leaf", "Root"} gives Root,
// kSeparator, Leaf. An empty root name adds no leading separator.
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

// Keeps the first reason, since later failures usually follow from it, and drops the pending
// output.
void SECPTNStrategyProfile::fail(const std::string &reason)
{
    if (m_error.empty())
        m_error = reason;
    m_file->discard();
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
    // The end marker is reported as written although no line reaches the file. It only sets the
    // flag that makes later lines fail.
    if (isHeader && isEndMarkerSection(section)) {
        m_closedByMarker = true;
        return 1;
    }
    if (m_closedByMarker) {
        // The original closed the file here and a further line would have truncated it.
        fail("a section follows the end marker");
        return 0;
    }
    if (!m_file->write(line)) {
        fail(m_file->error());
        return 0;
    }
    return 1;
}

// An empty section name returns 0 without setting m_error, so a later finish can still commit.
int SECPTNStrategyProfile::WriteSectionHeader(const std::vector<std::string> &path)
{
    const std::string section = BuildSectionName(path);
    if (section.empty())
        return 0;
    return writeLine("[" + section + "]\r\n", true, section);
}

// The path does not place the entry: it lands under whichever header was written last, so the
// node's header must come first.
int SECPTNStrategyProfile::WriteEntry(const std::vector<std::string> &path,
                                      const std::string &key, const std::string &value)
{
    return writeLine(key + "=" + value + "\r\n", false, BuildSectionName(path));
}

// Numbering starts at 1: {"A", "B"} is stored under kChildPrefix followed by 1 and 2.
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
    // Set before the commit, so a failed commit is not retried and repeated calls return the same
    // outcome.
    m_finished = true;
    if (failed())
        return false;
    // An empty tree still replaces the file.
    if (!m_file->commit()) {
        fail(m_file->error());
        return false;
    }
    return true;
}

void SECPTNStrategyProfile::setProfile(ProfileFile profile)
{
    m_profile = std::make_unique<ProfileFile>(std::move(profile));
}

// Returns 0 for a section no parent has listed so far. Lookup uses the lower-cased name, as
// ReadNode stores it.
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
    // A count of exactly size - 2 is taken as a cut-off list, so 1022 with a size of 1024 leads to
    // another try with 2048. At kMaxKeyBuffer the list is accepted as it is.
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
    // The count runs across all calls on this object, and sections that turn out missing or empty
    // count too.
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
        // The prefix match is case-sensitive and the number after it is not parsed, so children
        // keep the order in which keyNames returns them.
        if (key.compare(0, prefix.size(), prefix) == 0) {
            childNames.push_back(value);
            const std::string child = platform::lowerAscii(section + kSeparator + value);
            // When a child is listed twice, the line of the first listing is kept.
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
