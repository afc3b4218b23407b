#pragma once

#include "platform/result.h"

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::platform {
class ProfileStore;
}

namespace qm::editor_model {

class ProfileFile;

/// A colour as the language files and the profile store it: 0x00BBGGRR.
using Colour = std::uint32_t;
constexpr Colour makeColour(int r, int g, int b)
{
    return Colour(r & 0xFF) | Colour(g & 0xFF) << 8 | Colour(b & 0xFF) << 16;
}

struct ColourGroup
{
    std::string name;
    Colour foreground = 0;
    Colour background = makeColour(255, 255, 255);
    /// Automatic colours follow the palette (text and base) instead of the stored value.
    bool foregroundAutomatic = true;
    bool backgroundAutomatic = true;
    std::string displayName;
    bool configurable = true;
};

struct LangTag
{
    std::uint16_t group = 0;
    std::string beginTag, endTag, escapeChar;
    int multiLine = 0;
};

enum class CharClass { KWStartChars, KWMiddleChars, KWEndChars, Delimiters, Operators };

// Words and their colour groups, looked up by the colouring pass once per word: open addressing
// over a power-of-two table of slots into one text, so a lookup builds no string and costs one
// hash and, for a word that is there, one compare.
class KeywordTable
{
public:
    void clear();
    /// Adds the word or gives it a new group.
    void insert(std::string_view word, std::uint16_t group);
    /// Null when the word is not in the table.
    const std::uint16_t *find(std::string_view word) const;
    std::size_t longest() const { return m_longest; }

private:
    struct Slot
    {
        std::uint32_t offset = 0, length = 0;
        std::uint16_t group = 0;
        bool used = false;
    };
    static std::uint32_t hash(std::string_view word);
    std::size_t slotOf(std::string_view word) const;
    void grow();

    std::string m_text;
    std::vector<Slot> m_slots;
    std::size_t m_count = 0, m_longest = 0;
};

// One language's editor options, font, colour groups, keywords, character classes and tags.
class SECEditLangConfig
{
public:
    static constexpr int kTagSingleLine = 0, kTagMultiLine = 1, kTagAny = 2;

    explicit SECEditLangConfig(std::string name);

    /// The defaults: four built-in colour groups, no keywords, tags or classes.
    void reset();
    /// Reads a language file over the defaults; a missing file leaves them.
    void loadIni(const ProfileFile &file);
    /// Reads the user's values over the current ones (sections "<name>\Editor", ...).
    void loadProfile(const platform::ProfileStore &store);
    void saveProfile(platform::ProfileStore &store) const;

    const std::string &name() const { return m_name; }
    int tabSize() const { return m_tabSize; }
    int autoIndent() const { return m_autoIndent; }
    int showWhitespace() const { return m_showWhitespace; }
    int virtualWhitespace() const { return m_virtualWhitespace; }
    int replaceTabs() const { return m_replaceTabs; }
    int matchCase() const { return m_matchCase; }
    const std::string &faceName() const { return m_faceName; }
    int fontSize() const { return m_fontSize; }
    /// Always 0, whatever the files say.
    int italic() const { return 0; }
    int bold() const { return 0; }
    void setTabSize(int value) { m_tabSize = value; }
    void setAutoIndent(int value) { m_autoIndent = value; }
    void setShowWhitespace(int value) { m_showWhitespace = value; }
    void setVirtualWhitespace(int value) { m_virtualWhitespace = value; }
    void setReplaceTabs(int value) { m_replaceTabs = value; }
    void setMatchCase(int value) { m_matchCase = value; }
    /// The tab width the tab dialog sets: TabSize and VirtualWhitespace w, AutoIndent on.
    /// False, changing nothing, outside 1 to 32.
    bool setTabWidth(int width);
    static constexpr int kMinTabWidth = 1, kMaxTabWidth = 32;
    void setFaceName(const std::string &value) { m_faceName = value; }
    void setFontSize(int value) { m_fontSize = value; }

    const std::vector<ColourGroup> &groups() const { return m_groups; }
    ColourGroup *group(std::uint16_t index);
    std::optional<std::uint16_t> groupIndex(const std::string &name) const;
    std::uint16_t textGroup() const { return m_textGroup; }
    std::uint16_t selectionGroup() const { return m_selectionGroup; }
    std::uint16_t numberGroup() const { return m_numberGroup; }
    std::uint16_t operatorGroup() const { return m_operatorGroup; }

    bool isInClass(CharClass set, std::uint16_t code) const;
    void addToClass(CharClass set, const std::string &characters);

    /// The length when the word gets a colour group (`group` set), else 0.
    int LookupKeyword(const char *text, std::size_t length, std::uint16_t &group) const;
    /// The tag whose BeginTag starts `text`, when its length is `wantedLength` (0: any) and it
    /// is of `kind` (single-line, multi-line, any); null otherwise.
    const LangTag *FindTag(const char *text, std::size_t length, std::size_t wantedLength,
                           int kind) const;
    /// False when no tag begins with `c`, so FindTag at `c` finds nothing.
    bool mayBeginTag(char c) const { return m_tagStarts.test(static_cast<unsigned char>(c)); }
    std::vector<const LangTag *> tags(int kind) const;
    void addTag(const LangTag &tag);
    void setKeyword(const std::string &word, std::uint16_t group);
    const std::unordered_map<std::string, std::uint16_t> &keywords() const { return m_keywords; }

private:
    void addGroup(const ColourGroup &group);
    void lookUpBuiltInGroups();
    void rebuildLowerCaseKeywords();

    std::string m_name;
    int m_tabSize = 4, m_autoIndent = 0, m_showWhitespace = 0, m_virtualWhitespace = 0;
    int m_replaceTabs = 0, m_matchCase = 1;
    std::string m_faceName = "Courier";
    int m_fontSize = 10;
    std::vector<ColourGroup> m_groups;
    std::unordered_map<std::string, std::uint16_t> m_groupNames;
    std::uint16_t m_textGroup = 0, m_selectionGroup = 1, m_numberGroup = 2, m_operatorGroup = 3;
    std::vector<std::bitset<65536>> m_classes;
    // Every prefix of a BeginTag is present; only whole BeginTags carry a tag.
    std::unordered_map<std::string, std::optional<LangTag>> m_tags;
    std::bitset<256> m_tagStarts;
    std::unordered_map<std::string, std::uint16_t> m_keywords;
    std::unordered_map<std::string, std::string> m_lowerKeywords;
    // The two maps above as the colouring pass reads them: the words as written, and each
    // lower-case form with the group its entry in m_lowerKeywords leads to.
    KeywordTable m_exactWords, m_foldedWords;
};

// Where a definition comes from. Sources are shared: the registry holds one reference.
class LangConfigSource
{
public:
    virtual ~LangConfigSource() = default;
    /// Loads into `config`; false with `error` set when a file was damaged (the defaults and the
    /// other sources still apply).
    virtual bool load(SECEditLangConfig &config, std::string &error) = 0;
};

/// The language file: resets the definition, then reads the file.
std::shared_ptr<LangConfigSource> makeIniLangSource(std::string path);
/// The user's values in `store` under "<name>\".
std::shared_ptr<LangConfigSource> makeProfileLangSource(const platform::ProfileStore &store);
/// [the file, the user's values]: what a registered language reads.
std::shared_ptr<LangConfigSource> CreateLangConfigSource(const std::string &path,
                                                         const platform::ProfileStore &store);

// Writes a definition back to the profile store under its name's prefix.
class LangProfileWriter
{
public:
    explicit LangProfileWriter(platform::ProfileStore &store) : m_store(store) {}
    void write(const SECEditLangConfig &config) { config.saveProfile(m_store); }

private:
    platform::ProfileStore &m_store;
};

// The languages of the program: created definitions, their sources and writers. A definition
// is read the first time it is asked for. One per application, owned by it.
class LanguageRegistry
{
public:
    static constexpr const char *kDefault = "Default";

    LanguageRegistry();
    ~LanguageRegistry();

    void RegisterLanguage(const std::string &name, std::shared_ptr<LangConfigSource> source,
                          std::shared_ptr<LangProfileWriter> writer = nullptr);
    /// Null for a name that is neither created nor registered.
    SECEditLangConfig *FindLanguage(const std::string &name);
    /// One language by name, or every created one with a writer when `name` is empty.
    void SaveLanguages(const std::string &name = {});
    /// Registered sources in registration order, then created definitions not listed yet.
    std::vector<std::string> GetLanguageNames() const;
    /// The load problems so far ("<file>, line <n>: ..."), each once.
    const std::vector<std::string> &problems() const { return m_problems; }

    /// Called after a change that the views of that language must show.
    using Listener = std::function<void(const std::string &language)>;
    void setChangeListener(Listener listener) { m_listener = std::move(listener); }
    void notifyChanged(const std::string &name);

private:
    struct Registration
    {
        std::string name;
        std::shared_ptr<LangConfigSource> source;
        std::shared_ptr<LangProfileWriter> writer;
    };
    Registration *registration(const std::string &name);

    std::vector<Registration> m_registered;
    std::vector<std::unique_ptr<SECEditLangConfig>> m_created;
    std::vector<std::string> m_problems;
    Listener m_listener;
};

/// The language of a file extension (with its dot, any case): "C", "Assembly" or "Default".
std::string languageForExtension(const std::string &extension);

} // namespace qm::editor_model
