/*
 * Answers the View, tool-bar and help commands by flipping windows, opening dialogs or starting
 * the update check. Work begins in registerWith, which binds command ids to handlers and
 * subscribes to the workspace, so later calls arrive from the hub or as project events. The
 * debug-window font is the main shared state: a choice in the dialog or a stored typeface goes
 * through one method that remembers it and paints the existing windows, while an event filter on
 * the main window gives the same font to debug bars added afterwards. Handlers that show target
 * values pass along whether the target is halted at that moment.
 */
#include "window_commands.h"

#include "app/cool_ex_dialog.h"
#include "app/ide_settings.h"
#include "app/output_control_bar.h"
#include "app/project_workspace_wnd.h"
#include "app/string_messages.h"
#include "app/toolbar_dialogs.h"
#include "app/update_check.h"
#include "debug/debug_session.h"
#include "editor/workspace_manager.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"
#include "platform/user_file.h"
#include "resources/command_ids.h"
#include "resources/string_table.h"
#include "views/address_edit.h"
#include "views/debug_bar.h"
#include "views/mask_edit.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"
#include "views/debug_windows.h"
#include "views/usb_fifo_wnd.h"
#include "views/watch_tree_wnd.h"

#include <QChildEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace qm::app {

namespace cmd = resources::cmd;

// Each pair is a View command and the bar id of the window it toggles. registerWith makes one
// handler per row, and memoryWindowCommands hands the same rows to other callers.
static constexpr std::pair<int, int> MemoryWindowCommands[] = {
    {cmd::CodeMemory, 61871},     {cmd::Ram, 61875},         {cmd::ExternalMemory, 61956},
    {cmd::ScratchPad, 62014},     {cmd::Disassembly, 61905},    {cmd::PrivateRam, 61939},
};

// The stored font's pitch-and-family byte (fixed pitch, modern family) and character set.
constexpr int kFixedModernPitch = 0x31;
// Stored with each chosen font. It differs from kUnsetCharSet, so a font saved from the dialog
// passes the check in ApplyDebugWindowFont.
constexpr int kDefaultCharSet = 0;
constexpr int kUnsetCharSet = 0xFF;
// Must equal the bar id paired with cmd::Ram in the table above, since DockOrFloatViewer compares
// and looks up the window by it.
constexpr int kRamViewerId = 61875;

// Everything inside `root` that draws target values in the debug-window font.
static void applyFontUnder(QWidget &root, const QFont &font)
{
    // A FIFO window's count boxes are plain line edits; the window sets them with its grids.
    if (auto *fifo = qobject_cast<views::USBFIFOWnd *>(&root))
        fifo->SetFont(font);
    // findChildren searches the whole subtree but leaves out root itself, hence the separate test
    // of root before this loop. That matters when style() passes in a single bar instead of the
    // main window.
    for (views::USBFIFOWnd *fifo : root.findChildren<views::USBFIFOWnd *>())
        fifo->SetFont(font);
    for (views::CMaskEdit *grid : root.findChildren<views::CMaskEdit *>())
        grid->ApplyFont(font);
    for (views::CAddressEdit *box : root.findChildren<views::CAddressEdit *>())
        box->SetLogFont(font);
    for (views::WatchTreeWnd *tree : root.findChildren<views::WatchTreeWnd *>())
        tree->SetTreeFont(font);
}

namespace {
// A chip's windows are made at each identification: each new debug bar takes the font the
// others have, once it is built.
class NewBarStyler final : public QObject
{
public:
    // The font is held by reference, so a choice made after construction is seen by the next bar
    // without telling this object.
    NewBarStyler(QMainWindow &window, const std::optional<QFont> &font)
        : QObject(&window), m_font(font)
    {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // ChildAdded can arrive while the child's constructor is still running, when a cast to the
        // derived bar class would fail. The zero timer puts the work off until control is back in
        // the event loop, and the QPointer turns null if the child is deleted before then.
        if (event->type() == QEvent::ChildAdded) {
            QPointer<QObject> child = static_cast<QChildEvent *>(event)->child();
            QTimer::singleShot(0, this, [this, child] { style(child.data()); });
        }
        // The event is only observed: the base class returns false, so the window still handles
        // it.
        return QObject::eventFilter(watched, event);
    }

private:
    void style(QObject *child)
    {
        // The cast yields null both for a deleted child and for one that is not a debug bar. With
        // no font chosen yet, the bar keeps its own.
        if (auto *bar = qobject_cast<views::DebugBar *>(child); bar && m_font)
            applyFontUnder(*bar, *m_font);
    }

    const std::optional<QFont> &m_font;
};
} // namespace

std::span<const std::pair<int, int>> memoryWindowCommands()
{
    return MemoryWindowCommands;
}

// With the file "/ide/hlp/index.html" and the topic "::/html\\name.htm", the cut after the last
// separator leaves "name.htm", dropping the extension leaves "name", and the result is
// "/ide/hlp/name.html".
std::string helpTopicPage(const std::string &file, const std::string &topic)
{
    // A topic is named as in a compiled help file ("::/html\\watchpointhelp.htm"); its page is
    // the HTML file of that name beside the contents page.
    const size_t slash = topic.find_last_of("/\\");
    std::string name = slash == std::string::npos ? topic : topic.substr(slash + 1);
    // The folder part is gone by now, so a dot in a folder name cannot be taken for the extension.
    // A topic without a dot is used whole.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    const QFileInfo contents(QString::fromStdString(file));
    return contents.dir().filePath(QString::fromStdString(name) + ".html").toStdString();
}

bool openHelp(const std::string &file, const std::string &topic)
{
    const std::string page = topic.empty() ? file : helpTopicPage(file, topic);
    // A true result here means the page cannot be used. Testing first gives a missing page its own
    // message, apart from a viewer that refuses to open.
    if (platform::checkUserFile(page, UINT64_MAX)) {
        platform::ShowMessage("Help File Not Found: " + page, platform::Icon::None,
                              platform::Buttons::Ok);
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(page));
    if (!QDesktopServices::openUrl(url)) {
        // The text names the help file where another platform keeps it: name the page here.
        std::string text = resources::loadString(62037);
        const std::string there = "hlp\\indexframe.htm";
        // If the loaded text lacks this path it is shown unchanged.
        if (const size_t at = text.find(there); at != std::string::npos)
            text.replace(at, there.size(), page);
        platform::ShowMessage(text, platform::Icon::None, platform::Buttons::Ok);
        return false;
    }
    return true;
}

// The memory grids must already exist under the window, because the search below connects just
// those it finds now.
WindowCommands::WindowCommands(Windows windows, debug::DebugSession &debug,
                               const std::string &helpFile, IdeSettings &settings,
                               const std::string &version)
    : m_windows(windows)
    , m_debug(debug)
    , m_settings(settings)
    , m_helpFile(helpFile)
    , m_version(version)
{
    // The window is the styler's parent and deletes it, so no pointer is kept.
    new NewBarStyler(m_windows.window, m_font);
    for (views::CMemEdit *grid : m_windows.window.findChildren<views::CMemEdit *>()) {
        QObject::connect(grid, &views::CMemEdit::dockOrFloatRequested, &m_windows.window,
                         [this](int id, bool dock) { DockOrFloatViewer(id, dock); });
    }
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares. Members go in reverse order, so the update check is destroyed before the network
// manager it was built on.
WindowCommands::~WindowCommands() = default;

namespace {

// The desktop's proxy set-up, for this manager only.
class SystemProxyFactory final : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        return systemProxyForQuery(query);
    }
};

} // namespace

// Needs to run once the windows exist. The token keeps the registrations together as a member of
// this set.
void WindowCommands::registerWith(CommandHub &hub, editor::CCustomWrkspcEx &workspace)
{
    workspace.subscribe(editor::WorkspaceRole::Windows, *this);
    m_handlers = hub.handlerToken(&m_windows.window);
    // A negative result from the toggle means the registers could not be shown, and it is reported
    // as a target failure.
    m_handlers.setHandler(cmd::Registers, [this] {
        if (m_windows.debugWindows.toggleRegisterWindow(targetHalted()) < 0)
            m_debug.OnTargetFailure(resources::loadString(62069));
    });
    // The bar id is copied into each lambda, so every handler keeps its own id after the loop has
    // moved on.
    for (const auto &[command, barId] : MemoryWindowCommands) {
        m_handlers.setHandler(command, [this, barId = barId] {
            m_windows.debugWindows.toggleMemoryWindow(barId, targetHalted());
        });
    }
    m_handlers.setHandler(cmd::Stack, [this] { OnToggleStack(); });
    m_handlers.setHandler(cmd::DebugWindowFont, [this] { OnDebugWindowFont(); });
    m_handlers.setHandler(cmd::ShowAscii, [this] { OnShowAscii(); });
    m_handlers.setHandler(cmd::LoadRecentProject, [this] { OnLoadRecentProject(); });
    m_handlers.setHandler(cmd::OutputWindow, [this] { OnViewOutput(); });
    m_handlers.setHandler(cmd::ProjectWindow, [this] { OnViewProject(); });
    m_handlers.setHandler(cmd::Toolbars, [this] { OnToolbars(); });
    m_handlers.setHandler(cmd::ToolbarConfiguration, [this] { OnToolbarConfiguration(); });
    m_handlers.setHandler(cmd::ToolbarExtendedStyles, [this] { OnToolbarExtendedStyles(); });
    m_handlers.setHandler(cmd::ClearWindow, [this] { m_windows.output.clearBuild(); });
    // Five command ids lead to the same contents page; none of them passes a topic.
    for (int id : {cmd::HelpIndex, cmd::ContextHelp, cmd::Help, cmd::DefaultHelp, cmd::IdeHelp})
        m_handlers.setHandler(id, [this] { OnHelp(); });
    m_handlers.setHandler(cmd::CheckForUpdates, [this] { CheckForUpdates(); });
}

bool WindowCommands::targetHalted() const
{
    return m_debug.targetHalted();
}

void WindowCommands::OnToggleStack()
{
    if (m_windows.debugWindows.toggleStackWindow(targetHalted()) < 0)
        m_debug.OnTargetFailure(resources::loadString(62069));
}

void WindowCommands::OnDebugWindowFont()
{
    QFontDialog dialog(&m_windows.window);
    // The Qt dialog is required as well as the fixed-pitch filter: the combo box searched for
    // below is a child widget that a native dialog would not offer.
    dialog.setOptions(QFontDialog::MonospacedFonts | QFontDialog::DontUseNativeDialog);
    // The dialog filters its family list when the writing system is chosen, not when the
    // options change: choose the shown one again so only fixed-pitch families are offered.
    if (auto *systems = dialog.findChild<QComboBox *>())
        emit systems->activated(systems->currentIndex());
    // The dialog opens on the font of this run if there is one, otherwise on the system's fixed
    // font with the stored typeface put in its place.
    QFont current = m_font ? *m_font : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!m_font && !m_settings.typeface.empty())
        current.setFamily(QString::fromStdString(m_settings.typeface));
    dialog.setCurrentFont(current);
    // Cancelling leaves the windows, the settings and the remembered size untouched.
    if (platform::execModal(dialog, "DebugWindowFont") != QDialog::Accepted)
        return;
    const QFont font = dialog.selectedFont();
    ApplyFontToDebugWindows(font);
    m_settings.typeface = font.family().toStdString();
    m_settings.pitch = kFixedModernPitch;
    m_settings.charSet = kDefaultCharSet;
    // pointSize() is -1 for a font sized in pixels; ApplyDebugWindowFont then leaves the size at
    // its default, because it takes positive values only.
    m_fontSize = font.pointSize();
}

// Remembering the font is what lets NewBarStyler and the next font dialog find it; the calls after
// that reach the windows that already exist.
void WindowCommands::ApplyFontToDebugWindows(const QFont &font)
{
    m_font = font;
    applyFontUnder(m_windows.window, font);
    m_windows.debugWindows.setSpecialWindowsFont(font);
    m_windows.output.setPaneFont(font);
}

// Any one of an empty typeface, a zero pitch or the unset character set means no font was stored,
// and the windows stay as they are.
void WindowCommands::ApplyDebugWindowFont()
{
    if (m_settings.typeface.empty() || m_settings.pitch == 0
        || m_settings.charSet == kUnsetCharSet)
        return;
    QFont font(QString::fromStdString(m_settings.typeface));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Zero until a font is chosen in the dialog during this run, so a typeface known only from the
    // settings gets the default size.
    if (m_fontSize > 0)
        font.setPointSize(m_fontSize);
    ApplyFontToDebugWindows(font);
}

void WindowCommands::OnShowAscii()
{
    m_settings.showAsciiInMemory = m_settings.showAsciiInMemory ? 0 : 1;
    SetMemoryWindowsOption(m_settings.showAsciiInMemory != 0);
}

void WindowCommands::SetMemoryWindowsOption(bool showAscii)
{
    m_windows.debugWindows.setShowAscii(showAscii);
}

void WindowCommands::OnLoadRecentProject()
{
    m_settings.loadProject = m_settings.loadProject ? 0 : 1;
}

// Requests from grids of other viewers are ignored, and so is one for a RAM window that does not
// exist.
void WindowCommands::DockOrFloatViewer(int viewerId, bool dockable)
{
    if (viewerId != kRamViewerId)
        return;
    views::MemWnd *ram = m_windows.debugWindows.memoryWindow(kRamViewerId);
    if (!ram)
        return;
    QMainWindow &frame = m_windows.window;
    if (dockable) {
        // Undocking sets the allowed areas to none, so they are opened again before the window is
        // put back on the right side.
        ram->setAllowedAreas(Qt::AllDockWidgetAreas);
        ram->setFloating(false);
        frame.addDockWidget(Qt::RightDockWidgetArea, ram);
        ram->SetDockable(true);
        return;
    }
    // With no area allowed, dragging the floating window over the frame cannot dock it again; only
    // the dock command can.
    ram->setAllowedAreas(Qt::NoDockWidgetArea);
    ram->setFloating(true);
    const QRect client(frame.mapToGlobal(QPoint(0, 0)), frame.size());
    ram->move(client.width() - client.width() / 10, client.top() + client.height() / 10);
    ram->SetDockable(false);
}

void WindowCommands::OnViewOutput()
{
    m_windows.output.setVisible(!m_windows.output.isVisible());
}

void WindowCommands::OnViewProject()
{
    m_windows.project.setVisible(!m_windows.project.isVisible());
}

void WindowCommands::OnToolbars()
{
    // The configuration sheet opens after this dialog has returned, so the two are never modal
    // together.
    ToolbarsDialog dialog(m_windows.toolBars, &m_windows.window);
    if (platform::execModal(dialog, "ToolbarsDialog") == ToolbarsDialog::CustomizeResult)
        OnToolbarConfiguration();
}

void WindowCommands::OnToolbarConfiguration()
{
    ToolbarConfigurationSheet sheet(m_windows.toolBars, &m_windows.window);
    platform::execModal(sheet, "ToolbarConfigurationSheet");
}

void WindowCommands::OnToolbarExtendedStyles()
{
    editBarStyles(m_windows.window, m_windows.toolBars);
}

void WindowCommands::OnHelp()
{
    openHelp(m_helpFile, {});
}

// The manager and the check are built on first use and reused. A check supplied through
// setUpdateCheck is kept, and then no manager is created here.
void WindowCommands::CheckForUpdates()
{
    if (!m_updateCheck) {
        m_network = std::make_unique<QNetworkAccessManager>();
        // The manager takes ownership of the factory.
        m_network->setProxyFactory(new SystemProxyFactory);
        m_updateCheck = std::make_unique<UpdateCheck>(*m_network, kUpdateTimeoutMs);
    }
    m_updateCheck->start(
        {m_settings.updateSite, m_settings.updateVersionFile, m_settings.updateDownloadsPage},
        m_version);
}

bool WindowCommands::updateCheckRunning() const
{
    // Before the first check there is no object, which counts as not running.
    return m_updateCheck && m_updateCheck->running();
}

void WindowCommands::setUpdateCheck(std::unique_ptr<UpdateCheck> check)
{
    m_updateCheck = std::move(check);
}

// --- the project's life ---

void WindowCommands::projectOpening(const editor::ProjectOpening &)
{
    m_windows.debugWindows.clearExternalRegisters();
}

void WindowCommands::projectLoaded(const editor::ProjectLoad &load, editor::LoadStep step)
{
    // A project that does not store the value leaves the current setting alone, and the other load
    // steps are ignored here.
    if (step == editor::LoadStep::Values && load.result.disassemblyAutoView)
        m_settings.disassemblyAutoView = *load.result.disassemblyAutoView;
}

void WindowCommands::projectSaving(editor_model::ProjectFrameValues &values)
{
    values.disassemblyAutoView = m_settings.disassemblyAutoView;
}

void WindowCommands::projectOpened(bool fromDialog)
{
    // A project opened by other means does not reapply the stored font.
    if (fromDialog)
        ApplyDebugWindowFont();
}

void WindowCommands::projectClosing()
{
    m_windows.debugWindows.clearExternalRegisters();
}

void WindowCommands::projectClosed()
{
    // Comes after projectClosing has cleared the external registers.
    m_windows.debugWindows.hideAll();
}

} // namespace qm::app
