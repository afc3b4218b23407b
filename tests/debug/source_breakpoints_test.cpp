/*
 * Drives SourceBreakpoints against a CBPIF list of four slots, with fakes for the editor and the
 * hardware. A toggle passes through the fixture's lookup lambda to the list, which programs the
 * hardware fake, and shows up as marks in the editor fake. The tests then compare the three sides:
 * the list's records, the last enable mask and the marks. The message box is scripted, so a test
 * that provokes an error must queue the expected text before the call.
 */
#include "debug/source_breakpoints.h"

#include "debug/bp_if.h"
#include "objfiles/sym_file.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace qm::debug;
namespace st = qm::adapter::status;

namespace {

// Marks are kept in one map keyed by line alone, not by document. A test that sets breakpoints in
// two files therefore has to use different lines, or one mark would overwrite the other.
class FakeViews : public BreakpointViews
{
public:
    bool activeDocumentPath(std::string &path) const override
    {
        // The path is written even when the result is false, so a caller must go by the return
        // value.
        path = active;
        return !active.empty();
    }
    std::string findProjectFile(const std::string &name) const override
    {
        // The key must match exactly, including case and extension, and an empty string means the
        // name is not in the project. An entry for "main.c" thus answers only that spelling.
        auto it = project.find(name);
        return it == project.end() ? std::string() : it->second;
    }
    bool openSourceFile(const std::string &path) override
    {
        opened.push_back(path);
        // Opening a file also makes it the active document, so code that opens files to reach
        // their marks moves the active path and has to put it back itself.
        active = path;
        return true;
    }
    bool hasActiveView() const override { return !active.empty(); }
    void setBreakpointMark(int line, Mark mark) override { marks[line] = mark; }
    void removeBreakpointMark(int line) override { marks.erase(line); }
    void clearBreakpointMarks() override
    {
        marks.clear();
        ++clears;
    }

    std::string active;
    std::map<std::string, std::string> project;
    std::vector<std::string> opened;
    std::map<int, Mark> marks;
    int clears = 0;
};

// Enables fail while `failEnable` is set.
class SwitchableHardware : public BreakpointHardware
{
public:
    AdapterStatus programEnableMask(uint16_t mask, const CBPIF &) override
    {
        // Bits set now that were clear in the last accepted mask count as an enable: 0x01 to 0x03
        // leaves 0x02, while 0x03 to 0x01 leaves 0. Disabling therefore succeeds even with
        // failEnable set, and a refused mask leaves `last` as it was.
        const bool enabling = (mask & ~last) != 0;
        if (enabling && failEnable)
            return st::CommandFailed;
        last = mask;
        return st::Ok;
    }
    AdapterStatus programSlotAddress(uint32_t, uint32_t) override { return st::Ok; }
    uint16_t last = 0;
    bool failEnable = false;
};

using Mark = BreakpointViews::Mark;

// Member order matters: the list is built on the hardware fake, and bps refers to the views and
// the list, so bps is declared last and destroyed first.
struct Breakpoints : ::testing::Test
{
    qm::test::ScriptedMessageBox boxes;
    FakeViews views;
    SwitchableHardware hw;
    CBPIF list{&hw, 4};
    SourceBreakpoints bps{views, [this] { return &list; }};
};

// Sound on Linux: a name with a folder is taken as given and only a bare name is looked up in
// the project. Faulty: only drive-letter paths were taken as given.
TEST_F(Breakpoints, ToggleFindsTheFileAndMarksTheLine)
{
    views.project["main.c"] = "/src/main.c";
    views.active = "/src/other.c";
    bps.ToggleBreakpoint(0x100, 4, "main");
    EXPECT_EQ(views.opened, (std::vector<std::string>{"/src/main.c"}));
    ASSERT_TRUE(list.HasBreakpoint(0x100));
    // The lookup turned "main" into "main.c", and the record keeps that name without the project
    // folder.
    EXPECT_EQ(list.FindBreakpoint(0x100)->file, "main.c");
    EXPECT_EQ(views.marks.at(4), Mark::Enabled);

    // This path is not in the project map, so the open shows that it was used directly. The second
    // toggle at the same address removes both record and mark.
    bps.ToggleBreakpoint(0x200, 7, "/work/lib/util.c");
    EXPECT_EQ(views.opened.back(), "/work/lib/util.c");
    bps.ToggleBreakpoint(0x200, 7, "/work/lib/util.c");
    EXPECT_FALSE(list.HasBreakpoint(0x200));
    EXPECT_EQ(views.marks.count(7), 0u);
}

// Sound: the mark shows the record's final state. Faulty: it follows the flag whatever the
// hardware answered.
TEST_F(Breakpoints, AFailedEnableKeepsTheDisabledMark)
{
    views.active = "/src/main.c";
    bps.ToggleBreakpoint(0x100, 3, "/src/main.c");
    // The first enable toggle disables the breakpoint while the hardware still accepts everything;
    // only the second one is an enable that can be refused.
    bps.ToggleBreakpointEnable(0x100, 3);
    EXPECT_EQ(views.marks.at(3), Mark::Disabled);
    hw.failEnable = true;
    boxes.expectOk("Unable to enable breakpoint:\r\n");
    bps.ToggleBreakpointEnable(0x100, 3);
    EXPECT_FALSE(list.FindBreakpoint(0x100)->enabled);
    EXPECT_EQ(views.marks.at(3), Mark::Disabled);
}

TEST_F(Breakpoints, DisableAllTwiceRestores)
{
    views.active = "/src/main.c";
    bps.ToggleBreakpoint(0x100, 1, "/src/main.c");
    bps.ToggleBreakpoint(0x110, 2, "/src/main.c");
    bps.ToggleAllBreakpointsEnabled();
    EXPECT_FALSE(list.AnyEnabled());
    EXPECT_EQ(views.marks.at(2), Mark::Disabled);
    bps.ToggleAllBreakpointsEnabled();
    EXPECT_TRUE(list.FindBreakpoint(0x100)->enabled);
    EXPECT_TRUE(list.FindBreakpoint(0x110)->enabled);
    // Two enabled slots give bits 0 and 1, so 0x03 shows that the restore reached the hardware and
    // not just the records.
    EXPECT_EQ(hw.last, 0x03);
    EXPECT_EQ(views.marks.at(1), Mark::Enabled);
}

TEST_F(Breakpoints, RemoveAllEmptiesTheListAndReturnsToTheDocument)
{
    views.project["a.c"] = "/p/a.c";
    views.active = "/p/b.c";
    bps.ToggleBreakpoint(0x10, 1, "a.c");
    bps.ToggleBreakpoint(0x20, 2, "/p/b.c");
    // The toggles may have changed the active document through openSourceFile, so the starting
    // point is set again here for the check that the removal comes back to it.
    views.active = "/p/b.c";
    bps.RemoveAllBreakpoints();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(views.active, "/p/b.c");
    EXPECT_TRUE(views.marks.empty());
}

TEST_F(Breakpoints, LineQueriesNameTheirDocument)
{
    views.active = "/p/main.c";
    bps.ToggleBreakpoint(0x10, 5, "/p/main.c");
    bps.ToggleBreakpoint(0x20, 6, "");
    // The record gets a bare file name by hand. The query for "/q/util.c" below then has to match
    // on the name alone, whatever the folder.
    list.FindBreakpoint(0x20)->file = "util.c";
    bool enabled = false;
    EXPECT_TRUE(bps.GetBreakpointAtLine(5, enabled));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(bps.GetBreakpointAtLine(5, enabled, "/P/MAIN.C")) << "names ignore case";
    EXPECT_FALSE(bps.GetBreakpointAtLine(5, enabled, "/p/util.c"));
    EXPECT_TRUE(bps.GetBreakpointAtLine(6, enabled, "/q/util.c"));
    EXPECT_FALSE(bps.GetBreakpointAtLine(7, enabled));
}

TEST_F(Breakpoints, RefreshRedrawsAndReprograms)
{
    views.active = "/p/main.c";
    bps.ToggleBreakpoint(0x10, 1, "/p/main.c");
    bps.ToggleBreakpoint(0x20, 2, "/p/main.c");
    bps.ToggleBreakpointEnable(0x20, 2);
    // Marks and mask are wiped behind the object's back, so the values checked below can only come
    // from the refresh. The disabled second breakpoint still gets a mark but no bit, hence 0x01.
    views.marks.clear();
    hw.last = 0;
    bps.RefreshBreakpoints();
    EXPECT_EQ(views.clears, 1);
    EXPECT_EQ(views.marks.at(1), Mark::Enabled);
    EXPECT_EQ(views.marks.at(2), Mark::Disabled);
    EXPECT_EQ(hw.last, 0x01);
}

TEST_F(Breakpoints, TheRunToMainBreakpointSitsOnMain)
{
    qm::objfiles::CSymFile symbols{qm::objfiles::ObjectContext{}};
    bool hasTypes = false;
    ASSERT_TRUE(symbols.LoadSymbols(QM_FIXTURES_DIR "/debug/stepper.omf", hasTypes));
    int32_t main = -1;
    ASSERT_TRUE(symbols.FindSymbolAddress("main", main));
    ASSERT_TRUE(bps.SetBreakpointAtMain(symbols, nullptr));
    ASSERT_TRUE(list.HasBreakpoint(uint32_t(main)));
    std::string file;
    EXPECT_EQ(list.FindBreakpoint(uint32_t(main))->line, symbols.FindSourceLine(main, file) - 1);
}

} // namespace
