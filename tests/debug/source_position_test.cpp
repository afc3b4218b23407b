/*
 * Checks the translation between code addresses and source lines, and the search that turns a
 * line-table name into a file on disk. SourceLookup carries the state of the last download, and
 * its omfLoaded and hexLoaded flags decide whether the line tables may answer at all. The file
 * tests need no symbols: they use a temporary folder and a project callback that records which
 * names it is asked for.
 */
#include "debug/source_position.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>

using namespace qm;
using namespace qm::debug;

namespace {

std::string fixture(const std::string &name)
{
    return std::string(QM_FIXTURES_DIR) + "/objfiles/" + name;
}

} // namespace

// LoadSymbols fills the symbol tables only; the lookup flag is separate and has to be set by hand,
// or the queries would act as if nothing had been downloaded.
class PcSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bool types = false;
        ASSERT_TRUE(sym.LoadSymbols(fixture("blink.omf"), types)) << sym.lastError();
        ASSERT_FALSE(sym.tables().lines.empty());
        lookup.omfLoaded = true;
    }
    objfiles::CSymFile sym;
    SourceLookup lookup;
};

TEST_F(PcSource, LinesFollowTheLastDownload)
{
    // The record comes from the middle of the loaded table, so the test does not depend on
    // particular line numbers in the fixture.
    const objfiles::OmfLineRecord r = sym.tables().line(sym.tables().lines.size() / 2);
    std::string file;
    EXPECT_EQ(LineForAddress(sym, lookup, r.address, file), int(r.line));
    EXPECT_FALSE(file.empty());
    EXPECT_EQ(file.find('@'), std::string::npos);

    // The folder differs on purpose: only the file name of the active path has to agree with the
    // line table. The check against -1 below rules out that both lookups failed alike.
    const std::string active = "/elsewhere/" + file;
    EXPECT_EQ(AddressForLineInActiveFile(sym, lookup, int(r.line), active),
              sym.FindLineAddress(int(r.line), file));
    EXPECT_NE(AddressForLineInActiveFile(sym, lookup, int(r.line), active), -1);
    EXPECT_EQ(AddressForLineInActiveFile(sym, lookup, int(r.line), "/x/other.c"), -1);

    lookup.hexLoaded = true;
    lookup.omfLoaded = false;
    EXPECT_EQ(LineForAddress(sym, lookup, r.address, file), -1) << "HEX has no lines";
    EXPECT_EQ(AddressForLineInActiveFile(sym, lookup, int(r.line), active), -1);
    // The two cases without lines differ: after a HEX download the line is -1, with no download it
    // is 0. The reverse lookup gives -1 in both.
    lookup.hexLoaded = false;
    EXPECT_EQ(LineForAddress(sym, lookup, r.address, file), 0) << "nothing downloaded";
    EXPECT_EQ(AddressForLineInActiveFile(sym, lookup, int(r.line), active), -1);
}

TEST(PcSourceFiles, SearchOrderForALineTableName)
{
    test::TempDir dir;
    const std::string folder = dir.path().string();
    // The files are empty because only their names matter to the search.
    dir.write("blink.asm", "");
    dir.write("Main.C", "");
    dir.write("util.src", "");
    SourceLookup lookup;
    lookup.omfLoaded = true;
    lookup.downloadedObjectPath = folder + "/blink.omf";
    std::vector<std::string> asked;
    std::map<std::string, std::string> project;
    lookup.findProjectFile = [&](const std::string &name) -> std::optional<std::string> {
        asked.push_back(name);
        auto it = project.find(name);
        return it == project.end() ? std::nullopt : std::optional<std::string>(it->second);
    };

    // Beside the object: .c first, then .asm, then .src; found ignoring case.
    EXPECT_EQ(ResolvePcSourceFile(lookup, "blink"), folder + "/blink.asm");
    // The callback is asked for the bare name first and then for four extensions in this order.
    // None is in the project, so the file beside the object is used.
    EXPECT_EQ(asked, (std::vector<std::string>{"blink", "blink.a51", "blink.c", "blink.asm",
                                               "blink.src"}));
    // The result carries the spelling found on disk, not the one asked for. In the next check
    // "util.c" has its extension replaced and ends at util.src.
    EXPECT_EQ(ResolvePcSourceFile(lookup, "main"), folder + "/Main.C");
    EXPECT_EQ(ResolvePcSourceFile(lookup, "util.c"), folder + "/util.src");
    // A Windows name keeps its folder, loses its drive and takes either separator.
    EXPECT_EQ(ResolvePcSourceFile(lookup, "C:\\" + folder.substr(1) + "\\MAIN.c"),
              folder + "/Main.C");
    // A name found nowhere comes back unchanged rather than empty.
    EXPECT_EQ(ResolvePcSourceFile(lookup, "missing"), "missing");

    // The project's lists come first; an SDCC name has no extension.
    project["blink.a51"] = "/proj/blink.a51";
    EXPECT_EQ(ResolvePcSourceFile(lookup, "blink"), "/proj/blink.a51");
    lookup.sdccProject = true;
    // Both blink.a51 and blink.c are now in the project, so the result shows that the SDCC setting
    // puts .c ahead of .a51.
    project["blink.c"] = "/proj/blink.c";
    asked.clear();
    EXPECT_EQ(ResolvePcSourceFile(lookup, "blink"), "/proj/blink.c");
    EXPECT_EQ(asked.front(), "blink.c");

    // Without an object download only the name itself is looked for.
    lookup.omfLoaded = false;
    lookup.sdccProject = false;
    project.clear();
    EXPECT_EQ(ResolvePcSourceFile(lookup, folder + "/main.c"), folder + "/Main.C");
}

// Both ends are excluded: with 0x7E00 to 0x8000 reserved, 0x7E01 and 0x7FFF are inside while the
// two limits themselves are not.
TEST(PcSourceFiles, ReservedRangeIsStrict)
{
    devices::TargetDeviceRecord rec{};
    rec.reservedStart = 0x7E00;
    rec.reservedEnd = 0x8000;
    const std::pair<std::uint32_t, bool> cases[] = {
        {0x7E00, false}, {0x7E01, true}, {0x7FFF, true}, {0x8000, false}, {0, false}};
    for (auto [pc, reserved] : cases) {
        SCOPED_TRACE(pc);
        EXPECT_EQ(pcInReservedRange(rec, pc), reserved);
    }
    EXPECT_FALSE(FileExists("/nonexistent/qm/file"));
}
