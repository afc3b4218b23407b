#pragma once

#include "app/output_control_bar.h"
#include "editor/editor_host.h"

#include <QObject>

class QMainWindow;

namespace qm::adapter {
class AdapterConnection;
} // namespace qm::adapter
namespace qm::debug {
class DebugSession;
} // namespace qm::debug
namespace qm::editor {
class DocumentManager;
} // namespace qm::editor
namespace qm::toolchain {
class BuildManager;
} // namespace qm::toolchain

namespace qm::app {

class BuildCommands;
class CommandHub;
struct IdeSettings;
class WatchCommands;

// The check for files changed outside: due once the event loop is idle after the main window
// regained the focus, and again at a later idle moment while the target is busy.
class FilesChangedCheck : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void noteFocusRegained();
    void checkAgainLater();
    bool pending() const { return m_pending; }
    void clear() { m_pending = false; }

signals:
    void due();

private:
    bool m_pending = false;
};

// What the documents and views ask of the program: the connection, the session's symbols and
// browse records, the commands and the editor's context menu, the source dialogs' folder and
// the build's backups, the check for files changed outside. Everything here outlives it.
class FrameEditorHost final : public editor::EditorHost
{
public:
    struct Parts
    {
        QMainWindow &window; ///< the context menu's parent
        const adapter::AdapterConnection &adapter;
        debug::DebugSession &debug;
        CommandHub &hub;
        toolchain::BuildManager &build;
        const IdeSettings &settings;
        /// Where the context menu's record is kept for the commands it offers.
        editor::EditorContextRecord &context;
        WatchCommands &watch;
        FilesChangedCheck &filesCheck;
    };
    explicit FrameEditorHost(Parts parts) : m_parts(parts) { }

    bool isConnected() const override;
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
    bool targetBusy() const override;
    void checkFilesAgainLater() override;
    void sourceReloaded(const std::string &path) override;

private:
    Parts m_parts;
};

// The output window's jumps: a Build-pane line through the build commands, a find result
// through the documents.
class FrameOutputHost final : public OutputHost
{
public:
    struct Parts
    {
        const toolchain::BuildManager &build;
        BuildCommands &buildCommands;
        editor::DocumentManager &documents;
    };
    explicit FrameOutputHost(Parts parts) : m_parts(parts) { }

    int projectVendor() const override;
    void locateBuildError(const std::string &line, const std::string &lineAbove,
                          const std::string &extra) override;
    void pushNavigationEntry(bool toBack, bool clearForward) override;
    void openFileFromOutput(const std::string &path) override;
    void goToFileLine(int line, const std::string &module, const std::string &file) override;

private:
    Parts m_parts;
};

} // namespace qm::app
