/*
 * Checks how window layout is kept in a workspace: single window placements, the list of control
 * bars and the tree of child frames. Records are saved into a SECPersistentTreeNode tree, and the
 * tests then look at the keys in that tree or at the records loaded back from it. One test also
 * takes the tree through a file on disk. SECDockState scales positions when the loading screen
 * differs from the saved one, so the exact round trip passes the same size on both sides. Tidying
 * and mulDiv are tested on plain values, with no tree.
 */
#include "editor/model/dock_state.h"
#include "editor/model/frames_nodes.h"
#include "editor/model/workspace_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qm::editor_model;

namespace {

// Gives the keys in the order the node holds them, duplicates included, so one comparison of
// vectors checks which keys are there, their order and that none is written twice.
std::vector<std::string> keysOf(const SECPersistentTreeNode &node)
{
    std::vector<std::string> keys;
    for (const auto &pair : node.pairs())
        keys.push_back(pair.key);
    return keys;
}

// The seventeen keys that follow BarID in the record of a visible bar that is not floating. The
// order counts because whole vectors are compared, so a key added to the writer must go in at the
// same place here.
const std::vector<std::string> kAlwaysKeys = {
    "Style",          "ExStyle",       "PrevFloating",  "MDIChild",      "PctWidth",
    "MRUFloatCX",     "MRUFloatCY",    "MRUHorzDockCX", "MRUHorzDockCY", "MRUVertDockCX",
    "MRUVertDockCY",  "MRUDockingState", "DockingStyle", "TypeID",       "ClassName",
    "WindowName",     "ResourceID"};

} // namespace

TEST(WindowPlacement, FortyFourBytesOnly)
{
    WindowPlacement p;
    p.showCommand = 3;
    p.left = 10;
    p.top = -20;
    p.right = 800;
    p.bottom = 600;
    const auto bytes = p.toBytes();
    // The first field is the structure's own length, 44 or 0x2C, low byte first. The text form
    // writes the low half of a byte before the high half, as letters counted from A: 12 is M and 2
    // is C, then six A for the three zero bytes.
    EXPECT_EQ(SECPersistentTreeNode::EncodeBinary(bytes.data(), 4), "MCAAAAAA");
    std::vector<std::uint8_t> v(bytes.begin(), bytes.end());
    EXPECT_EQ(WindowPlacement::fromBytes(v), p);
    // One byte less or more than 44 is refused, and so is a block of the right size whose length
    // field disagrees, like the 40 further down.
    auto shortened = v;
    shortened.pop_back();
    EXPECT_EQ(WindowPlacement::fromBytes(shortened), std::nullopt);
    auto longer = v;
    longer.push_back(0);
    EXPECT_EQ(WindowPlacement::fromBytes(longer), std::nullopt);
    auto badLength = v;
    badLength[0] = 40;
    EXPECT_EQ(WindowPlacement::fromBytes(badLength), std::nullopt);

    SECPersistentTreeNode node;
    node.Create("MainFrame");
    writePlacement(node, "WindowPlacement", p);
    // Two letters for each byte: 44 bytes give 88 characters.
    EXPECT_EQ(node.FindKey("WindowPlacement")->value.size(), 88u);
    EXPECT_EQ(readPlacement(node, "WindowPlacement"), p);
    // Six characters can hold three bytes at most, and Z lies past P, the letter for 15. Reading
    // gives no placement, not a partly filled one.
    node.SetString("Damaged", "MCAAAZ");
    EXPECT_EQ(readPlacement(node, "Damaged"), std::nullopt);
}

// Values that loading assumes anyway, such as visible and horizontal, are left out of a record.
// The bars below are chosen so that the other values appear.
TEST(DockState, WhatEachRecordWrites)
{
    SECControlBarInfo toolbar;
    toolbar.barId = 59392;
    toolbar.pctWidth = 0.25;
    SECControlBarInfo hidden = toolbar;
    hidden.barId = 59393;
    hidden.visible = false;
    SECControlBarInfo emptyDock;
    emptyDock.barId = SECControlBarInfo::kDockBarLeft;
    SECControlBarInfo topDock;
    topDock.barId = SECControlBarInfo::kDockBarTop;
    // A 0 between bar ids is a row break, as in MFC dock bars. It takes a place in the list like
    // an id does, which is why 59393 is found under Bar#2 and not under Bar#1.
    topDock.bars = {59392, 0, 59393, 0};
    SECControlBarInfo floating = toolbar;
    floating.barId = 59394;
    floating.floating = true;
    floating.horz = false;
    floating.xPos = 100;
    floating.yPos = 50;
    floating.docking = true;
    floating.mdiChild = true;

    SECDockState state;
    state.screen = {1920, 1080};
    // Numbers follow this order without emptyDock: toolbar is Bar-0, hidden Bar-1, topDock Bar-2
    // and floating Bar-3. Reordering the list changes the checks below.
    state.bars = {toolbar, emptyDock, hidden, topDock, floating};
    SECPTNFactory f;
    SECPersistentTreeNode *root = f.CreateNode(kWorkspaceRoot);
    ASSERT_TRUE(state.saveTo(f, root));
    const SECPersistentTreeNode *dock = root->FindChild("DockState");
    ASSERT_NE(dock, nullptr);
    // The empty dock bar writes nothing and the numbering closes the gap.
    EXPECT_EQ(dock->GetChildNames(),
              std::vector<std::string>({"Bar-0", "Bar-1", "Bar-2", "Bar-3"}));
    EXPECT_EQ(dock->FindKey("Bars")->value, "4");
    EXPECT_EQ(dock->FindKey("ScreenCX")->value, "1920");

    std::vector<std::string> plain = {"BarID"};
    plain.insert(plain.end(), kAlwaysKeys.begin(), kAlwaysKeys.end());
    EXPECT_EQ(keysOf(*dock->FindChild("Bar-0")), plain);
    // The fraction is stored as a whole number of millionths: 0.25 * 1000000 = 250000.
    EXPECT_EQ(dock->FindChild("Bar-0")->FindKey("PctWidth")->value, "250000");
    EXPECT_EQ(dock->FindChild("Bar-1")->FindKey("Visible")->value, "False");
    const auto dockKeys = keysOf(*dock->FindChild("Bar-2"));
    EXPECT_EQ(std::count(dockKeys.begin(), dockKeys.end(), "Bars"), 1);
    EXPECT_EQ(dock->FindChild("Bar-2")->FindKey("Bar#2")->value, "59393");
    const auto floatKeys = keysOf(*dock->FindChild("Bar-3"));
    for (const char *key : {"Horz", "Floating", "XPos", "YPos", "Docking", "MRUDockID",
                            "MRUFloatYPos", "MDIChildWindowPlacement"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(std::count(floatKeys.begin(), floatKeys.end(), key), 1);
    }

    // Through the file and back: the records are the same.
    qm::test::TempDir dir;
    f.CreateNode("BrenwickCloseFileFlag", root);
    ASSERT_TRUE(writeWorkspaceTree(*root, dir.file("d.wsp").string()).ok());
    auto read = readWorkspaceTree(dir.file("d.wsp").string());
    ASSERT_TRUE(read.ok());
    SECDockState back;
    // The size equals state.screen, so nothing is scaled and whole records can be compared.
    ASSERT_TRUE(back.loadFrom(*read.value(), {1920, 1080}));
    ASSERT_EQ(back.bars.size(), 4u);
    EXPECT_EQ(back.bars[0], toolbar);
    EXPECT_EQ(back.bars[1], hidden);
    EXPECT_EQ(back.bars[2], topDock);
    EXPECT_EQ(back.bars[3], floating);
}

TEST(DockState, ReadingDefaultsAndDamage)
{
    SECPersistentTreeNode root;
    root.Create(kWorkspaceRoot);
    SECDockState none;
    // Without a DockState node loadFrom returns false. A node that is there but has gaps, as built
    // next, still gives true.
    EXPECT_FALSE(none.loadFrom(root, {1920, 1080}));

    SECPTNFactory &f = root.factory();
    SECPersistentTreeNode *dock = f.CreateNode("DockState", &root);
    // The count sets the range of numbers to try, not how many records must exist. With 3 the
    // loader looks for Bar-0 to Bar-2, passes over the two absent ones and returns one record.
    dock->SetInt("Bars", 3);
    SECPersistentTreeNode *bar = f.CreateNode("Bar-2", dock); // Bar-0 and Bar-1 are missing
    bar->SetInt("BarID", 59419);
    // Negative sizes are not taken over: this one and the negative PctWidth both read as 0.
    bar->SetInt("MRUFloatCX", -40);
    bar->SetInt("PctWidth", -5);
    bar->SetInt("MRUDockLeftPos", 77); // ignored without "Docking"
    bar->SetBool("MDIChild", true);
    // Four letters decode to two bytes, far short of the 44 needed, so the default placement stays
    // although MDIChild is set.
    bar->SetString("MDIChildWindowPlacement", "AAAA");
    SECDockState state;
    ASSERT_TRUE(state.loadFrom(root, {1920, 1080}));
    ASSERT_EQ(state.bars.size(), 1u);
    const SECControlBarInfo &r = state.bars[0];
    EXPECT_EQ(r.barId, 59419u);
    // These fields have no key in the node, so the checks fix the defaults: visible, horizontal,
    // not floating, -1 for no position and 32767 for the width.
    EXPECT_TRUE(r.visible);
    EXPECT_TRUE(r.horz);
    EXPECT_FALSE(r.floating);
    EXPECT_EQ(r.xPos, -1);
    EXPECT_EQ(r.mruWidth, 32767u);
    EXPECT_EQ(r.mruFloatCX, 0);
    EXPECT_EQ(r.pctWidth, 0);
    EXPECT_EQ(r.mruDockLeft, 0);
    EXPECT_EQ(r.mdiChildPlacement, WindowPlacement{}); // a short placement is not used
}

// Each axis has its own ratio of new to old screen size. Of the docked rectangle only the left top
// corner is scaled, while width and height stay. On 1280 by 1024, left 100 becomes 66.67 and so
// 67, and right is 67 + 300 = 367; top 200 becomes 189.63 and so 190, and bottom is 190 + 100 =
// 290.
TEST(DockState, ScalingToAnotherScreen)
{
    SECControlBarInfo bar;
    bar.barId = 59394;
    bar.floating = true;
    bar.xPos = 960;
    bar.yPos = 540;
    // The docked rectangle is ignored in a record without "Docking", so this flag is needed for
    // the mruDock values to come back.
    bar.docking = true;
    bar.mruDockLeft = 100;
    bar.mruDockTop = 200;
    bar.mruDockRight = 400;
    bar.mruDockBottom = 300;
    // The last pixel of the saved screen. 1919 * 1280 / 1920 is 1279.33, which gives 1279, again
    // the last pixel of the smaller screen.
    bar.mruFloatX = 1919;
    bar.mruFloatY = 1079;
    // Both positions keep their default of -1. Scaled like a real position, -1 would round back to
    // -1 at 1280 by 1024 but become -2 at 3840 by 2160, so the last case is the one that proves it
    // is left alone.
    SECControlBarInfo unplaced;
    unplaced.barId = 59395;
    unplaced.visible = false;
    SECDockState state;
    state.screen = {1920, 1080};
    state.bars = {bar, unplaced};
    SECPTNFactory f;
    SECPersistentTreeNode *root = f.CreateNode(kWorkspaceRoot);
    state.saveTo(f, root);

    struct Case { ScreenSize screen; int x, y, left, top, right, bottom, floatX, floatY; };
    const Case cases[] = {
        {{1280, 1024}, 640, 512, 67, 190, 367, 290, 1279, 1023},
        {{1920, 1080}, 960, 540, 100, 200, 400, 300, 1919, 1079},
        {{3840, 2160}, 1920, 1080, 200, 400, 500, 500, 3838, 2158},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen.cx);
        SECDockState back;
        // Each case loads the same saved tree into a new state, so no case scales the result of
        // another.
        ASSERT_TRUE(back.loadFrom(*root, c.screen));
        ASSERT_EQ(back.bars.size(), 2u);
        const SECControlBarInfo &r = back.bars[0];
        EXPECT_EQ(r.xPos, c.x);
        EXPECT_EQ(r.yPos, c.y);
        EXPECT_EQ(r.mruDockLeft, c.left);
        EXPECT_EQ(r.mruDockTop, c.top);
        EXPECT_EQ(r.mruDockRight, c.right);
        EXPECT_EQ(r.mruDockBottom, c.bottom);
        EXPECT_EQ(r.mruFloatX, c.floatX);
        EXPECT_EQ(r.mruFloatY, c.floatY);
        // "No position" stays so on every screen.
        EXPECT_EQ(back.bars[1].xPos, -1);
        EXPECT_EQ(back.bars[1].yPos, -1);
    }
}

TEST(DockState, Tidying)
{
    struct Case { std::vector<std::uint32_t> before, after; };
    // Later repeats of an id go, a run of zeros shrinks to one, a list of zeros alone becomes
    // empty, and any other list ends in 0. In the fourth row the second 59392 goes and the two
    // zeros become one.
    const Case cases[] = {
        {{}, {}},
        {{0, 0}, {}},
        {{59392, 0}, {59392, 0}},
        {{59392, 59393, 59392, 0, 0}, {59392, 59393, 0}},
        {{59392, 0, 59392}, {59392, 0}},
        // A placeholder of bar 59400, which last docked elsewhere, is dropped, but not when it
        // is the list's last entry.
        {{59392, 59400 + 0x10000, 59393}, {59392, 0, 59393, 0}},
        {{59392, 59400 + 0x10000}, {59392, 59400 + 0x10000, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.before));
        SECDockState state;
        SECControlBarInfo moved;
        // An id plus 0x10000 is a placeholder, here 59400 + 65536 = 124936. Whether it stays
        // depends on mruDockId in the bar's own record, so that record must be in state.bars too.
        // Where the placeholder goes, a 0 takes its place.
        moved.barId = 59400;
        moved.mruDockId = SECControlBarInfo::kDockBarLeft;
        SECControlBarInfo top;
        top.barId = SECControlBarInfo::kDockBarTop;
        top.bars = c.before;
        state.bars = {moved, top};
        state.tidy();
        EXPECT_EQ(state.bars[1].bars, c.after);
    }
    // The dock bar the bar last docked in keeps its placeholder.
    SECDockState state;
    SECControlBarInfo moved;
    moved.barId = 59400;
    moved.mruDockId = SECControlBarInfo::kDockBarTop;
    SECControlBarInfo top;
    top.barId = SECControlBarInfo::kDockBarTop;
    // The placeholder stands first, so the last-entry rule cannot save it; the matching mruDockId
    // does.
    top.bars = {59400 + 0x10000, 59392};
    state.bars = {moved, top};
    state.tidy();
    EXPECT_EQ(state.bars[1].bars, std::vector<std::uint32_t>({59400 + 0x10000, 59392, 0}));
}

TEST(DockState, MulDivRoundsHalvesAwayFromZero)
{
    // 1.5 goes to 2 and -1.5 to -2, while 10 / 3 = 3.33 goes down to 3. A zero divisor gives -1,
    // and a result too large for 32 bits is held at INT32_MAX, so the product must be formed in a
    // wider type.
    EXPECT_EQ(mulDiv(3, 1, 2), 2);
    EXPECT_EQ(mulDiv(-3, 1, 2), -2);
    EXPECT_EQ(mulDiv(5, 2, 3), 3);
    EXPECT_EQ(mulDiv(1, 1, 0), -1);
    EXPECT_EQ(mulDiv(INT32_MAX, 2, 1), INT32_MAX);
}

TEST(FramesNode, DocumentsAndTheirFrames)
{
    WindowPlacement main;
    main.showCommand = 3;
    main.right = 1280;
    WindowPlacement child;
    child.right = 400;
    FramesRecord frames;
    frames.mainPlacement = main;
    frames.title = "Quillmark IDE - blink";
    // The middle document gets no frames. It must still write its Document-1 node, because the
    // number is the document's position and loading has to give three entries again.
    frames.documents.resize(3);
    frames.documents[0].frames = {{"src\\main.c", kSourceDocumentString, 0, child, true, 1},
                                  {"src\\main.c", kSourceDocumentString, 0, child, false, 0}};
    frames.documents[2].frames = {{"util.asm", kSourceDocumentString, std::nullopt, {}, false, 2}};

    SECPTNFactory f;
    SECPersistentTreeNode *root = f.CreateNode(kWorkspaceRoot);
    ASSERT_TRUE(saveFramesNode(f, root, frames));
    const SECPersistentTreeNode *children = root->FindChild("Frames")->FindChild("ChildFrames");
    ASSERT_EQ(children->GetChildNames(),
              std::vector<std::string>({"Document-0", "Document-1", "Document-2"}));
    const SECPersistentTreeNode *first
        = children->FindChild("Document-0")->FindChild("ViewFrame-0");
    std::vector<std::string> keys;
    for (const auto &pair : first->pairs())
        keys.push_back(pair.key);
    EXPECT_EQ(keys, std::vector<std::string>({"DocPathName", "DocumentString", "DocTemplateIndex",
                                              "WindowPlacement", "IsActiveChildFrame"}));
    // One counter for the extra panes over the whole file.
    EXPECT_NE(first->FindChild("AdditionalViewPerFrame-0"), nullptr);
    const SECPersistentTreeNode *asmView
        = children->FindChild("Document-2")->FindChild("ViewFrame-0");
    // The single extra pane of Document-0 used number 0, so the two panes here get 1 and 2.
    EXPECT_EQ(asmView->GetChildNames(), std::vector<std::string>({"AdditionalViewPerFrame-1",
                                                                  "AdditionalViewPerFrame-2"}));
    // An unset index leaves the key out. Loading cannot tell that from a stored 0, so the expected
    // record is adjusted below.
    EXPECT_EQ(asmView->FindKey("DocTemplateIndex"), nullptr);

    auto back = loadFramesNode(*root);
    ASSERT_TRUE(back);
    FramesRecord expected = frames;
    expected.documents[0].frames[0].additionalViews = 0; // written, not read
    expected.documents[2].frames[0].additionalViews = 0;
    expected.documents[2].frames[0].docTemplateIndex = 0; // missing reads as 0
    EXPECT_EQ(*back, expected);

    SECPersistentTreeNode empty;
    empty.Create(kWorkspaceRoot);
    // A root without a Frames node gives no record at all, not an empty one.
    EXPECT_EQ(loadFramesNode(empty), std::nullopt);
}
