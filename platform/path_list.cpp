/*
 * Keeps folders in search order and converts between that list and its ";"-separated text. Adding
 * splits the text and appends the parts, with placeholders filled in on request. Searching and
 * both kinds of removal compare through FoldersEqual(), so they agree on which entries are the
 * same folder.
 */
#include "path_list.h"

#include "platform/paths.h"

#include <algorithm>

namespace qm::platform {

std::string CPathList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return {};
    return m_entries[static_cast<std::size_t>(index)];
}

// A negative start counts as 0. Passing the last result plus 1 finds the next equal entry.
int CPathList::Find(const std::string &text, int start) const
{
    for (int i = std::max(start, 0); i < GetCount(); ++i) {
        if (FoldersEqual(m_entries[static_cast<std::size_t>(i)], text))
            return i;
    }
    return -1;
}

void CPathList::RemoveAt(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    m_entries.erase(m_entries.begin() + index);
}

std::string CPathList::Join() const
{
    std::string out;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (i)
            out += ';';
        out += m_entries[i];
    }
    return out;
}

// The text "a;;b;" gives "a" and "b".
static std::vector<std::string> splitParts(const std::string &text)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    // from may equal the size, after a final ";" or for an empty text; that round adds nothing and
    // ends the loop.
    while (from <= text.size()) {
        std::size_t at = text.find(';', from);
        if (at == std::string::npos)
            at = text.size();
        if (at > from)
            parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    return parts;
}

void CPathList::AddPaths(const std::string &text)
{
    for (auto &part : splitParts(text))
        m_entries.push_back(std::move(part));
}

void CPathList::AddPathsExpanding(const std::string &text, const std::string &placeholder,
                                  const std::string &value)
{
    // Split before expanding, so a ";" inside value does not divide the entry.
    for (const auto &part : splitParts(text))
        m_entries.push_back(ExpandPath(part, placeholder, value));
}

void CPathList::AddList(const CPathList &other)
{
    const std::vector<std::string> copy = other.m_entries; // other may be this list
    m_entries.insert(m_entries.end(), copy.begin(), copy.end());
}

void CPathList::RemoveListed(const CPathList &other)
{
    const CPathList listed = other; // removing from this list must not shrink the other
    // Backwards, so that an erased entry does not shift those still to be looked at.
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (listed.Find(m_entries[static_cast<std::size_t>(i)], 0) >= 0)
            RemoveAt(i);
    }
}

// The first of equal entries stays, which keeps the search order: "/a;/b;/a" becomes "/a;/b".
void CPathList::RemoveDuplicates()
{
    for (int i = 0; i < GetCount(); ++i) {
        for (int j = GetCount() - 1; j > i; --j) {
            if (FoldersEqual(m_entries[static_cast<std::size_t>(i)],
                           m_entries[static_cast<std::size_t>(j)]))
                RemoveAt(j);
        }
    }
}

} // namespace qm::platform
