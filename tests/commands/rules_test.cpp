/*
 * Checks how evaluate turns a command row and a FrameState into the enabled and checked flags. The
 * first tests describe single situations by name; evaluateId finds the row for an id, and runCases
 * compares both flags. The truth tables then restate the rules as small predicates and compare
 * them with evaluate over a large generated set of states, so a rule change has to be made in both
 * places. Each test builds its own states, mostly by changing a few fields of a default, connected
 * or ready-to-run one. No target or window is needed.
 */
#include "app/commands/rules.h"
#include "resources/command_ids.h"
#include "resources/command_table.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm::commands {
namespace {

namespace cmd = resources::cmd;

// Sets the connection alone and leaves the other fields at their defaults, so a case built on it
// shows what a connection without a download allows.
FrameState connectedIdle()
{
    FrameState s;
    s.connected = true;
    return s;
}

// The limit of four breakpoints matters to the cases below: three in use leave one free for Run to
// Cursor, four leave none.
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
    // A function rather than a stored state, so a case can start from a helper and change a few
    // fields in place.
    std::function<FrameState()> state;
    bool enabled;
    // Cases that leave this out still assert that the command carries no mark.
    bool checked = false;
};

CommandState evaluateId(int id, const FrameState &s)
{
    const resources::CommandRow *row = resources::findCommand(id);
    // A fatal assertion cannot be used in a function that returns a value. An unknown id is
    // therefore recorded as a failure, and the default state returned below keeps the caller
    // running without a null row.
    EXPECT_NE(row, nullptr) << id;
    // The id goes along with the row because one row can cover a range, and the answer may differ
    // within it: UserTool + 1 and UserTool + 2 can share a row but not a result.
    return row ? evaluate(*row, s, id) : CommandState{};
}

void runCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        // Adds the name of the case to each failure, which otherwise would point at the same two
        // lines for all of them.
        SCOPED_TRACE(c.what);
        const CommandState result = evaluateId(c.id, c.state());
        EXPECT_EQ(result.enabled, c.enabled);
        EXPECT_EQ(result.checked, c.checked);
    }
}

// Go needs three things at once: a connection, code on the part and a target at rest. The cases
// remove them one at a time, so each refusal has a single cause.
TEST(RunRules, FollowConnectionDownloadAndRunState)
{
    runCases({
        {"Go disconnected", cmd::Go, [] { return FrameState{}; }, false},
        {"Go connected, nothing downloaded", cmd::Go, [] { return connectedIdle(); }, false},
        {"Go downloaded", cmd::Go, [] { return readyToRun(); }, true},
        {"Go on a write-once part", cmd::Go, [] {
             FrameState s = connectedIdle();
             // No download is set here: a write-once part counts as loaded without one.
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
             // The same value refuses Step 3 here and enables Stop Stepping further down, so the
             // two commands swap places during a multiple step.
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
             // Run to Cursor needs a spare breakpoint: 3 of 4 in use passes, 4 of 4 in the next
             // case does not.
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
        {"Watchpoints on a family with watchpoints", cmd::Watchpoints, [] {
             FrameState s = readyToRun();
             // The capability is the only difference from the next case, so it alone decides the
             // result.
             s.device.watchpoints = true;
             return s;
         }, true},
        {"Watchpoints on a family without", cmd::Watchpoints, [] { return readyToRun(); },
         false},
        {"Disconnect while running", cmd::Disconnect, [] {
             FrameState s = readyToRun();
             s.running = true;
             return s;
         }, false},
        {"Connect while the connection is busy", cmd::Connect, [] {
             FrameState s;
             // Connect is refused although nothing is connected yet, because an attempt is already
             // under way.
             s.connectionBusy = true;
             return s;
         }, false},
        {"Connection Options while connected", cmd::ConnectionOptions,
         [] { return connectedIdle(); }, false},
    });
}

TEST(BuildRules, KeepBuildCommandsApartWhileAToolRuns)
{
    // Sets both flags, as a tool run also counts as a busy operation. Stop Build must therefore
    // ignore busy, or it would be disabled just when it is needed.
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
             // Once the abort is requested the command goes off, although building is still set,
             // so it is not offered a second time.
             s.buildAbort = true;
             return s;
         }, false},
        {"Download connected and idle", cmd::Download, [] { return connectedIdle(); }, true},
        // Sound: a download during a build is refused; faulty: it starts beside the tool run.
        {"Download while building", cmd::Download, [&] {
             FrameState s = building();
             // The connection is added so that the refusal comes from the build; connected and
             // idle, the same command is enabled in the case above.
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
        // An open project, two documents and three recent projects give each command in the list
        // something to act on. It is enabled first, so that busy is the only change when it is
        // refused.
        s.projectOpen = true;
        s.openDocuments = 2;
        s.recentProjectCount = 3;
        EXPECT_TRUE(evaluateId(id, s).enabled);
        s.busy = true;
        EXPECT_FALSE(evaluateId(id, s).enabled);
    }
    // A plain running target is no nested pump: the project commands stay.
    FrameState running = readyToRun();
    // running and busy are separate flags. Only the second stands for a wait that still uses the
    // project, so New Project stays available here.
    running.running = true;
    EXPECT_TRUE(evaluateId(cmd::NewProject, running).enabled);
}

TEST(WindowAndOptionRules, EnableByConnectionAndMarkByState)
{
    // The last two values of a case are enabled and then checked, and the two are judged
    // separately.
    runCases({
        {"Code Memory hidden", cmd::CodeMemory, [] { return connectedIdle(); }, true, false},
        {"Code Memory shown", cmd::CodeMemory, [] {
             FrameState s = connectedIdle();
             s.visibleWindows = {cmd::CodeMemory};
             return s;
         }, true, true},
        {"Code Memory disconnected but shown", cmd::CodeMemory, [] {
             FrameState s;
             // The mark follows the visible window even when the command is disabled, so losing
             // the connection does not clear it.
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
             // Peripheral windows count from zero, so three windows are 0, 1 and 2, and Periph 3
             // needs a fourth. Unlike Code Memory above, it also loses its mark when it does not
             // exist, even with its id still listed as visible.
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
             // The FIFO windows count from zero as well: a count of three offers FIFO 2 in the
             // next case but not FIFO 3.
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
             // Set on a default state: the option needs no connection, either to be offered or to
             // be marked.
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
             // An option that goes off while the target runs, without any connection being
             // involved.
             s.running = true;
             return s;
         }, false},
        {"Dorran XMEM while a long operation runs", cmd::DorranXmem, [] {
             FrameState s = connectedIdle();
             // The connection is there, so busy alone causes the refusal.
             s.busy = true;
             return s;
         }, false},
        {"Engineering console connected", cmd::C2Console, [] { return readyToRun(); }, false},
        {"Load Symbols on a memory-file family", cmd::LoadSymbols, [] {
             FrameState s = connectedIdle();
             s.device.memoryFiles = true;
             return s;
         }, true},
        {"Online Debug Mode on a family with the mode switch", cmd::OnlineDebugMode, [] {
             FrameState s = connectedIdle();
             s.device.debugModeSwitch = true;
             return s;
         }, true},
        {"Online Debug Mode on a family without", cmd::OnlineDebugMode,
         [] { return connectedIdle(); }, false},
        {"Daisytab Terminal on the serial adapter", cmd::DaisytabTerminal,
         [] { return connectedIdle(); }, false},
        {"Daisytab Terminal on the small USB adapter", cmd::DaisytabTerminal, [] {
             FrameState s = connectedIdle();
             // The product id of the adapter alone separates this case from the previous one,
             // where the default value counts as the serial adapter.
             s.adapterUsbProductId = 0x8253;
             return s;
         }, true},
    });
}

// Walks all four combinations of the two device properties. Disconnected, they have no effect;
// connected, only the pair with both false keeps the command enabled.
TEST(EraseCodeSpace, StaysOfferedWhileDisconnectedWhateverTheDevice)
{
    for (bool writeOnce : {false, true}) {
        for (bool noErase : {false, true}) {
            SCOPED_TRACE(testing::Message() << "write-once " << writeOnce << " no erase "
                                            << noErase);
            FrameState s;
            s.writeOnce = writeOnce;
            s.device.noCodeSpaceErase = noErase;
            EXPECT_TRUE(canEraseCodeSpace(s).enabled);
            s.connected = true;
            EXPECT_EQ(canEraseCodeSpace(s).enabled, !writeOnce && !noErase);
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
        // Without a build record the vendor does not limit the types. The state is shared by all
        // passes, so the vendor here is the default in the first pass and Sdcc, left by the
        // previous pass, afterwards.
        s.hasBuildRecord = false;
        EXPECT_TRUE(evaluateId(id, s).enabled);
        s.hasBuildRecord = true;
        s.vendor = Vendor::Dunfield;
        EXPECT_FALSE(evaluateId(id, s).enabled);
        // The record stays and only the vendor changes, which ties the refusal above to Dunfield
        // and not to the presence of a record.
        s.vendor = Vendor::Sdcc;
        EXPECT_TRUE(evaluateId(id, s).enabled);
    }
    s.hasBuildRecord = true;
    s.vendor = Vendor::Dunfield;
    // A type outside the limited list stays available under the same conditions.
    EXPECT_TRUE(evaluateId(cmd::WatchUnsignedChar, s).enabled);
}

TEST(RangeRules, UserToolsAndRecentProjectsFollowTheirCounts)
{
    FrameState s;
    s.userToolCount = 2;
    s.recentProjectCount = 1;
    // The current project is an index into the recent list, so 0 puts the mark on the first entry,
    // checked below.
    s.currentRecentProject = 0;
    // Offsets start at zero: with two tools, + 0 and + 1 are enabled and + 2 is the first one
    // refused. The offset 8 checks an entry further beyond the count.
    EXPECT_TRUE(evaluateId(cmd::UserTool + 1, s).enabled);
    EXPECT_FALSE(evaluateId(cmd::UserTool + 2, s).enabled);
    EXPECT_FALSE(evaluateId(cmd::UserTool + 8, s).enabled);
    const CommandState first = evaluateId(cmd::RecentProject, s);
    EXPECT_TRUE(first.enabled);
    EXPECT_TRUE(first.checked);
    EXPECT_FALSE(evaluateId(cmd::RecentProject + 1, s).enabled);
}

namespace truth_table {

// The device capabilities one at a time, none and all.
std::vector<DeviceCapabilities> capabilityChoices()
{
    // Entry 0 keeps the defaults and so stands for a device with none of the capabilities.
    std::vector<DeviceCapabilities> choices(8);
    choices[1].watchpoints = true;
    choices[2].memoryFiles = true;
    choices[3].noCodeSpaceErase = true;
    choices[4].debugModeSwitch = true;
    choices[5].adc0DpwmRegisters = true;
    choices[6].e2promMemory = true;
    // The six values stand for the six capabilities set singly above. A further capability needs
    // its own entry, a larger vector and one more value here.
    choices[7] = {true, true, true, true, true, true};
    return choices;
}

// Every frame state the shared rules can tell apart: twelve flags, the device capabilities and
// the breakpoints in use of a device with two.
std::vector<FrameState> everyState()
{
    // Holds 8 devices x 3 breakpoint counts x 4096 masks = 98304 states, with the mask changing
    // fastest. A failure message names the index, which can be taken apart again: 20485 = 1 x
    // 12288 + 2 x 4096 + 5 is device choice 1, two breakpoints and mask 5, which means connected
    // and downloaded.
    std::vector<FrameState> states;
    for (const DeviceCapabilities &device : capabilityChoices()) {
        for (int breakpoints : {0, 1, 2}) {
            for (unsigned mask = 0; mask < (1u << 12); ++mask) {
                FrameState s;
                // The shift binds tighter than the mask, so this reads bit n: for mask 5, bits 0
                // and 2 are true.
                const auto bit = [mask](int n) { return (mask >> n & 1u) != 0; };
                s.connected = bit(0);
                s.connectionBusy = bit(1);
                s.downloaded = bit(2);
                s.writeOnce = bit(3);
                s.running = bit(4);
                s.stepping = bit(5) ? 1 : 0;
                s.building = bit(6);
                s.buildAbort = bit(7);
                s.busy = bit(8);
                s.hasBuildRecord = bit(9);
                s.vendor = bit(10) ? Vendor::Dunfield : Vendor::Sdcc;
                s.debugInterface = bit(11) ? DebugInterface::C2 : DebugInterface::Jtag;
                s.device = device;
                // With a limit of two, the counts 0, 1 and 2 cover no breakpoint, one still free
                // and all in use.
                s.maxBreakpoints = 2;
                s.breakpointCount = breakpoints;
                // Derived from the mask instead of a thirteenth bit, which would double the table.
                // Both values still meet both states of busy: mask 0 has no document and mask 1
                // has one, while with busy set mask 258 has none and mask 256 has one.
                s.openDocuments = mask % 3 == 0 ? 0 : 1;
                states.push_back(s);
            }
        }
    }
    return states;
}

// Looks at the target only; a build or a nested wait does not count, so rules that care add those
// conditions themselves.
bool isIdle(const FrameState &s)
{
    return !s.running && s.stepping == 0;
}

// A write-once part is treated as loaded whether or not a download took place in this session.
bool loaded(const FrameState &s)
{
    return s.downloaded || s.writeOnce;
}

bool runRule(const FrameState &s)
{
    return s.connected && loaded(s) && isIdle(s);
}

bool isConnectedIdle(const FrameState &s)
{
    return s.connected && isIdle(s);
}

struct SharedRule
{
    const char *rule;
    std::vector<int> ids;
    // A plain function pointer suffices: the lambdas in the table capture nothing, so they convert
    // to it like the named functions above.
    bool (*enabled)(const FrameState &);
};

// The rules written out once more, independently of the rule code, with the ids they govern.
const SharedRule kRules[] = {
    {"run", {32793, 32870, 32883, 32917, 32919, 32978, 32982, 33004, 33005, 33006, 33007},
     runRule},
    {"stop", {32798}, [](const FrameState &s) { return s.connected && loaded(s) && s.running; }},
    {"run to cursor", {32796},
     [](const FrameState &s) { return runRule(s) && s.breakpointCount < s.maxBreakpoints; }},
    {"stop stepping", {32987}, [](const FrameState &s) { return s.stepping == 1; }},
    {"connected and idle",
     {32871, 32933, 32996, 32997, 33032, 33053, 33156, 33086, 33087, 33090, 33091, 33092, 33097,
      33102, 33104, 33105, 33108, 33109, 33110, 33111},
     isConnectedIdle},
    // A download is also kept out of a running build and of a nested wait.
    {"download", {32867, 33003},
     [](const FrameState &s) { return isConnectedIdle(s) && !s.building && !s.busy; }},
    {"watch type", {33094, 33095, 33098, 33100, 33101, 33103, 33106, 33107, 33122},
     [](const FrameState &s) {
         // The vendor counts only when a build record exists; without one these types follow the
         // plain connected and idle rule.
         return isConnectedIdle(s) && (!s.hasBuildRecord || s.vendor != Vendor::Dunfield);
     }},
    {"build", {32859, 32873, 33199}, [](const FrameState &s) { return !s.building && isIdle(s); }},
    {"stop build", {32861}, [](const FrameState &s) { return s.building && !s.buildAbort; }},
    {"breakpoint command", {32879, 32887, 32889},
     [](const FrameState &s) {
         // The conditions of the run rule plus at least one breakpoint to act on.
         return s.connected && s.breakpointCount > 0 && isIdle(s) && loaded(s);
     }},
    // Connection Options also stays closed while Connect or Disconnect runs and in a nested wait.
    {"not connected", {33215},
     [](const FrameState &s) { return !s.connected && !s.connectionBusy && !s.busy; }},
    {"always disabled",
     {32991, 32992, 33014, 33016, 33033, 33036, 33082, 33133, 33152, 33242},
     [](const FrameState &) { return false; }},
    {"always enabled", {33034, 33067, 33071, 33279, 32980, 33035, 33141, 33142, 33216, 33281,
                        33198},
     [](const FrameState &) { return true; }},
    // These free state a nested wait still uses.
    {"always enabled outside a nested wait", {32862, 33010},
     [](const FrameState &s) { return !s.busy; }},
    {"connect", {32973}, [](const FrameState &s) { return !s.connectionBusy; }},
    {"disconnect", {32975}, [](const FrameState &s) { return !s.connectionBusy && isIdle(s); }},
    {"debug window", {32853, 32936, 32970, 33027, 33054, 33063, 33123, 33134, 33135},
     isConnectedIdle},
    {"stack window", {32854},
     [](const FrameState &s) {
         return isConnectedIdle(s) && s.debugInterface == DebugInterface::Jtag;
     }},
    {"watchpoints", {32967},
     [](const FrameState &s) { return runRule(s) && s.device.watchpoints; }},
    {"modified debug", {33276}, [](const FrameState &s) { return s.connected && loaded(s); }},
    {"load symbols", {33302},
     [](const FrameState &s) { return isConnectedIdle(s) && s.device.memoryFiles; }},
    {"debug mode switch", {33234, 33235},
     [](const FrameState &s) { return isConnectedIdle(s) && s.device.debugModeSwitch; }},
    // A chip without the set keeps them off, whatever window an earlier chip left.
    {"adc0 and dpwm windows", {33227, 33228},
     [](const FrameState &s) { return isConnectedIdle(s) && s.device.adc0DpwmRegisters; }},
    {"e2prom window", {33275},
     [](const FrameState &s) { return isConnectedIdle(s) && s.device.e2promMemory; }},
    {"erase code space", {33052},
     [](const FrameState &s) {
         // Disconnected, the device part can never refuse, since its first factor is false. A
         // nested wait refuses the command in either case.
         return !(s.connected && (s.writeOnce || s.device.noCodeSpaceErase)) && !s.busy;
     }},
    {"close all", {33280}, [](const FrameState &s) { return s.openDocuments > 0 && !s.busy; }},
    {"idle", {33083, 33084, 33146, 33193, 33298}, isIdle},
};

TEST(SharedRuleTruthTables, EveryGovernedCommandFollowsItsRuleInEveryState)
{
    // Built once and reused for all rules, as each id is evaluated against the whole list.
    const std::vector<FrameState> states = everyState();
    for (const SharedRule &rule : kRules) {
        for (int id : rule.ids) {
            const resources::CommandRow *row = resources::findCommand(id);
            // Fatal, because the row is dereferenced in the loop below.
            ASSERT_NE(row, nullptr) << id;
            int mismatches = 0;
            // Stops an id after three mismatches. A wrong rule would otherwise report thousands of
            // states and bury the other failures.
            for (size_t i = 0; i < states.size() && mismatches < 3; ++i) {
                const bool expected = rule.enabled(states[i]);
                // Compares the enabled flag only; marks have their own test below.
                if (evaluate(*row, states[i], id).enabled != expected) {
                    ++mismatches;
                    ADD_FAILURE() << id << " (" << rule.rule << ") in state " << i
                                  << " should be " << (expected ? "enabled" : "disabled");
                }
            }
        }
    }
}

// Every mark follows its own option alone, whether or not the command is enabled now.
TEST(MarkTruthTables, EveryMarkFollowsItsOption)
{
    const struct
    {
        int id;
        // A pointer to member lets one loop set a different option for each command.
        bool FrameState::*option;
        // False marks the opposite half of a pair that shares one option: 33141 is checked while
        // disassemblyAutoOpen is set and 33142 while it is clear.
        bool checkedWhenSet;
    } marks[] = {
        {33216, &FrameState::flashPersist, true},
        {33281, &FrameState::smartDownload, true},
        {33198, &FrameState::connectBeforeOpen, true},
        {33217, &FrameState::loadRecentProject, true},
        {33220, &FrameState::showAscii, true},
        {33141, &FrameState::disassemblyAutoOpen, true},
        {33142, &FrameState::disassemblyAutoOpen, false},
        {33146, &FrameState::suspendCan0OnHalt, true},
        {33083, &FrameState::watchBaseHex, true},
        {33084, &FrameState::watchBaseHex, false},
        {33224, &FrameState::externalViewHex, true},
        {33225, &FrameState::externalViewDecimal, true},
        {32774, &FrameState::terminalClearSentData, true},
        {32776, &FrameState::terminalAutoSend, true},
        {33287, &FrameState::terminalBufferedSend, true},
    };
    for (const auto &m : marks) {
        const resources::CommandRow *row = resources::findCommand(m.id);
        ASSERT_NE(row, nullptr) << m.id;
        // Running disables some of these commands, such as 33146 and 33083, and so shows that the
        // mark survives when the command is refused.
        for (bool running : {false, true}) {
            for (bool set : {false, true}) {
                SCOPED_TRACE(testing::Message() << m.id << " running " << running
                                                << " option " << set);
                FrameState s;
                s.running = running;
                // Member access binds before the pointer to member, so this writes to the field of
                // s that m.option selects.
                s.*m.option = set;
                // Worked through for 33142: with the option clear, false == false expects a mark;
                // with it set, true == false expects none.
                EXPECT_EQ(evaluate(*row, s, m.id).checked, set == m.checkedWhenSet);
            }
        }
    }
    // Window toggles are checked by their own window only.
    for (const resources::CommandRow &row : resources::commandTable()) {
        if (row.markRule != resources::MarkRule::WindowVisible)
            continue;
        SCOPED_TRACE(row.id);
        FrameState s;
        // Only the neighbouring ids are visible, so a mark that looked for any visible window, or
        // was off by one, would show up here. For id 32854 these are 32855 and 32853.
        s.visibleWindows = {row.id + 1, row.id - 1};
        EXPECT_FALSE(evaluate(row, s, row.id).checked);
        s.visibleWindows = {row.id};
        EXPECT_TRUE(evaluate(row, s, row.id).checked);
    }
}

} // namespace truth_table

} // namespace
} // namespace qm::commands
