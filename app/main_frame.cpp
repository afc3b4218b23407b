#include "main_frame.h"

#include "platform/message_box.h"
#include "app/command_hub.h"
#include "app/cool_ex_dialog.h"
#include "app/cool_ex_rules.h"
#include "app/project_workspace_wnd.h"
#include "app/string_messages.h"
#include "app/toolbar_dialogs.h"
#include "app/zed_app.h"
#include "debug/bp_if.h"
#include "debug/hex_file.h"
#include "debug/sfr_if.h"
#include "devices/device_session.h"
#include "devices/family_tables.h"
#include "toolchain/project_build_config.h"
#include "editor/workspace_manager.h"
#include "objfiles/browse_info.h"
#include "objfiles/disassembly.h"
#include "objfiles/sym_file.h"
#include "platform/gui/modal_dialog.h"
#include "platform/gui/save_as_overwrite_dialog.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "resources/command_ids.h"
#include "adapter/pellum_mem_file.h"
#include "adapter/target_link.h"
#include "views/debug_bars.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QToolBar>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <deque>

namespace qm::app {

CMainFrame *g_pMainFrame = nullptr;

static std::vector<std::string> *s_teardownLog = nullptr;

void CMainFrame::setTeardownLog(std::vector<std::string> *log)
{
    s_teardownLog = log;
}

static void teardownStep(const char *step)
{
    if (s_teardownLog)
        s_teardownLog->push_back(step);
}

// A source document until the editor exists: plain text, one per path.
class PlainSourceView : public QPlainTextEdit
{
public:
    PlainSourceView(const QString &path, const QString &text, QWidget *parent)
        : QPlainTextEdit(parent)
        , m_path(path)
    {
        setPlainText(text);
        setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont font("Courier");
        font.setStyleHint(QFont::Monospace);
        setFont(font);
        setWindowTitle(QFileInfo(path).fileName());
    }
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

struct NavigationEntry
{
    int line;
    std::string path;
};

// Back and forward lists of places visited by jumps; each keeps at most 50 entries.
struct NavigationHistory
{
    static constexpr size_t Max = 50;
    std::deque<NavigationEntry> back, forward;
};

// The link's view of the program: shared message boxes and waits that keep the interface alive.
class CMainFrame::FrameLinkHost : public adapter::LinkHost
{
public:
    explicit FrameLinkHost(CMainFrame &frame)
        : m_frame(frame)
    { }
    void warn(const std::string &text) override { platform::ShowWarning(text); }
    bool ask(const std::string &text) override
    {
        return platform::AskQuestion(text, platform::Buttons::OkCancel) == platform::Answer::Ok;
    }
    void waitTicks(uint32_t ms) override { m_frame.WaitTicks(static_cast<int>(ms)); }

    // The firmware download's modeless progress: the frame stays disabled while it is shown.
    void progressBegin(const std::string &title, const std::string &text, int count) override
    {
        m_progress = std::make_unique<QProgressDialog>(QString::fromStdString(text),
                                                       QObject::tr("Cancel"), 0, count, &m_frame);
        m_progress->setWindowTitle(QString::fromStdString(title));
        m_progress->setMinimumDuration(0);
        m_progress->setValue(0);
        m_progress->show();
    }
    void progressStep() override
    {
        if (m_progress)
            m_progress->setValue(m_progress->value() + 1);
        m_frame.PumpMessages();
    }
    bool progressCancelled() override
    {
        m_frame.PumpMessages();
        return m_progress && m_progress->wasCanceled();
    }
    void progressEnd() override { m_progress.reset(); }

private:
    CMainFrame &m_frame;
    std::unique_ptr<QProgressDialog> m_progress;
};

CMainFrame::CMainFrame()
    : m_disassembler(std::make_unique<objfiles::CDisassembly>())
    , m_browseInfo(std::make_unique<objfiles::CBrowseInfo>())
    , m_history(std::make_unique<NavigationHistory>())
{
    setObjectName("MainFrame");
    m_strVersion = "5.18.00";
    m_strFindFolder = QDir::currentPath().toStdString();
    while (m_strFindFolder.size() > 1
           && (m_strFindFolder.back() == '/' || m_strFindFolder.back() == '\\'))
        m_strFindFolder.pop_back();
    setProgramFolder(QCoreApplication::applicationDirPath().toStdString());
    setWindowTitle("Quillmark IDE");
}

void CMainFrame::setProgramFolder(const std::string &folder)
{
    m_programFolder = folder;
    const QDir dir(QString::fromStdString(folder));
    auto at = [&](const char *rel) {
        return QDir::toNativeSeparators(dir.filePath(rel)).toStdString();
    };
    m_strToolsFile = at("tools.dat");
    m_strHelpFile = at("hlp/ide.chm");
    m_strA51Help = at("IDEfiles/C51/hlp/A51.chm");
    m_strC51Help = at("IDEfiles/C51/hlp/C51.chm");
    m_strReleaseNotes = at("ReleaseNotes.txt");
}

bool CMainFrame::allocateImages()
{
    // Each buffer is allocated and filled before the next, as the download expects them.
    auto make = [](int size, unsigned char fill) {
        std::unique_ptr<unsigned char[]> p(new (std::nothrow) unsigned char[size]);
        if (p)
            std::memset(p.get(), fill, size);
        return p;
    };
    m_pCodeImage = make(CodeImageSize, 0xFF);
    m_wDownloadChecksum = 0;
    m_pScratchImage = make(ScratchImageSize, 0x00);
    m_pRamImage = make(RamImageSize, 0xFF);
    m_pXdataImage = make(XdataImageSize, 0xFF);
    m_pRegShadow = make(RegShadowSize, 0xFF);
    if (m_pRegShadow)
        std::memset(m_pRegShadow.get(), 0, 64);
    return m_pCodeImage && m_pScratchImage && m_pRamImage && m_pXdataImage && m_pRegShadow;
}

bool CMainFrame::OnCreate()
{
    m_linkHost = std::make_unique<FrameLinkHost>(*this);
    m_pLink = std::make_unique<adapter::TargetLink>(*m_linkHost);
    m_pLink->SetAdapterTimeout(static_cast<uint32_t>(m_nAdapterTimeout));
    m_pHexFile = std::make_unique<debug::CHexFile>();
    m_pMemFile = std::make_unique<adapter::CPellumMemFile>();
    objfiles::ObjectContext context;
    context.message = [](const std::string &text, const std::string &caption) {
        platform::messageBox({text, caption, platform::Buttons::Ok, platform::Icon::Error, {}});
    };
    m_pSymFile = std::make_unique<objfiles::CSymFile>(std::move(context));
    m_pBPIF = std::make_unique<debug::CBPIF>();
    m_pSFRIF = std::make_unique<debug::CSFRIF>();

    if (!allocateImages()) {
        platform::ShowMessage("Could not allocate required memory!", platform::Icon::None,
                              platform::Buttons::Ok);
        return false;
    }
    if (!m_pDevice)
        CreateTargetDevice();

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setViewMode(QMdiArea::TabbedView);
    m_mdiArea->setTabsClosable(true);
    m_mdiArea->setTabsMovable(true);
    m_mdiArea->setDocumentMode(true);
    setCentralWidget(m_mdiArea);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *w) {
        const QString doc = w ? w->windowTitle() : QString();
        setWindowTitle(doc.isEmpty() ? QString("Quillmark IDE")
                                     : QString("Quillmark IDE - [%1]").arg(doc));
    });

    createCommands();
    createStatusBar();
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks
                   | QMainWindow::AllowNestedDocks);
    createDockBars();
    createDebugViewers();

    // The menu bar comes after the bars, as the hub needs every window it toggles.
    m_hub->buildMenuBar(menuBar());
    m_hub->installAccelerators();
    registerFrameHandlers();

    m_pWorkspaceMgr = std::make_unique<editor::CCustomWrkspcEx>("Software\\Quillmark\\IDE");
    return true;
}

void CMainFrame::createCommands()
{
    m_hub = std::make_unique<CommandHub>(this, [this] { return frameState(); });
    m_toolBars = m_hub->buildToolBars();
    for (QToolBar *bar : m_toolBars) {
        const bool hidden = bar->isHidden();
        addToolBar(Qt::TopToolBarArea, bar);
        bar->setHidden(hidden);
    }
}

void CMainFrame::registerFrameHandlers()
{
    namespace cmd = resources::cmd;
    m_hub->setHandler(cmd::OpenFile, [] {
        if (theApp)
            theApp->OnOpenFile();
    });
    m_hub->setHandler(cmd::About, [] {
        if (theApp)
            theApp->OnAppAbout();
    });
    m_hub->setHandler(cmd::Exit, [this] { close(); });
    m_hub->setHandler(cmd::SaveAll, [this] { OnSaveAll(); });
    m_hub->setHandler(cmd::OutputWindow, [this] { OnViewOutput(); });
    m_hub->setHandler(cmd::ProjectWindow, [this] { OnViewProject(); });
    m_hub->setHandler(cmd::Toolbars, [this] { OnToolbars(); });
    m_hub->setHandler(cmd::ToolbarConfiguration, [this] { OnToolbarConfiguration(); });
    m_hub->setHandler(cmd::ToolbarExtendedStyles, [this] { OnToolbarExtendedStyles(); });
    m_hub->setHandler(cmd::ClearWindow, [this] { m_wndOutput->clearBuild(); });
    for (int id : {cmd::HelpIndex, cmd::ContextHelp, cmd::Help, cmd::DefaultHelp})
        m_hub->setHandler(id, [this] { OnHelp(); });
    connect(m_hub.get(), &CommandHub::promptChanged, this, [this](const QString &text) {
        m_statusPanes[0]->setText(text.isEmpty() ? tr("Ready") : text);
    });
}

commands::FrameState CMainFrame::frameState() const
{
    commands::FrameState s;
    s.connected = isConnected();
    s.downloaded = m_bDownloaded;
    s.running = m_bRunning;
    s.stepping = m_bStepping ? 1 : 0;
    s.debugInterface = m_settings.debugInterface == 0 ? commands::DebugInterface::Jtag
                                                      : commands::DebugInterface::C2;
    s.busy = m_nBusyDepth > 0;
    s.building = m_bBuilding;
    s.buildAbort = m_bBuildAbort;
    s.hasBuildRecord = m_pBuildConfig != nullptr;
    if (m_pBuildConfig && m_pBuildConfig->toolChainType >= 0 && m_pBuildConfig->toolChainType <= 6)
        s.vendor = static_cast<commands::Vendor>(m_pBuildConfig->toolChainType);
    s.buildDefined = m_bBuildDefined;
    s.projectOpen = m_pBuildConfig != nullptr;
    s.openDocuments = m_mdiArea ? static_cast<int>(m_mdiArea->subWindowList().size()) : 0;
    s.flashPersist = m_settings.flashPersist != 0;
    s.smartDownload = m_settings.smartDownload != 0;
    s.connectBeforeOpen = m_settings.connectBeforeOpening != 0;
    s.loadRecentProject = m_settings.loadProject != 0;
    s.showAscii = m_settings.showAsciiInMemory != 0;
    s.disassemblyAutoOpen = m_settings.disassemblyAutoView != 0;
    if (m_pDevice) {
        s.writeOnce = m_pDevice->state().writeOnce;
        s.maxBreakpoints = m_pDevice->record().maxHardwareBreakpoints;
        if (s.connected) {
            const std::uint16_t family = m_pDevice->record().familyCode;
            s.device.watchpoints = devices::hasWatchpoints(family);
            s.device.memoryFiles = devices::takesMemoryFiles(family);
            s.device.noCodeSpaceErase = devices::refusesCodeSpaceErase(family);
            s.device.debugModeSwitch = devices::hasDebugModeSwitch(family);
        }
    }
    s.breakpointCount = m_pBPIF ? m_pBPIF->count() : 0;
    s.browseLoaded = m_browseInfo && m_browseInfo->GetSymbolCount() > 0;
    s.canGoBack = !m_history->back.empty();
    s.canGoForward = !m_history->forward.empty();
    if (m_pLink)
        s.adapterUsbProductId = m_pLink->state.isUsb() ? m_pLink->state.productId : 0;
    if (m_wndOutput && m_wndOutput->isVisible())
        s.visibleWindows.insert(resources::cmd::OutputWindow);
    if (m_wndProject && m_wndProject->isVisible())
        s.visibleWindows.insert(resources::cmd::ProjectWindow);
    return s;
}

void CMainFrame::OnToolbars()
{
    ToolbarsDialog dialog(m_toolBars, this);
    if (platform::execModal(dialog, "ToolbarsDialog") == ToolbarsDialog::CustomizeResult)
        OnToolbarConfiguration();
}

void CMainFrame::OnToolbarConfiguration()
{
    ToolbarConfigurationSheet sheet(m_toolBars, this);
    platform::execModal(sheet, "ToolbarConfigurationSheet");
}

static void applyToolBarStyle(QToolBar *bar, uint32_t style)
{
    bar->setMovable(style & cool_ex::kGripper);
    bar->setProperty("qmStyle", style);
}

static void applyControlBarStyle(QDockWidget *bar, uint32_t style)
{
    QDockWidget::DockWidgetFeatures features;
    if (style & cool_ex::kGripper)
        features |= QDockWidget::DockWidgetMovable;
    if (style & cool_ex::kGripperClose)
        features |= QDockWidget::DockWidgetClosable;
    if (style & cool_ex::kGripperExpand)
        features |= QDockWidget::DockWidgetFloatable;
    bar->setFeatures(features);
    bar->setProperty("qmStyle", style);
}

// A bar's look word; bars start with the cool look (borders and gripper), docking bars with
// every look bit.
static uint32_t styleOf(const QWidget *bar, uint32_t initial)
{
    const QVariant v = bar->property("qmStyle");
    return v.isValid() ? v.toUInt() : initial;
}

void CMainFrame::OnToolbarExtendedStyles()
{
    constexpr uint32_t ToolBarInitial = cool_ex::kCoolBorders | cool_ex::kGripper;
    uint32_t layout = 0, toolWord = 0, controlWord = 0;
    for (QToolBar *bar : m_toolBars) {
        const uint32_t style = styleOf(bar, ToolBarInitial);
        toolWord |= style & cool_ex::kAllStyles;
        layout |= style & cool_ex::kFixedSize;
    }
    const QList<QDockWidget *> docks = findChildren<QDockWidget *>();
    for (QDockWidget *dock : docks)
        controlWord |= styleOf(dock, cool_ex::kAllStyles) & cool_ex::kAllStyles;
    CCoolExDlg dialog(&layout, &toolWord, &controlWord, this);
    if (dialog.DoModal() != CCoolExDlg::kOk)
        return;
    for (QToolBar *bar : m_toolBars) {
        const uint32_t style = styleOf(bar, ToolBarInitial);
        applyToolBarStyle(bar,
                          (style & ~(cool_ex::kAllStyles | cool_ex::kFixedSize))
                              | (toolWord & cool_ex::kAllStyles) | (layout & cool_ex::kFixedSize));
    }
    for (QDockWidget *dock : docks) {
        const uint32_t style = styleOf(dock, cool_ex::kAllStyles);
        applyControlBarStyle(dock,
                             (style & ~cool_ex::kAllStyles) | (controlWord & cool_ex::kAllStyles));
    }
}

void CMainFrame::createStatusBar()
{
    // Each pane is as wide as its sizing text, so later texts do not shift the others.
    static const char *const sizing[12] = {
        "",
        "?????????????",
        "Target: Tarnexxxxx      ",
        "PC: ????",
        "Watchpoints ????????",
        "Not Connected       ",
        "Adapter: Not Connected",
        "Ln 9999, Col 9999",
        "CAP",
        "NUM",
        "OVR",
        "SCRL",
    };
    static const char *const initial[12] = {
        "Ready", "", "", "", "", "Not Connected", "Adapter: Not Connected", "", "", "", "", "",
    };
    QStatusBar *bar = statusBar();
    bar->setObjectName("StatusBar59393");
    const QFontMetrics metrics(bar->font());
    for (int i = 0; i < 12; ++i) {
        auto *pane = new QLabel(QString::fromLatin1(initial[i]), bar);
        pane->setObjectName(QString("StatusPane%1").arg(StatusPaneIds[i]));
        if (i == 0) {
            bar->addWidget(pane, 1);
        } else {
            pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            pane->setMinimumWidth(metrics.horizontalAdvance(QString::fromLatin1(sizing[i])) + 8);
            pane->setAlignment(Qt::AlignCenter);
            bar->addPermanentWidget(pane);
        }
        m_statusPanes[i] = pane;
    }
}

void CMainFrame::createDockBars()
{
    m_wndOutput = new OutputControlBar(this, this);
    addDockWidget(Qt::BottomDockWidgetArea, m_wndOutput);
    resizeDocks({m_wndOutput}, {130}, Qt::Vertical);

    m_wndWatch = new views::WatchControlBar(this);
    addDockWidget(Qt::RightDockWidgetArea, m_wndWatch);
    m_wndWatch->hide();

    for (int i = 0; i < 4; ++i) {
        m_externalRegViews[i]
            = new views::CExternalRegViewWnd(QString("External Registers %1").arg(i + 1), this);
        m_externalRegViews[i]->hide();
    }

    m_wndProject = new ProjectWorkspaceWnd(this);
    addDockWidget(Qt::LeftDockWidgetArea, m_wndProject);
    resizeDocks({m_wndProject}, {180}, Qt::Horizontal);
}

void CMainFrame::createDebugViewers()
{
    struct MemorySpec
    {
        int barId;
        const char *caption, *title;
        int digits;
        uint32_t end;
        uint8_t readSpace, writeSpace;
        int pageSize, pageCount;
        bool dockable;
    };
    static const MemorySpec memories[] = {
        {61871, "Memory Viewer", "Code Address:", 5, 0x20000, 16, 17, 512, 256, false},
        {61875, "Ram Viewer", "Ram:", 3, 0x200, 18, 19, 64, 1024, true},
        {61956, "External Ram Viewer", "External Ram:", 5, 0x10000, 22, 23, 512, 256, true},
        {61939, "Private Ram Viewer", "Private Ram:", 3, 0x40, 20, 21, 64, 1024, true},
        {62014, "Scratch Pad Viewer", "Scratch Pad Memory:", 5, 0x400, 24, 25, 512, 256, true},
        {61905, "Disassembly Window", "Address:", 5, 0x20000, 16, 17, 512, 256, false},
    };
    for (const MemorySpec &m : memories) {
        views::MemWnd *wnd = m.barId == 61905 ? new views::DissMemWnd(m.barId, tr(m.caption), this)
                                              : new views::MemWnd(m.barId, tr(m.caption), this);
        wnd->SetTitle(m.title);
        wnd->SetAddressDigits(m.digits);
        wnd->SetEndAddress(m.end);
        wnd->SetReadSpace(m.readSpace);
        wnd->SetWriteSpace(m.writeSpace);
        wnd->SetPageCache(m.pageSize, m.pageCount);
        wnd->SetCellWidth(1);
        wnd->SetDigitsPerCell(2);
        wnd->SetStartAddress(0);
        wnd->SetWindowId(m.barId);
        wnd->SetReadOnly(true);
        wnd->SetDockable(m.dockable);
        m_debugViewers.push_back(wnd);
        if (m.barId != 61905)
            m_memWnds.push_back(wnd);
    }
    auto *stack = new views::StackRegWnd(61891, tr("Stack Viewer"), 150, this);
    stack->SetShowContents(false);
    m_debugViewers.push_back(stack);
    m_debugViewers.push_back(new views::RnRegWnd(62007, tr("Register Viewer"), 150, this));
    m_debugViewers.push_back(new views::CANRegWnd(62062, tr("CAN SFR's"), 150, this));
    m_debugViewers.push_back(
        new views::CANMsgRegWnd(62063, tr("CAN Message Registers"), 150, this));
    m_debugViewers.push_back(new views::TracRecWnd(62089, tr("Trace Record"), 150, this));
    m_debugViewers.push_back(new views::DMA0InstrWnd(62077, tr("DMA0 Instruction RAM"), 150, this));
    m_debugViewers.push_back(new views::ADC0CptWnd(62083, tr("ADC Calibration"), 150, this));
    m_debugViewers.push_back(new views::Cache0DataWnd(62088, tr("Cache Data"), 150, this));
    for (views::DebugBar *bar : m_debugViewers) {
        if (!qobject_cast<views::MemWnd *>(bar))
            bar->SetReadOnly(true);
        addDockWidget(Qt::RightDockWidgetArea, bar);
        bar->hide();
    }
}

CMainFrame::~CMainFrame()
{
    if (m_pLink) {
        m_pLink->StopHidReadThread();
        m_pLink->uart.stop();
    }
    teardownStep("threads");
    teardownStep("peripheral windows");
    teardownStep("device windows");
    m_hub.reset();
    teardownStep("bars");
    m_pCodeImage.reset();
    m_pScratchImage.reset();
    m_pRamImage.reset();
    m_pXdataImage.reset();
    m_pRegShadow.reset();
    teardownStep("images");
    m_pLink.reset();
    m_linkHost.reset();
    m_pHexFile.reset();
    m_pMemFile.reset();
    m_pSymFile.reset();
    teardownStep("link objects");
    m_pBuildConfig.reset();
    teardownStep("project record");
    m_pDevice.reset();
    m_pBPIF.reset();
    m_pSFRIF.reset();
    teardownStep("device and debug objects");
    teardownStep("terminal");
    teardownStep("locks");
    m_pWorkspaceMgr.reset();
    if (g_pMainFrame == this)
        g_pMainFrame = nullptr;
}

void CMainFrame::CreateTargetDevice()
{
    m_pDevice = std::make_unique<devices::DeviceSession>(m_settings.debugInterface == 0
                                                             ? devices::DebugInterface::Jtag
                                                             : devices::DebugInterface::C2);
}

void CMainFrame::setBuildConfig(std::unique_ptr<toolchain::ProjectBuildConfig> config)
{
    m_pBuildConfig = std::move(config);
}

// --- settings ---

void CMainFrame::applySettings(const IdeSettings &settings)
{
    m_settings = settings;
    syncLinkState();
}

void CMainFrame::syncLinkState()
{
    if (!m_pLink)
        return;
    adapter::LinkState &state = m_pLink->state;
    state.debugInterface = static_cast<uint8_t>(m_settings.debugInterface);
    state.adapterKind = static_cast<uint32_t>(m_settings.adapterKind);
    state.serialPort
        = IdeSettings::validSerialPort(m_settings.serialPort) ? m_settings.serialPort : -1;
    state.rememberedSerial = m_settings.adapterSerialNumber;
    state.usbPower = static_cast<uint32_t>(m_settings.usbPowerSetting);
}

bool CMainFrame::isConnected() const
{
    return m_pLink && m_pLink->state.connected != 0;
}

void CMainFrame::ApplyDebugWindowFont()
{
    if (m_settings.typeface.empty())
        return;
    QFont font(QString::fromStdString(m_settings.typeface));
    font.setStyleHint(QFont::Monospace);
    m_wndOutput->setPaneFont(font);
}

void CMainFrame::SetMemoryWindowsOption(bool showAscii)
{
    for (views::MemWnd *w : m_memWnds)
        w->SetShowAscii(showAscii);
}

void CMainFrame::SelectSavedUsbAdapter()
{
    syncLinkState();
    if (!m_pLink->SelectSavedUsbAdapter())
        m_settings.adapterSerialNumber = m_pLink->state.rememberedSerial;
}

// --- close ---

bool CMainFrame::QuerySaveProject()
{
    std::string activePath;
    GetActiveDocumentPath(activePath);
    auto saveWorkspace = [this](bool toPath) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool ok = toPath && m_pBuildConfig
            ? m_pWorkspaceMgr->saveToPath(m_pBuildConfig->workspacePath)
            : m_pWorkspaceMgr->save();
        QApplication::restoreOverrideCursor();
        return ok;
    };
    if (!activePath.empty() && !m_bBuildDefined) {
        switch (ShowMessageId(61950, platform::Icon::Question, platform::Buttons::YesNoCancel)) {
        case platform::Answer::Yes: return saveWorkspace(false);
        case platform::Answer::No: return true;
        default: return false;
        }
    }
    if (!m_bProjectModified || !m_pBuildConfig)
        return true;
    if (QString::fromStdString(m_pBuildConfig->workspacePath)
            .compare("New_Project", Qt::CaseInsensitive)
        == 0) {
        switch (ShowMessageId(61950, platform::Icon::Question, platform::Buttons::YesNoCancel)) {
        case platform::Answer::Yes: return saveWorkspace(false);
        case platform::Answer::No: return true;
        default: return false;
        }
    }
    switch (ShowMessageId(61968, platform::Icon::Question, platform::Buttons::YesNoCancel)) {
    case platform::Answer::No: return true;
    case platform::Answer::Yes: break;
    default: return false;
    }
    const std::string &path = m_pBuildConfig->workspacePath;
    if (platform::IsFileReadOnly(path)) {
        switch (platform::CSaveAsOverwriteDlg(path, this).DoModal()) {
        case platform::CSaveAsOverwriteDlg::kSaveAs:
            // Save As must really save: cancelled or failed, the close stops and nothing is lost.
            return m_pWorkspaceMgr->saveAs();
        case platform::CSaveAsOverwriteDlg::kOverwrite:
            if (!platform::SetFileReadOnly(path, false)) {
                platform::ShowMessage("Could not overwrite file.", platform::Icon::Warning);
                return false;
            }
            break;
        default: return false;
        }
    }
    return saveWorkspace(true);
}

void CMainFrame::writeSettingsOnClose()
{
    if (!m_profile)
        return;
    m_settings.maximized = isMinimized() ? 2 : isMaximized() ? 3 : 1;
    IdeSettingsWriteContext ctx;
    if (m_pBuildConfig) {
        ctx.hasProjectRecord = true;
        ctx.projectVendor = m_pBuildConfig->toolChainType;
        ctx.projectAssembler = m_pBuildConfig->assemblerPath;
        ctx.projectCompiler = m_pBuildConfig->compilerPath;
        ctx.projectLinker = m_pBuildConfig->linkerPath;
    }
    ctx.closeUsbConnection = [this] {
        if (isConnected()) {
            m_pLink->releaseUsb();
            m_pLink->board.Open(false);
            m_pLink->state.connected = 0;
        }
    };
    writeIdeSettings(*m_profile, m_settings, ctx);
    m_profile->flush();
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    if (!QuerySaveProject()) {
        event->ignore();
        return;
    }
    m_wndWatch->ClearAll();
    for (views::CExternalRegViewWnd *w : m_externalRegViews)
        w->Clear();
    m_bFindRunning = false;
    writeSettingsOnClose();
    event->accept();
}

void CMainFrame::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        m_bFocusRegained = true;
        // The check for files changed outside runs once the event loop is idle again.
        QTimer::singleShot(0, this, [] {
            if (theApp)
                theApp->OnIdle();
        });
    }
    QMainWindow::changeEvent(event);
}

// --- project state ---

void CMainFrame::ResetSessionState()
{
    m_bBuilding = m_bBuildAbort = m_bDownloaded = false;
    // The write-once flag follows the device record's family, whatever the last session left.
    if (m_pDevice) {
        const bool writeOnce = devices::isWriteOnceFamily(m_pDevice->record().familyCode);
        m_pDevice->state().writeOnce = writeOnce;
        if (m_pLink)
            m_pLink->state.writeOnce = writeOnce;
    }
    m_bProjectModified = m_bBuildDefined = false;
    m_bRunning = m_bBusy = m_bStepping = m_bStopRequested = false;
    std::fill(std::begin(m_jtagChain), std::end(m_jtagChain), 0);
    m_pBPIF = std::make_unique<debug::CBPIF>();
    m_strPcFileName.clear();
    m_nBrowseResult = 0;
    m_history->back.clear();
    m_history->forward.clear();
}

void CMainFrame::FreeBuildConfig()
{
    if (!m_pBuildConfig)
        return;
    if (m_profile)
        writeToolChainDefaults(*m_profile, m_pBuildConfig->toolChainType,
                               m_pBuildConfig->assemblerPath, m_pBuildConfig->compilerPath,
                               m_pBuildConfig->linkerPath);
    m_settings.vendor = m_pBuildConfig->toolChainType;
    m_settings.assembler = m_pBuildConfig->assemblerPath;
    m_settings.compiler = m_pBuildConfig->compilerPath;
    m_settings.linker = m_pBuildConfig->linkerPath;
    m_pBuildConfig.reset();
}

void CMainFrame::FixLegacyTitle()
{
    QString caption = windowTitle();
    if (!caption.startsWith("BRENWICK IDE"))
        return;
    caption.replace("BRENWICK IDE", "Quillmark IDE");
    setWindowTitle(caption);
    SetProjectModified(true);
}

void CMainFrame::LoadBrowseInfo()
{
    constexpr int KeilVendor = 0;
    if (!m_pBuildConfig || m_pBuildConfig->toolChainType != KeilVendor)
        return;
    // The browse records travel in the linker's absolute output.
    m_nBrowseResult = m_browseInfo->Load(m_pBuildConfig->outputFile) ? 1 : 0;
}

void CMainFrame::OpenWorkspaceFile(const std::string &path)
{
    for (views::CExternalRegViewWnd *w : m_externalRegViews)
        w->Clear();
    if (!m_pWorkspaceMgr->open(path))
        platform::ShowMessage("The workspace \"" + path + "\" could not be opened.",
                              platform::Icon::Warning, platform::Buttons::Ok);
    LoadBrowseInfo();
}

void CMainFrame::LoadLastProject()
{
    for (views::CExternalRegViewWnd *w : m_externalRegViews)
        w->Clear();
    if (!m_settings.projectName.empty())
        m_pWorkspaceMgr->open(m_settings.projectName);
    FixLegacyTitle();
    LoadBrowseInfo();
}

void CMainFrame::ImportProjectXmlFile(const std::string &path)
{
    platform::ShowMessage("The project file \"" + path + "\" could not be imported.",
                          platform::Icon::Warning, platform::Buttons::Ok);
}

void CMainFrame::InitDialogFoldersFromLastProject()
{ }

// --- help ---

static bool openHelp(const std::string &file, const std::string &topic)
{
    QFile probe(QString::fromStdString(file));
    if (!probe.open(QIODevice::ReadOnly)) {
        platform::ShowMessage("Help File Not Found: " + file, platform::Icon::None,
                              platform::Buttons::Ok);
        return false;
    }
    probe.close();
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(file));
    if (!topic.empty())
        url.setFragment(QString::fromStdString(topic));
    if (!QDesktopServices::openUrl(url)) {
        ShowMessageId(62037);
        return false;
    }
    return true;
}

void CMainFrame::OnHelp()
{
    openHelp(m_strHelpFile, {});
}

void CMainFrame::ShowHelpTopic(const std::string &topic)
{
    openHelp(m_strHelpFile, topic);
}

// --- output forwarders ---

void CMainFrame::AppendOutput(const std::string &text)
{
    m_wndOutput->appendBuildText(text);
}
void CMainFrame::ClearOutput()
{
    m_wndOutput->clearBuild();
}
void CMainFrame::LoadListOutput(const std::string &path)
{
    m_wndOutput->loadListFile(path);
}
void CMainFrame::ScrollListOutput(int n)
{
    m_wndOutput->scrollListTo(n);
}
void CMainFrame::ClearListOutput()
{
    m_wndOutput->clearList();
}
void CMainFrame::AppendToolOutput(const std::string &text)
{
    m_wndOutput->appendToolText(text);
}
void CMainFrame::ShowToolOutput(int n)
{
    m_wndOutput->showToolAt(n);
}
void CMainFrame::ClearToolOutput()
{
    m_wndOutput->clearTool();
}

// --- frame commands ---

bool CMainFrame::SaveAll()
{
    for (QMdiSubWindow *w : m_mdiArea->subWindowList()) {
        auto *view = dynamic_cast<PlainSourceView *>(w->widget());
        if (!view || !view->document()->isModified())
            continue;
        QFile file(view->path());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        if (file.write(view->toPlainText().toLocal8Bit()) < 0)
            return false;
        view->document()->setModified(false);
    }
    return true;
}

void CMainFrame::OnSaveAll()
{
    SaveAll();
}

void CMainFrame::OnViewOutput()
{
    m_wndOutput->setVisible(!m_wndOutput->isVisible());
}

void CMainFrame::OnViewProject()
{
    m_wndProject->setVisible(!m_wndProject->isVisible());
}

// --- waits ---

namespace {
struct BusyScope
{
    explicit BusyScope(int &depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~BusyScope() { --m_depth; }
    int &m_depth;
};
} // namespace

void CMainFrame::PumpMessages()
{
    BusyScope busy(m_nBusyDepth);
    platform::PumpMessages();
}

int CMainFrame::WaitTicks(int milliseconds)
{
    BusyScope busy(m_nBusyDepth);
    platform::WaitTicks(milliseconds);
    return 1;
}

// --- documents ---

QMdiSubWindow *CMainFrame::findDocument(const std::string &path) const
{
    const QString wanted = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    for (QMdiSubWindow *w : m_mdiArea->subWindowList()) {
        auto *view = dynamic_cast<PlainSourceView *>(w->widget());
        if (view && QFileInfo(view->path()).absoluteFilePath() == wanted)
            return w;
    }
    return nullptr;
}

bool CMainFrame::OpenSourceFile(const std::string &path)
{
    if (QMdiSubWindow *open = findDocument(path)) {
        m_mdiArea->setActiveSubWindow(open);
        return true;
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        platform::ShowMessage("Cannot open file " + path + ".", platform::Icon::Warning,
                              platform::Buttons::Ok);
        return false;
    }
    auto *view
        = new PlainSourceView(file.fileName(), QString::fromLocal8Bit(file.readAll()), nullptr);
    QMdiSubWindow *sub = m_mdiArea->addSubWindow(view);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(view->windowTitle());
    // The caret pane counts from 1, as editors show it.
    connect(view, &QPlainTextEdit::cursorPositionChanged, this, [this, view] {
        const QTextCursor c = view->textCursor();
        m_statusPanes[7]->setText(
            QString("Ln %1, Col %2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
    });
    view->show();
    m_mdiArea->setActiveSubWindow(sub);
    return true;
}

bool CMainFrame::GetActiveDocumentPath(std::string &path) const
{
    path.clear();
    QMdiSubWindow *active = m_mdiArea ? m_mdiArea->activeSubWindow() : nullptr;
    if (!active && m_mdiArea && !m_mdiArea->subWindowList().isEmpty())
        active = m_mdiArea->currentSubWindow();
    auto *view = active ? dynamic_cast<PlainSourceView *>(active->widget()) : nullptr;
    if (!view)
        return false;
    path = view->path().toStdString();
    return true;
}

int CMainFrame::projectVendor() const
{
    return m_pBuildConfig ? m_pBuildConfig->toolChainType : -1;
}

void CMainFrame::locateBuildError(const std::string &line, const std::string &, const std::string &)
{
    log::debug("frame", "no error format for build line: " + line);
}

void CMainFrame::pushNavigationEntry(bool toBack, bool clearForward)
{
    std::string path;
    GetActiveDocumentPath(path);
    int line = -1;
    if (QMdiSubWindow *active = m_mdiArea->currentSubWindow()) {
        if (auto *view = qobject_cast<QPlainTextEdit *>(active->widget()))
            line = view->textCursor().blockNumber();
    }
    NavigationHistory &h = *m_history;
    auto &list = toBack ? h.back : h.forward;
    const bool duplicate = !list.empty() && list.back().line == line && list.back().path == path;
    if (line != -1 && !path.empty() && !duplicate) {
        if (list.size() >= NavigationHistory::Max)
            list.pop_front();
        list.push_back({line, path});
    }
    if (toBack && clearForward)
        h.forward.clear();
}

void CMainFrame::goToFileLine(int line, const std::string &, const std::string &file)
{
    if (!file.empty()) {
        if (!QFileInfo::exists(QString::fromStdString(file))) {
            platform::ShowMessage("Filename \"" + file + "\" not found! ", platform::Icon::None,
                                  platform::Buttons::Ok);
            return;
        }
        if (!OpenSourceFile(file))
            return;
    }
    QMdiSubWindow *active = m_mdiArea->currentSubWindow();
    auto *view = active ? qobject_cast<QPlainTextEdit *>(active->widget()) : nullptr;
    if (!view)
        return;
    const QTextBlock block = view->document()->findBlockByNumber(std::max(0, line));
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    view->centerCursor();
}

} // namespace qm::app
