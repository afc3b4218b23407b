#pragma once

#include "app/command_hub.h"
#include "editor/model/project_nodes.h"
#include "editor/workspace_host.h"
#include "views/model/symbol_tree_model.h"
#include "views/debug_windows.h"
#include "views/model/watch_page.h"
#include "views/session_passes.h"
#include "views/watch_point_dlg.h"
#include "views/watch_tree_wnd.h"

#include <string>
#include <vector>

class QWidget;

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
namespace qm::views {
class DebugWindows;
class WatchControlBar;
} // namespace qm::views

namespace qm::app {

struct IdeSettings;

/// The workspace's watch entries and the watch window's records, both ways.
views::WatchList toWatchList(const std::vector<editor_model::WatchEntry> &entries);
std::vector<editor_model::WatchEntry> toWatchEntries(const views::WatchList &list);

// The watch commands: the number base, the "Add to Watch" family from the editor's and the
// Symbol View's context menus, Delete Watch List, Remove Watch and the Watch Window toggle.
// The set binds the watch bar to the debug session's memory and symbols. User-interface
// thread only; everything it is given outlives it.
class WatchCommands final : private views::WatchSymbolSource,
                            private views::WatchContext,
                            private views::WatchTreeHost,
                            private views::WatchpointHaltHandler,
                            private views::WatchpointDialogHost,
                            private editor::WorkspaceObserver
{
public:
    struct Parts
    {
        QWidget &window;
        CommandHub &hub;
        views::DebugWindows &windows;
        debug::DebugSession &debug;
        const adapter::AdapterConnection &adapter;
        editor::DocumentManager &documents; ///< and the project's life, heard from here

        const toolchain::BuildManager &build;
        const IdeSettings &settings; ///< the remembered tool choice
        const std::string &helpFile;
    };

    explicit WatchCommands(Parts parts);
    ~WatchCommands() override;

    /// Also follows the project's life: the watch pages travel with the project.
    void registerWith(CommandHub &hub);

    // The request of the context menu opened last.
    void noteEditorRequest(const std::string &word, int line);
    void noteSymbolViewRequest(const views::WatchCandidate &candidate);

    void OnWatchHex();
    void OnWatchDecimal();
    void OnAddWatchTyped(int typeCode);
    void OnAddWatchArray(int typeCode);
    void OnDeleteWatchList();
    void OnRemoveWatch();
    void OnToggleWatchWindow();
    /// The Internal Watchpoints dialog over the session's list.
    void OnWatchpointsDialog();
    /// Adds the request's symbol; a hidden watch window is shown first.
    bool AddToWatch(int typeCode, const std::string &suffix = {});

    // The symbol look-ups, over the loaded tables.
    bool FindSymbol(const std::string &name, objfiles::OmfSymbolRecord &out) const override;
    bool FindSymbolInModule(const std::string &name, const std::string &module, int line,
                            objfiles::OmfSymbolRecord &out) const override;
    bool LookupScopedSymbol(const std::string &name, const std::string &module,
                            const std::string &function,
                            objfiles::OmfSymbolRecord &out) const override;

private:
    // The context.
    int vendor() const override;
    bool hitechPro() const override;
    int family() const override;
    std::string activeDocumentPath() const override;
    bool connectedIdle() const override;
    std::optional<int> askSfrPage() override;
    // The trees.
    void postCommand(int id) override;
    void showWatchMenu(const QPoint &globalPos) override;

    // After a halt that a watchpoint caused, the dialog shows what matched.
    void afterHalt() override;
    void showHelpTopic(const std::string &topic) override;
    void replaceWatchpoints(std::span<const debug::WatchpointRequest> requests,
                            bool enabled) override;

    // The project's life.
    void projectOpening(const editor::ProjectOpening &opening) override;
    void projectLoaded(const editor::ProjectLoad &load, editor::LoadStep step) override;
    void projectSaving(editor_model::ProjectFrameValues &values) override;
    void projectSaved() override;
    void projectClosing() override;

    views::WatchControlBar &bar() const;
    /// The request's symbol from the Symbol View: the record of its table index.
    bool symbolViewRecord(objfiles::OmfSymbolRecord &out) const;

    Parts m_parts;
    views::SessionWatchMemory m_memory;
    bool m_fromEditor = false;
    std::string m_editorWord;
    int m_editorLine = -1;
    views::WatchCandidate m_candidate;
    // The watchpoint dialog's bases and "all" choice, kept between its openings and devices.
    debug::WatchpointDialogSettings m_watchpointSettings;
    HandlerToken m_handlers;
};

} // namespace qm::app
