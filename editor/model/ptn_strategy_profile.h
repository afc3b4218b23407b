#pragma once

#include "editor/model/persistent_tree.h"
#include "editor/model/profile_file.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qm::platform {
class AtomicFile;
} // namespace qm::platform

namespace qm::editor_model {

// Writes a tree as a profile file and reads one back. Writing goes into a temporary file beside
// the target; only finish() replaces the target, so a failed save leaves the old file byte for
// byte. Reading takes the whole file into memory once, on the first ReadNode.
class SECPTNStrategyProfile : public SECPTNStrategy
{
public:
    static constexpr const char *kChildPrefix = "ptn_Child";
    static constexpr const char *kSeparator = ".";
    static constexpr const char *kEndMarker = "BrenwickCloseFileFlag";
    static constexpr std::size_t kFirstKeyBuffer = 512;
    static constexpr std::size_t kMaxKeyBuffer = 8192;
    /// A file whose sections alias each other through dotted names could list more nodes than
    /// it holds lines; reading stops there.
    static constexpr std::size_t kMaxNodes = 500000;

    explicit SECPTNStrategyProfile(std::string path);
    ~SECPTNStrategyProfile() override;

    int WriteSectionHeader(const std::vector<std::string> &path) override;
    int WriteEntry(const std::vector<std::string> &path, const std::string &key,
                   const std::string &value) override;
    int WriteChildList(const std::vector<std::string> &path,
                       const std::vector<std::string> &childNames) override;
    int ReadNode(const std::vector<std::string> &path, std::vector<std::string> &childNames,
                 std::vector<std::string> &keys, std::vector<std::string> &values) override;

    int ReadKeyNames(const std::string &section, std::vector<std::string> &names);
    static std::string BuildSectionName(const std::vector<std::string> &path);
    /// True when the last component of a section name is the end marker, in any case.
    static bool isEndMarkerSection(const std::string &section);

    /// Reads from an already parsed file instead of the path.
    void setProfile(ProfileFile profile);
    const ProfileFile *profile() const { return m_profile.get(); }
    /// The line of the "ptn_Child" entry that listed a section, 0 when none did.
    int listedAt(const std::string &section) const;

    /// Replaces the target through the atomic writer (mode kept, folder synced), without a
    /// failure so far; afterwards nothing more can be written.
    bool finish();
    bool failed() const { return !m_error.empty(); }
    /// Why writing or reading failed (for the user's message), empty when it did not.
    const std::string &error() const { return m_error; }
    const std::string &path() const { return m_path; }
    /// The file the bytes go to: a symlinked target is written where the link points.
    const std::string &targetPath() const;

protected:
    /// One write call; tests replace it to inject short writes.
    virtual ssize_t writeBytes(int fd, const char *data, std::size_t length);

private:
    class WriteCall;

    int writeLine(const std::string &line, bool isHeader, const std::string &section);
    void fail(const std::string &reason);

    std::string m_path;
    std::unique_ptr<WriteCall> m_writeCall;
    std::unique_ptr<platform::AtomicFile> m_file;
    bool m_closedByMarker = false;
    bool m_finished = false;
    std::string m_error;
    std::unique_ptr<ProfileFile> m_profile;
    std::map<std::string, int> m_listedAt; // lower-case section -> line of its ptn_Child entry
    std::size_t m_nodesRead = 0;
};

} // namespace qm::editor_model
