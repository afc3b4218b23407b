/*
 * Checks how an editor language is set up and used: INI text is parsed by ProfileFile, loaded into
 * a SECEditLangConfig over its built-in defaults, and then asked for keywords, tags and character
 * classes. LanguageRegistry adds profile values on top of the file and creates a language when it
 * is first asked for. Small INI text in this file fixes the exact rules, while the shipped
 * language files serve as real input for the lookup table, for random damage and for a sample of
 * known words.
 */
#include "editor/model/lang_config.h"
#include "editor/model/profile_file.h"
#include "platform/profile_store.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <filesystem>

using namespace qm::editor_model;
namespace fs = std::filesystem;

namespace {

// Parses and loads in one step. A failed EXPECT does not end the function, so the second test of
// ok() keeps value() from being called on a failed parse.
SECEditLangConfig loaded(const std::string &ini, const std::string &name = "C")
{
    SECEditLangConfig config(name);
    auto file = ProfileFile::parse(ini, "lang.ini", {});
    EXPECT_TRUE(file.ok());
    if (file.ok())
        config.loadIni(file.value());
    return config;
}

const char *kSmall = "[ColorGroups]\n"
                     "NumGroups=4\n"
                     "Group1=Keyword\n"
                     "Group2=\n"
                     "Group3=Text\n"
                     "Group4=Plain\n"
                     "[Keyword]\n"
                     "Foreground=255,0,0\n"
                     "[Text]\n"
                     "Foreground=1,2,258\n"
                     "ForeColorAutomatic=1\n"
                     "Background=10,20,30\n"
                     "[Parser]\n"
                     "KWStartChars=ab_\n"
                     "NumTags=3\n"
                     "[Tag1]\n"
                     "ColorGroup=Keyword\n"
                     "BeginTag=/\n"
                     "EndTag=/\n"
                     "[Tag2]\n"
                     "ColorGroup=Keyword\n"
                     "BeginTag=/*\n"
                     "EndTag=*/\n"
                     "MultiLine=1\n"
                     "[Tag3]\n"
                     "ColorGroup=Nowhere\n"
                     "BeginTag=\"\n"
                     "EndTag=\"\n"
                     "EscapeChar=\\\n"
                     "[Font]\n"
                     "FaceName=A Very Long Font Face Name Beyond 31\n"
                     "Bold=1\n"
                     "[Keywords]\n"
                     "mov = Keyword\n"
                     "while=Keyword\n"
                     "while=Plain\n"
                     "ghost=Undefined\n"
                     "=Keyword\n"
                     "bare\n"
                     "[Editor]\n"
                     "TabSize=8\n"
                     "MatchCase=0\n";

} // namespace

TEST(LangConfig, DefaultsAndIniRules)
{
    // Even before a file is loaded there are four groups, a font and a tab size, so a language
    // without a file can be used.
    SECEditLangConfig plain("Default");
    EXPECT_EQ(plain.groups().size(), 4u);
    EXPECT_EQ(plain.groups()[1].name, "Text Selection");
    EXPECT_FALSE(plain.groups()[2].configurable);
    EXPECT_EQ(plain.faceName(), "Courier");
    EXPECT_EQ(plain.fontSize(), 10);
    EXPECT_EQ(plain.matchCase(), 1);

    const SECEditLangConfig c = loaded(kSmall);
    ASSERT_EQ(c.groups().size(), 6u); // the four built-ins, Keyword and Plain
    const auto keyword = c.groupIndex("Keyword");
    // New groups go behind the built-in ones, so Keyword gets index 4. The empty Group2 takes no
    // index, and Plain follows directly.
    ASSERT_TRUE(keyword);
    EXPECT_EQ(*keyword, 4);
    const ColourGroup &k = c.groups()[*keyword];
    EXPECT_EQ(k.foreground, makeColour(255, 0, 0));
    // Giving a colour turns its automatic flag off. The background has no entry and so stays
    // automatic, with white as its stored value.
    EXPECT_FALSE(k.foregroundAutomatic);
    EXPECT_TRUE(k.backgroundAutomatic);
    EXPECT_EQ(k.background, makeColour(255, 255, 255));
    EXPECT_EQ(k.displayName, "Keyword");
    // "Text" redefined in place, components taken as their low byte.
    EXPECT_EQ(c.textGroup(), 0);
    // 258 is 0x102, and its low byte is 2.
    EXPECT_EQ(c.groups()[0].foreground, makeColour(1, 2, 2));
    // The explicit ForeColorAutomatic=1 wins over the colour given with it, but the colour is
    // stored all the same.
    EXPECT_TRUE(c.groups()[0].foregroundAutomatic);
    EXPECT_EQ(c.groups()[0].background, makeColour(10, 20, 30));
    EXPECT_FALSE(c.groups()[0].backgroundAutomatic);
    const auto plainGroup = c.groupIndex("Plain");
    ASSERT_TRUE(plainGroup);
    EXPECT_EQ(c.groups()[*plainGroup].foreground, 0u);

    // The name in the file has 36 characters and is cut to 31.
    EXPECT_EQ(c.faceName().size(), 31u);
    EXPECT_EQ(c.bold(), 0);
    EXPECT_EQ(c.tabSize(), 8);
    EXPECT_EQ(c.matchCase(), 0);
    EXPECT_TRUE(c.isInClass(CharClass::KWStartChars, '_'));
    EXPECT_FALSE(c.isInClass(CharClass::KWStartChars, 'c'));

    SECEditLangConfig t("C");
    // A refused width returns false and leaves the old tab size of 4 in place.
    for (int bad : {0, -4, 33}) {
        EXPECT_FALSE(t.setTabWidth(bad));
        EXPECT_EQ(t.tabSize(), 4);
    }
    EXPECT_TRUE(t.setTabWidth(2));
    EXPECT_EQ(t.tabSize(), 2);
    // After an accepted width, tabSize and virtualWhitespace agree.
    EXPECT_EQ(t.virtualWhitespace(), 2);
    EXPECT_EQ(t.autoIndent(), 1);
}

TEST(LangConfig, KeywordLookup)
{
    SECEditLangConfig c = loaded(kSmall);
    const std::uint16_t keyword = *c.groupIndex("Keyword");
    const std::uint16_t plain = *c.groupIndex("Plain");
    // length is what LookupKeyword returns: the whole length of the word, or 0 if it is not found.
    // group counts only when length is not 0.
    struct Case { const char *word; int matchCase; int length; std::uint16_t group; };
    const Case cases[] = {
        {"mov", 0, 3, keyword},  {"MOV", 0, 3, keyword}, {"Mov", 0, 3, keyword},
        {"MOV", 1, 0, 0},        {"mov", 1, 3, keyword}, {"while", 1, 5, plain}, // later wins
        {"ghost", 1, 0, 0},      {"bare", 1, 0, 0},      {"0x1F", 1, 4, c.numberGroup()},
        {"x1F", 1, 0, 0},        {"", 1, 0, 0},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(std::string(t.word) + " matchCase " + std::to_string(t.matchCase));
        // Case matching is switched after loading, so one loaded config has to answer in both
        // modes.
        c.setMatchCase(t.matchCase);
        // 999 is no group in this config, so a lookup that reports a length without setting the
        // group fails the check.
        std::uint16_t group = 999;
        EXPECT_EQ(c.LookupKeyword(t.word, std::strlen(t.word), group), t.length);
        if (t.length) {
            EXPECT_EQ(group, t.group);
        }
    }
}

// Sound: the lookup table gives every word the group its entry in the word list gives, in every
// case form, and finds no word that is not listed. Faulty: a slot collision or a stale group.
TEST(LangConfig, KeywordLookupAgreesWithTheWordList)
{
    const fs::path folder = fs::path(QM_SOURCE_DIR) / "resources" / "IDEfiles";
    std::vector<SECEditLangConfig> languages{loaded(kSmall)};
    for (const char *name : {"csource.ini", "assembly.ini"}) {
        auto file = ProfileFile::read((folder / name).string());
        ASSERT_TRUE(file.ok());
        languages.emplace_back(name);
        languages.back().loadIni(file.value());
    }
    // A word set after loading replaces the group of the word and of its lower-case form.
    languages.back().setKeyword("NOP", *languages.back().groupIndex("Register"));
    auto lower = [](std::string w) {
        for (char &c : w)
            c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        return w;
    };
    for (SECEditLangConfig &c : languages) {
        std::vector<std::string> words;
        for (const auto &[word, group] : c.keywords()) {
            std::string upper = word;
            for (char &ch : upper)
                ch = (ch >= 'a' && ch <= 'z') ? char(ch - 32) : ch;
            // Three spellings that may be found and two near misses, one letter too long and one
            // too short. A near miss can itself be a listed word, so the expected answer is worked
            // out again for each. substr(1) throws on an empty string, so the list must not hold
            // an empty word; for a one-letter word it gives the empty string, which is tested too.
            for (const std::string &w : {word, upper, lower(word), word + "x", word.substr(1)})
                words.push_back(w);
        }
        for (int matchCase : {0, 1}) {
            c.setMatchCase(matchCase);
            for (const std::string &w : words) {
                SCOPED_TRACE(c.name() + " " + w + " matchCase " + std::to_string(matchCase));
                // The group the list gives the word; case-blind matches of different groups are
                // an order the list does not fix, so such words are left out.
                std::optional<std::uint16_t> want;
                // Collects the groups of all listed words that equal w when case is ignored. "NOP"
                // and "nop" would both be found for "Nop".
                std::vector<std::uint16_t> folded;
                for (const auto &[word, group] : c.keywords()) {
                    if (lower(word) == lower(w))
                        folded.push_back(group);
                }
                // The order of these tests is the rule being checked: the exact spelling wins even
                // in case-blind mode, then a case-blind match, and last a leading digit makes the
                // word a number.
                if (const auto it = c.keywords().find(w); it != c.keywords().end())
                    want = it->second;
                else if (matchCase == 0 && !folded.empty()) {
                    // All groups must equal the first one for the answer to be certain.
                    if (std::count(folded.begin(), folded.end(), folded[0]) != long(folded.size()))
                        continue;
                    want = folded[0];
                } else if (!w.empty() && w[0] >= '0' && w[0] <= '9')
                    want = c.numberGroup();
                std::uint16_t group = 999;
                const int length = c.LookupKeyword(w.data(), w.size(), group);
                if (!want) {
                    EXPECT_EQ(length, 0);
                    continue;
                }
                EXPECT_EQ(length, int(w.size()));
                EXPECT_EQ(group, *want);
            }
        }
    }
}

TEST(LangConfig, TagLookup)
{
    const SECEditLangConfig c = loaded(kSmall);
    // "/" came before "/*", so only "/*" is left.
    EXPECT_EQ(c.FindTag("/x", 2, 0, SECEditLangConfig::kTagAny), nullptr);
    const LangTag *comment = c.FindTag("/* c */", 7, 0, SECEditLangConfig::kTagAny);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->endTag, "*/");
    // The last argument limits the search by kind: the comment tag has MultiLine=1, so a search
    // for single-line tags passes over it.
    EXPECT_EQ(c.FindTag("/* c */", 7, 0, SECEditLangConfig::kTagSingleLine), nullptr);
    // The third argument narrows the search further. 0 and 2 both let the comment tag through and
    // 1 does not; 2 is the number of its section, [Tag2].
    EXPECT_NE(c.FindTag("/* c */", 7, 2, SECEditLangConfig::kTagMultiLine), nullptr);
    EXPECT_EQ(c.FindTag("/* c */", 7, 1, SECEditLangConfig::kTagMultiLine), nullptr);
    // The length argument rules, not the end of the string: with 1, only "/" may be looked at
    // although "*" follows in memory.
    EXPECT_EQ(c.FindTag("/*", 1, 0, SECEditLangConfig::kTagAny), nullptr); // not enough text
    const LangTag *string = c.FindTag("\"s\"", 3, 0, SECEditLangConfig::kTagSingleLine);
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(string->group, 0); // an unknown group name gives group 0
    EXPECT_EQ(string->escapeChar, "\\");
    EXPECT_EQ(c.tags(SECEditLangConfig::kTagAny).size(), 2u);
    EXPECT_EQ(c.tags(SECEditLangConfig::kTagMultiLine).size(), 1u);
}

TEST(LangConfig, RegistryOverlayAndSave)
{
    qm::test::TempDir dir;
    const std::string ini = dir.write("c.ini", kSmall).string();
    qm::platform::ProfileStore store(dir.path() / "cfg", "Software\\Quillmark\\Test");
    // These values have to be in the store before C is first asked for, because that is when its
    // settings are read. The file says 8 for TabSize, so 3 later shows that the profile wins.
    store.WriteProfileInt("C\\Editor", "TabSize", 3);
    store.WriteProfileInt("C\\Color Groups\\Keyword", "Foreground",
                          static_cast<int>(makeColour(0, 0, 200)));
    store.WriteProfileString("C\\Font", "Facename", "Monospace");

    LanguageRegistry registry;
    auto writer = std::make_shared<LangProfileWriter>(store);
    registry.RegisterLanguage("C", CreateLangConfigSource(ini, store), writer);
    registry.RegisterLanguage("Assembly", CreateLangConfigSource(dir.file("none.ini").string(),
                                                                 store),
                              writer);
    // Registered languages come in the order they were added, with the built-in Default last.
    EXPECT_EQ(registry.GetLanguageNames(),
              std::vector<std::string>({"C", "Assembly", "Default"}));
    EXPECT_EQ(registry.FindLanguage("Pascal"), nullptr);
    ASSERT_NE(registry.FindLanguage("Default"), nullptr);

    SECEditLangConfig *c = registry.FindLanguage("C");
    ASSERT_NE(c, nullptr);
    // The same pointer must come back, or changes made through the first one would be missing when
    // the languages are saved.
    EXPECT_EQ(registry.FindLanguage("C"), c); // created once
    EXPECT_EQ(c->tabSize(), 3);
    EXPECT_EQ(c->matchCase(), 0); // from the file, the profile has none
    EXPECT_EQ(c->groups()[*c->groupIndex("Keyword")].foreground, makeColour(0, 0, 200));
    EXPECT_EQ(c->faceName(), "Monospace");

    c->setTabSize(6);
    // Has to run before Assembly is first asked for, because the last check on the store relies on
    // that language not having been created yet.
    registry.SaveLanguages();
    // Only created languages are written; Assembly was never asked for.
    EXPECT_EQ(store.GetProfileInt("C\\Editor", "TabSize", 0), 6);
    // The fallback of 7 is a value the language does not hold, so reading 0 proves that the entry
    // was written and is not merely absent.
    EXPECT_EQ(store.GetProfileInt("C\\Font", "Bold", 7), 0);
    EXPECT_EQ(store.GetProfileInt("C\\Color Groups\\Text", "BackColorAutomatic", 7), 0);
    EXPECT_FALSE(store.hasEntry("Assembly\\Editor", "TabSize"));

    // A missing file gives the defaults, and the problem is told once.
    SECEditLangConfig *assembly = registry.FindLanguage("Assembly");
    ASSERT_NE(assembly, nullptr);
    EXPECT_EQ(assembly->tabSize(), 4);
    EXPECT_EQ(registry.problems().size(), 1u);
}

TEST(LangConfig, DamagedLanguageFilesGiveDefaultsAndAMessage)
{
    const fs::path bad = fs::path(QM_FIXTURES_DIR) / "editor" / "bad";
    qm::test::TempDir dir;
    qm::platform::ProfileStore store(dir.path() / "cfg", "Software\\Quillmark\\Test");
    int count = 0;
    for (const auto &entry : fs::directory_iterator(bad)) {
        if (entry.path().extension() != ".ini")
            continue;
        ++count;
        SCOPED_TRACE(entry.path().filename().string());
        // A new registry for each file, so that its list of problems holds the message of this
        // file alone.
        LanguageRegistry registry;
        registry.RegisterLanguage("C", CreateLangConfigSource(entry.path().string(), store));
        SECEditLangConfig *c = registry.FindLanguage("C");
        ASSERT_NE(c, nullptr);
        // Just the four built-in groups: nothing from the damaged file may be left in the config.
        EXPECT_EQ(c->groups().size(), 4u);
        ASSERT_EQ(registry.problems().size(), 1u);
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the path and a line number.
        EXPECT_EQ(registry.problems()[0].rfind(entry.path().string() + ", line ", 0), 0u)
            << registry.problems()[0];
    }
    // An empty folder would let the loop pass without testing anything.
    EXPECT_GE(count, 1);
}

TEST(LangConfig, MutatedLanguageFilesNeverCrash)
{
    const fs::path shipped = fs::path(QM_SOURCE_DIR) / "resources" / "IDEfiles" / "csource.ini";
    const std::string base = qm::test::readFile(shipped);
    // A fixed seed gives the same hundred variants on each run, so a failure can be repeated.
    unsigned seed = 777;
    // The high bits: the low bits of this generator repeat with a short period.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int run = 0; run < 100; ++run) {
        std::string bytes = base;
        for (int i = 0; i < 3; ++i) {
            // The shipped file must not be empty, because a size of 0 would make this a division
            // by zero.
            const std::size_t at = next() % bytes.size();
            // Either one byte is overwritten with one of ten characters that mean something in the
            // format, or a block is inserted that promises 99999 tags and gives one with an empty
            // BeginTag. The 10 has to match the length of that string.
            if (next() % 2)
                bytes[at] = "=[]\n,0/*\"9"[next() % 10];
            else
                bytes.insert(at, "NumTags=99999\n[Tag1]\nBeginTag=\n");
        }
        // Parsing has to accept these variants as well; bad content is for loadIni to cope with.
        auto file = ProfileFile::parse(bytes, "m.ini", {});
        ASSERT_TRUE(file.ok());
        SECEditLangConfig c("C");
        c.loadIni(file.value());
        // The results of the two lookups are not compared. It is enough that both return, whatever
        // tables the damaged text produced.
        std::uint16_t group = 0;
        c.LookupKeyword("while", 5, group);
        c.FindTag("/*", 2, 0, SECEditLangConfig::kTagAny);
    }
}

TEST(LangConfig, ShippedLanguageFiles)
{
    const fs::path folder = fs::path(QM_SOURCE_DIR) / "resources" / "IDEfiles";
    auto cFile = ProfileFile::read((folder / "csource.ini").string());
    auto asmFile = ProfileFile::read((folder / "assembly.ini").string());
    ASSERT_TRUE(cFile.ok() && asmFile.ok());
    SECEditLangConfig c("C"), assembly("Assembly");
    c.loadIni(cFile.value());
    assembly.loadIni(asmFile.value());
    // A null group means that the word must not be found.
    struct Case { SECEditLangConfig *language; const char *word; const char *group; };
    // "while" is found in C but "WHILE" is not, while assembly finds both "MOVX" and "djnz". "12h"
    // needs no entry in a word list: its leading digit makes it a number.
    const Case cases[] = {
        {&c, "while", "Keyword"},    {&c, "__xdata", "Storage"},  {&c, "sfr", "Storage"},
        {&c, "0xFF", "Number"},      {&c, "WHILE", nullptr},      {&assembly, "MOVX", "Mnemonic"},
        {&assembly, "djnz", "Mnemonic"},   {&assembly, "R7", "Register"},
        {&assembly, "DPTR", "Register"},   {&assembly, ".area", "Directive"},
        {&assembly, "12h", "Number"},      {&assembly, "loop", nullptr},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.word);
        std::uint16_t group = 0;
        const int length = t.language->LookupKeyword(t.word, std::strlen(t.word), group);
        if (!t.group) {
            EXPECT_EQ(length, 0);
            continue;
        }
        // Stops the test on a wrong length, so that group is not used as an index when nothing was
        // found.
        ASSERT_EQ(length, static_cast<int>(std::strlen(t.word)));
        EXPECT_EQ(t.language->groups()[group].name, t.group);
    }
    // Blank and tab are easily lost when an INI value is trimmed, so both are checked by name.
    EXPECT_TRUE(c.isInClass(CharClass::Delimiters, ' '));
    EXPECT_TRUE(c.isInClass(CharClass::Delimiters, '\t'));
    EXPECT_NE(c.FindTag("/* x", 4, 0, SECEditLangConfig::kTagMultiLine), nullptr);
    EXPECT_NE(c.FindTag("// x", 4, 0, SECEditLangConfig::kTagSingleLine), nullptr);
    EXPECT_NE(assembly.FindTag("; x", 3, 0, SECEditLangConfig::kTagSingleLine), nullptr);
    // Extensions in capitals are recognised, and one without a language of its own falls back to
    // Default.
    EXPECT_EQ(languageForExtension(".C"), "C");
    EXPECT_EQ(languageForExtension(".A51"), "Assembly");
    EXPECT_EQ(languageForExtension(".txt"), "Default");
}
