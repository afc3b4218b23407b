#pragma once

#include "app/ide_settings.h"
#include "toolchain/path_options.h"

#include <QPointer>
#include <QSplashScreen>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::platform {
class ProfileStore;
}

namespace qm::app {

class CMainFrame;

// What start-up does with the file named on the command line.
enum class FileArgumentKind { None, Workspace, ProjectXml, Document };

struct FileArgument
{
    FileArgumentKind kind = FileArgumentKind::None;
    std::string path;
};

// The file argument among the program's arguments: the first that is neither a switch nor part
// of a switch's value (see parseCommandLine), so Linux paths beginning with "/" work.
// Double-quote characters are removed; the extension decides, compared upper-cased.
FileArgument classifyFileArgument(const std::vector<std::string> &args);

// The language of a file extension (with the dot, any case); empty when none.
std::string languageForExtension(const std::string &extension);

// The HID library check that opens start-up: true when the library reports an accepted version;
// otherwise the error box names the version found ("Unavailable" when the query failed).
bool CheckHidDllVersion();

// The application object: start-up, the About box data, idle checks and exit.
class CZedApp
{
public:
    CZedApp();
    ~CZedApp();

    // The start-up sequence; false ends the program. `args` are the arguments after the program.
    bool InitInstance(const std::vector<std::string> &args);
    int ExitInstance();
    // Runs the check for documents changed outside when the frame regained the focus.
    void OnIdle();

    int SetAdapterVersions(unsigned char debugLogicVersion, unsigned char firmwareVersion);
    int GetAboutInfo(unsigned char &debugLogicVersion, unsigned char &firmwareVersion,
                     std::string &ideVersion) const;

    CMainFrame *mainFrame() const { return m_frame.get(); }
    const std::string &ideVersion() const { return m_strIdeVersion; }
    ProfileSection &settingsSection() { return *m_settingsSection; }
    // Tests give the settings a section of their own before InitInstance.
    void setSettingsSection(std::unique_ptr<ProfileSection> section);
    // Where the language files are read (default: IDEfiles beside the program) and the store
    // of the user's language values and the recent projects (default: the program's store
    // when the settings are).
    void setLanguageFolder(const std::string &folder) { m_languageFolder = folder; }
    void setLanguageStore(std::unique_ptr<platform::ProfileStore> store);

    // The languages' tab options, shown at once in their open views.
    int GetLanguageTabWidth(const std::string &language) const;
    bool GetLanguageTabsAsSpaces(const std::string &language) const;
    bool SetLanguageTabWidth(const std::string &language, int width);
    void SetLanguageTabsAsSpaces(const std::string &language, bool spaces);

    void OnAppAbout();
    void OnOpenFile();

private:
    // The application's own commands and the idle check, wired once the frame exists.
    void registerHandlers();
    void installToolChainLocations();

    unsigned char m_status[4] = {};
    std::string m_strIdeVersion;
    std::unique_ptr<ProfileSection> m_settingsSection;
    /// Put back when the application ends; tests run several in one process.
    std::optional<toolchain::ToolChainEnvironment> m_previousToolChainEnvironment;
    std::string m_languageFolder;
    std::unique_ptr<platform::ProfileStore> m_languageStore;
    std::unique_ptr<CMainFrame> m_frame;
    // Closes itself after its display time; deleted here when the program ends first.
    QPointer<QSplashScreen> m_splash;
};

} // namespace qm::app
