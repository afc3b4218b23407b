/*
 * Builds and owns the IDE's main window and joins the adapter link, the debug session, the
 * documents, the tool windows and the command objects into one application. OnCreate makes these
 * parts in dependency order, because many take references to earlier ones, and the destructor
 * takes them apart in an explicit order of its own. The command hub is given frameState as its
 * source, which gathers a fresh picture from the parts' snapshots. Operations may wait in a nested
 * event pump, so a close that arrives meanwhile is refused and repeated later. Settings live in
 * m_settings and are written when the window closes.
 */
#include "main_frame.h"

#include "adapter/adapter_connection.h"
#include "adapter/target_ram.h"
#include "app/adapter_tool_commands.h"
#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/connect_commands.h"
#include "app/peripheral_commands.h"
#include "app/cool_ex_dialog.h"
#include "app/debug_commands.h"
#include "app/download_environment.h"
#include "app/editor_commands.h"
#include "app/engineering_commands.h"
#include "app/engineering_tools_p.h"
#include "app/find_in_files_command.h"
#include "app/frame_hosts_p.h"
#include "app/output_control_bar.h"
#include "app/project_workspace_wnd.h"
#include "app/run_control_host_p.h"
#include "app/session_display_host_p.h"
#include "app/source_navigation.h"
#include "app/source_navigation_host_p.h"
#include "app/special_memory_commands.h"
#include "app/startup_options.h"
#include "app/status_pane_row_p.h"
#include "app/string_messages.h"
#include "app/toolbar_dialogs.h"
#include "app/watch_commands.h"
#include "app/window_commands.h"
#include "app/workspace_host_p.h"
#include "debug/debug_session.h"
#include "debug/watchpoints.h"
#include "debug/source_breakpoints.h"
#include "debug/gui/dl_progress.h"
#include "debug/gui/download_dlg.h"
#include "devices/device_session.h"
#include "devices/family_capabilities.h"
#include "devices/peripheral_windows.h"
#include "editor/document_manager.h"
#include "editor/source_doc_template.h"
#include "editor/tabs_dialog.h"
#include "editor/workspace_manager.h"
#include "editor/zed_view.h"
#include "objfiles/object_context.h"
#include "platform/folders.h"
#include "platform/gui/modal_dialog.h"
#include "platform/gui/progress_dialog_display.h"
#include "platform/hid_library.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "resources/command_ids.h"
#include "resources/command_table.h"
#include "resources/string_table.h"
#include "toolchain/build_manager.h"
#include "views/debug_windows.h"
#include "views/rn_reg_wnd.h"
#include "views/session_passes.h"
#include "views/symbol_view.h"
#include "views/device_windows.h"
#include "views/periph_wnd.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace qm::app {

// Sets only what needs no other part, such as titles, folders and the focus check. The adapter,
// the session and the windows are made in OnCreate, which can report failure where a constructor
// could not return a result.
CMainFrame::CMainFrame()
{
    setObjectName("MainFrame");
    m_strVersion = "5.18.00";
    setProgramFolder(platform::programFolder().string());
    setWindowTitle("Quillmark IDE");
    m_filesCheck = new FilesChangedCheck(this);
    connect(m_filesCheck, &FilesChangedCheck::due, this, &CMainFrame::idleAfterFocusRegained);
    // A close refused during a wait is asked again once the wait has ended.
    m_pump.setIdleAgain([this] {
        if (!m_closePending)
            return;
        m_closePending = false;
        // The zero timer lets close() run from the event loop after this callback has returned,
        // not from inside the pump. The flag is cleared first, so one refused close leads to one
        // repeat, and closeEvent can set it again if another wait has begun.
        QTimer::singleShot(0, this, [this] { close(); });
    });
}

// Keeps the folder as given and derives the help path from it, in the platform's own separators: a
// folder of C:/ide gives C:\ide\help\index.html on Windows. The constructor calls it, so both
// strings are filled before OnCreate passes them on.
void CMainFrame::setProgramFolder(const std::string &folder)
{
    m_programFolder = folder;
    const QDir dir(QString::fromStdString(folder));
    m_strHelpFile = QDir::toNativeSeparators(dir.filePath("help/index.html")).toStdString();
}

// Creates the parts in an order that follows their references: a line that dereferences a member
// relies on an earlier line having made it. Returns false if the session cannot get its image
// memory. At that point only the progress display, the adapter and the session exist, so the
// destructor has to cope with the others being null.
bool CMainFrame::OnCreate()
{
    m_progress = std::make_unique<platform::ProgressDialogDisplay>(this);
    // The connection is built on the pump and the progress display, so the display is made first.
    // The settings follow at once, because createDevice below reads the debug interface back from
    // the connection.
    m_adapter = std::make_unique<adapter::AdapterConnection>(m_pump, *m_progress);
    m_adapter->setSettings(adapterSettingsOf(m_settings));
    objfiles::ObjectContext context;
    // The session's object file code gets its error output as a callback, which keeps the choice
    // of a message box here in the frame.
    context.message = [](const std::string &text, const std::string &caption) {
        platform::messageBox({text, caption, platform::Buttons::Ok, platform::Icon::Error, {}});
    };
    m_debug = std::make_unique<debug::DebugSession>(std::move(context));
    if (!m_debug->allocateImages()) {
        platform::ShowMessage("Could not allocate required memory!", platform::Icon::None,
                              platform::Buttons::Ok);
        return false;
    }
    m_debug->createDevice(m_adapter->settings().debugInterface);

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setViewMode(QMdiArea::TabbedView);
    m_mdiArea->setTabsClosable(true);
    m_mdiArea->setTabsMovable(true);
    m_mdiArea->setDocumentMode(true);
    setCentralWidget(m_mdiArea);
    // The area passes null when no subwindow is active any more; the title then falls back to the
    // plain product name, as it does for a document with an empty title.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *w) {
        const QString doc = w ? w->windowTitle() : QString();
        setWindowTitle(doc.isEmpty() ? QString("Quillmark IDE")
                                     : QString("Quillmark IDE - [%1]").arg(doc));
    });
    m_documents = std::make_unique<editor::DocumentManager>(*m_mdiArea, this);
    m_windows = std::make_unique<views::DebugWindows>(*this);

    // The hub and the status panes come before the document callbacks below, which write to pane 7
    // and register commands, and before the command objects, which receive the hub by reference.
    createCommands();
    createStatusBar();
    m_documents->setCaretSink([this](int line, int column) {
        m_statusPanes[7]->setText(QString("Ln %1, Col %2").arg(line).arg(column));
    });
    // For each view announced by the document manager the accelerators are installed on it and its
    // handlers moved into the hub, with the view's address passed along beside the command id.
    m_documents->setViewListener([this](editor::CZedView &view) {
        m_hub->installEditorAccelerators(&view);
        for (auto &[id, handler] : view.commandHandlers())
            m_hub->setHandler(id, &view, std::move(handler));
    });
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks
                   | QMainWindow::AllowNestedDocks);
    // The output and project bars must exist before BuildCommands is made, as both are
    // dereferenced in its parts.
    createDockBars();
    m_buildCommands = std::make_unique<BuildCommands>(BuildCommands::Parts{
        *this, m_pump, *m_adapter, *m_debug, *m_documents, *m_hub, *m_wndOutput, *m_wndProject,
        m_settings, m_strHelpFile, m_programFolder});
    // A borrowed pointer: the build manager belongs to m_buildCommands. The destructor therefore
    // clears m_build just before it frees the owner.
    m_build = &m_buildCommands->build();
    connectProjectTree(*m_wndProject, {*m_hub, *m_documents, *m_build, *m_buildCommands});
    m_engineeringTools = std::make_unique<EngineeringTools>(EngineeringTools::Parts{
        *this, *m_debug, *m_documents, *m_build, *m_buildCommands, m_pump});
    m_windows->createViewers();
    // Runs while m_deviceWindows and m_watchCommands are still unset. The callbacks installed
    // there look these members up when called, not when bound.
    wireDebugWindows();
    m_findInFiles = std::make_unique<FindInFilesCommand>(
        FindInFilesCommand::Parts{*this, *m_mdiArea, *m_wndOutput, *m_hub, *m_build});

    // The menu bar comes after the bars, as the hub needs every window it toggles.
    m_hub->buildMenuBar(menuBar());
    m_hub->installAccelerators();
    m_windowCommands = std::make_unique<WindowCommands>(
        WindowCommands::Windows{*this, m_toolBars, *m_wndOutput, *m_wndProject, *m_windows},
        *m_debug, m_strHelpFile, m_settings, m_strVersion);
    m_windowCommands->registerWith(*m_hub, m_documents->workspaceManager());
    // Takes the find command by reference, so m_findInFiles has to be made earlier.
    m_editorCommands = std::make_unique<EditorCommands>(*this, *m_documents, *m_findInFiles,
                                                        m_programFolder);
    m_editorCommands->registerWith(*m_hub);
    m_navigationHost = std::make_unique<FrameNavigationHost>(
        FrameNavigationHost::Parts{*this, *m_debug, *m_documents, m_contextRecord});
    m_navigation = std::make_unique<SourceNavigation>(*m_navigationHost);
    m_navigation->registerWith(*m_hub, this);
    // An empty prompt means there is nothing to explain, and pane 0 goes back to its resting text.
    connect(m_hub.get(), &CommandHub::promptChanged, this, [this](const QString &text) {
        m_statusPanes[0]->setText(text.isEmpty() ? tr("Ready") : text);
    });
    // Makes the session display, the device windows and m_connectCommands. The build commands and
    // the run host below dereference the last of these, so this call cannot move further down.
    wireConnection();
    m_buildCommands->registerWith(*m_hub, *m_connectCommands);
    m_runHost = std::make_unique<WindowRunHost>(WindowRunHost::Parts{
        *this, *m_debug, *m_documents, *m_connectCommands, *m_hub, *m_build, m_pump});
    adapter::TargetLink &link = m_adapter->link();
    // Run control joins the adapter's protocol and state with the frame's timers and the run host,
    // so the host is made first. The destructor keeps the host until the session has released its
    // parts.
    m_debug->attachRunControl(link.protocol, link.state, m_timers, *m_runHost);
    m_debugCommands = std::make_unique<DebugCommands>(*this, *m_debug, *m_documents, *m_build,
                                                      m_settings, *m_wndOutput, toolHost());
    m_debugCommands->registerWith(*m_hub);
    m_engineeringCommands = std::make_unique<EngineeringCommands>(*this, *m_adapter, *m_debug,
                                                                  toolHost());
    m_engineeringCommands->registerWith(*m_hub);
    m_watchCommands = std::make_unique<WatchCommands>(WatchCommands::Parts{
        *this, *m_hub, *m_windows, *m_debug, *m_adapter, *m_documents, *m_build, m_settings,
        m_strHelpFile});
    m_watchCommands->registerWith(*m_hub);
    m_adapterToolCommands = std::make_unique<AdapterToolCommands>(*this, *m_adapter,
                                                                  *m_engineeringTools, *m_hub);
    m_adapterToolCommands->registerWith(*m_hub);
    m_specialMemoryCommands = std::make_unique<SpecialMemoryCommands>(
        SpecialMemoryCommands::Parts{*this, *m_windows, *m_debug, m_pump});
    m_specialMemoryCommands->registerWith(*m_hub);

    m_outputHost = std::make_unique<FrameOutputHost>(
        FrameOutputHost::Parts{*m_build, *m_buildCommands, *m_documents});
    m_wndOutput->setHost(m_outputHost.get());
    // The editor host needs the watch commands, and the workspace host below needs almost every
    // part, so both are made near the end. Only then can the document manager be given its hosts
    // and the frame's workspace subscription.
    m_editorHost = std::make_unique<FrameEditorHost>(FrameEditorHost::Parts{
        *this, *m_adapter, *m_debug, *m_hub, *m_build, m_settings, m_contextRecord,
        *m_watchCommands, *m_filesCheck});
    m_workspaceHost = std::make_unique<FrameWorkspaceHost>(FrameWorkspaceHost::Parts{
        *this, *m_adapter, *m_debug, *m_documents, *m_build, *m_buildCommands,
        *m_connectCommands, *m_windows, *m_wndOutput, *m_wndProject, m_settings, m_strVersion});
    m_documents->attachHosts(*m_editorHost, *m_workspaceHost);
    m_documents->workspaceManager().subscribe(editor::WorkspaceRole::Frame, *m_workspaceHost);
    return true;
}

// Dereferences without a test, so it may be called only after OnCreate has returned true.
editor::EditorHost &CMainFrame::editorHost() const
{
    return *m_editorHost;
}

// The section is not owned here, so it has to outlive its use in writeSettingsOnClose. A null
// section makes that method write nothing. The workspace host is told only if it already exists.
void CMainFrame::setProfileSection(ProfileSection *section)
{
    m_profile = section;
    if (m_workspaceHost)
        m_workspaceHost->setProfileSection(section);
}

// The pending state is kept in the FilesChangedCheck object that changeEvent notifies;
// clearFocusRegained resets it there.
bool CMainFrame::focusRegained() const
{
    return m_filesCheck->pending();
}

void CMainFrame::clearFocusRegained()
{
    m_filesCheck->clear();
}

// The debug windows read and write through the session's memory spaces; the download road
// and the flash engine tell them when the memory they show has changed.
namespace {

// The debug windows' PC, register bank and part, through the debug session; the part only
// while the adapter is connected.
class FrameDebugWindowsSource final : public views::DebugWindowsSource
{
public:
    FrameDebugWindowsSource(debug::DebugSession &debug, const adapter::AdapterConnection &adapter)
        : m_debug(debug)
        , m_adapter(adapter)
    { }
    std::uint32_t pc() const override { return std::uint32_t(m_debug.pc()); }
    std::int32_t readRegisterBank(std::uint8_t values[8]) override
    {
        return m_debug.ReadCurrentRegisterBank(values);
    }
    // Gives null if the adapter is not connected or the session has no device, so a caller must
    // test the pointer. Both tests are needed, as the session can hold a device without a link:
    // OnCreate calls createDevice before any connection is made.
    const devices::TargetDeviceRecord *device() const override
    {
        return m_adapter.isConnected() && m_debug.device() ? &m_debug.device()->record()
                                                           : nullptr;
    }
    // The stack calls hand the session's result code back unchanged; the view decides on it and
    // asks for the error text through reportStackError.
    std::int32_t readStack(debug::StackWindowRead &out) override
    {
        return m_debug.ReadStackWindow(out);
    }
    std::int32_t writeStack(const debug::StackState &edited, std::uint32_t mask) override
    {
        return m_debug.WriteStackWindow(edited, mask);
    }
    void reportStackError() override { ShowMessageId(61897); }

private:
    debug::DebugSession &m_debug;
    const adapter::AdapterConnection &m_adapter;
};

} // namespace

void CMainFrame::wireDebugWindows()
{
    // The windows see target memory through three callbacks: read, write and whether the adapter
    // is connected. Each goes through the frame's members at the time of the call, so the frame
    // and its session must still exist whenever a window uses them.
    views::BoundTargetMemory memory(
        [this](std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
               std::uint8_t code) {
            return m_debug->ReadTargetMemory(buffer, address, length, code);
        },
        [this](const std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
               std::uint8_t code) {
            return m_debug->WriteTargetMemory(buffer, address, length, code);
        },
        [this] { return m_adapter->isConnected(); });
    m_windows->bind({std::move(memory), m_debug->disassembler(),
                     std::make_shared<FrameDebugWindowsSource>(*m_debug, *m_adapter)});
    m_debug->setRegisterBankView(m_windows->registerWindow());
    // The device windows are handed over as a lookup because wireConnection creates them later.
    // Passing the pointer's value here would fix it at null.
    views::bindSessionPasses(*m_windows, [this] { return m_deviceWindows.get(); }, *m_debug);

    // The Symbol View follows each download and verify; a right click on one of its rows
    // keeps the symbol for the watch commands and offers them.
    if (m_wndProject) {
        views::SymbolView *symbols = m_wndProject->symbolView();
        m_windows->setSymbolView(symbols);
        symbols->setCandidateHandler(
            [this](const views::WatchCandidate &candidate, const QPoint &globalPos) {
                m_windows->setWatchCandidate(candidate);
                // The handler is installed before the watch commands are made, and the destructor
                // frees them before the frame's child windows go, so the pointer is tested on each
                // request.
                if (m_watchCommands)
                    m_watchCommands->noteSymbolViewRequest(candidate);
                QMenu *menu = m_hub->buildContextMenu(resources::MenuId::SymbolContext, this);
                // popup returns at once while the menu is still open, so the menu cannot be a
                // local object. This attribute makes Qt delete it when it closes; without it each
                // right click would leave a menu behind as a child of the frame.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(globalPos);
            });
    }
}

// The download road runs in the debug session over the adapter's link; the frame gives it the
// progress dialog, the Build pane, its waits and busy state, the Connect command, the windows
// and the project.
void CMainFrame::wireDownloadRoad()
{
    // Dereferences m_connectCommands and m_windows, which is why wireConnection calls this only
    // after making the connect commands. The session is then attached to the link together with
    // the services of this environment, which the frame keeps as a member.
    m_downloadEnvironment = std::make_unique<DownloadEnvironment>(DownloadEnvironment::Parts{
        *this, m_pump, *m_wndOutput, m_settings, *m_connectCommands, *m_debug, *m_windows,
        *m_adapter, *m_documents, *m_build, *m_buildCommands});
    m_debug->attachTarget(m_adapter->link(), m_downloadEnvironment->services());
}

// Valid once OnCreate has made the engineering tools; the debug and engineering commands receive
// this reference.
adapter::ToolHost &CMainFrame::toolHost() const
{
    return *m_engineeringTools;
}

// Frees the parts by hand, because they hold references to each other that the order of the
// members alone need not respect. Users go before what they use: workers first, then the hub, the
// command objects, the session, the documents and windows, and last the adapter. The null tests
// cover a frame whose OnCreate failed or never ran.
CMainFrame::~CMainFrame()
{
    // The adapter threads end first, while everything they could reach still exists; the
    // connection itself, with the threads' locks, goes last.
    if (m_adapter)
        m_adapter->stopThreads();
    // The terminal's file sender queues through the UART bridge: it has ended before the
    // connection that holds the bridge goes.
    m_adapterToolCommands.reset();
    // The search worker writes into the output bar: it ends before the bar goes.
    m_findInFiles.reset();
    // The session's display swaps commands through the hub: no run-state change reaches it
    // once the hub has gone.
    if (m_debug)
        m_debug->detachDisplay();
    m_hub.reset();
    if (m_windows)
        m_windows->freeDurnetBuffers();
    // The session lets go of its parts while the run host it was given in attachRunControl still
    // exists; the session object itself is freed only after the command objects that refer to it.
    if (m_debug)
        m_debug->releaseAll();
    m_runHost.reset();
    m_engineeringCommands.reset();
    m_debugCommands.reset();
    m_watchCommands.reset();
    m_specialMemoryCommands.reset();
    m_debug.reset();
    // Cleared before its owner is freed on the next line, so no dangling pointer stays in the
    // frame for the steps that follow.
    m_build = nullptr;
    m_buildCommands.reset();
    m_documents.reset();
    m_windows.reset();
    m_adapter.reset();
}

// The hub receives frameState as a callback. That method dereferences the adapter, session, build
// manager, documents and windows without tests, so the callback must not be run until OnCreate has
// set m_build.
void CMainFrame::createCommands()
{
    m_hub = std::make_unique<CommandHub>(this, [this] { return frameState(); });
    m_toolBars = m_hub->buildToolBars();
    for (QToolBar *bar : m_toolBars) {
        // The hidden flag is read before docking and put back afterwards, so that adding the bar
        // to the frame does not change whether it starts visible.
        const bool hidden = bar->isHidden();
        addToolBar(Qt::TopToolBarArea, bar);
        bar->setHidden(hidden);
    }
}

// Takes one snapshot from each main part and then fills the state from those copies, adding
// settings and window visibility. It changes nothing in the parts. Command objects made late in
// OnCreate are tested for null; the five parts behind the snapshots are not.
commands::FrameState CMainFrame::frameState() const
{
    const adapter::AdapterSnapshot link = m_adapter->snapshot();
    const debug::DebugSnapshot debug = m_debug->snapshot();
    const toolchain::BuildSnapshot build = m_build->snapshot();
    const editor::DocumentSnapshot documents = m_documents->snapshot();
    const views::DebugWindowsSnapshot windows = m_windows->snapshot();

    commands::FrameState s;
    s.connected = link.connected;
    s.connectionBusy = link.connectionBusy;
    s.adapterUsbProductId = link.usbProductId;
    s.debugInterface = m_adapter->settings().debugInterface;
    s.busy = isBusy();

    s.downloaded = debug.downloaded;
    s.running = debug.running;
    s.stepping = debug.stepping;
    s.writeOnce = debug.writeOnce;
    s.maxBreakpoints = debug.maxBreakpoints;
    // The family's capabilities are known to the rules only while a chip is connected.
    if (link.connected && debug.familyCode >= 0) {
        // The test for a negative family code above must come before this cast: -1 would turn into
        // 65535 and be looked up as if it were a real family. Without a connected chip the device
        // fields keep their defaults.
        const auto family = static_cast<std::uint16_t>(debug.familyCode);
        s.device.watchpoints = devices::hasWatchpoints(family);
        s.device.memoryFiles = devices::takesMemoryFiles(family);
        s.device.noCodeSpaceErase = devices::refusesCodeSpaceErase(family);
        s.device.debugModeSwitch = devices::hasDebugModeSwitch(family);
        // The result is a set of bits, and each window is read from its own bit, so a derivative
        // can have both, one or neither.
        const std::uint8_t further
            = devices::furtherWindowsOf(family, std::uint8_t(debug.derivativeId));
        s.device.adc0DpwmRegisters = (further & devices::Adc0DpwmRegisters) != 0;
        s.device.e2promMemory = (further & devices::E2promMemory) != 0;
    }
    s.breakpointCount = debug.breakpointCount;
    s.suspendCan0OnHalt = debug.options.suspendCan0OnHalt;
    s.browseLoaded = debug.browseLoaded;
    s.symbolsLoaded = debug.symbolsLoaded;

    s.building = build.building;
    s.buildAbort = build.buildAbort;
    s.hasBuildRecord = build.hasRecord;
    // The number is checked against the enum's range before the cast; a value outside it leaves
    // the default vendor in place.
    if (build.vendor >= 0 && build.vendor <= static_cast<int>(commands::Vendor::Iar))
        s.vendor = static_cast<commands::Vendor>(build.vendor);
    s.buildDefined = build.buildDefined;
    s.userToolCount = build.userToolCount;
    s.userToolRunning = build.userToolRunning;
    s.projectOpen = build.hasRecord;
    // A build waits for its tools in a nested pump of its own: what would tear down the record
    // or the session stays out as during the frame's own waits.
    s.busy = s.busy || build.building;

    s.openDocuments = documents.openDocuments;
    s.canGoBack = documents.canGoBack;
    s.canGoForward = documents.canGoForward;
    s.recentProjectCount = documents.recentProjectCount;
    s.updateCheckRunning = m_windowCommands && m_windowCommands->updateCheckRunning();
    s.hasReferences = m_navigation && m_navigation->hasReferences();
    s.currentRecentProject = documents.currentRecentProject;

    // These settings are stored as numbers, and any value other than 0 counts as on.
    s.flashPersist = m_settings.flashPersist != 0;
    s.smartDownload = m_settings.smartDownload != 0;
    s.connectBeforeOpen = m_settings.connectBeforeOpening != 0;
    s.loadRecentProject = m_settings.loadProject != 0;
    s.showAscii = m_settings.showAsciiInMemory != 0;
    s.disassemblyAutoOpen = m_settings.disassemblyAutoView != 0;
    // Visibility is collected as a set of command ids, so several sources can add to it in any
    // order and a command reported twice still appears once.
    if (m_wndOutput && m_wndOutput->isVisible())
        s.visibleWindows.insert(resources::cmd::OutputWindow);
    if (m_wndProject && m_wndProject->isVisible())
        s.visibleWindows.insert(resources::cmd::ProjectWindow);
    if (windows.watchVisible)
        s.visibleWindows.insert(resources::cmd::WatchWindow);
    s.watchBaseHex = windows.watchBaseHex;
    if (windows.registersVisible)
        s.visibleWindows.insert(resources::cmd::Registers);
    if (windows.stackVisible)
        s.visibleWindows.insert(resources::cmd::Stack);
    if (m_specialMemoryCommands) {
        for (int command : m_specialMemoryCommands->visibleCommands())
            s.visibleWindows.insert(command);
        m_specialMemoryCommands->fillState(s);
    }
    // The memory windows report bar ids while the state holds command ids. The table pairs the
    // two, and a command is added if its bar id is among the visible ones.
    for (const auto &[command, barId] : memoryWindowCommands()) {
        if (std::find(windows.visibleMemoryWindows.begin(), windows.visibleMemoryWindows.end(),
                      barId)
            != windows.visibleMemoryWindows.end())
            s.visibleWindows.insert(command);
    }
    for (int command : windows.visibleTableCommands)
        s.visibleWindows.insert(command);
    if (m_deviceWindows) {
        s.peripheralWindowCount = m_deviceWindows->count();
        s.usbFifoWindowCount = m_deviceWindows->usbFifoCount();
        for (int command : m_deviceWindows->visibleCommands())
            s.visibleWindows.insert(command);
        // "8052 SFRs" shows the window with the program counter, else the first one.
        const views::PeriphWnd *system = m_deviceWindows->programCounterWindow();
        // The first window is only the fallback and may itself be missing, hence the second null
        // test before its visibility is asked.
        if (!system)
            system = m_deviceWindows->window(0);
        if (system && system->isVisible())
            s.visibleWindows.insert(resources::cmd::SystemSfrs);
    }
    if (m_adapterToolCommands)
        m_adapterToolCommands->fillTerminalState(s);
    return s;
}

// Creates the twelve panes, keeping each in m_statusPanes under its index, by which other code
// writes to them. Pane 0 stretches and takes the prompts; the other eleven go into a row on the
// permanent right side, where temporary status messages do not cover them.
void CMainFrame::createStatusBar()
{
    // Each pane is as wide as its sizing text, the string of its id, so later texts do not
    // shift the others.
    static const char *const initial[12] = {
        "Ready", "", "", "", "", "Not Connected", "Adapter: Not Connected", "", "", "", "", "",
    };
    QStatusBar *bar = statusBar();
    bar->setObjectName("StatusBar59393");
    const QFontMetrics metrics(bar->font());
    auto *row = new StatusPaneRow(bar);
    for (int i = 0; i < 12; ++i) {
        auto *pane = new QLabel(QString::fromLatin1(initial[i]), bar);
        pane->setObjectName(QString("StatusPane%1").arg(StatusPaneIds[i]));
        if (i == 0) {
            bar->addWidget(pane, 1);
        } else {
            pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            // The sizing string only supplies a width and is never shown; the visible text comes
            // from the initial table.
            const std::string sizing = resources::loadString(StatusPaneIds[size_t(i)]);
            int width = metrics.horizontalAdvance(QString::fromStdString(sizing));
            if (i == 3) {
                // Any PC value fits: four of the widest hex digit, which may be wider than '?'.
                int digit = 0;
                for (QChar c : QStringLiteral("0123456789ABCDEF"))
                    digit = std::max(digit, metrics.horizontalAdvance(c));
                const int frame = metrics.horizontalAdvance(QStringLiteral("PC:  "));
                // With a fixed part of 30 pixels and a widest digit of 9, the PC pane gets at
                // least 30 + 4 * 9 = 66 pixels. A wider sizing text wins. The 8 pixels of margin
                // added below make that 74.
                width = std::max(width, frame + 4 * digit);
            }
            pane->setMinimumWidth(width + 8);
            pane->setAlignment(Qt::AlignCenter);
            row->addPane(pane);
        }
        m_statusPanes[i] = pane;
    }
    bar->addPermanentWidget(row);
}

// The bars are child widgets of the frame, so Qt deletes them after the destructor's body has run
// and the members hold plain pointers. The sizes 130 and 180 are starting values in pixels, which
// the user can change by dragging.
void CMainFrame::createDockBars()
{
    m_wndOutput = new OutputControlBar(nullptr, this);
    addDockWidget(Qt::BottomDockWidgetArea, m_wndOutput);
    resizeDocks({m_wndOutput}, {130}, Qt::Vertical);

    m_windows->createBars();

    m_wndProject = new ProjectWorkspaceWnd(this);
    addDockWidget(Qt::LeftDockWidgetArea, m_wndProject);
    resizeDocks({m_wndProject}, {180}, Qt::Horizontal);
}

// An index below 0 or past the last pane gives null, so the caller has to test the result before
// using it.
QLabel *CMainFrame::statusPane(int index) const
{
    return index >= 0 && index < static_cast<int>(m_statusPanes.size()) ? m_statusPanes[index]
                                                                         : nullptr;
}

// Waits in the frame's pump and returns 1 in every case, so the result tells nothing about how the
// wait went.
int CMainFrame::WaitTicks(int milliseconds)
{
    m_pump.WaitTicks(milliseconds);
    return 1;
}

// --- the connection and the session's display ---

void CMainFrame::wireConnection()
{
    // The order here follows the references: the session display and the device windows first,
    // then attachConnection, then the connect commands, which take both the session and the
    // windows. The download road and the peripheral commands come last because they need the
    // connect commands.
    m_sessionDisplay = std::make_unique<SessionDisplayHost>(
        SessionDisplayHost::Parts{*m_hub, *m_wndOutput, *m_documents, m_statusPanes, *m_windows});
    m_deviceWindows = std::make_unique<views::DeviceWindows>(*this);
    views::bindDeviceWindows(*m_deviceWindows, *m_windows, *m_debug);
    // The debug windows get a plain pointer; the frame stays the owner of the device windows.
    m_windows->setDeviceWindows(m_deviceWindows.get());
    m_debug->attachConnection(*m_adapter, *m_sessionDisplay);
    // Source lines and history entries are found as the project finds its files.
    m_documents->setPathResolver(
        [this](const std::string &hint, const std::string &name, std::string &out) {
            // The build manager is looked up on each call and its result passed on unchanged, with
            // the path found going into out.
            return m_build->ResolveSourcePath(hint, name, out);
        });
    m_connectCommands = std::make_unique<ConnectCommands>(
        ConnectCommands::Parts{*this, *m_adapter, *m_debug, *m_windows, *m_deviceWindows,
                               *m_documents, *m_build, m_settings, *m_engineeringTools},
        *m_hub);
    m_connectCommands->registerWith(*m_hub);
    wireDownloadRoad();
    m_peripheralCommands = std::make_unique<PeripheralCommands>(PeripheralCommands::Parts{
        *this, *m_adapter, *m_debug, *m_windows, *m_deviceWindows, *m_documents, m_settings,
        *m_connectCommands});
    m_peripheralCommands->registerWith(*m_hub);
}

// --- the start-up switches ---

bool CMainFrame::ParseCommandLineOptions(const CommandLineOptions &options)
{
    // A missing library is passed over in silence. A negative check only warns, and the switches
    // are still worked through. The method returns true if a project or object file was named in
    // the options, and false if neither was.
    if (const std::shared_ptr<platform::HidLibrary> hid = platform::hidLibrary();
        hid && hid->check() < 0) {
        platform::ShowMessage("Outdated version of Quenlib.DLL found in IDEfiles directory!\nUSB "
                              "Debug Adapter selection will be disabled.",
                              platform::Icon::Warning);
    }
    // A project path wins over everything else: the port, interface, adapter, object file and
    // download switches are not looked at when it is given.
    if (!options.projectPath.empty()) {
        OpenWorkspaceFile(options.projectPath);
        m_workspaceHost->FixLegacyTitle();
        return true;
    }
    // Zero stands for a port or adapter kind that was not given, and a value equal to the current
    // one is skipped. The debug interface uses a negative number for that instead, so 0 can be
    // chosen as an interface.
    if (options.port != 0 && options.port != m_adapter->settings().serialPort)
        m_adapter->selectSerialPort(options.port);
    if (options.debugInterface >= 0)
        m_connectCommands->SelectDebugInterface(options.debugInterface);
    if (options.adapterKind != 0 && options.adapterKind != m_adapter->settings().adapterKind)
        m_connectCommands->SelectAdapter(options.adapterKind);
    if (options.objectPath.empty())
        return false;
    // An object file without a project still needs a build record to hold its path. The output
    // file is set before the record is moved into the build manager, since the local pointer is
    // empty afterwards.
    std::unique_ptr<toolchain::ProjectBuildConfig> record = m_buildCommands->newBuildConfig(true);
    record->outputFile = options.objectPath;
    m_build->setRecord(std::move(record));
    if (options.download) {
        // Nobody may be there to answer: a needed firmware update runs without asking.
        m_adapter->setSilent(true);
        const int connected = m_connectCommands->ToggleConnect();
        // Silence covers the connect step only; it ends before the download, whatever the connect
        // returned.
        m_adapter->setSilent(false);
        // Both the result and the link itself are checked before the download. If either fails,
        // the method still returns true, because the object file was taken from the options.
        if (connected >= 0 && m_adapter->isConnected())
            m_debug->DownloadProjectFile();
    }
    return true;
}

// --- settings ---

void CMainFrame::applySettings(const IdeSettings &settings)
{
    // Can be called before OnCreate, when there is no adapter yet: the settings are kept, and
    // OnCreate passes them to the connection it makes.
    m_settings = settings;
    if (m_adapter)
        m_adapter->setSettings(adapterSettingsOf(settings));
}

// --- close ---

void CMainFrame::writeSettingsOnClose()
{
    if (!m_profile)
        return;
    // Stores 2 for minimized, 3 for maximized and 1 for a normal window. Minimized is tested first
    // because Qt can report a minimized window as maximized too.
    m_settings.maximized = isMinimized() ? 2 : isMaximized() ? 3 : 1;
    IdeSettingsWriteContext ctx;
    // The project's tool chain paths go into the context only if a record is open; otherwise
    // hasProjectRecord is left at its default for the writer to see.
    if (const toolchain::ProjectBuildConfig *record = m_build->record()) {
        ctx.hasProjectRecord = true;
        ctx.projectVendor = record->toolChainType;
        ctx.projectAssembler = record->assemblerPath;
        ctx.projectCompiler = record->compilerPath;
        ctx.projectLinker = record->linkerPath;
    }
    // The adapter's settings may have changed since applySettings, for instance through the
    // start-up switches, so they are gathered again before the write.
    storeAdapterSettings(m_settings, m_adapter->settings());
    // The writer calls this step at its own point in the sequence, so closing the link is tied to
    // the order of the write without the settings code knowing the connection. The object holds a
    // reference and is needed only during the call below.
    struct CloseUsb : IdeSettingsWriteSteps
    {
        explicit CloseUsb(adapter::AdapterConnection &adapter)
            : m_adapter(adapter)
        { }
        void closeUsbConnection() override { m_adapter.closeConnection(); }
        adapter::AdapterConnection &m_adapter;
    } steps(*m_adapter);
    writeIdeSettings(*m_profile, m_settings, ctx, steps);
    m_profile->flush();
}

// Three checks can refuse the close, and each returns before anything has been torn down, so the
// IDE goes on as before. They run in this order so that the user is asked about saving only when
// no build or wait stands in the way.
void CMainFrame::closeEvent(QCloseEvent *event)
{
    // A build's tool is ended and the close comes back once the build command has returned.
    if (m_buildCommands && m_buildCommands->deferCloseWhileBuilding()) {
        event->ignore();
        return;
    }
    // A wait in a nested pump still uses the link and the session: closing now would write the
    // settings and close the link under it. The close is asked again once the wait has ended.
    if (isBusy()) {
        event->ignore();
        // The pump's idle callback from the constructor reads this flag. Without it the refused
        // close would be forgotten and the user would have to ask again.
        m_closePending = true;
        m_statusPanes[0]->setText(tr("Quillmark IDE closes when the running operation ends"));
        return;
    }
    if (!m_workspaceHost->QuerySaveProject()) {
        event->ignore();
        return;
    }
    // The search worker is stopped and waited for before the windows are cleared, as it can still
    // be writing to the output bar. This comes after the save question, so a cancelled close does
    // not end a running search.
    if (m_findInFiles)
        m_findInFiles->stopAndWait();
    m_windows->clearForClose();
    writeSettingsOnClose();
    event->accept();
}

// Qt sends this event when the window gains activation and also when it loses it; isActiveWindow
// picks out the gain. The check object later signals due, which the constructor connected to
// idleAfterFocusRegained.
void CMainFrame::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_filesCheck->noteFocusRegained();
    QMainWindow::changeEvent(event);
}

// --- project state ---

void CMainFrame::OpenWorkspaceFile(const std::string &path)
{
    // The workspace is opened first, so that the browse information and the recent project list
    // are refreshed against the new state. The legacy title is not handled here;
    // ParseCommandLineOptions does that after its call.
    m_documents->openWorkspace(path);
    m_buildCommands->loadBrowseInfo();
    m_editorCommands->refreshRecentProjects();
}

// Opens the project named in the settings and follows the same steps as OpenWorkspaceFile, with
// the legacy title fixed before the browse information is loaded.
void CMainFrame::LoadLastProject()
{
    m_documents->openLastWorkspace(m_settings.projectName);
    m_workspaceHost->FixLegacyTitle();
    m_buildCommands->loadBrowseInfo();
    m_editorCommands->refreshRecentProjects();
}

// Only a result of 1 refreshes the recent project list; any other result leaves it as it was.
void CMainFrame::ImportProjectXmlFile(const std::string &path)
{
    if (m_buildCommands->ImportProjectXml(path) == 1)
        m_editorCommands->refreshRecentProjects();
}

// Uses the project name from the settings without opening that project, so it needs applySettings
// to have run and m_build to be set.
void CMainFrame::InitDialogFoldersFromLastProject()
{
    m_build->dialogFolders().InitDialogFoldersFromLastProject(m_settings.projectName);
}

} // namespace qm::app
