#pragma once

#include "platform/result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::editor_model {

// A profile (INI) file held in memory, read with the rules of the Windows profile functions:
// sections and keys are found ignoring ASCII case and the first occurrence wins; values come
// back without leading and trailing blanks and cut to the caller's buffer. Enclosing quotes are
// kept, so quoted values read back as written. Serves the workspace files and the language files.
class ProfileFile
{
public:
    struct Entry
    {
        std::string key;   ///< trimmed; the whole trimmed line when it has no "="
        std::string value; ///< trimmed, not cut
        std::string line;  ///< the line as written, without its line end
        bool hasEquals = false;
        int lineNo = 0;    ///< from 1
    };
    struct Section
    {
        std::string name;
        int lineNo = 0;
        std::vector<Entry> entries;
    };
    struct Options
    {
        /// Workspace files always end each line; a last line without one means a cut file.
        bool requireFinalLineEnd = false;
    };

    static constexpr std::size_t kMaxFileSize = 64u * 1024 * 1024;
    static constexpr std::size_t kValueBuffer = 255;

    ProfileFile() = default;

    /// A missing or unreadable file, one over 64 MB or holding NUL bytes gives a message naming
    /// the file (and the line where there is one).
    static Result<ProfileFile> read(const std::string &path, const Options &options);
    static Result<ProfileFile> read(const std::string &path) { return read(path, Options{}); }
    static Result<ProfileFile> parse(std::string_view bytes, const std::string &fileName,
                                     const Options &options);

    const std::string &fileName() const { return m_fileName; }
    const std::vector<Section> &sections() const { return m_sections; }
    int lineCount() const { return m_lineCount; }

    const Section *findSection(const std::string &name) const;
    bool hasSection(const std::string &name) const { return findSection(name) != nullptr; }
    const Entry *findEntry(const std::string &section, const std::string &key) const;

    /// The value cut to `bufferSize` - 1 characters, or `def` when the section or key is absent.
    std::string getString(const std::string &section, const std::string &key,
                          const std::string &def = {},
                          std::size_t bufferSize = kValueBuffer) const;
    /// The leading decimal number of the value; `def` when the key is absent.
    int getInt(const std::string &section, const std::string &key, int def) const;
    /// The section's key names as the profile function returns them into a buffer of `size`
    /// characters: the count of characters copied, which is size - 2 when the list did not fit
    /// (the last name then cut). `names` receives the names that were copied.
    std::size_t keyNames(const std::string &section, std::size_t size,
                         std::vector<std::string> &names) const;
    /// Every line of the section in file order, repeats included (a whole-section read).
    std::vector<std::string> sectionLines(const std::string &section) const;

private:
    std::string m_fileName;
    std::vector<Section> m_sections;
    std::unordered_map<std::string, std::size_t> m_sectionIndex; // lower-case name -> first
    int m_lineCount = 0;
};

/// "<file>, line <n>: <reason>", or "<file>: <reason>" when `line` is 0.
std::string fileMessage(const std::string &file, int line, const std::string &reason);

/// ASCII case-insensitive equality.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

/// Without leading and trailing blanks and tabs.
std::string trimBlanks(std::string_view text);

} // namespace qm::editor_model
