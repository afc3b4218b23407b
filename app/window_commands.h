#pragma once

#include "app/command_hub.h"

#include <QList>

#include <span>
#include <string>
#include <utility>

class QMainWindow;
class QToolBar;

namespace qm::adapter {
class AdapterConnection;
} // namespace qm::adapter
namespace qm::debug {
class DebugSession;
} // namespace qm::debug
namespace qm::views {
class DebugWindows;
} // namespace qm::views

namespace qm::app {

class OutputControlBar;
class ProjectWorkspaceWnd;

/// The View commands of the memory and Disassembly windows, with the windows' bar ids.
std::span<const std::pair<int, int>> memoryWindowCommands();

/// Opens the help file, at the topic when one is given; a missing file or a refused open says
/// so. False then.
bool openHelp(const std::string &file, const std::string &topic);

// The window commands: the debug windows' and the docked bars' toggles, the tool-bar dialogs,
// Clear Window and the help. The window and its bars are the frame's and outlive the set.
// User-interface thread only.
class WindowCommands
{
public:
    struct Windows
    {
        QMainWindow &window;
        const QList<QToolBar *> &toolBars;
        OutputControlBar &output;
        ProjectWorkspaceWnd &project;
        views::DebugWindows &debugWindows;
    };

    /// helpFile is read at each help command: it follows the program folder.
    WindowCommands(Windows windows, const adapter::AdapterConnection &adapter,
                   const debug::DebugSession &debug, const std::string &helpFile);

    void registerWith(CommandHub &hub);

    void OnViewOutput();
    void OnViewProject();
    void OnToolbars();
    void OnToolbarConfiguration();
    void OnToolbarExtendedStyles();
    void OnHelp();

private:
    // A debug window opened while the target is connected and halted takes edits.
    bool targetHalted() const;

    Windows m_windows;
    const adapter::AdapterConnection &m_adapter;
    const debug::DebugSession &m_debug;
    const std::string &m_helpFile;
    HandlerToken m_handlers;
};

} // namespace qm::app
