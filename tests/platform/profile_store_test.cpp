/*
 * Checks a settings store that keeps sections and entries in an INI file whose place follows from
 * a registry-style key. Most tests write through one store, let it go, and read through a second
 * one on the same folder, so the values must have passed through the file. Others put prepared
 * bytes on disk first, to cover older spellings, damage and a folder that cannot be created. The
 * last test also runs the failure report through a scripted message box.
 */
#include "platform/profile_store.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using qm::platform::ProfileStore;

TEST(ProfileStore, RootKeyNamesTheFile)
{
    EXPECT_EQ(ProfileStore::fileFor("/cfg", ProfileStore::kRootKey),
              std::filesystem::path("/cfg/Quillmark/IDE.ini"));
    // The leading "Software" is dropped, the middle part becomes a folder and the last part the
    // file name: Quillmark/Tollrig.ini.
    EXPECT_EQ(ProfileStore::fileFor("/cfg", "Software\\Quillmark\\Tollrig"),
              std::filesystem::path("/cfg/Quillmark/Tollrig.ini"));
}

TEST(ProfileStore, ATextLiteralIsTheRootKey)
{
    // A literal once fitted both the root-key and the folder constructor.
    qm::test::TempDir dir;
    const char *old = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv; afterwards the pointer
    // serves only to tell set from unset.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    {
        // A single text argument is a key, with the folder taken from XDG_CONFIG_HOME; in the
        // two-argument form the folder comes first.
        ProfileStore store("Software\\Quillmark\\Probe");
        EXPECT_EQ(store.filePath(), dir.path() / "Quillmark" / "Probe.ini");
        ProfileStore inFolder(dir.path(), "Software\\Quillmark\\Other");
        EXPECT_EQ(inFolder.filePath(), dir.path() / "Quillmark" / "Other.ini");
    }
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST(ProfileStore, ValuesSurviveReopenWithAwkwardNamesAndTexts)
{
    qm::test::TempDir dir;
    // The names and texts hold characters that INI syntax treats specially or could lose: slashes,
    // percent signs, separators, outer blanks, quotes and UTF-8 bytes.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"Debug I/F", "1"},
        {"Path\\Back", "C:\\Keil\\C51\\BIN"},
        {"100% name", "a, b; c = d"},
        {"Blanks", "  kept  "},
        {"Empty", ""},
        {"Umlaut", "Gr\xc3\xbc\xc3\x9f"},
        {"#quoted", "\"in quotes\""},
    };
    {
        ProfileStore store(dir.path());
        for (const auto &[name, text] : texts)
            store.WriteProfileString("IDE Settings", name, text);
        store.WriteProfileInt("IDE Settings", "Adapter", -3);
        store.WriteProfileBinary("IDE Settings", "Layout", {0x00, 0xff, 0x10});
        store.WriteProfileString("Recent File List", "File1", "/home/u/a.wsp");
        ASSERT_TRUE(store.sync());
    }
    ProfileStore store(dir.path());
    for (const auto &[name, text] : texts) {
        SCOPED_TRACE(name);
        // The default differs from the stored texts, so an entry stored as "" can be told from one
        // that is absent.
        EXPECT_EQ(store.GetProfileString("IDE Settings", name, "missing"), text);
    }
    EXPECT_EQ(store.GetProfileInt("IDE Settings", "Adapter", 2), -3);
    EXPECT_EQ(store.GetProfileBinary("IDE Settings", "Layout"),
              (std::vector<std::uint8_t>{0x00, 0xff, 0x10}));
    auto sections = store.sections();
    // Sorted first, so the test does not depend on the order in which sections are listed.
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, (std::vector<std::string>{"IDE Settings", "Recent File List"}));
    auto names = store.entries("IDE Settings");
    EXPECT_NE(std::find(names.begin(), names.end(), "Debug I/F"), names.end());
}

// Sound: "Debug I/F" is written with its "/" escaped once, as QSettings writes one ("\\"), and
// the twice-escaped spelling of earlier files and a hand-written "%2F" are read; the next write
// leaves one entry. Faulty: the key was written "Debug%20I%252FF".
TEST(ProfileStore, ANameWithASlashIsEscapedOnceAndEverySpellingIsRead)
{
    qm::test::TempDir dir;
    std::filesystem::path file;
    {
        ProfileStore store(dir.path());
        file = store.filePath();
        store.WriteProfileInt("IDE Settings", "Debug I/F", 1);
        ASSERT_TRUE(store.sync());
    }
    const std::string written = qm::test::readFile(file.string());
    EXPECT_NE(written.find("Debug%20I\\F=1"), std::string::npos) << written;
    // "%25" is an escaped percent sign; finding one would mean that an escape had itself been
    // escaped.
    EXPECT_EQ(written.find("%25"), std::string::npos) << written;

    for (const char *spelling : {"Debug%20I%252FF", "Debug%20I%2FF"}) {
        SCOPED_TRACE(spelling);
        // The temporary stream truncates the file and closes at the end of this statement, so the
        // text is on disk before the store opens.
        std::ofstream(file, std::ios::binary) << "[IDE%20Settings]\n" << spelling << "=0\n";
        ProfileStore store(dir.path());
        EXPECT_TRUE(store.hasEntry("IDE Settings", "Debug I/F"));
        // The file holds 0 and the default is 7, so 0 proves that the old spelling was read.
        EXPECT_EQ(store.GetProfileInt("IDE Settings", "Debug I/F", 7), 0);
        EXPECT_EQ(store.entries("IDE Settings"), std::vector<std::string>{"Debug I/F"});
        // Writing must replace the old spelling; a second entry beside it would show up in the
        // exact file comparison below.
        store.WriteProfileInt("IDE Settings", "Debug I/F", 1);
        ASSERT_TRUE(store.sync());
        EXPECT_EQ(store.entries("IDE Settings"), std::vector<std::string>{"Debug I/F"});
        EXPECT_EQ(qm::test::readFile(file.string()), "[IDE%20Settings]\nDebug%20I\\F=1\n");
    }
}

TEST(ProfileStore, MissingOrMalformedValuesGiveTheDefault)
{
    qm::test::TempDir dir;
    ProfileStore store(dir.path());
    // A number must fill the whole text: "12abc" gives the default 7, not 12. Likewise "0G" yields
    // no bytes, since G is no hex digit.
    store.WriteProfileString("S", "NotANumber", "12abc");
    store.WriteProfileString("S", "NotHex", "0G");
    EXPECT_EQ(store.GetProfileInt("S", "Missing", 250), 250);
    EXPECT_EQ(store.GetProfileInt("S", "NotANumber", 7), 7);
    EXPECT_EQ(store.GetProfileString("S", "Missing", "def"), "def");
    EXPECT_FALSE(store.GetProfileBinary("S", "Missing"));
    EXPECT_FALSE(store.GetProfileBinary("S", "NotHex"));
    store.WriteProfileInt("S", "Gone", 1);
    store.removeEntry("S", "Gone");
    EXPECT_FALSE(store.hasEntry("S", "Gone"));
    store.removeSection("S");
    EXPECT_TRUE(store.entries("S").empty());
}

TEST(ProfileStore, DamagedFileIsKeptAndDefaultsAreUsed)
{
    qm::test::TempDir dir;
    const auto file = ProfileStore::fileFor(dir.path(), ProfileStore::kRootKey);
    const std::string garbage = "[IDE Settings]\nAdapter=3\n\x01\x02\xff[[[=\n[Broken\nx\n";
    dir.write("Quillmark/IDE.ini", garbage);
    {
        ProfileStore store(dir.path());
        EXPECT_EQ(store.GetProfileInt("Nowhere", "x", 5), 5);
        // There is no sync() here, so the value must have reached the disk by the time the store
        // goes out of scope.
        store.WriteProfileInt("IDE Settings", "COM Port", 2);
    }
    ProfileStore again(dir.path());
    EXPECT_EQ(again.GetProfileInt("IDE Settings", "COM Port", 0), 2);
    // This entry stood before the damaged lines, so it is still read and survives the rewrite.
    EXPECT_EQ(again.GetProfileInt("IDE Settings", "Adapter", 0), 3);
    // The bytes as found must remain in a copy beside the file, untouched by the new value.
    EXPECT_EQ(qm::test::readFile(file.string() + ".damaged"), garbage);
}

} // namespace

// Sound: a settings write that fails is said once, with the file and the reason, and a store
// that keeps failing says nothing more. Faulty: the failure was only logged, so a chosen port
// or layout was lost without a word.
TEST(ProfileStore, AFailedWriteIsSaidOnceWithTheFileAndTheReason)
{
    qm::test::TempDir dir;
    // A plain file with the folder's name makes the path fail with "Not a directory", whatever
    // rights the user running the test has.
    dir.write("Quillmark", "a file where the settings folder should be");
    ProfileStore store(dir.path());
    store.WriteProfileInt("Settings", "Com Port", 3);
    // Scripted only after the first write, because the box is expected from sync().
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("The settings could not be saved: " + store.filePath().string()
                   + ": Not a directory");
    EXPECT_FALSE(store.sync());
    store.WriteProfileInt("Settings", "Com Port", 4);
    EXPECT_FALSE(store.sync());
    // The second failed sync() must stay silent; another box would raise this count to 2.
    EXPECT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.pending(), 0u);
}
