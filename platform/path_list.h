#pragma once

#include <string>
#include <vector>

namespace qm::platform {

// An ordered list of folders written as one text with ";" between the entries, as tools take
// their include and library paths. Entries keep their spelling; duplicates stay until
// RemoveDuplicates. Entries compare as FoldersEqual says.
class CPathList
{
public:
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    /// Empty for an index out of range.
    std::string GetAt(int index) const;
    /// First entry at or after `start` equal to `text`; -1 when none.
    int Find(const std::string &text, int start = 0) const;
    void RemoveAt(int index);
    std::string Join() const;
    /// Appends the ";"-separated parts as written (no trimming); empty parts are dropped.
    void AddPaths(const std::string &text);
    /// As AddPaths, each part passed through ExpandPath first.
    void AddPathsExpanding(const std::string &text, const std::string &placeholder,
                           const std::string &value);
    void AddList(const CPathList &other);
    void RemoveListed(const CPathList &other);
    void RemoveDuplicates();

    const std::vector<std::string> &entries() const { return m_entries; }

private:
    std::vector<std::string> m_entries;
};

} // namespace qm::platform
