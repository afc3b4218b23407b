#pragma once

#include "app/commands/command_state.h"
#include "app/commands/frame_state.h"
#include "resources/command_rule.h"

namespace qm::resources {
struct CommandRow;
}

namespace qm::commands {

// The shared update rules, one per meaning. Each reads only the state it is given.
CommandState alwaysEnabled(const FrameState &s);
CommandState alwaysDisabled(const FrameState &s);
CommandState notBusy(const FrameState &s);
CommandState canRun(const FrameState &s);
CommandState canStop(const FrameState &s);
CommandState canRunToCursor(const FrameState &s);
CommandState canStopStepping(const FrameState &s);
CommandState connectedIdle(const FrameState &s);
CommandState canDownload(const FrameState &s);
CommandState watchTypeAllowed(const FrameState &s);
CommandState notBuilding(const FrameState &s);
CommandState canStopBuild(const FrameState &s);
CommandState breakpointCommand(const FrameState &s);
CommandState notConnected(const FrameState &s);
CommandState canConnect(const FrameState &s);
CommandState canDisconnect(const FrameState &s);
CommandState stackWindow(const FrameState &s);
CommandState connectedNotBusy(const FrameState &s);
CommandState canSetWatchpoints(const FrameState &s);
CommandState allowModifiedDebug(const FrameState &s);
CommandState canLoadSymbols(const FrameState &s);
CommandState canEraseCodeSpace(const FrameState &s);
CommandState canCloseAll(const FrameState &s);
CommandState canCloseProject(const FrameState &s);
CommandState idle(const FrameState &s);
CommandState canAddDefaultWatch(const FrameState &s);
CommandState canSwitchDebugMode(const FrameState &s);
CommandState canVerifyDevice(const FrameState &s);
CommandState browseLoaded(const FrameState &s);
CommandState canGoBack(const FrameState &s);
CommandState canGoForward(const FrameState &s);
CommandState hasReferences(const FrameState &s);
CommandState canCheckForUpdates(const FrameState &s);
CommandState canOpenDaisytabTerminal(const FrameState &s);
CommandState peripheralWindow(const FrameState &s, int index);
CommandState usbFifoWindow(const FrameState &s, int index);
/// The windows of a set only some chips have: disabled on the others, so no command reaches
/// registers another chip keeps at those addresses.
CommandState adc0DpwmWindow(const FrameState &s);
CommandState e2promWindow(const FrameState &s);
CommandState userTool(const FrameState &s, int index);
CommandState recentProject(const FrameState &s, int index);

/// The enabled state of rule for the command id (index: position inside a range or the row's
/// rule argument).
CommandState evaluateRule(resources::Rule rule, const FrameState &s, int index = 0);
/// The mark of markRule for the command id.
bool evaluateMark(resources::MarkRule markRule, const FrameState &s, int id, int index = 0);
/// Rule and mark of one command of the table (id may lie inside a range row).
CommandState evaluate(const resources::CommandRow &row, const FrameState &s, int id);

} // namespace qm::commands
