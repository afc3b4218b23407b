/*
 * Turns the bytes of an INI file into an ordered list of sections and entries, then answers
 * lookups from that list without going back to the disk. read fetches the bytes and hands them to
 * parse, which fills the sections first and builds the index of lower-case names last. The lookups
 * go through findSection, so a section repeated later in the file stays in sections() but cannot
 * be reached by name. Failures to load become messages built by fileMessage; a lookup that finds
 * nothing gives a default, a null pointer or an empty list.
 */
#include "editor/model/profile_file.h"

#include "editor/model/persistent_tree.h"
#include "platform/user_file.h"


namespace qm::editor_model {

std::string fileMessage(const std::string &file, int line, const std::string &reason)
{
    if (line > 0)
        return file + ", line " + std::to_string(line) + ": " + reason;
    return file + ": " + reason;
}

// Folds just A to Z, by adding 32, so the result does not depend on the locale and bytes above 127
// have to match exactly. The sizes are compared first because the loop reads b at the indexes of
// a.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// Makes the keys of m_sectionIndex. It has to fold the same letters as equalsIgnoringCase, or
// section names and key names would follow different case rules.
static std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    }
    return out;
}

std::string trimBlanks(std::string_view text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return std::string(text.substr(begin, end - begin));
}

Result<ProfileFile> ProfileFile::read(const std::string &path, const Options &options)
{
    std::string bytes;
    if (const std::optional<platform::FileRefusal> refused
        = platform::readUserFile(path, kMaxFileSize, bytes))
        return makeError(fileMessage(path, 0, refused->reason));
    return parse(bytes, path, options);
}

Result<ProfileFile> ProfileFile::parse(std::string_view bytes, const std::string &fileName,
                                       const Options &options)
{
    // Repeats the size limit for callers that pass bytes directly instead of going through read.
    if (bytes.size() > kMaxFileSize)
        return makeError(fileMessage(fileName, 0, "the file is larger than 64 MB"));
    ProfileFile file;
    file.m_fileName = fileName;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        ++lineNo;
        std::size_t end = bytes.find('\n', pos);
        const bool hasLineEnd = end != std::string_view::npos;
        if (!hasLineEnd)
            end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        // Stepping past the line end means that a file ending in a line feed has no extra empty
        // line. An empty file counts 0 lines and passes even when a final line end is required.
        pos = hasLineEnd ? end + 1 : end;
        if (line.find('\0') != std::string_view::npos)
            return makeError(fileMessage(fileName, lineNo, "the line holds a NUL byte"));
        if (!hasLineEnd && options.requireFinalLineEnd)
            return makeError(fileMessage(fileName, lineNo,
                                         "the last line has no line end (the file is cut)"));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string trimmed = trimBlanks(line);
        if (trimmed.empty())
            continue;
        if (trimmed.front() == '[') {
            // A header without its closing bracket runs to the end of the line: "[Main" and
            // "[Main] x" both open the section Main.
            std::size_t close = trimmed.find(']');
            if (close == std::string::npos)
                close = trimmed.size();
            file.m_sections.push_back({trimBlanks(std::string_view(trimmed).substr(1, close - 1)),
                                       lineNo, {}});
            continue;
        }
        if (file.m_sections.empty())
            continue; // text before the first section belongs to no section
        Entry entry;
        entry.line = std::string(line);
        entry.lineNo = lineNo;
        // Splits at the first "=", so "Path = a=b" gives the key "Path" and the value "a=b".
        const std::size_t equals = trimmed.find('=');
        if (equals == std::string::npos) {
            entry.key = trimmed;
        } else {
            entry.hasEquals = true;
            entry.key = trimBlanks(std::string_view(trimmed).substr(0, equals));
            entry.value = trimBlanks(std::string_view(trimmed).substr(equals + 1));
        }
        file.m_sections.back().entries.push_back(std::move(entry));
    }
    file.m_lineCount = lineNo;
    // emplace leaves an existing key alone, which is how the first of several equal names wins.
    // Indexes, unlike pointers, stay right when the ProfileFile is copied or moved.
    for (std::size_t i = 0; i < file.m_sections.size(); ++i)
        file.m_sectionIndex.emplace(lowerAscii(file.m_sections[i].name), i);
    return file;
}

const ProfileFile::Section *ProfileFile::findSection(const std::string &name) const
{
    const auto it = m_sectionIndex.find(lowerAscii(name));
    return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

const ProfileFile::Entry *ProfileFile::findEntry(const std::string &section,
                                                 const std::string &key) const
{
    const Section *found = findSection(section);
    if (!found)
        return nullptr;
    for (const Entry &entry : found->entries) {
        if (equalsIgnoringCase(entry.key, key))
            return &entry;
    }
    return nullptr;
}

std::string ProfileFile::getString(const std::string &section, const std::string &key,
                                   const std::string &def, std::size_t bufferSize) const
{
    const Entry *entry = findEntry(section, key);
    std::string value = entry ? entry->value : def;
    // Handled before the cut because 0 - 1 would wrap to a huge size. The default is cut like a
    // stored value: a bufferSize of 255 keeps at most 254 characters.
    if (bufferSize == 0)
        return {};
    if (value.size() > bufferSize - 1)
        value.resize(bufferSize - 1);
    return value;
}

int ProfileFile::getInt(const std::string &section, const std::string &key, int def) const
{
    const Entry *entry = findEntry(section, key);
    return entry ? leadingInt(entry->value) : def;
}

std::size_t ProfileFile::keyNames(const std::string &section, std::size_t size,
                                  std::vector<std::string> &names) const
{
    names.clear();
    const Section *found = findSection(section);
    if (!found || size < 2)
        return 0;
    // The list is the names each followed by a NUL; it fits when it leaves room for the final
    // NUL, and a list that does not fit is cut to size - 2 characters.
    const std::size_t room = size - 2;
    std::size_t used = 0;
    for (const Entry &entry : found->entries) {
        if (used >= room)
            break;
        // With size 10 the room is 8: "abc" takes 4 with its NUL, "defgh" needs 6 of the 4 left
        // and is cut to "defg", and 8 is returned. Names that fill the room exactly return 8 as
        // well.
        const std::size_t left = room - used;
        if (entry.key.size() + 1 <= left) {
            names.push_back(entry.key);
            used += entry.key.size() + 1;
        } else {
            names.push_back(entry.key.substr(0, left));
            used = room;
        }
    }
    return used;
}

// Blank lines are not in the result, since parse makes no entry for them.
std::vector<std::string> ProfileFile::sectionLines(const std::string &section) const
{
    std::vector<std::string> lines;
    if (const Section *found = findSection(section)) {
        lines.reserve(found->entries.size());
        for (const Entry &entry : found->entries)
            lines.push_back(entry.line);
    }
    return lines;
}

} // namespace qm::editor_model
