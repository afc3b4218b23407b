/*
 * Checks how a project's build record and frame values are stored in a workspace tree and
 * recovered from it. Most tests fill a record, save it into nodes, and load it into a fresh
 * record, sometimes passing through a file on disk. Others build old or faulty trees by hand to
 * check conversion and refusal. File paths are stored relative to the workspace's folder and
 * resolved against it on loading, so the workspace path given to save and to load matters. Saving
 * may also change the record it is given, which is why the record is passed as non-const.
 */
#include "editor/model/dock_state.h"
#include "editor/model/frames_nodes.h"
#include "editor/model/project_nodes.h"
#include "editor/model/recent_projects.h"
#include "editor/model/workspace_file.h"
#include "tests/support/temp_dir.h"
#include "tests/toolchain/scoped_environment.h"

#include <gtest/gtest.h>

using namespace qm::editor_model;
using qm::toolchain::ProjectBuildConfig;
using qm::toolchain::ProjectGroup;

namespace {

// Appends to the singly linked group list, so groups keep the order of the calls.
void addGroup(ProjectBuildConfig &config, const std::string &name, uint32_t flags,
              std::vector<std::string> files)
{
    // Points at the owning link rather than at a group, so an empty list and the end of a longer
    // one are handled by the same assignment.
    std::unique_ptr<ProjectGroup> *slot = &config.firstGroup;
    while (*slot)
        slot = &(*slot)->next;
    *slot = std::make_unique<ProjectGroup>();
    (*slot)->name = name;
    (*slot)->flags = flags;
    (*slot)->files = std::move(files);
}

// Lists the names in link order, which lets a test compare the order of groups as well as their
// presence.
std::vector<std::string> groupNames(const ProjectBuildConfig &config)
{
    std::vector<std::string> names;
    for (const ProjectGroup *g = config.firstGroup.get(); g; g = g->next.get())
        names.push_back(g->name);
    return names;
}

struct Fixture
{
    // The members initialise in declaration order: folder is read from dir and wsp from folder, so
    // these three lines must stay in this sequence.
    qm::test::TempDir dir;
    std::string folder = dir.path().string();
    std::string wsp = folder + "/proj.wsp";

    // Gives the fields values that differ from one another where possible, so that two swapped on
    // the way through the file show up. It appends files and groups, so use it once per record; a
    // second call would double them.
    void fill(ProjectBuildConfig &c, ProjectFrameValues &frame)
    {
        c.toolChainType = 5;
        c.assemblerPath = "/usr/bin/sdas8051";
        // Longer than the 254 characters one piece can hold, so the round trip has to split and
        // rejoin it.
        c.assemblerFlags = std::string(600, 'a');
        // The closing blank belongs to the template and has to survive saving and loading.
        c.assemblerFormat = "<Executable Name> <Input File(s)> <Flags> ";
        c.compilerPath = "/usr/bin/sdcc";
        c.compilerFlags = "--debug";
        c.compilerFormat = "<Executable Name> <Flags> ";
        c.linkerFormat = "<Executable Name> ";
        c.preprocessorFormat = "cpp ";
        c.runOptimizer = 1;
        c.parseErrors = 1;
        c.errorFormat = "CS CS CS CS CS LN";
        c.errorString = "%s %s %s %s %s %d";
        c.debugInterface = 1;
        c.adapterKind = 2;
        c.usbAdapterPower = 1;
        c.c2StrobeTime = 7;
        c.outputFile = folder + "/out/blink.ihx";
        c.makeFile = folder + "/Makefile";
        c.hexGenerator = "packihx";
        c.generateHex = 1;
        c.objectExtension = ".rel";
        c.devicesBeforeTarget = 1;
        c.devicesAfterTarget = 2;
        c.irBitsBeforeTarget = 8;
        c.irBitsAfterTarget = 16;
        c.bankingPartNumber = 0x7FFF;
        // A hundred names make order visible: sorted as text, f10.c would come before f2.c, and
        // the later comparison of the whole list would fail.
        for (int i = 0; i < 100; ++i)
            c.cFiles.push_back(folder + "/src/f" + std::to_string(i) + ".c");
        c.assemblyFiles = {folder + "/start.asm"};
        c.projectFiles = {folder + "/readme.txt"};
        c.libraryFiles = {folder + "/lib/x.lib"};
        c.bankMap = {{folder + "/src/b.c", 2}, {folder + "/src/a.c", 1}};
        addGroup(c, "Sources", 1, {folder + "/src/main.c", folder + "/src/util.c"});
        addGroup(c, "Headers", 0, {folder + "/inc/regs.h"});
        frame.identity = WorkspaceIdentity{"C8051F120", 0x16, 3};
        frame.serialPort = 3;
        frame.stepIncrement = 5;
        frame.disassemblyAutoView = 1;
        frame.watchBase = {16, 10};
        // The two lists differ in length and content, so a loader that mixes them up is noticed.
        frame.watchLists[0] = {{"count", "main", "", 3, 0}, {"P0", "", "", 1, 15}};
        frame.watchLists[1] = {{"buf", "util", "fill", 9, 0}};
        frame.hitechPro = 0;
        frame.adapterSerial = "EC300000";
        frame.version = "0.1.0";
    }

    // Saves into a new tree, writes it to path and reads that file back. Stored paths are computed
    // against wsp even when path names another file, so two copies of one project stay comparable.
    // The result is null when reading fails, so callers must check it before use. EXPECT is used
    // because ASSERT cannot return from a function that yields a value.
    std::unique_ptr<SECPersistentTreeNode> saveAndRead(ProjectBuildConfig &c,
                                                       const ProjectFrameValues &frame,
                                                       const std::string &path)
    {
        SECPTNFactory f;
        SECPersistentTreeNode *root = f.CreateNode(kWorkspaceRoot);
        f.CreateNode("Frames", root);
        EXPECT_TRUE(saveProjectNodes(f, root, wsp, c, frame).ok());
        EXPECT_TRUE(writeWorkspaceTree(*root, path).ok());
        auto read = readWorkspaceTree(path);
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error());
        return read.ok() ? std::move(read.value()) : nullptr;
    }
};

} // namespace

TEST(ProjectNodes, FlagStringsSplitIn254CharacterPieces)
{
    struct Case { std::size_t length; std::vector<std::size_t> pieces; };
    // Piece lengths at the limits: an empty text still makes one piece, 508 makes exactly two with
    // no empty third, and 600 gives 254 + 254 + 92.
    const Case cases[] = {{0, {0}}, {254, {254}}, {255, {254, 1}}, {508, {254, 254}},
                          {600, {254, 254, 92}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        SECPTNFactory f;
        SECPersistentTreeNode *root = f.CreateNode(kWorkspaceRoot);
        std::string text;
        for (std::size_t i = 0; i < c.length; ++i)
            text += char('a' + i % 26);
        ASSERT_TRUE(WriteFlagString(f, root, "CompFlag", text));
        ASSERT_EQ(root->children().size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            // The first piece has the plain name and the next ones count from 1; each node stores
            // its piece under a key equal to its own name.
            const std::string name = i ? "CompFlag" + std::to_string(i) : "CompFlag";
            EXPECT_EQ(root->children()[i]->name(), name);
            EXPECT_EQ(root->children()[i]->FindKey(name)->value.size(), c.pieces[i]);
        }
        // Starting from other text shows that reading replaces the string instead of appending to
        // it.
        std::string back = "junk";
        ReadFlagString(*root, "CompFlag", back);
        EXPECT_EQ(back, text);
    }
    // With no node of that name at all, the output is emptied rather than left as it was.
    SECPersistentTreeNode empty;
    empty.Create(kWorkspaceRoot);
    std::string back = "junk";
    ReadFlagString(empty, "CompFlag", back);
    EXPECT_EQ(back, "");
}

TEST(ProjectNodes, WorkspacePaths)
{
    // The folder part is dropped for a file below the workspace and climbed out of with ".." for
    // one beside it. Resolving accepts backslashes, folds the ".." away and keeps the letter case.
    EXPECT_EQ(MakeWorkspaceRelative("/w/proj/src/main.c", "/w/proj"), "src/main.c");
    EXPECT_EQ(MakeWorkspaceRelative("/w/lib/x.lib", "/w/proj"), "../lib/x.lib");
    EXPECT_EQ(ResolveWorkspacePath("SRC\\main.c", "/w/proj"), "/w/proj/SRC/main.c");
    EXPECT_EQ(ResolveWorkspacePath("..\\lib\\x.lib", "/w/proj"), "/w/lib/x.lib");
    // A leading "/" is absolute here, not a path below the workspace folder.
    EXPECT_EQ(ResolveWorkspacePath("/home/u/a.c", "/w/proj"), "/home/u/a.c");
}

TEST(ProjectNodes, LocatingAProjectFileBeforeAsking)
{
    qm::test::TempDir dir;
    const std::string wsp = (dir.path() / "proj.wsp").string();
    const std::string main = dir.write("Main.C", "int x;\n").string();
    // Differs from the file on disk in letter case alone. The path argument is both input and
    // output, and a hit rewrites it.
    std::string path = (dir.path() / "MAIN.c").string();
    EXPECT_EQ(locateProjectFileWithoutAsking(path, wsp), LocateResult::Found);
    EXPECT_EQ(path, main); // the spelling on disk
    // The stored folder does not exist, so the bare file name is looked for next to the workspace,
    // again ignoring case: "main.c" finds "Main.C".
    path = "/gone/drive/main.c";
    EXPECT_EQ(locateProjectFileWithoutAsking(path, wsp), LocateResult::FoundBesideWorkspace);
    EXPECT_EQ(path, main);
    path = "/gone/drive/other.c";
    EXPECT_EQ(locateProjectFileWithoutAsking(path, wsp), LocateResult::Missing);
    EXPECT_EQ(path, "/gone/drive/other.c"); // kept as stored
}

TEST(ProjectNodes, RoundTripRestoresRecordAndFrameValues)
{
    Fixture fx;
    ProjectBuildConfig saved;
    ProjectFrameValues frame;
    fx.fill(saved, frame);
    auto tree = fx.saveAndRead(saved, frame, fx.wsp);
    ASSERT_TRUE(tree);
    // Relative, native paths in the file.
    const SECPersistentTreeNode *cfiles = tree->FindChild("CFiles");
    ASSERT_NE(cfiles, nullptr);
    EXPECT_EQ(cfiles->FindChild("FileName")->FindKey("FileName")->value, "src/f0.c");

    // Loading goes into an untouched record, so each value compared below has come through the
    // file.
    ProjectBuildConfig c;
    const ProjectLoadResult r = loadProjectNodes(*tree, fx.wsp, c);
    EXPECT_EQ(r.identity, frame.identity);
    EXPECT_EQ(r.serialPort, 3);
    EXPECT_EQ(r.stepIncrement, 5);
    EXPECT_EQ(r.disassemblyAutoView, 1);
    EXPECT_EQ(r.watchBase[0], 16);
    EXPECT_EQ(r.watchBase[1], 10);
    EXPECT_EQ(r.watchLists[0], frame.watchLists[0]);
    EXPECT_EQ(r.watchLists[1], frame.watchLists[1]);
    EXPECT_EQ(r.projectBuildDefined, true);
    EXPECT_FALSE(r.converted);
    EXPECT_EQ(c.workspacePath, fx.wsp);
    EXPECT_EQ(c.toolChainType, 5);
    EXPECT_EQ(c.assemblerFlags, saved.assemblerFlags);
    EXPECT_EQ(c.assemblerFormat, saved.assemblerFormat);
    EXPECT_EQ(c.compilerFormat, saved.compilerFormat);
    EXPECT_EQ(c.preprocessorFormat, "cpp ");
    EXPECT_EQ(c.errorString, saved.errorString);
    EXPECT_EQ(c.debugInterface, 1);
    EXPECT_EQ(c.adapterKind, 2);
    EXPECT_EQ(c.usbAdapterPower, 1);
    EXPECT_EQ(c.c2StrobeTime, 7);
    EXPECT_EQ(c.outputFile, saved.outputFile);
    EXPECT_EQ(c.makeFile, saved.makeFile);
    EXPECT_EQ(c.objectExtension, ".rel");
    EXPECT_EQ(c.devicesBeforeTarget, 1);
    EXPECT_EQ(c.devicesAfterTarget, 2);
    EXPECT_EQ(c.irBitsBeforeTarget, 8);
    EXPECT_EQ(c.irBitsAfterTarget, 16);
    EXPECT_EQ(c.cFiles, saved.cFiles);
    EXPECT_EQ(c.assemblyFiles, saved.assemblyFiles);
    EXPECT_EQ(c.projectFiles, saved.projectFiles);
    EXPECT_EQ(c.libraryFiles, saved.libraryFiles);
    EXPECT_EQ(c.bankMap, saved.bankMap);
    EXPECT_EQ(groupNames(c), std::vector<std::string>({"Sources", "Headers"}));
    EXPECT_EQ(c.firstGroup->flags, 1u);
    EXPECT_EQ(c.firstGroup->files, saved.firstGroup->files);

    // Save what was loaded: the file is byte-identical.
    ProjectFrameValues again = frame;
    // The second save uses the loaded record and the loaded watch lists; the other frame values
    // are the originals.
    again.watchLists = r.watchLists;
    auto second = fx.saveAndRead(c, again, fx.folder + "/second.wsp");
    ASSERT_TRUE(second);
    EXPECT_TRUE(sameTree(*tree, *second));
}

TEST(ProjectNodes, SaveAndReloadOfTheSameTreeKeepsOneTemplateBlank)
{
    // Sound: "<Flags> " stays with one blank; faulty: one more blank at every save.
    Fixture fx;
    ProjectBuildConfig c;
    ProjectFrameValues frame;
    fx.fill(c, frame);
    // Each round saves the template that the previous round loaded, so a blank gained per round
    // would add up instead of passing as a one-time difference.
    for (int save = 0; save < 3; ++save) {
        SECPTNFactory f;
        SECPersistentTreeNode *root = f.CreateNode(kWorkspaceRoot);
        ASSERT_TRUE(saveProjectNodes(f, root, fx.wsp, c, frame).ok());
        ProjectBuildConfig reloaded;
        loadProjectNodes(*root, fx.wsp, reloaded);
        EXPECT_EQ(reloaded.assemblerFormat, "<Executable Name> <Input File(s)> <Flags> ");
        c.assemblerFormat = reloaded.assemblerFormat;
    }
}

TEST(ProjectNodes, IdentityIsWrittenOnlyWhenKnown)
{
    Fixture fx;
    ProjectBuildConfig c;
    ProjectFrameValues frame;
    fx.fill(c, frame);
    // Disconnected, the identity of the opened file is carried over.
    auto tree = fx.saveAndRead(c, frame, fx.wsp);
    ASSERT_TRUE(tree);
    EXPECT_EQ(workspaceIdentity(*tree), frame.identity);
    // A project that never had one writes none.
    frame.identity.reset();
    // A new record is needed because fill appends: reusing c would list the files and groups
    // twice.
    ProjectBuildConfig c2;
    fx.fill(c2, frame);
    // fill has just set the identity again, so it must be cleared a second time before saving.
    frame.identity.reset();
    tree = fx.saveAndRead(c2, frame, fx.wsp);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->FindChild("ProjectTarget"), nullptr);
    EXPECT_EQ(workspaceIdentity(*tree), std::nullopt);
}

TEST(ProjectNodes, FirstGroupAndOutputFileGetTheProjectNames)
{
    Fixture fx;
    ProjectBuildConfig c;
    ProjectFrameValues frame;
    // The placeholder name is given in two spellings, for the group and for the output file, and
    // both are replaced. The group becomes "Project Files" in the record itself, and the output
    // file is stored under the workspace's own name, "proj" from proj.wsp.
    addGroup(c, "new_project", 0, {});
    c.outputFile = fx.folder + "/New_Project";
    SECPTNFactory f;
    SECPersistentTreeNode *root = f.CreateNode(kWorkspaceRoot);
    ASSERT_TRUE(saveProjectNodes(f, root, fx.wsp, c, frame).ok());
    EXPECT_EQ(c.firstGroup->name, "Project Files");
    EXPECT_NE(root->FindChild("Project Files"), nullptr);
    EXPECT_EQ(root->FindChild("OutputFile")->FindKey("OutputFile")->value, "proj");
}

TEST(ProjectNodes, SaveRefusesGroupsAndValuesTheFileCannotCarry)
{
    // The reason is a fragment looked for in the error text, so rewording a message can break a
    // case here.
    struct Case { std::vector<std::string> groups; std::string file; const char *reason; };
    // Group names share the root with the project's own nodes, so those names are reserved,
    // including numbered ones such as "CompFlag2", a later piece of a split flag string, and
    // whatever their case ("vendor"). The last case has a good group name but a file name of 262
    // characters.
    const Case cases[] = {
        {{"Frames"}, "a.c", "uses that name"},
        {{"vendor"}, "a.c", "uses that name"},
        {{"CompFlag2"}, "a.c", "uses that name"},
        {{"WatchList1:0"}, "a.c", "uses that name"},
        {{"Src", "SRC"}, "a.c", "same name ignoring case"},
        {{"a]b"}, "a.c", "\"]\""},
        {{"x.brenwickclosefileflag"}, "a.c", "end the workspace file"},
        {{"Tail "}, "a.c", "blank"},
        {{"Src"}, std::string(260, 'n') + ".c", "longer than 254"},
    };
    Fixture fx;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.groups.back());
        ProjectBuildConfig config;
        ProjectFrameValues frame;
        for (const auto &name : c.groups)
            addGroup(config, name, 0, {fx.folder + "/" + c.file});
        SECPTNFactory f;
        SECPersistentTreeNode *root = f.CreateNode(kWorkspaceRoot);
        f.CreateNode("Frames", root);
        f.CreateNode("DockState", root);
        qm::Status status = saveProjectNodes(f, root, fx.wsp, config, frame);
        // A refusal may come from saving the nodes or from the check of the finished tree; the
        // second runs only if the first passed, and either may supply the reason.
        if (status.ok())
            status = checkTreeForSave(*root);
        ASSERT_FALSE(status.ok());
        EXPECT_NE(status.error().find(c.reason), std::string::npos) << status.error();
    }
    // The same rule can be asked about a name before the group is added: "SRC" clashes with the
    // existing "Src".
    ProjectBuildConfig config;
    addGroup(config, "Src", 0, {});
    EXPECT_TRUE(checkProjectGroupName("Drivers", config).ok());
    EXPECT_FALSE(checkProjectGroupName("SRC", config).ok());
}

TEST(ProjectNodes, LibraryFileRulesLookAtTheExtensionOnly)
{
    // These decide which objects keep their extension: start.obj and irq.obj have an assembly
    // source with the same base name, main.obj has none.
    const std::vector<std::string> assembly = {"/p/start.asm", "/p/irq.as"};
    struct Case { int type; bool pro; std::string in; std::vector<std::string> out; };
    // Type 5 drops object files in any letter case. Type 4 with the pro flag turns main.obj into
    // main.p1 but leaves objects built from assembly alone; without the flag, and for type 0, the
    // list is unchanged. "obj" in a folder name or in the middle of a file name must not count.
    const Case cases[] = {
        {5, false, "/p/x.obj", {}},
        {5, false, "/p/X.OBJ", {}},
        {5, false, "/p/objects/lib.lib", {"/p/objects/lib.lib"}},
        {5, false, "/p/a.obj.lib", {"/p/a.obj.lib"}},
        {4, true, "/p/main.obj", {"/p/main.p1"}},
        {4, true, "/p/start.obj", {"/p/start.obj"}},
        {4, true, "/p/irq.obj", {"/p/irq.obj"}},
        {4, true, "/p/objdir/lib.lib", {"/p/objdir/lib.lib"}},
        {4, false, "/p/main.obj", {"/p/main.obj"}},
        {0, false, "/p/main.obj", {"/p/main.obj"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(applyLibraryFileRules({c.in}, c.type, c.pro, assembly), c.out);
    }
}

// The open documents become the project's files, each stored path read from the workspace's
// folder as the workspace's other paths are (a relative one taken as stored would be looked
// up from wherever the program runs).
TEST(ProjectNodes, OldWorkspaceBecomesAProjectOfItsDocuments)
{
    // Fixes the tool folders for the scope of this test, so the default paths and flags expected
    // below do not depend on the machine.
    qm::toolchain::ScopedToolChainEnvironment environment(
        {"C:\\IDE", {}, std::string("C:\\Program Files\\Raisonance\\Ride\\bin")});
    SECPTNFactory f;
    SECPersistentTreeNode *root = f.CreateNode(kWorkspaceRoot);
    SECPersistentTreeNode *children = f.CreateNode("ChildFrames", f.CreateNode("Frames", root));
    SECPersistentTreeNode *doc = f.CreateNode("Document-0", children);
    // Two frames show the same document, yet its path must enter the project once.
    f.CreateNode("ViewFrame-0", doc)->SetString("DocPathName", "SRC\\Main.C");
    f.CreateNode("ViewFrame-1", doc)->SetString("DocPathName", "SRC\\Main.C");
    f.CreateNode("ViewFrame-0", f.CreateNode("Document-1", children))
        ->SetString("DocPathName", "util.asm");
    ProjectBuildConfig c;
    const ProjectLoadResult r = loadProjectNodes(*root, "/w/old.wsp", c);
    EXPECT_TRUE(r.converted);
    EXPECT_TRUE(r.modified);
    EXPECT_EQ(c.projectFiles, std::vector<std::string>({"/w/SRC/Main.C", "/w/util.asm"}));
    // A tree without a "Vendor" node gets type 1 along with that tool chain's default paths,
    // templates and flags.
    EXPECT_EQ(c.toolChainType, 1);
    EXPECT_EQ(c.compilerPath, "C:\\Program Files\\Raisonance\\Ride\\bin\\rc51.exe");
    EXPECT_EQ(c.linkerFormat, "<Executable Name> <Input File(s)> TO( <Output File> ) <Flags> ");
    EXPECT_EQ(c.objectExtension, ".obj");
    // The compiler sits in the configured bin folder, while the include and library folders are
    // its siblings, so the expected flags are built from the folder above bin.
    const std::string ride = "C:\\Program Files\\Raisonance\\Ride\\";
    EXPECT_EQ(c.compilerFlags, "DB OE QUIET INTXD OT(7,Speed) PIN(C:\\IDE\\Inc;" + ride + "inc;"
                                   + ride + "inc\\51)");
    EXPECT_EQ(c.linkerFlags, "RS(256) PL(68) PW(78) OUTPUTSUMMARY LIBPATH(" + ride + "lib\\51)");

    ProjectBuildConfig withVendor;
    SECPTNFactory g;
    SECPersistentTreeNode *root2 = g.CreateNode(kWorkspaceRoot);
    // A stored vendor number wins over the conversion's choice: type 5 is kept and no default
    // compiler path is filled in.
    g.CreateNode("Vendor", root2)->SetInt("Vendor", 5);
    loadProjectNodes(*root2, "/w/old.wsp", withVendor);
    EXPECT_EQ(withVendor.toolChainType, 5);
    EXPECT_TRUE(withVendor.compilerPath.empty());
}

namespace {

// Builds the whole tree in a fixed order, so that two calls with equal input give comparable
// trees. A failed ASSERT here leaves this helper but not the calling test, which goes on with a
// partial tree.
void buildWorkspace(SECPTNFactory &f, SECPersistentTreeNode *root, const SECDockState &dock,
                    const WindowPlacement &placement, const std::string &wsp,
                    ProjectBuildConfig &c, const ProjectFrameValues &frame)
{
    ASSERT_TRUE(dock.saveTo(f, root));
    f.CreateNode("ToolBarMgr", root)->SetBool("ToolTips", true);
    SECPersistentTreeNode *frames = f.CreateNode("Frames", root);
    writePlacement(*f.CreateNode("MainFrame", frames), "WindowPlacement", placement);
    SECPersistentTreeNode *doc = f.CreateNode("Document-0", f.CreateNode("ChildFrames", frames));
    SECPersistentTreeNode *view = f.CreateNode("ViewFrame-0", doc);
    view->SetString("DocPathName", "src/main.c");
    writePlacement(*view, "WindowPlacement", placement);
    ASSERT_TRUE(saveProjectNodes(f, root, wsp, c, frame).ok());
}

} // namespace

TEST(ProjectNodes, WholeWorkspaceWritesTheSameBytesAfterAReadBack)
{
    Fixture fx;
    ProjectBuildConfig c;
    ProjectFrameValues frame;
    fx.fill(c, frame);
    SECDockState dock;
    dock.screen = {1920, 1080};
    SECControlBarInfo bar;
    bar.barId = 59392;
    bar.floating = true;
    bar.mdiChild = true;
    bar.mdiChildPlacement.right = 300;
    SECControlBarInfo topDock;
    topDock.barId = SECControlBarInfo::kDockBarTop;
    // The list is stored as it stands, zeros included, and may name a bar with no entry of its
    // own, such as 59393 here. The tree comparison at the end covers it.
    topDock.bars = {59392, 0, 59393, 0};
    dock.bars = {bar, topDock};
    WindowPlacement placement;
    placement.right = 1024;
    placement.bottom = 768;

    SECPTNFactory f;
    SECPersistentTreeNode *root = f.CreateNode(kWorkspaceRoot);
    buildWorkspace(f, root, dock, placement, fx.wsp, c, frame);
    ASSERT_TRUE(writeWorkspaceTree(*root, fx.wsp).ok());

    // Read it all back and write it again from what was read.
    auto read = readWorkspaceTree(fx.wsp);
    ASSERT_TRUE(read.ok()) << read.error();
    SECDockState dockBack;
    // The screen size passed in equals the saved one, so the bars are expected back unchanged.
    ASSERT_TRUE(dockBack.loadFrom(*read.value(), {1920, 1080}));
    EXPECT_EQ(dockBack.bars.size(), 2u);
    EXPECT_EQ(dockBack.bars[0], bar);
    const auto placementBack = readPlacement(
        *read.value()->FindChild("Frames")->FindChild("MainFrame"), "WindowPlacement");
    ASSERT_TRUE(placementBack);
    EXPECT_EQ(*placementBack, placement);
    ProjectBuildConfig cBack;
    const ProjectLoadResult loaded = loadProjectNodes(*read.value(), fx.wsp, cBack);
    // Only the identity and watch lists are taken from the load result; the remaining values, such
    // as the serial port, are copied from the original.
    ProjectFrameValues frameBack = frame;
    frameBack.identity = loaded.identity;
    frameBack.watchLists = loaded.watchLists;

    SECPTNFactory g;
    SECPersistentTreeNode *again = g.CreateNode(kWorkspaceRoot);
    buildWorkspace(g, again, dockBack, *placementBack, fx.wsp, cBack, frameBack);
    // The first tree never left memory, while the second was built from what the file gave back,
    // so a value lost in writing or reading makes them differ.
    EXPECT_TRUE(sameTree(*root, *again));
    const std::string second = fx.folder + "/again.wsp";
    ASSERT_TRUE(writeWorkspaceTree(*again, second).ok());
    // Compared inside EXPECT_TRUE so that a failure does not print both files in full.
    EXPECT_TRUE(qm::test::readFile(fx.wsp) == qm::test::readFile(second));
}

TEST(ProjectNodes, HandWrittenWorkspaceReadsAsWritten)
{
    // Typed from the format's description, not made by our writer, so a mistake that the
    // writer and reader share shows here.
    const std::string wsp = std::string(QM_FIXTURES_DIR) + "/editor/handmade.wsp";
    const std::string folder = std::string(QM_FIXTURES_DIR) + "/editor";
    auto read = readWorkspaceTree(wsp);
    ASSERT_TRUE(read.ok()) << read.error();
    const SECPersistentTreeNode &root = *read.value();

    ProjectBuildConfig c;
    const ProjectLoadResult r = loadProjectNodes(root, wsp, c);
    EXPECT_EQ(r.identity, (WorkspaceIdentity{"C8051F120", 22, 3}));
    // With no identity to compare against, the check reports 0.
    EXPECT_EQ(checkWorkspaceIdentity(root, std::nullopt), 0u);
    EXPECT_EQ(r.serialPort, 2);
    EXPECT_EQ(r.stepIncrement, 4);
    EXPECT_EQ(r.watchBase[0], 16);
    ASSERT_EQ(r.watchLists[0].size(), 2u);
    EXPECT_EQ(r.watchLists[0][1], (WatchEntry{"SFRPAGE", "", "", 1, 15}));
    ASSERT_EQ(r.watchLists[1].size(), 1u);
    EXPECT_EQ(r.watchLists[1][0], (WatchEntry{"rx_buffer", "util", "uart_isr", 9, 0}));
    EXPECT_FALSE(r.converted);
    EXPECT_EQ(c.toolChainType, 5);
    // 600 characters cannot fit in one piece of 254, so this also proves that hand-written pieces
    // are joined in full.
    EXPECT_EQ(c.compilerFlags.size(), 600u);
    EXPECT_EQ(c.compilerFlags.substr(0, 14), "--model-small ");
    EXPECT_EQ(c.assemblerFormat, "<Executable Name> <Flags> <Input File(s)> ");
    // An empty template stays empty, so the vendor's default serves.
    EXPECT_EQ(c.preprocessorFormat, "");
    EXPECT_EQ(c.errorString, "%s:%d: %s %s %s %s");
    EXPECT_EQ(c.devicesBeforeTarget, 2);
    EXPECT_EQ(c.irBitsAfterTarget, 4);
    EXPECT_EQ(c.adapterKind, 3);
    // Windows names in another case are found with the spelling on disk.
    EXPECT_EQ(c.cFiles, std::vector<std::string>({folder + "/src/main.c", folder + "/src/util.c"}));
    EXPECT_EQ(c.assemblyFiles, std::vector<std::string>({folder + "/src/startup.asm"}));
    EXPECT_EQ(c.projectFiles, std::vector<std::string>({folder + "/ReadMe.txt"}));
    EXPECT_EQ(c.libraryFiles, std::vector<std::string>({folder + "/LIB/Board.LIB"}));
    EXPECT_EQ(c.outputFile, folder + "/OUT/Handmade.OMF");
    // The bank map is keyed by the resolved path in its on-disk spelling, the same text as in
    // cFiles, so a lookup by file path works.
    EXPECT_EQ(c.bankMap.at(folder + "/src/util.c"), 2);
    // Both groups must exist before they are dereferenced below; ASSERT stops the test instead of
    // letting it crash.
    ASSERT_TRUE(c.firstGroup && c.firstGroup->next);
    EXPECT_EQ(c.firstGroup->name, "Sources");
    EXPECT_EQ(c.firstGroup->flags, 1u);
    EXPECT_EQ(c.firstGroup->files.size(), 3u);
    EXPECT_EQ(c.firstGroup->next->files, std::vector<std::string>({folder + "/inc/regs.h"}));

    const auto frames = loadFramesNode(root);
    ASSERT_TRUE(frames);
    EXPECT_EQ(frames->title, "Quillmark IDE - handmade");
    ASSERT_TRUE(frames->mainPlacement);
    EXPECT_EQ(frames->mainPlacement->showCommand, 3u);
    EXPECT_EQ(frames->mainPlacement->right, 1280);
    ASSERT_EQ(frames->documents.size(), 2u);
    ASSERT_EQ(frames->documents[0].frames.size(), 2u);
    EXPECT_TRUE(frames->documents[0].frames[0].active);
    // Document paths in the frames stay as stored, with backslashes and the original case, unlike
    // the project's file lists, which are resolved on loading.
    EXPECT_EQ(frames->documents[1].frames[0].docPathName, "SRC\\Startup.ASM");

    SECDockState dock;
    ASSERT_TRUE(dock.loadFrom(root, {1920, 1080}));
    ASSERT_EQ(dock.bars.size(), 2u);
    EXPECT_EQ(dock.bars[0].barId, 59398u);
    EXPECT_FALSE(dock.bars[0].visible);
    // Zeros in the list are kept in place, including the one at the end.
    EXPECT_EQ(dock.bars[1].bars, std::vector<std::uint32_t>({59392, 59399, 0}));
}
