#include "app/commands/rules.h"
#include "resources/command_ids.h"
#include "resources/command_table.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm::commands {
namespace {

namespace cmd = resources::cmd;

FrameState connectedIdle()
{
    FrameState s;
    s.connected = true;
    return s;
}

FrameState readyToRun()
{
    FrameState s = connectedIdle();
    s.downloaded = true;
    s.maxBreakpoints = 4;
    return s;
}

struct Case
{
    const char *what;
    int id;
    std::function<FrameState()> state;
    bool enabled;
    bool checked = false;
};

CommandState evaluateId(int id, const FrameState &s)
{
    const resources::CommandRow *row = resources::findCommand(id);
    EXPECT_NE(row, nullptr) << id;
    return row ? evaluate(*row, s, id) : CommandState{};
}

void runCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CommandState result = evaluateId(c.id, c.state());
        EXPECT_EQ(result.enabled, c.enabled);
        EXPECT_EQ(result.checked, c.checked);
    }
}

TEST(RunRules, FollowConnectionDownloadAndRunState)
{
    runCases({
        {"Go disconnected", cmd::Go, [] { return FrameState{}; }, false},
        {"Go connected, nothing downloaded", cmd::Go, [] { return connectedIdle(); }, false},
        {"Go downloaded", cmd::Go, [] { return readyToRun(); }, true},
        {"Go on a write-once part", cmd::Go, [] {
             FrameState s = connectedIdle();
             s.writeOnce = true;
             return s;
         }, true},
        {"Go while running", cmd::Go, [] {
             FrameState s = readyToRun();
             s.running = true;
             return s;
         }, false},
        {"Step 3 while stepping", cmd::Step3, [] {
             FrameState s = readyToRun();
             s.stepping = 1;
             return s;
         }, false},
        {"Stop idle", cmd::Stop, [] { return readyToRun(); }, false},
        {"Stop running", cmd::Stop, [] {
             FrameState s = readyToRun();
             s.running = true;
             return s;
         }, true},
        {"Stop Stepping during a multiple step", cmd::StopStepping, [] {
             FrameState s = readyToRun();
             s.stepping = 1;
             return s;
         }, true},
        {"Run to Cursor with a breakpoint free", cmd::RunToCursor, [] {
             FrameState s = readyToRun();
             s.breakpointCount = 3;
             return s;
         }, true},
        {"Run to Cursor with every breakpoint in use", cmd::RunToCursor, [] {
             FrameState s = readyToRun();
             s.breakpointCount = 4;
             return s;
         }, false},
        {"Remove All Breakpoints without breakpoints", cmd::RemoveAllBreakpoints,
         [] { return readyToRun(); }, false},
        {"Remove All Breakpoints with one", cmd::RemoveAllBreakpoints, [] {
             FrameState s = readyToRun();
             s.breakpointCount = 1;
             return s;
         }, true},
        {"Watchpoints on family 3", cmd::Watchpoints, [] {
             FrameState s = readyToRun();
             s.familyCode = 3;
             return s;
         }, true},
        {"Watchpoints on family 4", cmd::Watchpoints, [] {
             FrameState s = readyToRun();
             s.familyCode = 4;
             return s;
         }, false},
        {"Disconnect while running", cmd::Disconnect, [] {
             FrameState s = readyToRun();
             s.running = true;
             return s;
         }, false},
        {"Connect while the connection is busy", cmd::Connect, [] {
             FrameState s;
             s.connectionBusy = true;
             return s;
         }, false},
        {"Connection Options while connected", cmd::ConnectionOptions,
         [] { return connectedIdle(); }, false},
    });
}

TEST(BuildRules, KeepBuildCommandsApartWhileAToolRuns)
{
    const auto building = [] {
        FrameState s;
        s.building = true;
        s.busy = true;
        return s;
    };
    runCases({
        {"Build/Make idle", cmd::BuildMake, [] { return FrameState{}; }, true},
        {"Build/Make while building", cmd::BuildMake, building, false},
        {"Rebuild while the target runs", cmd::RebuildProject, [] {
             FrameState s = readyToRun();
             s.running = true;
             return s;
         }, false},
        {"Stop Build while building", cmd::StopBuild, building, true},
        {"Stop Build once aborting", cmd::StopBuild, [&] {
             FrameState s = building();
             s.buildAbort = true;
             return s;
         }, false},
        {"Download connected and idle", cmd::Download, [] { return connectedIdle(); }, true},
        // Sound: a download during a build is refused; faulty: it starts beside the tool run.
        {"Download while building", cmd::Download, [&] {
             FrameState s = building();
             s.connected = true;
             return s;
         }, false},
    });
}

// Sound: while an operation waits in a nested pump, nothing frees the state it uses; faulty:
// these "always enabled" commands tore down the project, CBPIF or the temporary breakpoint.
TEST(BusyRules, TearDownCommandsWaitForANestedPump)
{
    const int ids[] = {cmd::NewProject, cmd::CloseAll, cmd::CloseProject,
                       cmd::ToolChainIntegration, cmd::EraseCodeSpace, cmd::OpenProject,
                       cmd::ResetProject, cmd::RecentProject};
    for (int id : ids) {
        SCOPED_TRACE(id);
        FrameState s;
        s.projectOpen = true;
        s.openDocuments = 2;
        s.recentProjectCount = 3;
        EXPECT_TRUE(evaluateId(id, s).enabled);
        s.busy = true;
        EXPECT_FALSE(evaluateId(id, s).enabled);
    }
    // A plain running target is no nested pump: the project commands stay.
    FrameState running = readyToRun();
    running.running = true;
    EXPECT_TRUE(evaluateId(cmd::NewProject, running).enabled);
}

TEST(WindowAndOptionRules, EnableByConnectionAndMarkByState)
{
    runCases({
        {"Code Memory hidden", cmd::CodeMemory, [] { return connectedIdle(); }, true, false},
        {"Code Memory shown", cmd::CodeMemory, [] {
             FrameState s = connectedIdle();
             s.visibleWindows = {cmd::CodeMemory};
             return s;
         }, true, true},
        {"Code Memory disconnected but shown", cmd::CodeMemory, [] {
             FrameState s;
             s.visibleWindows = {cmd::CodeMemory};
             return s;
         }, false, true},
        {"Stack on JTAG", cmd::Stack, [] { return connectedIdle(); }, true},
        {"Stack on C2", cmd::Stack, [] {
             FrameState s = connectedIdle();
             s.debugInterface = DebugInterface::C2;
             return s;
         }, false},
        {"Periph 3 on a chip with three windows", cmd::Periph3, [] {
             FrameState s = connectedIdle();
             s.peripheralWindowCount = 3;
             s.visibleWindows = {cmd::Periph3};
             return s;
         }, false, false},
        {"Periph 3 on a chip with four windows", cmd::Periph3, [] {
             FrameState s = connectedIdle();
             s.peripheralWindowCount = 4;
             s.visibleWindows = {cmd::Periph3};
             return s;
         }, true, true},
        {"FIFO 3 with three FIFO windows", cmd::UsbFifo3, [] {
             FrameState s = connectedIdle();
             s.usbFifoWindowCount = 3;
             return s;
         }, false},
        {"FIFO 2 with three FIFO windows", cmd::UsbFifo2, [] {
             FrameState s = connectedIdle();
             s.usbFifoWindowCount = 3;
             return s;
         }, true},
        {"Flash Persist on", cmd::FlashPersist, [] {
             FrameState s;
             s.flashPersist = true;
             return s;
         }, true, true},
        {"Enable Auto-Open while auto-open is off", cmd::EnableAutoOpen,
         [] { return FrameState{}; }, true, false},
        {"Disable Auto-Open while auto-open is off", cmd::DisableAutoOpen,
         [] { return FrameState{}; }, true, true},
        {"Watch Decimal while the page shows hex", cmd::WatchDecimal,
         [] { return FrameState{}; }, true, false},
        {"Suspend CAN0 while running", cmd::SuspendCan0OnHalt, [] {
             FrameState s;
             s.running = true;
             return s;
         }, false},
        {"Dorran XMEM while a long operation runs", cmd::DorranXmem, [] {
             FrameState s = connectedIdle();
             s.busy = true;
             return s;
         }, false},
        {"Engineering console connected", cmd::C2Console, [] { return readyToRun(); }, false},
        {"Load Symbols on family 45", cmd::LoadSymbols, [] {
             FrameState s = connectedIdle();
             s.familyCode = 45;
             return s;
         }, true},
        {"Daisytab Terminal on the serial adapter", cmd::DaisytabTerminal,
         [] { return connectedIdle(); }, false},
        {"Daisytab Terminal on the small USB adapter", cmd::DaisytabTerminal, [] {
             FrameState s = connectedIdle();
             s.adapterUsbProductId = 0x8253;
             return s;
         }, true},
    });
}

TEST(EraseCodeSpace, StaysOfferedWhileDisconnectedWhateverTheDevice)
{
    for (bool writeOnce : {false, true}) {
        for (int family : {-1, 0, 36}) {
            SCOPED_TRACE(testing::Message() << "write-once " << writeOnce << " family " << family);
            FrameState s;
            s.writeOnce = writeOnce;
            s.familyCode = family;
            EXPECT_TRUE(canEraseCodeSpace(s).enabled);
            s.connected = true;
            EXPECT_EQ(canEraseCodeSpace(s).enabled, !writeOnce && family != 36);
        }
    }
}

TEST(WatchTypes, DunfieldProjectsLoseTheTypesItCannotDescribe)
{
    const int limited[] = {cmd::WatchBit, cmd::WatchSbit, cmd::WatchSfr16, cmd::WatchFloat,
                           cmd::WatchSignedShort, cmd::WatchUnsignedShort,
                           cmd::WatchSignedShortArray, cmd::WatchUnsignedShortArray,
                           cmd::WatchFloatArray};
    FrameState s = connectedIdle();
    for (int id : limited) {
        SCOPED_TRACE(id);
        s.hasBuildRecord = false;
        EXPECT_TRUE(evaluateId(id, s).enabled);
        s.hasBuildRecord = true;
        s.vendor = Vendor::Dunfield;
        EXPECT_FALSE(evaluateId(id, s).enabled);
        s.vendor = Vendor::Sdcc;
        EXPECT_TRUE(evaluateId(id, s).enabled);
    }
    s.hasBuildRecord = true;
    s.vendor = Vendor::Dunfield;
    EXPECT_TRUE(evaluateId(cmd::WatchUnsignedChar, s).enabled);
}

TEST(RangeRules, UserToolsAndRecentProjectsFollowTheirCounts)
{
    FrameState s;
    s.userToolCount = 2;
    s.recentProjectCount = 1;
    s.currentRecentProject = 0;
    EXPECT_TRUE(evaluateId(cmd::UserTool + 1, s).enabled);
    EXPECT_FALSE(evaluateId(cmd::UserTool + 2, s).enabled);
    EXPECT_FALSE(evaluateId(cmd::UserTool + 8, s).enabled);
    const CommandState first = evaluateId(cmd::RecentProject, s);
    EXPECT_TRUE(first.enabled);
    EXPECT_TRUE(first.checked);
    EXPECT_FALSE(evaluateId(cmd::RecentProject + 1, s).enabled);
}

} // namespace
} // namespace qm::commands
