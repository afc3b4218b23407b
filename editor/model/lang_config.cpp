/*
 * Holds the editing settings of each language and answers the lookups for keywords and tags.
 * LanguageRegistry builds a configuration on the first request by running its registered source;
 * the combined source reads an INI file and then lays the stored profile over it. That order
 * matters, because loading the INI resets everything while the profile uses the current values as
 * its defaults. Within the INI, colour groups come before tags and keywords, which refer to them
 * by 16-bit index. Keyword lookups run on hash tables that mirror the keyword map and must be kept
 * in step with it.
 */
#include "editor/model/lang_config.h"

#include "editor/model/persistent_tree.h"
#include "editor/model/profile_file.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/profile_store.h"

#include <algorithm>

namespace qm::editor_model {

namespace {

// Group and tag counts come from the file; indices are 16 bits, so no more can be addressed.
constexpr int kMaxCount = 65535;

constexpr std::size_t kGroupBuffer = 1024;
constexpr std::size_t kParserBuffer = 4096;
constexpr std::size_t kFaceBuffer = 32;

// One 16-bit code per character: a valid UTF-8 sequence is one character, any other byte is
// its own code.
std::vector<std::uint16_t> characterCodes(const std::string &text)
{
    std::vector<std::uint16_t> codes;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Lead bytes 0xC2 to 0xDF take one more byte and 0xE0 to 0xEF two. Longer sequences are
        // not joined, since their codes would not fit in 16 bits.
        std::size_t extra = c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        // A sequence cut off by the end of the text is refused before its missing bytes could be
        // read.
        bool valid = extra > 0 && i + extra < text.size();
        // Keeps the payload bits of the lead byte: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        unsigned code = extra == 2 ? (c & 0x0F) : (c & 0x1F);
        for (std::size_t k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        // Three bytes that spell a code below 0x80 are an over-long form and are taken byte by
        // byte instead.
        if (valid && code >= 0x80) {
            codes.push_back(static_cast<std::uint16_t>(code));
            i += extra + 1;
        } else {
            codes.push_back(c);
            ++i;
        }
    }
    return codes;
}

// Folds ASCII letters only and never changes the length, so a folded keyword is as long as the
// original.
std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; });
    return text;
}

// "%d,%d,%d", each component taken as its low byte.
Colour parseColour(const std::string &text)
{
    // Components missing from the text stay 0, so "255,128" has a blue of 0.
    int parts[3] = {0, 0, 0};
    std::size_t from = 0;
    // A comma at the very end leaves from equal to the size, where substr() still gives an empty
    // string.
    for (int i = 0; i < 3 && from <= text.size(); ++i) {
        const std::size_t comma = text.find(',', from);
        parts[i] = leadingInt(text.substr(from, comma == std::string::npos ? std::string::npos
                                                                            : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return makeColour(parts[0], parts[1], parts[2]);
}

} // namespace

void KeywordTable::clear()
{
    m_text.clear();
    m_slots.clear();
    m_count = m_longest = 0;
}

std::uint32_t KeywordTable::hash(std::string_view word)
{
    // FNV-1a: words are short, so a per-byte hash costs less than setting up a wider one.
    std::uint32_t h = 2166136261u;
    for (const char c : word)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// Returns the slot that holds the word, or the free slot where it belongs, stepping on by one
// after each mismatch. The mask needs a slot count that is a power of two, and the loop needs a
// free slot to end. It must not be called without slots: find() checks the count first and
// insert() grows first.
std::size_t KeywordTable::slotOf(std::string_view word) const
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = hash(word) & mask;; at = (at + 1) & mask) {
        const Slot &slot = m_slots[at];
        if (!slot.used
            || (slot.length == word.size()
                && m_text.compare(slot.offset, slot.length, word) == 0))
            return at;
    }
}

void KeywordTable::grow()
{
    // Only the slots move. The text stays where it is, so the stored offsets remain right, but
    // each word needs a new place because the mask has changed.
    std::vector<Slot> old = std::move(m_slots);
    // Starts at 16 and doubles, which keeps the size a power of two.
    m_slots.assign(std::max<std::size_t>(16, old.size() * 2), Slot{});
    for (const Slot &slot : old) {
        if (slot.used)
            m_slots[slotOf(std::string_view(m_text).substr(slot.offset, slot.length))] = slot;
    }
}

// With 16 slots the ninth word makes 2 x 9 greater than 16, and the table doubles before the word
// goes in.
void KeywordTable::insert(std::string_view word, std::uint16_t group)
{
    // At most half full, so a probe for a missing word ends soon.
    if (2 * (m_count + 1) > m_slots.size())
        grow();
    // Looked up only after a possible grow(), which replaces the slot array.
    Slot &slot = m_slots[slotOf(word)];
    if (!slot.used) {
        slot.used = true;
        slot.offset = static_cast<std::uint32_t>(m_text.size());
        slot.length = static_cast<std::uint32_t>(word.size());
        m_text.append(word);
        ++m_count;
        m_longest = std::max(m_longest, word.size());
    }
    // Done for new and known words alike, so a repeated word takes the later group without storing
    // its text again.
    slot.group = group;
}

// The pointer leads into the slot array, so it holds only until the next insert() or clear(). A
// word longer than the longest stored one is turned away without hashing.
const std::uint16_t *KeywordTable::find(std::string_view word) const
{
    if (m_count == 0 || word.size() > m_longest)
        return nullptr;
    const Slot &slot = m_slots[slotOf(word)];
    return slot.used ? &slot.group : nullptr;
}

SECEditLangConfig::SECEditLangConfig(std::string name)
    : m_name(std::move(name))
{
    reset();
}

// Returns everything but the name to the built-in defaults. The constructor and loadIni() both
// start from here.
void SECEditLangConfig::reset()
{
    m_tabSize = 4;
    m_autoIndent = m_showWhitespace = m_virtualWhitespace = m_replaceTabs = 0;
    m_matchCase = 1;
    m_faceName = "Courier";
    m_fontSize = 10;
    m_groups.clear();
    m_groupNames.clear();
    // One set for each of the five classes loadIni() fills; isInClass() and addToClass() index
    // them without a check.
    m_classes.assign(5, {});
    m_tags.clear();
    m_tagStarts.reset();
    m_keywords.clear();
    m_lowerKeywords.clear();
    m_exactWords.clear();
    m_foldedWords.clear();
    const Colour windowText = makeColour(0, 0, 0);
    const Colour window = makeColour(255, 255, 255);
    // "Text" goes in first and so has index 0, which makes it the fallback wherever a group name
    // is not found.
    addGroup({"Text", windowText, window, true, true, "Text", true});
    addGroup({"Text Selection", window, windowText, true, true, "Text Selection", true});
    addGroup({"Number", windowText, window, true, true, "Number", false});
    addGroup({"Operator", windowText, window, true, true, "Operator", false});
    lookUpBuiltInGroups();
}

void SECEditLangConfig::addGroup(const ColourGroup &group)
{
    const auto it = m_groupNames.find(group.name);
    if (it != m_groupNames.end()) {
        // Replaced in place, so the index stays valid for the tags and keywords that already hold
        // it.
        m_groups[it->second] = group;
        return;
    }
    // Indices are 16 bits wide: 65536 groups use 0 to 65535, and a further one is dropped.
    if (m_groups.size() > 0xFFFF)
        return;
    m_groupNames[group.name] = static_cast<std::uint16_t>(m_groups.size());
    m_groups.push_back(group);
}

// Keeps these indices at hand so that lookups need no search by name.
void SECEditLangConfig::lookUpBuiltInGroups()
{
    m_textGroup = groupIndex("Text").value_or(0);
    m_selectionGroup = groupIndex("Text Selection").value_or(0);
    m_numberGroup = groupIndex("Number").value_or(0);
    m_operatorGroup = groupIndex("Operator").value_or(0);
}

// A width out of range changes nothing. An accepted one also turns automatic indent on and sets
// the virtual whitespace to the same width.
bool SECEditLangConfig::setTabWidth(int width)
{
    if (width < kMinTabWidth || width > kMaxTabWidth)
        return false;
    m_tabSize = width;
    m_autoIndent = 1;
    m_virtualWhitespace = width;
    return true;
}

// The pointer leads into the vector, so adding a group or calling reset() can invalidate it.
ColourGroup *SECEditLangConfig::group(std::uint16_t index)
{
    return index < m_groups.size() ? &m_groups[index] : nullptr;
}

std::optional<std::uint16_t> SECEditLangConfig::groupIndex(const std::string &name) const
{
    const auto it = m_groupNames.find(name);
    if (it == m_groupNames.end())
        return std::nullopt;
    return it->second;
}

bool SECEditLangConfig::isInClass(CharClass set, std::uint16_t code) const
{
    return m_classes[static_cast<std::size_t>(set)].test(code);
}

// Adds to the set without clearing it; only reset() empties the classes.
void SECEditLangConfig::addToClass(CharClass set, const std::string &characters)
{
    for (std::uint16_t code : characterCodes(characters))
        m_classes[static_cast<std::size_t>(set)].set(code);
}

void SECEditLangConfig::addTag(const LangTag &tag)
{
    if (tag.beginTag.empty())
        return;
    // A later tag removes an earlier one whose BeginTag is this one or one of its prefixes.
    for (std::size_t n = 1; n < tag.beginTag.size(); ++n)
        m_tags[tag.beginTag.substr(0, n)].reset();
    m_tags[tag.beginTag] = tag;
    // The cast keeps a byte of 0x80 or more from becoming a negative index.
    m_tagStarts.set(static_cast<unsigned char>(tag.beginTag[0]));
}

// Updates both maps and both hash tables together. When two keywords differ only in case, the
// folded lookup follows the one set last.
void SECEditLangConfig::setKeyword(const std::string &word, std::uint16_t group)
{
    m_keywords[word] = group;
    const std::string lower = lowerCase(word);
    m_lowerKeywords[lower] = word;
    m_exactWords.insert(word, group);
    m_foldedWords.insert(lower, group);
}

void SECEditLangConfig::rebuildLowerCaseKeywords()
{
    // All three are emptied first, since inserting again would not remove words that have left
    // m_keywords.
    m_lowerKeywords.clear();
    m_exactWords.clear();
    m_foldedWords.clear();
    for (const auto &[word, group] : m_keywords) {
        m_lowerKeywords[lowerCase(word)] = word;
        m_exactWords.insert(word, group);
    }
    // Filled from the lower-case map rather than in the first loop, so for words that differ only
    // in case both structures settle on the same spelling.
    for (const auto &[lower, word] : m_lowerKeywords)
        m_foldedWords.insert(lower, m_keywords.at(word));
}

// Resets first, so anything the file does not give falls back to a default instead of a value from
// an earlier load.
void SECEditLangConfig::loadIni(const ProfileFile &file)
{
    reset();
    const int groupCount = std::clamp(file.getInt("ColorGroups", "NumGroups", 0), 0, kMaxCount);
    for (int i = 1; i <= groupCount; ++i) {
        const std::string name
            = file.getString("ColorGroups", "Group" + std::to_string(i), {}, kGroupBuffer);
        // A gap in the numbering is skipped without ending the loop.
        if (name.empty())
            continue;
        ColourGroup group;
        group.name = name;
        group.displayName = file.getString(name, "DisplayName", name);
        group.configurable = file.getInt(name, "Configurable", 1) != 0;
        // A colour missing from the file is automatic whatever its flag says; one that is given is
        // automatic only when the flag is not 0.
        const std::string fore = file.getString(name, "Foreground");
        group.foreground = fore.empty() ? makeColour(0, 0, 0) : parseColour(fore);
        group.foregroundAutomatic = fore.empty() || file.getInt(name, "ForeColorAutomatic", 0);
        const std::string back = file.getString(name, "Background");
        group.background = back.empty() ? makeColour(255, 255, 255) : parseColour(back);
        group.backgroundAutomatic = back.empty() || file.getInt(name, "BackColorAutomatic", 0);
        addGroup(group);
    }
    lookUpBuiltInGroups();

    const std::pair<const char *, CharClass> classes[] = {
        {"Operators", CharClass::Operators},       {"Delimiters", CharClass::Delimiters},
        {"KWStartChars", CharClass::KWStartChars}, {"KWMiddleChars", CharClass::KWMiddleChars},
        {"KWEndChars", CharClass::KWEndChars},
    };
    for (const auto &[key, set] : classes)
        addToClass(set, file.getString("Parser", key, {}, kParserBuffer));
    const int tagCount = std::clamp(file.getInt("Parser", "NumTags", 0), 0, kMaxCount);
    for (int i = 1; i <= tagCount; ++i) {
        const std::string section = "Tag" + std::to_string(i);
        LangTag tag;
        // An unknown group name gives index 0, the "Text" group, so the tag itself is kept.
        tag.group = groupIndex(file.getString(section, "ColorGroup")).value_or(0);
        tag.beginTag = file.getString(section, "BeginTag");
        tag.endTag = file.getString(section, "EndTag");
        tag.escapeChar = file.getString(section, "EscapeChar");
        tag.multiLine = file.getInt(section, "MultiLine", 0);
        // A numbered section without a BeginTag adds nothing, because addTag() ignores an empty
        // one. The order of the numbers decides which tag wins a conflict.
        addTag(tag);
    }

    // The values set by reset() serve as defaults, so a file without a font keeps "Courier" at
    // size 10.
    m_faceName = file.getString("Font", "FaceName", m_faceName, kFaceBuffer);
    m_fontSize = file.getInt("Font", "Size", m_fontSize);

    // Read whole, so every keyword counts and a repeated one takes its later group.
    for (const std::string &line : file.sectionLines("Keywords")) {
        // Splits at the first equals sign, so a keyword cannot contain one, and a line without one
        // is skipped.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string word = trimBlanks(std::string_view(line).substr(0, equals));
        const std::string groupName = trimBlanks(std::string_view(line).substr(equals + 1));
        const auto index = groupIndex(groupName);
        // Unlike a tag, a keyword with an unknown group is dropped rather than given group 0.
        if (word.empty() || groupName.empty() || !index)
            continue;
        // Goes into the map only; the lower-case map and the hash tables are built once after the
        // loop.
        m_keywords[word] = *index;
    }
    rebuildLowerCaseKeywords();

    m_tabSize = file.getInt("Editor", "TabSize", 4);
    m_autoIndent = file.getInt("Editor", "AutoIndent", 0);
    m_showWhitespace = file.getInt("Editor", "ShowWhitespace", 0);
    m_virtualWhitespace = file.getInt("Editor", "VirtualWhitespace", 0);
    m_replaceTabs = file.getInt("Editor", "ReplaceTabs", 0);
    m_matchCase = file.getInt("Editor", "MatchCase", 1);
}

// Every read passes the current value as its default, so a key absent from the store leaves the
// earlier setting alone. That is why this runs after the INI has been loaded.
void SECEditLangConfig::loadProfile(const platform::ProfileStore &store)
{
    const std::string prefix = m_name + "\\";
    const std::string editor = prefix + "Editor";
    m_tabSize = store.GetProfileInt(editor, "TabSize", m_tabSize);
    m_autoIndent = store.GetProfileInt(editor, "AutoIndent", m_autoIndent);
    m_showWhitespace = store.GetProfileInt(editor, "ShowWhitespace", m_showWhitespace);
    m_virtualWhitespace = store.GetProfileInt(editor, "VirtualWhitespace", m_virtualWhitespace);
    m_replaceTabs = store.GetProfileInt(editor, "ReplaceTabs", m_replaceTabs);
    m_matchCase = store.GetProfileInt(editor, "MatchCase", m_matchCase);
    // Only groups that already exist are looked up; the store cannot add one.
    for (ColourGroup &group : m_groups) {
        const std::string section = prefix + "Color Groups\\" + group.name;
        group.backgroundAutomatic
            = store.GetProfileInt(section, "BackColorAutomatic", group.backgroundAutomatic) != 0;
        group.foregroundAutomatic
            = store.GetProfileInt(section, "ForeColorAutomatic", group.foregroundAutomatic) != 0;
        group.background = static_cast<Colour>(
            store.GetProfileInt(section, "Background", static_cast<int>(group.background)));
        group.foreground = static_cast<Colour>(
            store.GetProfileInt(section, "Foreground", static_cast<int>(group.foreground)));
        group.displayName = store.GetProfileString(section, "DisplayName", group.displayName);
        group.configurable
            = store.GetProfileInt(section, "Configurable", group.configurable) != 0;
    }
    const std::string font = prefix + "Font";
    m_faceName = store.GetProfileString(font, "Facename", m_faceName);
    m_fontSize = store.GetProfileInt(font, "Size", m_fontSize);
}

// The section and key names must match those in loadProfile(). Keywords, tags and character
// classes are not written, so they come from the INI file alone.
void SECEditLangConfig::saveProfile(platform::ProfileStore &store) const
{
    const std::string prefix = m_name + "\\";
    const std::string editor = prefix + "Editor";
    store.WriteProfileInt(editor, "TabSize", m_tabSize);
    store.WriteProfileInt(editor, "AutoIndent", m_autoIndent);
    store.WriteProfileInt(editor, "ShowWhitespace", m_showWhitespace);
    store.WriteProfileInt(editor, "VirtualWhitespace", m_virtualWhitespace);
    store.WriteProfileInt(editor, "ReplaceTabs", m_replaceTabs);
    store.WriteProfileInt(editor, "MatchCase", m_matchCase);
    for (const ColourGroup &group : m_groups) {
        const std::string section = prefix + "Color Groups\\" + group.name;
        store.WriteProfileInt(section, "BackColorAutomatic", group.backgroundAutomatic);
        store.WriteProfileInt(section, "ForeColorAutomatic", group.foregroundAutomatic);
        store.WriteProfileInt(section, "Background", static_cast<int>(group.background));
        store.WriteProfileInt(section, "Foreground", static_cast<int>(group.foreground));
        store.WriteProfileString(section, "DisplayName", group.displayName);
        store.WriteProfileInt(section, "Configurable", group.configurable);
    }
    const std::string font = prefix + "Font";
    store.WriteProfileString(font, "Facename", m_faceName);
    store.WriteProfileInt(font, "Size", m_fontSize);
    // loadProfile() does not read this or the next value.
    store.WriteProfileInt(font, "Bold", 0);
    store.WriteProfileInt(font, "Italic", 0);
}

// Returns the whole length on a match and 0 otherwise, leaving group untouched in that case. The
// exact spelling is tried first, then the folded one, then the number rule, so a keyword that
// starts with a digit keeps its own group.
int SECEditLangConfig::LookupKeyword(const char *text, std::size_t length,
                                     std::uint16_t &group) const
{
    if (!text || length == 0)
        return 0;
    const std::string_view word(text, length);
    if (const std::uint16_t *found = m_exactWords.find(word)) {
        group = *found;
        return static_cast<int>(length);
    }
    if (m_matchCase == 0 && length <= m_foldedWords.longest()) {
        // No keyword is longer than the longest, so most words are folded on the stack.
        char lower[256];
        std::string longer;
        // The string is declared outside this expression because folded may point into it for the
        // rest of the block.
        char *folded = length <= sizeof lower ? lower : (longer.resize(length), longer.data());
        for (std::size_t i = 0; i < length; ++i)
            folded[i] = (text[i] >= 'A' && text[i] <= 'Z') ? char(text[i] + 32) : text[i];
        if (const std::uint16_t *found = m_foldedWords.find({folded, length})) {
            group = *found;
            return static_cast<int>(length);
        }
    }
    // Only the first character is tested, so "0x1F" and "9abc" each count as one number.
    if (word[0] >= '0' && word[0] <= '9') {
        group = m_numberGroup;
        return static_cast<int>(length);
    }
    return 0;
}

static bool tagIsOfKind(const LangTag &tag, int kind)
{
    // Compares two truth values: kTagMultiLine accepts tags whose multiLine is not 0, and other
    // kinds except kTagAny accept the rest.
    return kind == SECEditLangConfig::kTagAny
           || (kind == SECEditLangConfig::kTagMultiLine) == (tag.multiLine != 0);
}

// Tries ever longer prefixes of the text. With only "//" stored, "/x" finds the empty entry for
// "/", goes on, finds nothing for "/x" and gives null. The result points into m_tags, so it must
// not be kept across changes to the tags.
const LangTag *SECEditLangConfig::FindTag(const char *text, std::size_t length,
                                          std::size_t wantedLength, int kind) const
{
    if (!text || length == 0 || !mayBeginTag(text[0]))
        return nullptr;
    std::string candidate;
    for (std::size_t n = 1; n <= length; ++n) {
        candidate.assign(text, n);
        const auto it = m_tags.find(candidate);
        // Each prefix of a stored tag has an entry, so a missing one means that no longer tag can
        // match either.
        if (it == m_tags.end())
            return nullptr;
        if (!it->second)
            continue;
        const LangTag &tag = *it->second;
        if ((wantedLength == 0 || tag.beginTag.size() == wantedLength) && tagIsOfKind(tag, kind))
            return &tag;
        // The first full tag decides. If its length or kind is not the wanted one, the search ends
        // without trying longer text.
        return nullptr;
    }
    return nullptr;
}

std::vector<const LangTag *> SECEditLangConfig::tags(int kind) const
{
    std::vector<const LangTag *> out;
    for (const auto &[text, tag] : m_tags) {
        if (tag && tagIsOfKind(*tag, kind))
            out.push_back(&*tag);
    }
    // Sorted by begin text, so the result does not depend on the order of the map.
    std::sort(out.begin(), out.end(),
              [](const LangTag *a, const LangTag *b) { return a->beginTag < b->beginTag; });
    return out;
}

namespace {

class IniLangSource : public LangConfigSource
{
public:
    explicit IniLangSource(std::string path) : m_path(std::move(path)) {}
    bool load(SECEditLangConfig &config, std::string &error) override
    {
        // Reset before reading, so a failed read leaves plain defaults and not the remains of an
        // earlier load.
        config.reset();
        auto file = ProfileFile::read(m_path);
        if (file) {
            config.loadIni(file.value());
            return true;
        }
        error = file.error();
        return false;
    }

private:
    std::string m_path;
};

class ProfileLangSource : public LangConfigSource
{
public:
    // Keeps a reference, so the store must outlive this source.
    explicit ProfileLangSource(const platform::ProfileStore &store) : m_store(store) {}
    bool load(SECEditLangConfig &config, std::string &) override
    {
        config.loadProfile(m_store);
        return true;
    }

private:
    const platform::ProfileStore &m_store;
};

// Runs its members in order on the same configuration, each building on what the last one left. A
// failure does not stop the rest, so profile values still apply when the INI file cannot be read.
class LangSourceList : public LangConfigSource
{
public:
    explicit LangSourceList(std::vector<std::shared_ptr<LangConfigSource>> members)
        : m_members(std::move(members))
    {}
    bool load(SECEditLangConfig &config, std::string &error) override
    {
        bool all = true;
        for (const auto &member : m_members) {
            std::string problem;
            if (!member->load(config, problem)) {
                all = false;
                // Only the first problem is passed on, though any failure makes the result false.
                if (error.empty())
                    error = problem;
            }
        }
        return all;
    }

private:
    std::vector<std::shared_ptr<LangConfigSource>> m_members;
};

} // namespace

std::shared_ptr<LangConfigSource> makeIniLangSource(std::string path)
{
    return std::make_shared<IniLangSource>(std::move(path));
}

std::shared_ptr<LangConfigSource> makeProfileLangSource(const platform::ProfileStore &store)
{
    return std::make_shared<ProfileLangSource>(store);
}

// The INI source must come first: its load resets the configuration and would wipe out profile
// values applied before it.
std::shared_ptr<LangConfigSource> CreateLangConfigSource(const std::string &path,
                                                         const platform::ProfileStore &store)
{
    return std::make_shared<LangSourceList>(std::vector<std::shared_ptr<LangConfigSource>>{
        makeIniLangSource(path), makeProfileLangSource(store)});
}

// The default language exists from the start, so FindLanguage() returns it without consulting any
// source.
LanguageRegistry::LanguageRegistry()
{
    m_created.push_back(std::make_unique<SECEditLangConfig>(kDefault));
}

LanguageRegistry::~LanguageRegistry() = default;

LanguageRegistry::Registration *LanguageRegistry::registration(const std::string &name)
{
    for (Registration &r : m_registered) {
        if (r.name == name)
            return &r;
    }
    return nullptr;
}

// Registering a name again replaces its source and writer but keeps its place in the list. A
// configuration already created is not loaded again.
void LanguageRegistry::RegisterLanguage(const std::string &name,
                                        std::shared_ptr<LangConfigSource> source,
                                        std::shared_ptr<LangProfileWriter> writer)
{
    if (Registration *r = registration(name)) {
        r->source = std::move(source);
        r->writer = std::move(writer);
        return;
    }
    m_registered.push_back({name, std::move(source), std::move(writer)});
}

// Loads a language on first request and returns the same object afterwards. The objects are held
// by unique_ptr, so earlier pointers stay valid as the list grows. An unregistered name, or one
// without a source, gives null.
SECEditLangConfig *LanguageRegistry::FindLanguage(const std::string &name)
{
    for (const auto &config : m_created) {
        if (config->name() == name)
            return config.get();
    }
    Registration *r = registration(name);
    if (!r || !r->source)
        return nullptr;
    auto config = std::make_unique<SECEditLangConfig>(name);
    std::string error;
    if (!r->source->load(*config, error)) {
        // A damaged or missing file leaves the defaults; say so once.
        if (std::find(m_problems.begin(), m_problems.end(), error) == m_problems.end()) {
            m_problems.push_back(error);
            log::warning("editor", "language \"" + name + "\": " + error);
        }
    }
    // Kept even after a failed load, so the source is not run again on the next request.
    m_created.push_back(std::move(config));
    return m_created.back().get();
}

// An empty name means all languages. Only those already created are written; one that was never
// requested has nothing to save.
void LanguageRegistry::SaveLanguages(const std::string &name)
{
    for (const auto &config : m_created) {
        if (!name.empty() && config->name() != name)
            continue;
        Registration *r = registration(config->name());
        if (r && r->writer)
            r->writer->write(*config);
    }
}

std::vector<std::string> LanguageRegistry::GetLanguageNames() const
{
    std::vector<std::string> names;
    for (const Registration &r : m_registered)
        names.push_back(r.name);
    // Adds languages that exist without being registered, such as the default one, after the
    // registered names.
    for (const auto &config : m_created) {
        if (std::find(names.begin(), names.end(), config->name()) == names.end())
            names.push_back(config->name());
    }
    return names;
}

void LanguageRegistry::notifyChanged(const std::string &name)
{
    if (m_listener)
        m_listener(name);
}

// The extension must include its dot; letter case does not matter. ".CPP" gives "C", while "cpp"
// matches nothing and gives the default.
std::string languageForExtension(const std::string &extension)
{
    const std::string ext = platform::lowerAscii(extension);
    for (const char *c : {".c", ".cpp", ".h"}) {
        if (ext == c)
            return "C";
    }
    for (const char *a : {".asm", ".src", ".inc", ".a51", ".s", ".s51", ".as"}) {
        if (ext == a)
            return "Assembly";
    }
    return LanguageRegistry::kDefault;
}

} // namespace qm::editor_model
