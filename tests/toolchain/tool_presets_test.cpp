/*
 * Follows tool presets from the single definition up to the file shared by running programs. A
 * definition is compared and built in from a number, a map keeps definitions by name, and a text
 * file stores the map. PresetSession ties these together: open() takes the lock and reads the
 * file, presets() gives the map to edit, and close() writes it back unless the session is
 * read-only. The file tests compare raw bytes, since a refused read or a failed write has to leave
 * the old file as it was. Most of them work in a temporary folder of their own, so locks and files
 * don't meet between tests.
 */
#include "toolchain/tool_definition.h"
#include "toolchain/tool_presets.h"

#include "scoped_environment.h"
#include "tests/support/full_disk_write.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace qm::toolchain;
namespace fs = std::filesystem;
using qm::test::readFile;
using qm::test::TempDir;
using qm::Result;

namespace {

// A filled SDCC definition for the tests to vary. The banked part and PRO mode keep their
// defaults, which the tests below rely on when they set them to something else.
ToolDefinition sdccDefinition()
{
    ToolDefinition d;
    d.vendor = 5;
    d.assembler = "C:\\SDCC\\sdas8051.exe";
    d.assemblerFlags = "-plosgff";
    d.compiler = d.linker = "C:\\SDCC\\sdcc.exe";
    d.compilerFlags = "-c --debug";
    d.linkerFlags = "--debug";
    d.objectExtension = ".rel";
    return d;
}

// Lists the names in the order the map gives them, so one comparison checks both content and
// sorting.
std::vector<std::string> names(const CToolPresetMap &map)
{
    std::vector<std::string> out;
    map.GetPresetNames(out);
    return out;
}

} // namespace

TEST(ToolDefinition, ComparisonsAndBuiltInPresets)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    ToolDefinition a = sdccDefinition();
    ToolDefinition b = a;
    // Same Windows path in other case, which still counts as equal; the native paths below must
    // not.
    b.compiler = "c:\\sdcc\\SDCC.EXE";
    EXPECT_TRUE(a.Equals(b));
    b.compiler = "/opt/sdcc";
    a.compiler = "/opt/SDCC";
    EXPECT_FALSE(a.Equals(b)) << "native paths compare exactly";
    // Makes the two alike again, so that just the blanks around the flags and the PRO mode differ
    // below.
    a = b;
    b.compilerFlags = "  " + a.compilerFlags + " ";
    b.proMode = 0;
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(a.MatchesTrimmed(b)) << "PRO mode counts only for HI-TECH";
    // Both get the HI-TECH vendor, so the PRO mode is the one difference left that counts, and it
    // now breaks the match.
    a.vendor = b.vendor = kVendorHiTech;
    EXPECT_FALSE(a.MatchesTrimmed(b));

    // Built-in presets are numbered from 1, and numbers outside the range give an empty result
    // instead of a preset.
    EXPECT_FALSE(builtInPreset(0));
    EXPECT_FALSE(builtInPreset(10));
    const ToolDefinition keil = *builtInPreset(1);
    EXPECT_EQ(keil.compilerFlags, "DB OE BR INCDIR(C:\\IDE\\Inc)");
    EXPECT_EQ(keil.linkerFlags, "RS(256) PL(68) PW(78)");
    // With no kit folder set, the Raisonance include list adds the fixed C:\RIDE folders after the
    // program's own Inc folder.
    EXPECT_EQ(builtInPreset(2)->compilerFlags,
              "DB OE QUIET INTXD OT(6,Speed) PIN(C:\\IDE\\Inc;C:\\RIDE\\inc;C:\\RIDE\\inc\\51)");
    EXPECT_EQ(builtInPreset(5)->proMode, 0);
    EXPECT_EQ(builtInPreset(6)->compiler, kHiTechProExecutable);
    EXPECT_EQ(builtInPreset(7)->assembler, "C:\\Program Files\\SDCC\\bin\\asx8051.exe");
    EXPECT_EQ(builtInPreset(8)->objectExtension, ".rel");
    // 0x7FFF is the value for "no banked part", so no built-in preset turns banking on.
    for (int i = 1; i < kBuiltInPresetCount; ++i)
        EXPECT_EQ(builtInPreset(i)->bankedPart, 0x7FFF) << i;
}

TEST(ToolDefinition, RaisonancePresetsFollowTheRide7KitFolder)
{
    const std::string kit = "C:\\Program Files\\Raisonance\\Ride\\bin";
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, kit});
    // The library folder is derived from the kit's bin folder: "...\Ride\bin" loses its last part
    // and gains "\lib\51".
    EXPECT_EQ(builtInPreset(3)->linkerFlags,
              "RS(256) PL(68) PW(78) OUTPUTSUMMARY LIBPATH(C:\\Program Files\\Raisonance\\Ride"
              "\\lib\\51)");
    // Preset 2 keeps its fixed C:\RIDE library folder even while a kit folder is set.
    EXPECT_EQ(builtInPreset(2)->linkerFlags, "RS(256) PL(68) PW(78) LIBPATH(C:\\RIDE\\lib)");
}

// Sound: the IAR link finds its config folder below the root whichever bin folder holds the
// linker; faulty: the preset's common\bin linker gave a root cut in the wrong place.
TEST(ToolDefinition, IarPresetLinksFromItsInstallRoot)
{
    {
        // The inner block ends this environment before the one without an IAR folder is set up.
        ScopedToolChainEnvironment environment({"C:\\IDE", std::string("D:\\IAR\\EW"), {}});
        const ToolDefinition iar = *builtInPreset(9);
        EXPECT_EQ(iar.linker, "D:\\IAR\\EW\\common\\bin\\xlink.exe");
        EXPECT_EQ(iar.compiler, "D:\\IAR\\EW\\8051\\bin\\icc8051.exe");
        // Linker and compiler lie in different bin folders, common\bin and 8051\bin, yet both must
        // lead to the same root. The result comes back with forward slashes.
        EXPECT_EQ(iarInstallRoot(iar.linker), "D:/IAR/EW");
        EXPECT_EQ(iarInstallRoot(iar.compiler), "D:/IAR/EW");
        EXPECT_EQ(iar.compilerFlags,
                  "-v0 --debug -e -I\"C:\\IDE\\Inc\" -I\"D:\\IAR\\EW\\8051\\inc\" "
                  "-I\"D:\\IAR\\EW\\8051\\inc\\clib\"");
    }
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    const ToolDefinition iar = *builtInPreset(9);
    EXPECT_EQ(iar.linker,
              "C:\\Program Files\\IAR Systems\\Embedded Workbench 7.60\\8051\\bin\\xlink.exe");
    EXPECT_EQ(iarInstallRoot(iar.linker), "C:/Program Files/IAR Systems/Embedded Workbench 7.60");
    // The two bin folder names are matched without regard to case, on native paths too.
    EXPECT_EQ(iarInstallRoot("/opt/iar/COMMON/BIN/xlink"), "/opt/iar");
}

TEST(ToolPresetMap, OrderNamesAndRenames)
{
    CToolPresetMap map;
    EXPECT_TRUE(map.AddPreset("alpha", sdccDefinition()));
    EXPECT_TRUE(map.AddPreset("Zeta", {}));
    EXPECT_FALSE(map.AddPreset("alpha", {})) << "of two equal names the first stays";
    ToolDefinition found;
    ASSERT_TRUE(map.LookupPreset("alpha", found));
    EXPECT_EQ(found.vendor, 5);
    // Names sort by character code, not alphabetically: "Z" (0x5A) comes before "a" (0x61).
    EXPECT_EQ(names(map), (std::vector<std::string>{"Zeta", "alpha"}));
    // Renaming to a name in use is refused, so a rename can't silently replace another preset.
    EXPECT_FALSE(map.RenamePreset("alpha", "Zeta"));
    EXPECT_FALSE(map.RenamePreset("none", "x"));
    // The leading blank is kept as part of the name and, as 0x20, sorts ahead of the letters.
    EXPECT_TRUE(map.RenamePreset("alpha", " beta"));
    EXPECT_EQ(names(map), (std::vector<std::string>{" beta", "Zeta"}));
    EXPECT_TRUE(map.RemovePreset("Zeta"));
    EXPECT_FALSE(map.RemovePreset("Zeta"));
}

TEST(PresetFile, WriteReadWriteIsByteIdentical)
{
    TempDir temp;
    const std::string path = temp.file("Presets.txt").string();
    CToolPresetMap map;
    map.AddPreset("alpha", sdccDefinition());
    // The second preset differs where the format is easiest to get wrong: a banked part, PRO mode
    // 0 and empty flags, which must survive as an empty line.
    ToolDefinition banked = sdccDefinition();
    banked.vendor = 0;
    banked.bankedPart = 0x12;
    banked.proMode = 0;
    banked.compilerFlags.clear();
    map.AddPreset("Zeta", banked);
    ASSERT_EQ(writePresetFile(path, map), std::nullopt);
    const std::string first = readFile(path);
    // The file begins with its format number and the preset count; then come the presets in map
    // order, one value to a line, name first and vendor second.
    EXPECT_TRUE(first.starts_with("0x0100\r\n2\r\nZeta\r\n0\r\n")) << first;
    // The banked part is written as four hex digits, so 0x12 becomes 0x0012.
    EXPECT_NE(first.find("\r\n0x0012\r\n"), std::string::npos);

    Result<CToolPresetMap> loaded = readPresetFile(path);
    ASSERT_TRUE(loaded) << loaded.error();
    ToolDefinition back;
    ASSERT_TRUE(loaded->LookupPreset("Zeta", back));
    EXPECT_TRUE(back.Equals(banked));
    ASSERT_EQ(writePresetFile(path, *loaded), std::nullopt);
    EXPECT_EQ(readFile(path), first);

    // LF line ends read as well; a missing or empty file holds no presets.
    std::string lf = first;
    // Erasing one character at the match drops the CR and leaves the LF, until no pair is left.
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;)
        lf.erase(at, 1);
    temp.write("lf.txt", lf);
    EXPECT_EQ(names(*readPresetFile(temp.file("lf.txt").string())),
              (std::vector<std::string>{"Zeta", "alpha"}));
    temp.write("empty.txt", "");
    EXPECT_TRUE(names(*readPresetFile(temp.file("empty.txt").string())).empty());
    // Taking the map out of the result also shows that a missing file is no error, which a first
    // run depends on.
    EXPECT_TRUE(names(*readPresetFile(temp.file("missing.txt").string())).empty());
}

// Sound: a file the reader cannot take is refused with its line, and a session on it writes
// nothing; faulty: it was read as empty and overwritten when the dialog closed.
TEST(PresetFile, DamagedFilesAreRefusedAndKept)
{
    const fs::path bad = fs::path(QM_FIXTURES_DIR) / "toolchain" / "bad";
    std::ifstream reasons(bad / "reasons.txt");
    std::string name;
    int line = 0;
    std::string reason;
    int checked = 0;
    // Each entry is a file name, the line number to be reported and the reason. std::ws skips the
    // blanks before the reason, and getline then takes the rest, blanks included.
    while (reasons >> name >> line && std::getline(reasons >> std::ws, reason)) {
        // The list also serves other readers, so entries without this prefix are passed over.
        if (!name.starts_with("presets_"))
            continue;
        SCOPED_TRACE(name);
        TempDir temp;
        const fs::path path = temp.file("Presets.txt");
        // Works on a copy, so that a session which wrongly writes can't spoil the fixture.
        fs::copy_file(bad / name, path);
        const std::string before = readFile(path);
        Result<CToolPresetMap> loaded = readPresetFile(path.string());
        ASSERT_FALSE(loaded);
        // rfind with position 0 can match at the start only, so this checks that the message
        // begins with the path and line.
        EXPECT_EQ(loaded.error().rfind("The preset save file cannot be read:\n" + path.string()
                                         + ", line " + std::to_string(line) + ": ",
                                     0),
                  0u)
            << loaded.error();
        EXPECT_NE(loaded.error().find(reason), std::string::npos) << loaded.error();

        PresetSession session(path.string());
        const auto notice = session.open();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->caption, "Preset File Damaged");
        EXPECT_TRUE(session.readOnly());
        // Gives the session a change it could save; close() has to drop it without a notice and
        // leave the bytes alone.
        session.presets().AddPreset("new", {});
        EXPECT_EQ(session.close(), std::nullopt);
        EXPECT_EQ(readFile(path), before);
        ++checked;
    }
    // Without this the test would pass with nothing checked if the list were missing or empty.
    EXPECT_GE(checked, 9);
}

// Sound: a failed save names the file and the reason and keeps the old file; faulty: the file
// was truncated first and the failure silent.
TEST(PresetFile, FailedWritesKeepTheOldFile)
{
    TempDir temp;
    const std::string path = temp.file("Presets.txt").string();
    CToolPresetMap old;
    old.AddPreset("old", sdccDefinition());
    ASSERT_EQ(writePresetFile(path, old), std::nullopt);
    const std::string before = readFile(path);

    CToolPresetMap changed;
    changed.AddPreset("new", {});
    // Makes the write fail as on a full disk; the message below must then carry the system's own
    // text for it.
    qm::test::FullDiskWrite shortWrite;
    const auto failure = writePresetFile(path, changed, &shortWrite);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "The presets could not be saved: " + path + ": No space left on device");

    ToolDefinition broken;
    // Values are stored one to a line, so a line break inside one would shift all that follow.
    // Such a map is refused, not written.
    broken.compilerFlags = "-c\n--debug";
    changed.AddPreset("broken", broken);
    EXPECT_NE(writePresetFile(path, changed)->find("line break"), std::string::npos);
    EXPECT_EQ(readFile(path), before);

    // A folder that cannot be made: a file stands where it should be.
    temp.write("blocker", "x");
    const std::string blocked = temp.file("blocker").string() + "/Presets.txt";
    EXPECT_TRUE(writePresetFile(blocked, old).has_value());

    // The folder listing comes in no fixed order, hence the sort. A failed save that left its
    // temporary file behind would show up here as a third name.
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(temp.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Presets.txt", "blocker"})) << "no temporary file";
}

TEST(PresetSession, FirstRunWritesAnEmptyFileAndKeepsChanges)
{
    TempDir temp;
    // The folder doesn't exist yet, so opening the session has to create it as well as the file.
    const std::string path = (temp.path() / "new folder" / "Presets.txt").string();
    {
        // This session ends without close(). Its destructor has to release the lock, or the next
        // open() would report it as held.
        PresetSession session(path);
        EXPECT_EQ(session.open(), std::nullopt);
        EXPECT_FALSE(session.readOnly());
    }
    EXPECT_EQ(readFile(path), "0x0100\r\n0\r\n");
    PresetSession session(path);
    ASSERT_FALSE(session.open());
    session.presets().AddPreset("mine", sdccDefinition());
    EXPECT_EQ(session.close(), std::nullopt);
    EXPECT_EQ(names(*readPresetFile(path)), (std::vector<std::string>{"mine"}));
    // Checked while the session object still exists: close() itself removes the lock file, not
    // just the destructor.
    EXPECT_FALSE(fs::exists(path + ".lock"));
}

TEST(PresetSession, ALockHeldElsewhereMakesTheRunReadOnly)
{
    TempDir temp;
    const std::string path = temp.file("Presets.txt").string();
    temp.write("Presets.txt", "0x0100\r\n0\r\n");
    {
        PresetSession first(path);
        ASSERT_FALSE(first.open());
        // The lock counts between two sessions of one process too, not just between programs.
        PresetSession second(path);
        const auto notice = second.open();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->caption, "Preset File Locked");
        EXPECT_TRUE(notice->text.starts_with("The preset save file is locked:\n" + path + "\n"));
        EXPECT_TRUE(second.readOnly());
        second.presets().AddPreset("lost", {});
        EXPECT_EQ(second.close(), std::nullopt);
        // The first session is still open and the second has closed, so a write by the second
        // would be seen here.
        EXPECT_EQ(readFile(path), "0x0100\r\n0\r\n");
    }

    // A lock left by a process that is gone is taken over.
    QProcess gone;
    gone.start("/bin/true");
    ASSERT_TRUE(gone.waitForFinished(5000));
    // QProcess gives 0 as the id when no process is running, and 999999 is used in that case.
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    // This is QLockFile's own layout: process id, program name, host name. The host has to be this
    // machine, since a process id says nothing about processes on another one.
    std::ofstream(path + ".lock") << deadPid << "\n" << "quillmark\n"
                                  << QSysInfo::machineHostName().toStdString() << "\n";
    PresetSession afterDead(path);
    EXPECT_EQ(afterDead.open(), std::nullopt);
    EXPECT_EQ(afterDead.close(), std::nullopt);
}

// Sound: a lock is never broken for its age; faulty: the default 30 s stale time broke the
// lock of a dialog left open for a minute.
TEST(PresetSession, AnOldLiveLockIsKept)
{
    TempDir temp;
    const std::string path = temp.file("Presets.txt").string();
    PresetSession holder(path);
    ASSERT_FALSE(holder.open());
    const std::string lock = path + ".lock";
    // Sets access and modification time two minutes back, well past the 30 s after which QLockFile
    // by default treats a lock as stale. The holder is still alive, so the lock must stand.
    struct timeval old[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimes(lock.c_str(), old), 0);
    PresetSession second(path);
    ASSERT_TRUE(second.open());
    EXPECT_TRUE(second.readOnly());
}

// Another running program holds the lock: the test binary started again as that program.
TEST(PresetSession, ALockIsSeenFromAnotherProcess)
{
    const QByteArray childPath = qgetenv("QM_PRESETS_LOCK_CHILD");
    // The variable is set only in the child started below, so this branch is the child's whole
    // part in the test. Without it the child would go on and start children of its own.
    if (!childPath.isEmpty()) {
        PresetSession session(childPath.toStdString());
        session.open();
        ::_exit(session.readOnly() ? 3 : 4); // the answer is the exit status, nothing more
    }
    TempDir temp;
    const std::string path = temp.file("Presets.txt").string();
    auto runChild = [&path] {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QM_PRESETS_LOCK_CHILD", QString::fromStdString(path));
        child.setProcessEnvironment(environment);
        // The filter limits the child to this one test; the environment variable tells it which
        // file to try.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=PresetSession.ALockIsSeenFromAnotherProcess"});
        // An ASSERT can't be used here, as it returns without a value and this lambda returns the
        // exit code.
        EXPECT_TRUE(child.waitForFinished(20000));
        return child.exitCode();
    };
    {
        PresetSession holder(path);
        ASSERT_FALSE(holder.open());
        EXPECT_EQ(runChild(), 3) << "read-only while this process holds the lock";
    }
    // The block above has destroyed the holder, which released the lock, so the child can now
    // write.
    EXPECT_EQ(runChild(), 4) << "writable once it is released";
}
