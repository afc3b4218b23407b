// The project build definition's lists without the dialog.
#include "toolchain/build_definition.h"
#include "toolchain/project_build_config.h"
#include "toolchain/project_record.h"
#include "toolchain/tool_defaults.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qm::toolchain;
using Strings = std::vector<std::string>;
using Tab = BuildDefinition::Tab;

namespace {

// Fills the caller's record and hands back the same reference, so the call can stand inside a
// constructor argument. The three files cover an assembler source in the unnamed group, a C
// source, and a text file that no tool takes. Neither cFiles nor libraryFiles is set here, so a
// test that wants stored lists sets them afterwards.
ProjectBuildConfig &newProject(ProjectBuildConfig &record, const std::string &extension)
{
    record.toolChainType = kVendorKeil;
    record.objectExtension = extension;
    AddFileToGroup(record, "", "/p/start.a51", 0);
    AddFileToGroup(record, "Source Files", "/p/main.c", 0);
    AddFileToGroup(record, "Source Files", "/p/notes.txt", 0);
    return record;
}

TEST(BuildDefinition, FirstUseChoosesByExtension)
{
    // "no extension" is a literal setting, not a suffix: main.c then gives "/p/main", where ".obj"
    // gives "/p/main.obj".
    for (const auto &[extension, object] : {std::pair{".obj", "/p/main.obj"},
                                            std::pair{"no extension", "/p/main"}}) {
        SCOPED_TRACE(extension);
        ProjectBuildConfig record;
        BuildDefinition definition(newProject(record, extension), false);
        const BuildDefinition::FillNotes notes = definition.fill(record);
        EXPECT_TRUE(notes.defaultsChosen);
        EXPECT_FALSE(notes.noProjectFiles);
        // Candidates are not filtered by extension: the Assemble tab offers main.c and notes.txt
        // too, while the default choice below takes start.a51 alone.
        EXPECT_EQ(definition.candidates(Tab::Assemble),
                  (Strings{"/p/start.a51", "/p/main.c", "/p/notes.txt"}));
        EXPECT_EQ(definition.chosen(Tab::Assemble), Strings{"/p/start.a51"});
        EXPECT_EQ(definition.chosen(Tab::Compile), Strings{"/p/main.c"});
        // Index 1, because the object of start.a51 comes first.
        EXPECT_EQ(definition.chosen(Tab::Link).at(1), object);
        EXPECT_EQ(definition.chosen(Tab::Link).size(), 2u);
        // Nothing reaches the record before OK.
        EXPECT_TRUE(record.libraryFiles.empty());
        definition.store(record);
        EXPECT_EQ(record.cFiles, Strings{"/p/main.c"});
        EXPECT_EQ(record.libraryFiles.at(1), object);
    }
    // With no files in any group there is nothing to choose from, so fill reports that instead of
    // defaults, and a second fill says the same.
    ProjectBuildConfig empty;
    BuildDefinition none(empty, false);
    EXPECT_TRUE(none.fill(empty).noProjectFiles);
    EXPECT_FALSE(none.fill(empty).defaultsChosen);
}

TEST(BuildDefinition, EditsKeepOneEntryPerNameAndTheirObjects)
{
    ProjectBuildConfig record;
    newProject(record, ".obj");
    // Stored lists switch the default choice off: start.a51 is in the project, yet the Assemble
    // tab stays empty after fill.
    record.cFiles = {"/p/main.c"};
    record.libraryFiles = {"/p/main.obj"};
    BuildDefinition definition(record, false);
    EXPECT_FALSE(definition.fill(record).defaultsChosen);
    EXPECT_TRUE(definition.chosen(Tab::Assemble).empty());
    EXPECT_EQ(definition.candidates(Tab::Link), Strings{"/p/main.obj"});

    // An entry of the same file name, in any folder and any case, is not added again.
    EXPECT_FALSE(definition.addExternalObject("/lib/MAIN.OBJ"));
    // An external object is accepted for linking but does not become a candidate: the Link
    // candidates checked below hold only the objects of the chosen sources.
    EXPECT_TRUE(definition.addExternalObject("/lib/uart.obj"));
    // Adding a source also offers its object, here /p/start.obj, to the Link tab.
    EXPECT_TRUE(definition.add(Tab::Assemble, "/p/start.a51"));
    EXPECT_FALSE(definition.add(Tab::Assemble, "/q/start.a51"));
    EXPECT_EQ(definition.candidates(Tab::Link), (Strings{"/p/main.obj", "/p/start.obj"}));

    // A removed source takes its own object along, wherever it stands.
    definition.remove(Tab::Compile, 0);
    EXPECT_EQ(definition.candidates(Tab::Link), Strings{"/p/start.obj"});
    // Going back to the defaults chooses by extension again: main.obj returns and the external
    // uart.obj is dropped.
    definition.defaultSettings();
    EXPECT_EQ(definition.chosen(Tab::Link), (Strings{"/p/start.obj", "/p/main.obj"}));
}

TEST(BuildDefinition, BanksOfBankedParts)
{
    ProjectBuildConfig record;
    newProject(record, ".obj");
    record.libraryFiles = {"/p/main.obj", "/p/start.obj"};
    record.bankMap = {{"/p/main.obj", 2}};
    // Whether banks are offered depends on the part number alone and needs no fill before it is
    // asked.
    for (const auto &[part, offered] : {std::pair{72, true}, std::pair{108, true},
                                        std::pair{229, true}, std::pair{80, false},
                                        std::pair{0x7FFF, false}}) {
        record.bankingPartNumber = uint16_t(part);
        EXPECT_EQ(BuildDefinition(record, false).bankingOffered(), offered) << part;
    }
    // The loop left 0x7FFF in the record, which offers no banks, so a banked part is set again
    // before the map is tested.
    record.bankingPartNumber = 72;
    BuildDefinition definition(record, false);
    definition.fill(record);
    EXPECT_EQ(definition.bankOf("/p/main.obj"), 2);
    // A linked file without an entry in the map counts as common.
    EXPECT_EQ(definition.bankOf("/p/start.obj"), BuildDefinition::CommonBank);
    definition.setBank("/p/start.obj", 3);
    // Common drops the entry; removing a linked file drops its bank.
    definition.setBank("/p/main.obj", BuildDefinition::CommonBank);
    EXPECT_EQ(definition.bankMap(), (std::map<std::string, int>{{"/p/start.obj", 3}}));
    // Index 1 is start.obj, since the stored link order is main.obj, start.obj. Its bank 3 was the
    // last entry, so the map ends up empty.
    definition.remove(Tab::Link, 1);
    EXPECT_TRUE(definition.bankMap().empty());
    // Until this call the record still maps main.obj to bank 2; storing replaces the whole map
    // instead of merging into it.
    definition.store(record);
    EXPECT_TRUE(record.bankMap.empty());
    EXPECT_EQ(record.libraryFiles, Strings{"/p/main.obj"});
}

TEST(BuildDefinition, HiTechProLinksCObjectsAsP1)
{
    ProjectBuildConfig record;
    newProject(record, ".obj");
    // Set after newProject, which writes the Keil vendor into the record.
    record.toolChainType = kVendorHiTech;
    BuildDefinition definition(record, true);
    definition.fill(record);
    // Only the C object becomes ".p1"; the assembler object keeps the record's ".obj".
    EXPECT_EQ(definition.chosen(Tab::Link), (Strings{"/p/start.obj", "/p/main.p1"}));
}

// Sound: a source's object takes the C extension only for a C source; faulty: any path holding
// ".c", such as a file below ~/.config, linked as ".p1".
TEST(BuildDefinition, HiTechProNamesObjectsByTheSourcesOwnExtension)
{
    ProjectBuildConfig record;
    record.toolChainType = kVendorHiTech;
    record.objectExtension = ".obj";
    const BuildDefinition definition(record, true);
    EXPECT_EQ(definition.objectName("/home/u/.config/p/start.asm"), "/home/u/.config/p/start.obj");
    // The folder ".cache" holds ".c" as well, but only the ending of the file name is replaced.
    EXPECT_EQ(definition.objectName("/home/u/.cache/p/main.c"), "/home/u/.cache/p/main.p1");
    // The member and the free function must give one name for the same source, or the lists would
    // hold objects that other callers of objectPathFor do not know.
    EXPECT_EQ(definition.objectName("/home/u/.config/p/start.asm"),
              objectPathFor(record, "/home/u/.config/p/start.asm", true));
}

// Sound: files added to the project show up, the lists edited in this run stay; faulty: the
// refill brought back the stored lists.
TEST(BuildDefinition, AddedProjectFilesKeepTheEditedLists)
{
    ProjectBuildConfig record;
    newProject(record, ".obj");
    record.cFiles = {"/p/main.c"};
    record.libraryFiles = {"/p/main.obj"};
    BuildDefinition definition(record, false);
    definition.fill(record);
    definition.remove(Tab::Compile, 0);
    ASSERT_TRUE(definition.add(Tab::Assemble, "/p/start.a51"));
    // Goes into the record behind the definition's back, so the definition learns of it only
    // through the refill.
    AddFileToGroup(record, "", "/p/util.c", 0);
    definition.refillProjectFiles(record);
    const Strings &files = definition.projectFiles();
    EXPECT_NE(std::find(files.begin(), files.end(), "/p/util.c"), files.end());
    // The record still lists main.c, because nothing has been stored; an empty list here shows
    // that the refill did not read it back.
    EXPECT_TRUE(definition.chosen(Tab::Compile).empty());
    EXPECT_EQ(definition.chosen(Tab::Assemble), Strings{"/p/start.a51"});
    // The new util.c is only on offer: its object is not a candidate until the source is chosen.
    EXPECT_EQ(definition.candidates(Tab::Link), Strings{"/p/start.obj"});
}

} // namespace
