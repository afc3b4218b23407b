/*
 * Decides, from one FrameState snapshot, whether a command is enabled and whether it carries a
 * mark. For a table row, evaluate works out an index, evaluateRule picks the rule function that
 * gives the enabled half, and evaluateMark supplies the checked half. The rule functions keep no
 * state, so equal snapshots give equal answers and the order of calls does not matter. Many build
 * on connectedIdle or canRun, so a condition added to one of those reaches its dependants too.
 */
#include "app/commands/rules.h"

#include "resources/command_table.h"

namespace qm::commands {

using resources::MarkRule;
using resources::Rule;

// Leaves checked false in what a rule returns; evaluate fills it in afterwards from the row's mark
// rule.
static CommandState on(bool enabled)
{
    return CommandState{enabled, false};
}

// The plain bool that other rules combine with &&; idle wraps the same test as a CommandState. A
// step sequence fails it even at a moment when running is false.
static bool idleState(const FrameState &s)
{
    return s.idle();
}

CommandState alwaysEnabled(const FrameState &)
{
    return on(true);
}

CommandState alwaysDisabled(const FrameState &)
{
    return on(false);
}

// Commands that free the project record, the breakpoint interface or the temporary breakpoint
// would pull them from under an operation that waits in a nested message pump.
CommandState notBusy(const FrameState &s)
{
    return on(!s.busy);
}

// A write-once part passes codeLoaded without a download, so it can run with downloaded still
// false.
CommandState canRun(const FrameState &s)
{
    return on(s.connected && s.codeLoaded() && idleState(s));
}

// Tests running itself rather than "not idle", so this rule and canRun are never enabled together.
// A step sequence with running false is stopped through canStopStepping instead.
CommandState canStop(const FrameState &s)
{
    return on(s.connected && s.codeLoaded() && s.running);
}

// Needs one hardware breakpoint free on top of canRun: with maxBreakpoints 4, a count of 3 enables
// it and a count of 4 does not. A device with 0 hardware breakpoints never gets it.
CommandState canRunToCursor(const FrameState &s)
{
    return on(canRun(s).enabled && s.breakpointCount < s.maxBreakpoints);
}

CommandState canStopStepping(const FrameState &s)
{
    return on(s.stepping == 1);
}

CommandState connectedIdle(const FrameState &s)
{
    return on(s.connected && idleState(s));
}

// Idle speaks of the target alone, so a build or another long operation has to be excluded
// separately.
CommandState canDownload(const FrameState &s)
{
    return on(connectedIdle(s).enabled && !s.building && !s.busy);
}

// The Dunfield tool chain cannot describe these types.
CommandState watchTypeAllowed(const FrameState &s)
{
    // Without a build record vendor is not looked at, and the types stay allowed.
    return on(connectedIdle(s).enabled && (!s.hasBuildRecord || s.vendor != Vendor::Dunfield));
}

// Also wants the target idle, but no connection: a project can be built offline.
CommandState notBuilding(const FrameState &s)
{
    return on(!s.building && idleState(s));
}

// Goes off as soon as the abort is requested, although the build tool may still be running.
CommandState canStopBuild(const FrameState &s)
{
    return on(s.building && !s.buildAbort);
}

CommandState breakpointCommand(const FrameState &s)
{
    return on(s.connected && s.breakpointCount > 0 && idleState(s) && s.codeLoaded());
}

CommandState notConnected(const FrameState &s)
{
    // Mid-Connect the target is not connected yet, but the options must not change under the
    // road.
    return on(!s.connected && !s.connectionBusy && !s.busy);
}

// Ignores connected, running and busy; a Connect or Disconnect in progress is the one thing that
// blocks it.
CommandState canConnect(const FrameState &s)
{
    return on(!s.connectionBusy);
}

CommandState canDisconnect(const FrameState &s)
{
    return on(!s.connectionBusy && idleState(s));
}

CommandState stackWindow(const FrameState &s)
{
    return on(connectedIdle(s).enabled && s.debugInterface == DebugInterface::Jtag);
}

// Weaker than connectedIdle on the target side: a running target passes as long as no long
// operation is waiting.
CommandState connectedNotBusy(const FrameState &s)
{
    return on(s.connected && !s.busy);
}

CommandState canSetWatchpoints(const FrameState &s)
{
    return on(canRun(s).enabled && s.device.watchpoints);
}

CommandState allowModifiedDebug(const FrameState &s)
{
    return on(s.connected && s.codeLoaded());
}

CommandState canLoadSymbols(const FrameState &s)
{
    return on(connectedIdle(s).enabled && s.device.memoryFiles);
}

// Disconnected, the erase applies to no device and stays offered; a write-once part and a
// family without an erasable code space cannot be erased.
CommandState canEraseCodeSpace(const FrameState &s)
{
    const bool refused = s.connected && (s.writeOnce || s.device.noCodeSpaceErase);
    return on(!refused && !s.busy);
}

CommandState canCloseAll(const FrameState &s)
{
    return on(s.openDocuments > 0 && !s.busy);
}

CommandState canCloseProject(const FrameState &s)
{
    return on(s.projectOpen && !s.busy);
}

CommandState idle(const FrameState &s)
{
    return on(idleState(s));
}

CommandState canAddDefaultWatch(const FrameState &s)
{
    return on(connectedIdle(s).enabled && s.symbolsLoaded);
}

CommandState canSwitchDebugMode(const FrameState &s)
{
    return on(connectedIdle(s).enabled && s.device.debugModeSwitch);
}

// Does not test running, just busy, in contrast to the rules built on connectedIdle.
CommandState canVerifyDevice(const FrameState &s)
{
    return on(s.buildDefined && s.connected && !s.busy);
}

CommandState browseLoaded(const FrameState &s)
{
    return on(s.browseLoaded);
}

CommandState canGoBack(const FrameState &s)
{
    return on(s.canGoBack);
}

CommandState canGoForward(const FrameState &s)
{
    return on(s.canGoForward);
}

CommandState hasReferences(const FrameState &s)
{
    return on(s.hasReferences);
}

CommandState canCheckForUpdates(const FrameState &s)
{
    return on(!s.updateCheckRunning);
}

// Only the small USB adapter bridges a UART.
CommandState canOpenDaisytabTerminal(const FrameState &s)
{
    return on(s.connected && s.adapterUsbProductId == 0x8253);
}

// Enabled for indexes below the chip's count: with 3 windows, 0 to 2 pass and 3 fails. The caller
// must pass 0 or more, as no lower bound is tested here.
CommandState peripheralWindow(const FrameState &s, int index)
{
    return on(connectedIdle(s).enabled && index < s.peripheralWindowCount);
}

CommandState usbFifoWindow(const FrameState &s, int index)
{
    return on(connectedIdle(s).enabled && index < s.usbFifoWindowCount);
}

CommandState adc0DpwmWindow(const FrameState &s)
{
    return on(connectedIdle(s).enabled && s.device.adc0DpwmRegisters);
}

CommandState e2promWindow(const FrameState &s)
{
    return on(connectedIdle(s).enabled && s.device.e2promMemory);
}

// One running tool disables the whole range, since a second may not start beside it.
CommandState userTool(const FrameState &s, int index)
{
    return on(!s.userToolRunning && index >= 0 && index < s.userToolCount);
}

CommandState recentProject(const FrameState &s, int index)
{
    return on(index >= 0 && index < s.recentProjectCount && !s.busy);
}

// The index matters to PeriphIndexed, UsbFifo, UserTool and RecentProject; the other rules ignore
// it. The switch has no default, so a compiler that warns about unhandled enumerators can point at
// a Rule added without a case.
CommandState evaluateRule(Rule rule, const FrameState &s, int index)
{
    switch (rule) {
    case Rule::AlwaysEnabled:
        return alwaysEnabled(s);
    case Rule::AlwaysDisabled:
        return alwaysDisabled(s);
    case Rule::NotBusy:
        return notBusy(s);
    case Rule::Run:
        return canRun(s);
    case Rule::Stop:
        return canStop(s);
    case Rule::RunToCursor:
        return canRunToCursor(s);
    case Rule::StopStepping:
        return canStopStepping(s);
    case Rule::ConnectedIdle:
    case Rule::DebugWindow:
    case Rule::PeripheralWindow:
        return connectedIdle(s);
    case Rule::Download:
        return canDownload(s);
    case Rule::WatchType:
        return watchTypeAllowed(s);
    case Rule::Build:
        return notBuilding(s);
    case Rule::StopBuild:
        return canStopBuild(s);
    case Rule::BreakpointCommand:
        return breakpointCommand(s);
    case Rule::NotConnected:
        return notConnected(s);
    case Rule::Connect:
        return canConnect(s);
    case Rule::Disconnect:
        return canDisconnect(s);
    case Rule::StackWindow:
        return stackWindow(s);
    case Rule::PeriphIndexed:
        return peripheralWindow(s, index);
    case Rule::UsbFifo:
        return usbFifoWindow(s, index);
    case Rule::Adc0DpwmWindow:
        return adc0DpwmWindow(s);
    case Rule::E2promWindow:
        return e2promWindow(s);
    case Rule::ConnectedNotBusy:
        return connectedNotBusy(s);
    case Rule::Watchpoints:
        return canSetWatchpoints(s);
    case Rule::AllowModifiedDebug:
        return allowModifiedDebug(s);
    case Rule::LoadSymbols:
        return canLoadSymbols(s);
    case Rule::EraseCodeSpace:
        return canEraseCodeSpace(s);
    case Rule::CloseAll:
        return canCloseAll(s);
    case Rule::CloseProject:
        return canCloseProject(s);
    case Rule::Idle:
        return idle(s);
    case Rule::WatchDefault:
        return canAddDefaultWatch(s);
    case Rule::DebugModeSwitch:
        return canSwitchDebugMode(s);
    case Rule::VerifyDevice:
        return canVerifyDevice(s);
    case Rule::BrowseLoaded:
        return browseLoaded(s);
    case Rule::GoBack:
        return canGoBack(s);
    case Rule::GoForward:
        return canGoForward(s);
    case Rule::References:
        return hasReferences(s);
    case Rule::DaisytabTerminal:
        return canOpenDaisytabTerminal(s);
    case Rule::UpdateCheck:
        return canCheckForUpdates(s);
    case Rule::UserTool:
        return userTool(s, index);
    case Rule::RecentProject:
        return recentProject(s, index);
    }
    // Reached by a value with no case above; such a command stays disabled.
    return alwaysDisabled(s);
}

// The mark is independent of the enabled state, so a disabled command can still show as checked.
// Window marks look up the command id itself, while CurrentRecent and PeriphVisible compare the
// index.
bool evaluateMark(MarkRule markRule, const FrameState &s, int id, int index)
{
    switch (markRule) {
    case MarkRule::None:
        return false;
    case MarkRule::WindowVisible:
        return s.windowVisible(id);
    case MarkRule::PeriphVisible:
        // A window that is visible but lies beyond the identified chip's count gets no mark: with
        // a count of 3, index 3 stays unmarked.
        return s.windowVisible(id) && index < s.peripheralWindowCount;
    case MarkRule::FlashPersist:
        return s.flashPersist;
    case MarkRule::SmartDownload:
        return s.smartDownload;
    case MarkRule::ConnectBeforeOpen:
        return s.connectBeforeOpen;
    case MarkRule::LoadRecentProject:
        return s.loadRecentProject;
    case MarkRule::ShowAscii:
        return s.showAscii;
    case MarkRule::AutoOpenOn:
        return s.disassemblyAutoOpen;
    case MarkRule::AutoOpenOff:
        // The exact opposite of AutoOpenOn, so one of the two is marked at any time. The watch
        // base pair works alike; ExternalHex and ExternalDecimal read separate flags and may both
        // be clear.
        return !s.disassemblyAutoOpen;
    case MarkRule::SuspendCan0:
        return s.suspendCan0OnHalt;
    case MarkRule::WatchHex:
        return s.watchBaseHex;
    case MarkRule::WatchDecimal:
        return !s.watchBaseHex;
    case MarkRule::ExternalHex:
        return s.externalViewHex;
    case MarkRule::ExternalDecimal:
        return s.externalViewDecimal;
    case MarkRule::CurrentRecent:
        // The default of -1 matches no entry, so nothing is marked until a recent project is
        // current.
        return index == s.currentRecentProject;
    case MarkRule::TerminalClearSent:
        return s.terminalClearSentData;
    case MarkRule::TerminalAutoSend:
        return s.terminalAutoSend;
    case MarkRule::TerminalBufferedSend:
        return s.terminalBufferedSend;
    }
    return false;
}

CommandState evaluate(const resources::CommandRow &row, const FrameState &s, int id)
{
    const bool isRange = row.count > 1;
    // In a range the index is the distance from the first id: with row.id 500 and count 4, id 502
    // gives 2. A single row takes its fixed ruleArg instead.
    const int index = isRange ? id - row.id : row.ruleArg;
    CommandState state = evaluateRule(row.rule, s, index);
    state.checked = evaluateMark(row.markRule, s, id, index);
    return state;
}

} // namespace qm::commands
