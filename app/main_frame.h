#pragma once

#include "app/ide_settings.h"
#include "app/commands/frame_state.h"
#include "editor/editor_host.h"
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
class FilesChangedCheck;
class FindInFilesCommand;
class FrameEditorHost;
class FrameOutputHost;
class FrameWorkspaceHost;
class WindowRunHost;
class OutputControlBar;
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
// a command set; what the documents, the workspace and the output window ask goes to the
// hosts it wires them to.
class CMainFrame : public QMainWindow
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
    void setProfileSection(ProfileSection *section);

    // Long operations wait through these, so the interface stays alive; while one waits the
    // frame counts as busy: commands that would tear down what it uses stay disabled, and a
    // close is put off until the wait has ended.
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
    WindowCommands &windowCommands() const { return *m_windowCommands; }
    AdapterToolCommands &adapterToolCommands() const { return *m_adapterToolCommands; }
    /// What the engineering dialogs ask of the program.
    adapter::ToolHost &toolHost() const;

    // What the documents and the workspace manager ask.
    editor::EditorHost &editorHost() const;
    FrameWorkspaceHost &workspaceHost() const { return *m_workspaceHost; }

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
    bool focusRegained() const;
    void clearFocusRegained();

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
    FilesChangedCheck *m_filesCheck = nullptr;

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

    // The editor's context menu record, kept here until its own subsystem holds it.
    editor::EditorContextRecord m_contextRecord;
    // The debug session's status panes, command swaps and PC line, over the hub and documents.
    std::unique_ptr<SessionDisplayHost> m_sessionDisplay;
    // The identified chip's peripheral windows.
    std::unique_ptr<views::DeviceWindows> m_deviceWindows;
    // The output window's, the documents' and the workspace manager's hosts, made once every
    // part they reach exists.
    std::unique_ptr<FrameOutputHost> m_outputHost;
    std::unique_ptr<FrameEditorHost> m_editorHost;
    std::unique_ptr<FrameWorkspaceHost> m_workspaceHost;
};

} // namespace qm::app
