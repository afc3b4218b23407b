#pragma once

#include "app/command_hub.h"
#include "editor/workspace_host.h"

#include <QFont>
#include <QList>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

class QMainWindow;
class QNetworkAccessManager;
class QToolBar;

namespace qm::debug {
class DebugSession;
} // namespace qm::debug
namespace qm::editor {
class CCustomWrkspcEx;
} // namespace qm::editor
namespace qm::views {
class DebugWindows;
} // namespace qm::views

namespace qm::app {

class OutputControlBar;
class ProjectWorkspaceWnd;
class UpdateCheck;
struct IdeSettings;

/// The View commands of the memory and Disassembly windows, with the windows' bar ids.
std::span<const std::pair<int, int>> memoryWindowCommands();

/// Opens the help page `file`, or the page of a dialog's topic beside it, in the desktop's
/// viewer; a missing page or a refused open says so. False then.
bool openHelp(const std::string &file, const std::string &topic);
/// The page of `topic` ("::/html\\name.htm"): name.html in the folder of `file`.
std::string helpTopicPage(const std::string &file, const std::string &topic);

// The window commands: the debug windows' and the docked bars' toggles, the tool-bar dialogs,
// Clear Window, the help and the update check.
// The window and its bars are the frame's and outlive the set.
// User-interface thread only.
class WindowCommands final : private editor::WorkspaceObserver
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

    /// helpFile is read at each help command: it follows the program folder. The settings
    /// give the update check its addresses, the version what it looks for.
    WindowCommands(Windows windows, debug::DebugSession &debug, const std::string &helpFile,
                   IdeSettings &settings, const std::string &version);
    ~WindowCommands() override;

    /// Also follows the project's life in the workspace: the debug windows' part.
    void registerWith(CommandHub &hub, editor::CCustomWrkspcEx &workspace);

    void OnViewOutput();
    void OnViewProject();
    void OnToolbars();
    void OnToolbarConfiguration();
    void OnToolbarExtendedStyles();
    void OnHelp();
    /// Starts the update check and returns; the reply's handler answers.
    void CheckForUpdates();
    bool updateCheckRunning() const;
    /// Tests put in a check on a manager of their own, with a short time-out.
    void setUpdateCheck(std::unique_ptr<UpdateCheck> check);

    /// The whole transfer's time-out of the update check.
    static constexpr int kUpdateTimeoutMs = 10000;

    void OnToggleStack();
    void OnDebugWindowFont();
    void OnShowAscii();
    void OnLoadRecentProject();

    /// The font of every debug window's grids, tree and address boxes, and of the output
    /// panes; windows made later for a chip take it when they are made.
    void ApplyFontToDebugWindows(const QFont &font);
    /// The stored "Typeface", "Pitch" and "CharSet", when they make a font.
    void ApplyDebugWindowFont();
    /// "Show Ascii in Memory Windows" in the memory windows' grids.
    void SetMemoryWindowsOption(bool showAscii);
    /// A memory grid's dock or undock command; only the RAM window moves.
    void DockOrFloatViewer(int viewerId, bool dockable);

private:
    // A load or a close clears the external register windows; a closed project leaves no
    // debug window open, but for the E2PROM and the external memory windows.
    void projectOpening(const editor::ProjectOpening &opening) override;
    void projectLoaded(const editor::ProjectLoad &load, editor::LoadStep step) override;
    void projectSaving(editor_model::ProjectFrameValues &values) override;
    void projectOpened(bool fromDialog) override;
    void projectClosing() override;
    void projectClosed() override;

    // A debug window opened while the target is connected and halted takes edits.
    bool targetHalted() const;

    Windows m_windows;
    debug::DebugSession &m_debug;
    IdeSettings &m_settings;
    const std::string &m_helpFile;
    const std::string &m_version;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<UpdateCheck> m_updateCheck;
    int m_fontSize = 0; ///< the chosen size lasts for the run; the settings keep none
    std::optional<QFont> m_font;
    HandlerToken m_handlers;
};

} // namespace qm::app
