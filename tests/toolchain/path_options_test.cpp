/*
 * Checks how the include and library folder options of a tool chain are built, merged and moved
 * when the tool's program changes. RebuildPathOptions takes the existing path options out of the
 * flags, merges their folders with the default ones and appends the result in the form that vendor
 * and tool use. The defaults come from the program folder and from the tool's own folder, which a
 * bare name gets through PATH. ScopedToolChainEnvironment supplies the program folder and the
 * registry values, so it has to be alive while the functions run.
 */
#include "toolchain/option_text.h"
#include "toolchain/path_options.h"

#include "scoped_environment.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qm::toolchain;

namespace {

// Tool folders are derived from the parent of BIN: this path gives C:\RIDE\inc and C:\RIDE\inc\51.
constexpr const char *kRide6Cc = "C:\\RIDE\\BIN\\rc51.exe";
constexpr const char *kRide7Bin = "C:\\Program Files\\Raisonance\\Ride\\bin";
// The folder has a ")" of its own, so the end of an option cannot be taken as the first ")" after
// its start.
constexpr const char *kX86Cc = "C:\\Program Files (x86)\\Ride\\bin\\rc51.exe";

} // namespace

TEST(PathOptions, RebuildTable)
{
    const struct
    {
        const char *what;
        const char *program;
        // Null means no Ride 7 folder in the environment. In the Ride 7 row, where one is set, the
        // linker's default folder is lib\51 rather than the lib of Ride 6.
        const char *ride7;
        // The rows pair 0 with Keil, 1 with Ride, 2 with Tasking, 3 with Dunfield and 6 with IAR.
        int vendor;
        ToolKind tool;
        // The old program tells which folders in the flags were defaults. On a move from C:\RIDE
        // to D:\R, C:\RIDE\INC is matched ignoring case and becomes D:\R\inc in the same place,
        // while C:\mine stays third. When the number of defaults changes, as from one to three
        // after the bare name, the new ones go in front and the user's folders follow.
        const char *oldExe;
        const char *newExe;
        const char *flags;
        // An option is appended with its own leading blank, so flags that held nothing else, as in
        // the /opt/q row, give a text that starts with a blank.
        const char *expected;
    } cases[] = {
        {"the Ride 6 example, from no option", "C:\\IDE", nullptr, 1, ToolKind::Compiler,
         kRide6Cc, kRide6Cc, "DB OE", "DB OE PIN(C:\\IDE\\Inc;C:\\RIDE\\inc;C:\\RIDE\\inc\\51)"},
        {"a native program folder keeps its own separators", "/opt/quillmark/", nullptr, 0,
         ToolKind::Compiler, "C:\\Keil\\BIN\\c51.exe", "C:\\Keil\\BIN\\c51.exe", "DB",
         "DB INCDIR(/opt/quillmark/Inc)"},
        {"Keil linker takes no option: only trailing blanks go", "C:\\IDE", nullptr, 0,
         ToolKind::Linker, "C:\\K\\BL51.EXE", "C:\\K\\BL51.EXE", "RS(256) PL(68)  ",
         "RS(256) PL(68)"},
        {"Tasking assembler: no defaults, the user's option moves to the end", "C:\\IDE",
         nullptr, 2, ToolKind::Assembler, "C:\\T\\asm51.exe", "C:\\T\\asm51.exe",
         "DB -I\"C:\\x\" AL", "DB AL -I\"C:\\x\""},
        {"two INCDIR options merge, duplicates ignoring case dropped", "C:\\IDE", nullptr, 0,
         ToolKind::Compiler, "C:\\K\\c51.exe", "C:\\K\\c51.exe",
         "A INCDIR(C:\\a;C:\\IDE\\Inc) B INCDIR(c:\\A;D:\\b)",
         "A B INCDIR(C:\\a;C:\\IDE\\Inc;D:\\b)"},
        {"a Keil compiler moving folder keeps INCDIR", "C:\\IDE", nullptr, 0, ToolKind::Compiler,
         "C:\\K\\BIN\\c51.exe", "D:\\K2\\BIN\\c51.exe", "DB INCDIR(C:\\IDE\\Inc)",
         "DB INCDIR(C:\\IDE\\Inc)"},
        {"a Ride compiler moving folder moves the defaults, keeps the user's", "C:\\IDE",
         nullptr, 1, ToolKind::Compiler, kRide6Cc, "D:\\R\\BIN\\rc51.exe",
         "DB PIN(C:\\IDE\\Inc;C:\\RIDE\\INC;C:\\mine;C:\\RIDE\\inc\\51) OE",
         "DB OE PIN(C:\\IDE\\Inc;D:\\R\\inc;C:\\mine;D:\\R\\inc\\51)"},
        {"a folder with parentheses stays whole", "C:\\IDE", nullptr, 1, ToolKind::Compiler,
         kX86Cc, kX86Cc, "DB PIN(C:\\Program Files (x86)\\Ride\\inc) OE",
         "DB OE PIN(C:\\Program Files (x86)\\Ride\\inc;C:\\IDE\\Inc;"
         "C:\\Program Files (x86)\\Ride\\inc\\51)"},
        {"Dunfield takes no path option", "C:\\IDE", nullptr, 3, ToolKind::Compiler,
         "C:\\DDS\\cc51.exe", "C:\\DDS2\\cc51.exe", "-c -l", "-c -l"},
        {"a bare name not on PATH gets no tool folders", "C:\\IDE", nullptr, 1,
         ToolKind::Compiler, "rc51-not-installed", "rc51-not-installed", "DB",
         "DB PIN(C:\\IDE\\Inc)"},
        {"defaults of another length replace the old ones in front", "C:\\IDE", nullptr, 1,
         ToolKind::Compiler, "rc51-not-installed", kRide6Cc, "DB PIN(C:\\mine;C:\\IDE\\Inc)",
         "DB PIN(C:\\IDE\\Inc;C:\\RIDE\\inc;C:\\RIDE\\inc\\51;C:\\mine)"},
        {"native folders compare exactly", "/opt/q", nullptr, 0, ToolKind::Compiler,
         "/usr/bin/c51", "/usr/bin/c51", "INCDIR(/opt/q/inc)", " INCDIR(/opt/q/inc;/opt/q/Inc)"},
        {"Ride 6 linker library folder", "C:\\IDE", nullptr, 1, ToolKind::Linker,
         "C:\\RIDE\\BIN\\lx51.exe", "C:\\RIDE\\BIN\\lx51.exe", "RS(256)",
         "RS(256) LIBPATH(C:\\RIDE\\lib)"},
        {"Ride 7 linker, its kit folder from the environment", "C:\\IDE", kRide7Bin, 1,
         ToolKind::Linker, "C:\\Program Files\\Raisonance\\Ride\\BIN\\lx51.exe",
         "C:\\Program Files\\Raisonance\\Ride\\BIN\\lx51.exe", "RS(256)",
         "RS(256) LIBPATH(C:\\Program Files\\Raisonance\\Ride\\lib\\51)"},
        {"IAR compiler, one option per folder", "C:\\IDE", nullptr, 6, ToolKind::Compiler,
         "C:\\IAR\\8051\\bin\\icc8051.exe", "C:\\IAR\\8051\\bin\\icc8051.exe", "-e",
         "-e -I\"C:\\IDE\\Inc\" -I\"C:\\IAR\\8051\\inc\" -I\"C:\\IAR\\8051\\inc\\clib\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A std::string must not be built from a null pointer, so a null ride7 has to become
        // nullopt here. The object stays alive for both rebuilds below.
        ScopedToolChainEnvironment environment(
            {c.program, {}, c.ride7 ? std::optional<std::string>(c.ride7) : std::nullopt});
        const std::string rebuilt = RebuildPathOptions(c.vendor, c.tool, c.flags, c.oldExe,
                                                       c.newExe);
        EXPECT_EQ(rebuilt, c.expected);
        // Once the defaults are in, "Add Include Path Flag" again changes nothing.
        EXPECT_EQ(RebuildPathOptions(c.vendor, c.tool, rebuilt, c.newExe, c.newExe), rebuilt);
    }
}

TEST(PathOptions, OptionTextParsingAndRemoval)
{
    // A missing closing text ends parsing and removal there; the rest stays.
    EXPECT_EQ(ParseOptionPaths("PIN(C:\\a) PIN(C:\\b", " PIN(%s)").Join(), "C:\\a");
    EXPECT_EQ(RemoveOptionText("X PIN(C:\\a) Y PIN(C:\\b", " PIN(%s)"), "X Y PIN(C:\\b");
    // Without %s there is nothing to match, so the option stays and just the trailing blank goes.
    EXPECT_EQ(RemoveOptionText("X PIN(a) ", "no placeholder"), "X PIN(a)");
    // Separate options gather into one list, and the blank inside the quotes does not split a
    // folder.
    EXPECT_EQ(ParseOptionPaths("-I\"a b\" -I\"c\"", " -I\"%s\"").Join(), "a b;c");
    // An empty list gives no option at all, rather than one with empty quotes.
    EXPECT_EQ(FormatPathOption({}, true, " -I\"%s\""), "");
}

TEST(PathOptions, BareNameOnPathGivesItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path bin = std::filesystem::path(dir.path().toStdString()) / "bin";
    std::filesystem::create_directories(bin);
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable for the PATH search.
    std::ofstream(bin / "rc51") << "#!/bin/sh\n";
    std::filesystem::permissions(bin / "rc51", std::filesystem::perms::owner_all);
    const QByteArray oldPath = qgetenv("PATH");
    // The test's folder goes in front so that its rc51 is found before an installed one. The check
    // further down is an EXPECT, so a mismatch does not skip the line that puts the old PATH back.
    qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + oldPath);
    ScopedToolChainEnvironment environment({"/opt/q", {}, {}});
    const std::string root = dir.path().toStdString();
    // The program lies in root/bin, so its tool folders are expected beside bin, under root.
    EXPECT_EQ(BuildIncludePathOption(1, ToolKind::Compiler, "rc51"),
              " PIN(/opt/q/Inc;" + root + "/inc;" + root + "/inc/51)");
    qputenv("PATH", oldPath);
}

TEST(PathOptions, RegistryAndRaisonanceVersion)
{
    {
        // The second value answers as the IAR LastInstallPath under HKEY_LOCAL_MACHINE; the same
        // key under HKEY_CURRENT_USER has to fail.
        ScopedToolChainEnvironment environment({"C:\\IDE", "D:\\IAR", std::string(kRide7Bin)});
        std::string value;
        EXPECT_TRUE(ReadRegistryString("HKEY_LOCAL_MACHINE",
                                       "SOFTWARE\\IAR Systems\\Embedded Workbench\\4.05",
                                       "LastInstallPath", value));
        EXPECT_EQ(value, "D:\\IAR");
        EXPECT_FALSE(ReadRegistryString("HKEY_CURRENT_USER",
                                        "SOFTWARE\\IAR Systems\\Embedded Workbench\\4.05",
                                        "LastInstallPath", value));
        EXPECT_FALSE(ReadRegistryString("HKEY_LOCAL_MACHINE", "SOFTWARE\\Other", "X", value));
        // Windows folders compare ignoring case, a trailing separator aside.
        EXPECT_EQ(GetRaisonanceIdeVersion(
                      "c:\\program files\\raisonance\\ride\\BIN\\rc51.exe"), 7);
        EXPECT_EQ(GetRaisonanceIdeVersion(kRide6Cc), 6);
        // The version feeds the choice of row: vendor 1 with a Ride 7 program gives row 2.
        EXPECT_EQ(GetPathOptionRow(1, "C:\\Program Files\\Raisonance\\Ride\\bin\\rc51.exe"), 2);
    }
    {
        // The folder set here ends in a slash and the program's folder does not, yet they match.
        // /opt/Ride differs in letter case, which counts for native paths, and so falls back to 6.
        ScopedToolChainEnvironment environment({"/opt/q", {}, std::string("/opt/ride/bin/")});
        EXPECT_EQ(GetRaisonanceIdeVersion("/opt/ride/bin/rc51"), 7);
        EXPECT_EQ(GetRaisonanceIdeVersion("/opt/Ride/bin/rc51"), 6);
    }
    // With no Ride 7 folder set, a path that looks like Ride 7 still counts as 6, and a failed
    // read leaves the caller's string untouched.
    ScopedToolChainEnvironment none({"C:\\IDE", {}, {}});
    std::string value = "kept";
    EXPECT_FALSE(ReadRegistryString("HKEY_LOCAL_MACHINE",
                                    "SOFTWARE\\Raisonance\\Ride7\\Default Directories", "RKitBin",
                                    value));
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(GetRaisonanceIdeVersion("C:\\Program Files\\Raisonance\\Ride\\bin\\rc51.exe"), 6);
    // Vendor 3 has no row, which agrees with the Dunfield flags in the table coming back
    // unchanged.
    EXPECT_EQ(GetPathOptionRow(3, kRide6Cc), -1);
}
