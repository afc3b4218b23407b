/*
 * Starts, serves and shuts down the IDE's application object. InitInstance works in stages that
 * build on each other: library check, settings source, main frame, window placement, reading the
 * settings, then opening a file or project. The settings section and language store are owned here
 * and lent to the frame as raw pointers, so they must outlive it. Once running, commands come back
 * through handlers on the frame's hub, and the adapter's version bytes wait in m_status for the
 * About box. ExitInstance saves the language values before the destructor takes down the splash,
 * the frame and the tool chain environment.
 */
#include "zed_app.h"

#include "adapter/adapter_connection.h"
#include "platform/message_box.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/output_control_bar.h"
#include "app/window_commands.h"
#include "app/startup_options.h"
#include "editor/document_manager.h"
#include "platform/file_dialog_service.h"
#include "platform/gui/modal_dialog.h"
#include "platform/hid_library.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/serial_port.h"
#include "resources/command_ids.h"
#include "toolchain/build_manager.h"
#include "views/debug_windows.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cctype>

namespace qm::app {

// "IDE Settings" in the application profile: the registry key of the program's settings.
class StoreSection : public ProfileSection
{
public:
    StoreSection()
        : m_store("Software\\QuillmarkIDE\\Quillmark IDE")
    { }
    // Lets a caller tell a missing entry from one that happens to hold the default value, as
    // installToolChainLocations needs.
    bool has(const std::string &key) const override
    {
        return m_store.hasEntry(IdeSettings::Section, key);
    }
    int readInt(const std::string &key, int defaultValue) const override
    {
        return m_store.GetProfileInt(IdeSettings::Section, key, defaultValue);
    }
    std::string readString(const std::string &key, const std::string &defaultValue) const override
    {
        return m_store.GetProfileString(IdeSettings::Section, key, defaultValue);
    }
    void writeInt(const std::string &key, int value) override
    {
        m_store.WriteProfileInt(IdeSettings::Section, key, value);
    }
    void writeString(const std::string &key, const std::string &value) override
    {
        m_store.WriteProfileString(IdeSettings::Section, key, value);
    }
    void flush() override { m_store.sync(); }

private:
    platform::ProfileStore m_store;
};

// A window manager draws the frame only once the window is mapped, so a first window sized to
// the whole area before then runs off the screen by its title bar. At the first exposure with
// known margins it is fitted again, frame included, unless someone has resized it meanwhile.
class FitFrameOnFirstExpose : public QObject
{
public:
    // The frame is the parent, so the filter is freed with it even if no exposure ever comes. The
    // size taken here is the reference for noticing a later resize.
    FitFrameOnFirstExpose(QWidget &frame, const QRect &area)
        : QObject(&frame)
        , m_frame(frame)
        , m_area(area)
        , m_size(frame.size())
    { }

protected:
    // Null margins mean the frame is not known yet, so the filter stays installed and tries again
    // at the next exposure. The event itself is passed on in either case.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            const QWindow *window = m_frame.windowHandle();
            const QMargins margins = window ? window->frameMargins() : QMargins();
            if (!margins.isNull()) {
                // In a 1920x1080 area with a 30-pixel title bar and no other margins, a 1920x1080
                // window has a 1920x1110 frame, which does not fit; it becomes 1920x1050, placed
                // 30 pixels down.
                if (m_frame.size() == m_size && !m_area.contains(m_frame.frameGeometry()))
                    m_frame.setGeometry(m_area.marginsRemoved(margins));
                // deleteLater frees the object only once control is back in the event loop, so the
                // filter is taken off first to keep another exposure from running the fit again.
                watched->removeEventFilter(this);
                deleteLater();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget &m_frame;
    QRect m_area;
    QSize m_size;
};

static const std::map<std::string, std::string> &extensionMap()
{
    // Keys must be lower case and include the dot, because languageForExtension lowers its
    // argument before the lookup; a key with a capital would not be found.
    static const std::map<std::string, std::string> map = {
        {".c", "C"},          {".cpp", "C"},        {".h", "C"},          {".asm", "Assembly"},
        {".src", "Assembly"}, {".inc", "Assembly"}, {".a51", "Assembly"}, {".s", "Assembly"},
        {".s51", "Assembly"}, {".as", "Assembly"},
    };
    return map;
}

std::string languageForExtension(const std::string &extension)
{
    std::string lower = extension;
    // tolower is undefined for negative values other than EOF, so each char goes in as unsigned
    // char; bytes of non-ASCII names may be negative otherwise.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto it = extensionMap().find(lower);
    return it == extensionMap().end() ? std::string() : it->second;
}

FileArgument classifyFileArgument(const std::vector<std::string> &args)
{
    FileArgument result;
    for (const std::string &arg : parseCommandLine(args).otherItems) {
        std::string path;
        std::copy_if(arg.begin(), arg.end(), std::back_inserter(path),
                     [](char c) { return c != '"'; });
        // An argument made of nothing but quotes leaves no path, so the next one gets its turn.
        if (path.empty())
            continue;
        // The extension starts at the last dot of the file name, not of a folder.
        const auto slash = path.find_last_of("/\\");
        // For "/home/a.b/main" the last dot lies before the last slash, so the extension stays
        // empty and the file counts as a Document; "/work/demo.wsp" yields ".WSP" and counts as a
        // Workspace.
        const auto dot = path.find_last_of('.');
        std::string ext = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            ? path.substr(dot)
            : std::string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        result.path = path;
        result.kind = ext == ".WSP" ? FileArgumentKind::Workspace
            : ext == ".WSX"         ? FileArgumentKind::ProjectXml
                                    : FileArgumentKind::Document;
        return result;
    }
    return result;
}

bool CheckHidDllVersion()
{
    std::string version = "Unavailable";
    const bool answered = platform::getHidLibraryVersion(version);
    if (answered && platform::isAcceptedHidLibraryVersion(version))
        return true;
    // The required version shown is fixed text, while the decision is made by
    // isAcceptedHidLibraryVersion, so the two have to be changed together.
    platform::ShowMessage(
        "Invalid Quenlib.dll version.\n\nCurrent Version: \t" + version
            + "\nRequired Version: \t1.9.1.0\n\nPlease reinstall the Quillmark IDE or "
              "contact your software vendor.",
        platform::Icon::Error, platform::Buttons::Ok);
    return false;
}

static QPixmap splashPicture()
{
    QPixmap picture(420, 220);
    QPainter p(&picture);
    QLinearGradient gradient(0, 0, 0, 220);
    gradient.setColorAt(0, QColor(22, 52, 92));
    gradient.setColorAt(1, QColor(8, 20, 40));
    // A new QPixmap has undefined contents, so the gradient must cover the whole rectangle before
    // the text goes on.
    p.fillRect(picture.rect(), gradient);
    p.setPen(QColor(240, 200, 90));
    QFont title("Sans", 26, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(0, 60, 420, 50), Qt::AlignCenter, "Quillmark IDE");
    p.setPen(QColor(200, 210, 230));
    p.setFont(QFont("Sans", 11));
    p.drawText(QRect(0, 115, 420, 30), Qt::AlignCenter, "8051 development environment");
    return picture;
}

CZedApp::CZedApp() = default;

CZedApp::~CZedApp()
{
    // The QPointer is already null if the splash closed and deleted itself, and deleting null does
    // nothing.
    delete m_splash.data();
    // Reset by hand so that the frame is gone before the earlier tool chain environment returns.
    // The store and settings it points to are declared before it and so are destroyed later.
    m_frame.reset();
    // Empty when start-up ended before installToolChainLocations ran; then there is nothing to put
    // back.
    if (m_previousToolChainEnvironment)
        toolchain::installToolChainEnvironment(std::move(*m_previousToolChainEnvironment));
}

// Where the tool chains are installed: read only, never written back.
void CZedApp::installToolChainLocations()
{
    toolchain::ToolChainEnvironment environment{m_frame->programFolder(), {}, {}};
    const ProfileSection &settings = *m_settingsSection;
    // A field is assigned only when its entry exists; otherwise it keeps the empty state given
    // above.
    if (settings.has("IAR LastInstallPath"))
        environment.iarInstallPath = settings.readString("IAR LastInstallPath", {});
    if (settings.has("Ride7 RKitBin"))
        environment.ride7KitBin = settings.readString("Ride7 RKitBin", {});
    auto previous = toolchain::installToolChainEnvironment(std::move(environment));
    // Only the first environment replaced is kept. On a repeated call, the previous one would be
    // this object's own, and restoring that would not bring back the state from before the
    // application.
    if (!m_previousToolChainEnvironment)
        m_previousToolChainEnvironment = std::move(previous);
}

void CZedApp::setSettingsSection(std::unique_ptr<ProfileSection> section)
{
    // The frame receives a raw pointer to this section during InitInstance, so replacing it
    // afterwards would leave that pointer dangling.
    m_settingsSection = std::move(section);
}

void CZedApp::setLanguageStore(std::unique_ptr<platform::ProfileStore> store)
{
    m_languageStore = std::move(store);
}

bool CZedApp::InitInstance(const std::vector<std::string> &args)
{
    if (!CheckHidDllVersion())
        return false;
    // A section supplied beforehand also leaves the COM port mapping untouched and creates no
    // default language store.
    if (!m_settingsSection) {
        m_settingsSection = std::make_unique<StoreSection>();
        // "COM Ports" maps a port number to any tty: a USB serial converter or a pseudo-terminal.
        auto ports
            = std::make_shared<platform::ProfileStore>("Software\\QuillmarkIDE\\Quillmark IDE");
        if (!m_languageStore)
            m_languageStore = std::make_unique<platform::ProfileStore>();
        platform::setComPortMapping(platform::profileComPortMapping(ports));
    }
    // The About box shows 0 for both adapter versions until SetAdapterVersions is called.
    std::fill(std::begin(m_status), std::end(m_status), 0);

    m_frame = std::make_unique<CMainFrame>();
    if (!m_frame->OnCreate())
        return false;
    registerHandlers();
    m_frame->setProfileSection(m_settingsSection.get());
    installToolChainLocations();
    // The store is null here when the caller supplied settings but no language store; both calls
    // then receive a null pointer.
    m_frame->documents().setRecentStore(m_languageStore.get());
    m_frame->documents().registerLanguages(
        m_languageFolder.empty() ? m_frame->programFolder() + "/IDEfiles" : m_languageFolder,
        m_languageStore.get());

    m_splash = new QSplashScreen(splashPicture(), Qt::WindowStaysOnTopHint);
    m_splash->setWindowTitle("Quillmark Development Enivironment");
    m_splash->setAttribute(Qt::WA_DeleteOnClose);
    m_splash->show();
    // The splash is the timer's context object, so the close is dropped if the splash is destroyed
    // first. It fires only when events are processed, so a long start-up can keep the picture up
    // beyond 1.5 seconds.
    QTimer::singleShot(1500, m_splash, &QWidget::close);

    const FileArgument file = classifyFileArgument(args);

    // The first window is wide enough for every status pane, as far as the screen allows.
    if (const QScreen *screen = m_frame->screen()) {
        // With a frame 1000 wide, a hint of 1400 and 1280 available, the frame becomes 1280 wide;
        // a hint of 900 changes nothing.
        const int wanted = m_frame->statusBar()->sizeHint().width();
        if (m_frame->width() < wanted)
            m_frame->resize(std::min(wanted, screen->availableGeometry().width()),
                            m_frame->height());
    }
    // Read ahead of the other settings because the window is placed and shown before they are
    // applied. The default -1 marks a first start, when no value has been stored.
    const int maximized = m_settingsSection->readInt("Maximized", -1);
    // The first start and a maximized window take the screen's available area, which without
    // a window manager nothing else gives them; the Output window gets a share fit for a build.
    if (const QScreen *screen = m_frame->screen(); screen && (maximized == -1 || maximized == 3)) {
        const QRect area = screen->availableGeometry();
        // The window's frame, where the platform draws one, fits the area too.
        m_frame->winId();
        // The winId call above forces the native window into being; without it this handle could
        // be null, leaving no margins to subtract and nothing to put the event filter on.
        const QWindow *window = m_frame->windowHandle();
        m_frame->setGeometry(area.marginsRemoved(window ? window->frameMargins() : QMargins()));
        // Created after setGeometry because the filter records the frame's current size as the one
        // nobody has changed.
        if (maximized == -1 && window)
            m_frame->windowHandle()->installEventFilter(new FitFrameOnFirstExpose(*m_frame, area));
        constexpr int OutputShare = 4;
        // An available height of 1080 gives the Output window 1080 / 4 = 270 pixels.
        m_frame->resizeDocks({m_frame->outputBar()}, {area.height() / OutputShare},
                             Qt::Vertical);
    }
    // A first start becomes 1 and takes the default branch, so the window is shown as a normal one
    // at the full-area geometry set above. Other unlisted values go there too.
    switch (maximized == -1 ? 1 : maximized) {
    case 2: m_frame->showMinimized(); break;
    case 3: m_frame->showMaximized(); break;
    default: m_frame->show(); break;
    }

    CMainFrame *frame = m_frame.get();
    // These hooks let the frame act on settings while the read is still under way; the finished
    // result is applied as a whole afterwards.
    struct StartupReadSteps : IdeSettingsReadSteps
    {
        explicit StartupReadSteps(CMainFrame &f)
            : frame(f)
        { }
        void afterCharSet(IdeSettings &s) override
        {
            frame.settings() = s;
            frame.windowCommands().ApplyDebugWindowFont();
        }
        void savedUsbAdapter(IdeSettings &s) override
        {
            frame.applySettings(s);
            frame.adapterConnection().selectSavedUsbAdapter();
            // An adapter no longer attached is forgotten, not restored by the rest of the read.
            s.adapterSerialNumber = frame.adapterConnection().settings().rememberedSerial;
        }
        void afterShowAscii(IdeSettings &s) override
        {
            frame.windowCommands().SetMemoryWindowsOption(s.showAsciiInMemory != 0);
        }
        CMainFrame &frame;
    } steps(*frame);
    // Applied before the switches are parsed, so this call cannot overwrite what they change, and
    // before loadProject is tested below.
    frame->applySettings(readIdeSettings(*m_settingsSection, &steps));

    frame->InitDialogFoldersFromLastProject();
    // A project the switches opened or made is not replaced by the last one.
    const bool projectFromSwitches = frame->ParseCommandLineOptions(parseCommandLine(args));

    // A file named on the command line takes precedence over the last project, which is considered
    // only when there is none.
    switch (file.kind) {
    case FileArgumentKind::Workspace: frame->OpenWorkspaceFile(file.path); break;
    case FileArgumentKind::ProjectXml: frame->ImportProjectXmlFile(file.path); break;
    case FileArgumentKind::Document: frame->documents().openSourceFile(file.path); break;
    case FileArgumentKind::None:
        if (frame->settings().loadProject && !projectFromSwitches)
            frame->LoadLastProject();
        break;
    }
    // Set only at the end of a successful start, so ideVersion() is empty until then.
    m_strIdeVersion = frame->version();
    return true;
}

void CZedApp::registerHandlers()
{
    namespace cmd = resources::cmd;
    CommandHub *hub = m_frame->hub();
    hub->setHandler(cmd::OpenFile, [this] { OnOpenFile(); }, CommandHub::Route::Application);
    hub->setHandler(cmd::About, [this] { OnAppAbout(); }, CommandHub::Route::Application);
    hub->setHandler(cmd::Exit, [this] { m_frame->close(); }, CommandHub::Route::Application);
    // The frame is both sender and context, so the connection ends with it. The destructor resets
    // the frame while this object still exists, which keeps the captured pointer valid.
    QObject::connect(m_frame.get(), &CMainFrame::idleAfterFocusRegained, m_frame.get(),
                     [this] { OnIdle(); });
}

int CZedApp::ExitInstance()
{
    // The frame is null if the library check failed. Saving has to come before the sync below, or
    // the sync would miss the values just written.
    if (m_frame)
        m_frame->documents().saveLanguages();
    // Written while a failure can still be said; the store's own last sync comes too late.
    if (m_languageStore)
        m_languageStore->sync();
    return 0;
}

void CZedApp::OnIdle()
{
    if (m_frame && m_frame->focusRegained()) {
        // Cleared before the check, so that a focus return noted while the check runs is kept for
        // the next idle call.
        m_frame->clearFocusRegained();
        m_frame->documents().checkFilesChangedOutside();
    }
}

int CZedApp::GetLanguageTabWidth(const std::string &language) const
{
    // This and the three methods below use the frame without testing it, so they may be called
    // only after InitInstance has created it.
    return m_frame->documents().GetLanguageTabWidth(language);
}

bool CZedApp::GetLanguageTabsAsSpaces(const std::string &language) const
{
    return m_frame->documents().GetLanguageTabsAsSpaces(language);
}

bool CZedApp::SetLanguageTabWidth(const std::string &language, int width)
{
    return m_frame->documents().SetLanguageTabWidth(language, width);
}

void CZedApp::SetLanguageTabsAsSpaces(const std::string &language, bool spaces)
{
    m_frame->documents().SetLanguageTabsAsSpaces(language, spaces);
}

int CZedApp::SetAdapterVersions(unsigned char debugLogicVersion, unsigned char firmwareVersion)
{
    // The parameters come logic first, but firmware is kept at index 1 and logic at 2.
    // GetAboutInfo reads the same indexes: after SetAdapterVersions(5, 42) it reports logic 5 and
    // firmware 42.
    m_status[1] = firmwareVersion;
    m_status[2] = debugLogicVersion;
    return 1;
}

int CZedApp::GetAboutInfo(unsigned char &debugLogicVersion, unsigned char &firmwareVersion,
                          std::string &ideVersion) const
{
    debugLogicVersion = m_status[2];
    firmwareVersion = m_status[1];
    ideVersion = m_strIdeVersion;
    return 1;
}

void CZedApp::OnAppAbout()
{
    unsigned char logic = 0, firmware = 0;
    std::string version;
    GetAboutInfo(logic, firmware, version);
    QDialog dialog(m_frame.get());
    dialog.setWindowTitle("About Quillmark IDE");
    // The dialog lives on the stack and owns the layout and its row widgets, so all of them are
    // freed when this method returns.
    auto *form = new QFormLayout(&dialog);
    form->addRow(new QLabel("<b>Quillmark IDE</b>"));
    form->addRow("Debug Adapter Firmware Version:", new QLabel(QString::number(firmware)));
    form->addRow("Debug Logic Version:", new QLabel(QString::number(logic)));
    form->addRow("IDE Version:", new QLabel(QString::fromStdString(version)));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    form->addRow(buttons);
    platform::execModal(dialog, "AboutDlg");
}

void CZedApp::OnOpenFile()
{
    // Descriptions and their patterns alternate between pipes, with semicolons inside a pattern
    // list and a double pipe at the end; a new entry needs both halves.
    const std::string filter = platform::filterFromPipes(
        "All Supported Files (*.c; *.asm; *.a51; *.src; *.h; *.inc; *.m51; *.lst; *.txt)|"
        "*.c;*.asm;*.a51;*.src;*.h;*.inc;*.m51;*.lst;*.txt|"
        "Source Files (*.c; *.asm; *.a51; *.src)|*.c;*.asm;*.a51;*.src|"
        "Include Files (*.h; *.inc)|*.h;*.inc|Map Files (*.m51)|*.m51|List Files (*.lst)|*.lst|"
        "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    toolchain::DialogFolders &folders = m_frame->buildManager().dialogFolders();
    const std::vector<std::string> chosen
        = platform::getOpenFileNames("Open", folders.GetRememberedFolder(2), filter);
    // An empty list means nothing was chosen, and the remembered folder is then kept. The slot
    // number must match the one read above.
    if (!chosen.empty())
        folders.RememberDialogFolder(2, chosen);
    // Each file opens as a source document whatever its extension, so a workspace picked through
    // "All Files" is not loaded as a workspace, unlike one named on the command line.
    for (const std::string &path : chosen)
        m_frame->documents().openSourceFile(path);
}

} // namespace qm::app
