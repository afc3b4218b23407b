#pragma once

#include "app/ide_settings.h"
#include "app/commands/frame_state.h"
#include "app/output_control_bar.h"
#include "platform/message_pump.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QToolBar;
class QMdiArea;
class QMdiSubWindow;

namespace qm::debug {
class CBPIF;
class CHexFile;
class CSFRIF;
} // namespace qm::debug
namespace qm::devices {
class DeviceSession;
} // namespace qm::devices
namespace qm::editor {
class CCustomWrkspcEx;
} // namespace qm::editor
namespace qm::toolchain {
struct ProjectBuildConfig;
} // namespace qm::toolchain
namespace qm::objfiles {
class CBrowseInfo;
class CDisassembly;
class CSymFile;
} // namespace qm::objfiles
namespace qm::adapter {
class CPellumMemFile;
class TargetLink;
} // namespace qm::adapter
namespace qm::views {
class CExternalRegViewWnd;
class DebugBar;
class DissMemWnd;
class MemWnd;
class StackRegWnd;
class WatchControlBar;
} // namespace qm::views

namespace qm::app {

class CommandHub;
class ProjectWorkspaceWnd;
struct NavigationHistory;

// The single main window and the owner of every long-lived object: the adapter link, the image
// buffers of the debug engine, the symbol file, the breakpoint and SFR interfaces, the device
// record, the project record, the bars and the debug windows.
class CMainFrame : public QMainWindow, public OutputHost
{
    Q_OBJECT
public:
    static constexpr int CodeImageSize = 0x20000;
    static constexpr int RamImageSize = 512;
    static constexpr int XdataImageSize = 0x10000;
    static constexpr int ScratchImageSize = 1024;
    static constexpr int RegShadowSize = 65;

    // Ids of the status-bar panes, in order; pane 0 is the message pane.
    static constexpr std::array<int, 12> StatusPaneIds
        = {0, 62095, 61930, 61920, 61954, 61921, 62129, 22579, 59137, 59138, 59140, 59139};

    CMainFrame();
    ~CMainFrame() override;

    // Creates the owned objects, buffers, bars and windows in their fixed order; false ends the
    // start-up.
    bool OnCreate();

    // Close handling: false when the user cancelled (nothing is written then).
    bool QuerySaveProject();
    bool SaveAll();
    void ResetSessionState();
    void FreeBuildConfig();
    void FixLegacyTitle();
    void LoadBrowseInfo();
    void OnHelp();
    void ShowHelpTopic(const std::string &topic);
    void OpenWorkspaceFile(const std::string &path);
    void LoadLastProject();
    void ImportProjectXmlFile(const std::string &path);
    void InitDialogFoldersFromLastProject();

    // Output forwarders.
    void AppendOutput(const std::string &text);
    void ClearOutput();
    void LoadListOutput(const std::string &path);
    void ScrollListOutput(int n);
    void ClearListOutput();
    void AppendToolOutput(const std::string &text);
    void ShowToolOutput(int n);
    void ClearToolOutput();

    // Frame commands.
    void OnSaveAll();
    void OnViewOutput();
    void OnViewProject();

    // Settings: applied at start-up, written back by the close.
    void applySettings(const IdeSettings &settings);
    IdeSettings &settings() { return m_settings; }
    void setProfileSection(ProfileSection *section) { m_profile = section; }
    void ApplyDebugWindowFont();
    void SetMemoryWindowsOption(bool showAscii);
    void SelectSavedUsbAdapter();

    // Documents: until the source editor exists a plain text view serves.
    bool OpenSourceFile(const std::string &path);
    bool GetActiveDocumentPath(std::string &path) const;

    // OutputHost
    int projectVendor() const override;
    void locateBuildError(const std::string &line, const std::string &lineAbove,
                          const std::string &extra) override;
    void pushNavigationEntry(bool toBack, bool clearForward) override;
    void openSourceFile(const std::string &path) override { OpenSourceFile(path); }
    void goToFileLine(int line, const std::string &module, const std::string &file) override;

    // Long operations wait through these, so the interface stays alive; while one waits the
    // frame counts as busy and commands that would tear down what it uses stay disabled.
    void PumpMessages();
    int WaitTicks(int milliseconds);
    bool isBusy() const { return m_nBusyDepth > 0; }
    platform::TimerService &timers() { return m_timers; }

    // The frame state the update rules read, taken afresh for every evaluation.
    commands::FrameState frameState() const;
    CommandHub *hub() const { return m_hub.get(); }
    const QList<QToolBar *> &toolBars() const { return m_toolBars; }
    void OnToolbars();
    void OnToolbarConfiguration();
    void OnToolbarExtendedStyles();

    // Accessors for the other subsystems and the tests.
    OutputControlBar *outputBar() const { return m_wndOutput; }
    ProjectWorkspaceWnd *projectBar() const { return m_wndProject; }
    views::WatchControlBar *watchBar() const { return m_wndWatch; }
    QMdiArea *mdiArea() const { return m_mdiArea; }
    QLabel *statusPane(int index) const { return m_statusPanes[index]; }
    const std::vector<views::DebugBar *> &debugViewers() const { return m_debugViewers; }
    debug::CBPIF *bpif() const { return m_pBPIF.get(); }
    devices::DeviceSession *device() const { return m_pDevice.get(); }
    objfiles::CSymFile *symFile() const { return m_pSymFile.get(); }
    objfiles::CBrowseInfo *browseInfo() const { return m_browseInfo.get(); }
    int browseResult() const { return m_nBrowseResult; }
    void CreateTargetDevice();
    toolchain::ProjectBuildConfig *buildConfig() const { return m_pBuildConfig.get(); }
    void setBuildConfig(std::unique_ptr<toolchain::ProjectBuildConfig> config);
    unsigned char *codeImage() const { return m_pCodeImage.get(); }
    unsigned char *ramImage() const { return m_pRamImage.get(); }
    unsigned char *xdataImage() const { return m_pXdataImage.get(); }
    unsigned char *scratchImage() const { return m_pScratchImage.get(); }
    unsigned char *regShadow() const { return m_pRegShadow.get(); }
    const std::string &version() const { return m_strVersion; }
    const std::string &helpFile() const { return m_strHelpFile; }
    const std::string &programFolder() const { return m_programFolder; }
    void setProgramFolder(const std::string &folder);
    void SetProjectModified(bool modified) { m_bProjectModified = modified; }
    bool projectModified() const { return m_bProjectModified; }
    void SetProjectBuildDefined(bool defined) { m_bBuildDefined = defined; }
    bool isConnected() const;
    adapter::TargetLink *link() const { return m_pLink.get(); }
    // Hands the adapter settings to the link: interface, adapter kind, port, remembered adapter.
    void syncLinkState();
    bool focusRegained() const { return m_bFocusRegained; }
    void clearFocusRegained() { m_bFocusRegained = false; }
    void CheckFilesChangedOutside() { }

    // Teardown steps are logged here in order, so the order can be checked.
    static void setTeardownLog(std::vector<std::string> *log);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool allocateImages();
    void createStatusBar();
    void createDockBars();
    void createDebugViewers();
    void writeSettingsOnClose();
    QMdiSubWindow *findDocument(const std::string &path) const;

    // Identity and paths.
    std::string m_strVersion;
    std::string m_programFolder;
    std::string m_strToolsFile, m_strHelpFile, m_strA51Help, m_strC51Help, m_strReleaseNotes;

    // Settings held between start-up and close.
    IdeSettings m_settings;
    ProfileSection *m_profile = nullptr;

    // The adapter link: physical link, protocol, HID channel and UART bridge. It holds the three
    // locks of the adapter threads (reply mailbox, UART transmit ring, UART receive queue) from
    // before any thread can start until after every thread has ended.
    class FrameLinkHost;
    std::unique_ptr<FrameLinkHost> m_linkHost;
    std::unique_ptr<adapter::TargetLink> m_pLink;
    std::unique_ptr<adapter::CPellumMemFile> m_pMemFile;
    std::unique_ptr<objfiles::CSymFile> m_pSymFile;
    std::unique_ptr<objfiles::CDisassembly> m_disassembler;
    std::unique_ptr<objfiles::CBrowseInfo> m_browseInfo;

    // Owned objects of the debug engine.
    std::unique_ptr<debug::CHexFile> m_pHexFile;
    std::unique_ptr<debug::CBPIF> m_pBPIF;
    std::unique_ptr<debug::CSFRIF> m_pSFRIF;
    std::unique_ptr<devices::DeviceSession> m_pDevice;
    std::unique_ptr<toolchain::ProjectBuildConfig> m_pBuildConfig;
    std::unique_ptr<editor::CCustomWrkspcEx> m_pWorkspaceMgr;

    // Image buffers.
    std::unique_ptr<unsigned char[]> m_pCodeImage, m_pRamImage, m_pXdataImage, m_pScratchImage,
        m_pRegShadow;
    uint16_t m_wDownloadChecksum = 0;

    // State flags.
    int m_nBusyDepth = 0;
    platform::TimerService m_timers;
    unsigned char m_nRunState = 0xFF;
    bool m_bFocusRegained = false;
    bool m_bFindRunning = false;
    bool m_bProjectModified = false;
    bool m_bBuildDefined = false;
    bool m_bDownloaded = false;
    bool m_bBuilding = false;
    bool m_bBuildAbort = false;
    bool m_bRunning = false;
    bool m_bStepping = false;
    bool m_bBusy = false;
    bool m_bStopRequested = false;
    unsigned char m_jtagChain[4] = {};
    std::string m_strPcFileName;
    std::string m_strFileFilter = "*.c;*.asm;*.a51;*.src;*.h;*.inc;*.txt";
    std::string m_strFindFolder;
    std::string m_strUploadStart = "0x00", m_strUploadEnd = "0xFF";
    std::string m_strPartName = "none";
    int m_nAdapterTimeout = 2000;
    int m_nUartBaud = 115200;
    unsigned char m_uartSettings[4] = {0, 0, 8, 0};
    int m_nBrowseResult = 0;

    std::unique_ptr<NavigationHistory> m_history;

    // Commands, menus and tool bars.
    std::unique_ptr<CommandHub> m_hub;
    QList<QToolBar *> m_toolBars;
    void createCommands();
    void registerFrameHandlers();

    // Windows.
    QMdiArea *m_mdiArea = nullptr;
    OutputControlBar *m_wndOutput = nullptr;
    ProjectWorkspaceWnd *m_wndProject = nullptr;
    views::WatchControlBar *m_wndWatch = nullptr;
    std::array<views::CExternalRegViewWnd *, 4> m_externalRegViews{};
    std::vector<views::DebugBar *> m_debugViewers;
    std::vector<views::MemWnd *> m_memWnds; // the five primary memory windows
    std::array<QLabel *, 12> m_statusPanes{};
};

extern CMainFrame *g_pMainFrame;

} // namespace qm::app
