#pragma once

#include "app/ide_settings.h"
#include "app/commands/frame_state.h"
#include "app/output_control_bar.h"
#include "editor/editor_host.h"
#include "editor/workspace_host.h"
#include "platform/busy_pump.h"
#include "platform/message_pump.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QLabel;
class QToolBar;
class QMdiArea;

namespace qm::adapter {
class AdapterConnection;
class TargetLink;
class ToolHost;
} // namespace qm::adapter
namespace qm::debug {
class CBPIF;
class DebugSession;
} // namespace qm::debug
namespace qm::devices {
class DeviceSession;
struct TargetDeviceRecord;
} // namespace qm::devices
namespace qm::editor {
class DocumentManager;
} // namespace qm::editor
namespace qm::objfiles {
class CBrowseInfo;
class CSymFile;
} // namespace qm::objfiles
namespace qm::platform {
class ProgressDialogDisplay;
} // namespace qm::platform
namespace qm::toolchain {
class BuildManager;
struct ProjectBuildConfig;
struct ProjectGroup;
} // namespace qm::toolchain
namespace qm::views {
class DebugBar;
class DebugWindows;
class DeviceWindows;
class WatchControlBar;
} // namespace qm::views

namespace qm::app {

class AdapterToolCommands;
class BuildCommands;
class CommandHub;
class ConnectCommands;
class PeripheralCommands;
class DebugCommands;
class EngineeringCommands;
class DownloadEnvironment;
class EngineeringTools;
struct CommandLineOptions;
class EditorCommands;
class FindInFilesCommand;
class WindowRunHost;
class ProjectWorkspaceWnd;
class NavigationHost;
class SessionDisplayHost;
class SourceNavigation;
class SpecialMemoryCommands;
class WatchCommands;
class WindowCommands;

// The single main window and the composition root: it creates one controller per subsystem
// (debug session, adapter connection, documents, build, debug windows) and one command set per
// subsystem, wires them, and owns the bars and the settings. Callers ask it for a controller or
// a command set; what the documents and the workspace ask of it goes through their interfaces.
class CMainFrame : public QMainWindow,
                   public OutputHost,
                   public editor::EditorHost,
                   public editor::WorkspaceHost
{
    Q_OBJECT
public:
    // Ids of the status-bar panes, in order; pane 0 is the message pane.
    static constexpr std::array<int, 12> StatusPaneIds
        = {0, 62095, 61930, 61920, 61954, 61921, 62129, 22579, 59137, 59138, 59140, 59139};

    CMainFrame();
    ~CMainFrame() override;

    // Creates the controllers, buffers, bars and windows in their fixed order; false ends the
    // start-up.
    bool OnCreate();

    void OpenWorkspaceFile(const std::string &path);
    void LoadLastProject();
    void ImportProjectXmlFile(const std::string &path);
    void InitDialogFoldersFromLastProject();

    // Settings: applied at start-up, written back by the close.
    void applySettings(const IdeSettings &settings);
    IdeSettings &settings() { return m_settings; }
    void setProfileSection(ProfileSection *section) { m_profile = section; }
    void ApplyDebugWindowFont() override;
    // The browse information of the project's output, after a build or a workspace open.
    void LoadBrowseInfo() override;

    // Project values the frame carries (app/workspace_host.cpp). Watch lists are pages 1
    // and 2, watch bases pages 0 and 1, as the workspace numbers them.
    void SetStepIncrement(int increment);
    int GetStepIncrement() const;
    void SetDisassemblyAutoView(int on);
    int GetDisassemblyAutoView() const;
    void SetPendingWatchList(const std::vector<editor_model::WatchEntry> &list, int page);
    std::vector<editor_model::WatchEntry> GetWatchList(int page) const;
    void SetWatchBase(int page, int base);
    int GetWatchBase(int page) const;
    void SetMultiDeviceJtag(const toolchain::ProjectBuildConfig &record);
    /// The symbol file's vendor and source search follow the open project; false unbinds.
    void bindSymbolContext(bool bound);

    // Long operations wait through these, so the interface stays alive; while one waits the
    // frame counts as busy: commands that would tear down what it uses stay disabled, and a
    // close is put off until the wait has ended.
    void PumpMessages() { m_pump.PumpMessages(); }
    int WaitTicks(int milliseconds);
    bool isBusy() const { return m_pump.isBusy(); }
    platform::BusyPump &busyPump() { return m_pump; }
    platform::TimerService &timers() { return m_timers; }

    // The frame state the update rules read, taken afresh for every evaluation from the
    // controllers' snapshots.
    commands::FrameState frameState() const;
    CommandHub *hub() const { return m_hub.get(); }
    const QList<QToolBar *> &toolBars() const { return m_toolBars; }

    // The controllers.
    debug::DebugSession &debugSession() const { return *m_debug; }
    adapter::AdapterConnection &adapterConnection() const { return *m_adapter; }
    editor::DocumentManager &documents() const { return *m_documents; }
    toolchain::BuildManager &buildManager() const { return *m_build; }
    views::DebugWindows &debugWindows() const { return *m_windows; }
    FindInFilesCommand &findInFiles() const { return *m_findInFiles; }

    // The command sets.
    BuildCommands &buildCommands() const { return *m_buildCommands; }
    ConnectCommands &connectCommands() const { return *m_connectCommands; }
    DebugCommands &debugCommands() const { return *m_debugCommands; }
    EngineeringCommands &engineeringCommands() const { return *m_engineeringCommands; }
    WatchCommands &watchCommands() const { return *m_watchCommands; }
    EditorCommands &editorCommands() const { return *m_editorCommands; }
    WindowCommands &windowCommands() const { return *m_windowCommands; }
    SourceNavigation &sourceNavigation() const { return *m_navigation; }
    /// What the editor's context menu stored when it last opened.
    const editor::EditorContextRecord &contextRecord() const { return m_contextRecord; }
    AdapterToolCommands &adapterToolCommands() const { return *m_adapterToolCommands; }
    /// What the engineering dialogs ask of the program.
    adapter::ToolHost &toolHost() const;

    // Accessors for the other subsystems and the tests.
    OutputControlBar *outputBar() const { return m_wndOutput; }
    ProjectWorkspaceWnd *projectBar() const { return m_wndProject; }
    QMdiArea *mdiArea() const { return m_mdiArea; }
    // Null for an index outside the panes.
    QLabel *statusPane(int index) const;
    const std::string &version() const { return m_strVersion; }
    const std::string &helpFile() const { return m_strHelpFile; }
    const std::string &programFolder() const { return m_programFolder; }
    void setProgramFolder(const std::string &folder);
    bool focusRegained() const { return m_bFocusRegained; }
    void clearFocusRegained() { m_bFocusRegained = false; }

    // The start-up switches, after the settings are read: they override the stored adapter,
    // port and interface for this run, open a workspace or make a record for an object file,
    // and may connect and download it. True when a project was opened or made.
    bool ParseCommandLineOptions(const CommandLineOptions &options);
    views::DeviceWindows &deviceWindows() const { return *m_deviceWindows; }

signals:
    // The frame regained the focus and the event loop is idle again: time for the check for
    // files changed outside.
    void idleAfterFocusRegained();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The frame's answers to the output window, the documents and the workspace: reached
    // through those interfaces only.

    // Close handling: false when the user cancelled (nothing is written then).
    bool QuerySaveProject() override;
    void ResetSessionState() override;
    void FreeBuildConfig() override;
    void FixLegacyTitle() override;
    void ClearOutput() override;
    void ClearListOutput() override;
    // WorkspaceHost: a closed project takes its breakpoints along.
    void RemoveAllBreakpoints() override;
    // A closed project leaves no watchpoint armed in the chip and no debug window open, but
    // for the E2PROM and the external memory windows.
    void ClearWatchpointSlots() override;
    void HideDebugWindows() override;
    // OutputHost
    int projectVendor() const override;
    void locateBuildError(const std::string &line, const std::string &lineAbove,
                          const std::string &extra) override;
    void pushNavigationEntry(bool toBack, bool clearForward) override;
    void openFileFromOutput(const std::string &path) override;
    void goToFileLine(int line, const std::string &module, const std::string &file) override;
    // EditorHost: what the documents and views ask of the frame.
    bool isConnected() const override;
    // WorkspaceHost: what the workspace manager asks of the frame.
    QWidget *mainWindow() const override { return const_cast<CMainFrame *>(this); }
    std::vector<editor::ControlBar> controlBars() const override;
    void applyBarStyle(QWidget *bar, std::uint32_t style) override;
    toolchain::ProjectBuildConfig &NewBuildConfig() override;
    void setProjectName(const std::string &path) override { m_settings.projectName = path; }
    void ClearExtRegWindows() override;
    // The project view and the line table, emptied when the project closes.
    void ResetProjectView() override;
    void RefreshProjectTree() override;
    void ClearProjectTree() override;
    void ResetLineTable() override;
    editor_model::ProjectFrameValues frameValues() const override;
    void applyProjectValues(const editor_model::ProjectLoadResult &values) override;
    std::optional<editor_model::WorkspaceIdentity> connectedIdentity() const override;
    bool loadDeviceFor(const editor_model::WorkspaceIdentity &identity) override;
    void ClearWatchWindow() override;
    void FlushPendingWatchLists() override;
    int adapterKind() const override;
    void SetUsbPowerSetting(int power) override;
    void InitDialogFoldersFromProject() override;
    void SetFolderSyncEnabled(bool enabled) override;
    void verifyWriteOnceDevice() override;
    bool symbolsLoaded() const override;
    bool browseLoaded() const override;
    void postCommand(int id) override;
    void storeContextRecord(const editor::EditorContextRecord &record) override;
    void showContextMenu(const editor_model::EditorContextMenuTexts &texts, int globalX,
                         int globalY) override;
    // The documents' and workspaces' file dialogs share the project files' remembered folder.
    std::string dialogFolder() const override;
    void rememberDialogFolder(const std::string &folder) override;
    bool makeNumberedBackup(const std::string &path) override;
    // Until run control keeps the PC line and the breakpoint list, there are none to show.
    std::optional<int> pcLineIn(const std::string &) const override { return std::nullopt; }
    std::optional<bool> breakpointAt(const std::string &, int) const override
    {
        return std::nullopt;
    }
    bool targetBusy() const override;
    void checkFilesAgainLater() override;
    void sourceReloaded(const std::string &path) override;
    toolchain::ProjectBuildConfig *buildConfig() const override;
    void SetProjectModified(bool modified) override;
    bool projectModified() const override;
    // WorkspaceHost: the project's adapter, interface and strobe go through the connection
    // commands.
    bool SelectAdapter(int kind) override;
    void SelectDebugInterface(int selector) override;
    void SetC2StrobeTime(int value) override;
    void UpdateConnectAndRunCommands() override;
    int ReadPcAndShowSource() override;

    void CreateTargetDevice();
    void createStatusBar();
    void createDockBars();
    void writeSettingsOnClose();
    void createCommands();
    void wireDownloadRoad();
    void wireDebugWindows();
    void wireConnection();

    // Identity and paths.
    std::string m_strVersion;
    std::string m_programFolder;
    std::string m_strHelpFile;

    // Settings held between start-up and close.
    IdeSettings m_settings;
    ProfileSection *m_profile = nullptr;

    // Waits, and a close put off while one runs.
    platform::BusyPump m_pump;
    platform::TimerService m_timers;
    bool m_closePending = false;
    bool m_bFocusRegained = false;

    // The controllers. The adapter connection goes last: it holds the locks of the adapter
    // threads from before any thread can start until after every thread has ended.
    std::unique_ptr<platform::ProgressDialogDisplay> m_progress;
    std::unique_ptr<adapter::AdapterConnection> m_adapter;
    // The build commands own the build they host.
    std::unique_ptr<BuildCommands> m_buildCommands;
    std::unique_ptr<DownloadEnvironment> m_downloadEnvironment;
    std::unique_ptr<EngineeringTools> m_engineeringTools;
    toolchain::BuildManager *m_build = nullptr;
    std::unique_ptr<FindInFilesCommand> m_findInFiles;
    std::unique_ptr<debug::DebugSession> m_debug;
    std::unique_ptr<editor::DocumentManager> m_documents;
    std::unique_ptr<views::DebugWindows> m_windows;
    std::unique_ptr<WindowRunHost> m_runHost;
    std::unique_ptr<DebugCommands> m_debugCommands;
    std::unique_ptr<EngineeringCommands> m_engineeringCommands;
    std::unique_ptr<ConnectCommands> m_connectCommands;
    std::unique_ptr<PeripheralCommands> m_peripheralCommands;
    std::unique_ptr<EditorCommands> m_editorCommands;
    std::unique_ptr<WindowCommands> m_windowCommands;
    std::unique_ptr<WatchCommands> m_watchCommands;
    std::unique_ptr<SpecialMemoryCommands> m_specialMemoryCommands;
    std::unique_ptr<NavigationHost> m_navigationHost;
    std::unique_ptr<SourceNavigation> m_navigation;
    std::unique_ptr<AdapterToolCommands> m_adapterToolCommands;

    // Commands, menus and tool bars.
    std::unique_ptr<CommandHub> m_hub;
    QList<QToolBar *> m_toolBars;

    // Windows.
    QMdiArea *m_mdiArea = nullptr;
    OutputControlBar *m_wndOutput = nullptr;
    ProjectWorkspaceWnd *m_wndProject = nullptr;
    std::array<QLabel *, 12> m_statusPanes{};

    // Project values no subsystem holds yet, kept so they travel from an open to the next
    // save.
    editor_model::ProjectFrameValues m_carriedValues;
    // The editor's context menu record, kept here until its own subsystem holds it.
    editor::EditorContextRecord m_contextRecord;
    // The debug session's status panes, command swaps and PC line, over the hub and documents.
    std::unique_ptr<SessionDisplayHost> m_sessionDisplay;
    // The identified chip's peripheral windows.
    std::unique_ptr<views::DeviceWindows> m_deviceWindows;
};

} // namespace qm::app
