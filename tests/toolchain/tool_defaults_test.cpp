/*
 * Checks what a build configuration gets when its tool fields are filled from a vendor code:
 * flags, command templates, error formats and object extension. The vendor table runs in a fixed
 * tool chain environment, because the IDE folder shows up inside the expected include options.
 * HI-TECH has its own test, since its flags also depend on the linker path. The last test covers
 * the later step, where an executable and its template are picked from the configuration or, if
 * empty, from the defaults.
 */
#include "toolchain/tool_defaults.h"

#include "scoped_environment.h"

#include <gtest/gtest.h>

using namespace qm::toolchain;

TEST(FillToolDefaults, VendorTable)
{
    // Each compiler's flags end with its include option; without tool paths only the
    // program's own Inc folder is in it.
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    const struct
    {
        int vendor;
        const char *compFlag;
        const char *linkFormat;
        const char *errorFormat;
        const char *ext;
    } cases[] = {
        {kVendorKeil, "DB OE BR INCDIR(C:\\IDE\\Inc)",
         "<Executable Name> <Input File(s)> TO <Output File> <Flags> ",
         "CS CS CS CS CS LN", ".obj"},
        {kVendorRaisonance, "DB OE QUIET INTXD OT(6,Speed) PIN(C:\\IDE\\Inc)",
         "<Executable Name> <Input File(s)> TO( <Output File> ) <Flags> ", "CS CS CS CS CS LN",
         ".obj"},
        {kVendorTasking, "-g -l -e -O0 -I\"C:\\IDE\\Inc\"",
         "<Executable Name> <Input File(s)> -o <Output File> <Flags> ", "CS LN CS CS CS CS",
         ".obj"},
        {kVendorDunfield, "-c -l -s m=3",
         "<Executable Name> <Input File(s)> <Flags> <Output File> ", "CS CS CS CS CS LN", ".obj"},
        {kVendorSdcc, "-c --debug --use-stdout -V -I\"C:\\IDE\\Inc\"",
         "<Executable Name> <Flags> -o<Output File> <Input File(s)> ", "CS:LN: CS CS CS CS ",
         ".rel"},
        {kVendorIar, "-v0 --debug -e -I\"C:\\IDE\\Inc\"",
         "<Executable Name> <Input File(s)> -o <Output File> <Flags> ", "CS:LN: CS CS CS CS ",
         ".r51"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vendor);
        ProjectBuildConfig r;
        r.toolChainType = c.vendor;
        // A marker: if it is still there after the call, the vendor left the scan format alone.
        r.errorString = "kept";
        FillToolDefaults(r);
        EXPECT_EQ(r.compilerFlags, c.compFlag);
        EXPECT_EQ(r.linkerFormat, c.linkFormat);
        EXPECT_EQ(r.errorFormat, c.errorFormat);
        EXPECT_EQ(r.objectExtension, c.ext);
        // SDCC and IAR keep whatever scan format they had.
        const bool keeps = c.vendor == kVendorSdcc || c.vendor == kVendorIar;
        EXPECT_EQ(r.errorString == "kept", keeps);
        // A fresh configuration has no preprocessor template, so a filled one can only come from
        // the call, and Dunfield alone gets it.
        EXPECT_EQ(!r.preprocessorFormat.empty(), c.vendor == kVendorDunfield);
    }

    ProjectBuildConfig unknown;
    // No vendor in the table has code 9, so the template of the fresh configuration has to stay
    // empty.
    unknown.toolChainType = 9;
    FillToolDefaults(unknown);
    EXPECT_TRUE(unknown.compilerFormat.empty());
}

TEST(FillToolDefaults, HiTechProModeFollowsTheLinkerPath)
{
    // The first two paths hold a folder named PRO, in different case and with either separator;
    // the third has none.
    for (const char *path : {"C:\\Program Files\\HTSOFT\\PRO\\9.70\\bin\\C51.EXE",
                             "/opt/htsoft/pro/bin/c51", "C:\\HTSOFT\\8051-C_9.01\\bin\\c51.exe"}) {
        SCOPED_TRACE(path);
        ProjectBuildConfig r;
        r.toolChainType = kVendorHiTech;
        r.linkerPath = path;
        // Starts as the opposite of the expected answer, so the check fails if the call doesn't
        // write the flag. For the 8051-C_9.01 path it goes in as true and has to come back false.
        bool pro = !IsProCompilerPath(path);
        FillToolDefaults(r, &pro);
        EXPECT_EQ(pro, IsProCompilerPath(path));
        EXPECT_EQ(r.compilerFlags.find("--pass1") != std::string::npos, pro);
        EXPECT_EQ(r.errorString, "%s %s %s %d");
    }
    EXPECT_TRUE(IsProCompilerPath("c:\\x\\Pro\\c51.exe"));
    // The whole folder name has to match: "program" begins with "pro" but doesn't count.
    EXPECT_FALSE(IsProCompilerPath("c:\\x\\program\\c51.exe"));
}

// Sound: an empty executable and an empty template fall back each on its own; faulty: a set
// Keil executable replaced by the Raisonance one because only the template was empty.
TEST(EffectiveToolSetting, EmptyFieldsFallBackEachOnItsOwn)
{
    ProjectBuildConfig r;
    r.toolChainType = kVendorKeil;
    r.compilerPath = "C:\\Keil\\C51\\BIN\\c51.exe";
    ToolSetting s = effectiveToolSetting(r, ToolKind::Compiler);
    EXPECT_EQ(s.executable, "C:\\Keil\\C51\\BIN\\c51.exe");
    EXPECT_EQ(s.templ, "<Executable Name> <Input File(s)> <Flags> ");

    // Now the other way round: the template is set and the path empty, and the path falls back to
    // Raisonance's rc51.exe although the vendor is Keil.
    r.compilerPath.clear();
    r.compilerFormat = "<Executable Name> <Flags> <Input File(s)> ";
    s = effectiveToolSetting(r, ToolKind::Compiler);
    EXPECT_EQ(s.executable, "C:\\Program Files\\Raisonance\\Ride\\bin\\rc51.exe");
    EXPECT_EQ(s.templ, "<Executable Name> <Flags> <Input File(s)> ");

    // No assembler path was ever set here, so SDCC's own default comes back.
    r.toolChainType = kVendorSdcc;
    EXPECT_EQ(effectiveToolSetting(r, ToolKind::Assembler).executable,
              "C:\\Program Files\\SDCC\\bin\\sdas8051.exe");
    EXPECT_EQ(defaultExecutable(kVendorHiTech, ToolKind::Assembler, false),
              "C:\\HTSOFT\\8051-C_9.01\\bin\\c51.exe");
    // Keil tools exit with 1 when there were warnings but no errors, so the same status passes for
    // Keil and fails for SDCC.
    EXPECT_TRUE(exitStatusSucceeds(kVendorKeil, 1));
    EXPECT_FALSE(exitStatusSucceeds(kVendorSdcc, 1));
}
