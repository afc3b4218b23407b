#pragma once

#include "editor/dock_layout.h"
#include "editor/model/project_nodes.h"

#include <optional>
#include <string>

class QWidget;

namespace qm::toolchain {
struct ProjectBuildConfig;
}

namespace qm::editor {

// What the workspace manager asks of the program while it opens, saves and closes a project:
// the main window and its bars, the project record, the modified flag and the device. What
// the rest of the program does at those moments it does as a `WorkspaceObserver`. Every
// member is required.
class WorkspaceHost
{
public:
    virtual ~WorkspaceHost() = default;

    /// The main window whose placement and title the workspace keeps; null: none.
    virtual QWidget *mainWindow() const = 0;
    /// The main window's tool bars and docking windows with their ids and look words, whose
    /// arrangement the workspace keeps; `applyBarStyle` gives a restored bar its look.
    virtual std::vector<ControlBar> controlBars() const = 0;
    virtual void applyBarStyle(QWidget *bar, std::uint32_t style) = 0;

    // The project record: null without a project; NewBuildConfig replaces it with defaults,
    // FreeBuildConfig keeps its tool choice for the next project and drops it.
    virtual toolchain::ProjectBuildConfig *buildConfig() const = 0;
    virtual toolchain::ProjectBuildConfig &NewBuildConfig() = 0;
    virtual void FreeBuildConfig() = 0;

    /// The save question of a close or an open; false when the user cancelled.
    virtual bool QuerySaveProject() = 0;
    virtual void SetProjectModified(bool modified) = 0;
    virtual bool projectModified() const = 0;

    // The device: the connected one, and the record a workspace names while disconnected.
    virtual bool isConnected() const = 0;
    virtual std::optional<editor_model::WorkspaceIdentity> connectedIdentity() const = 0;
    /// Loads the device of the identity (and its windows); false keeps the old record whole.
    virtual bool loadDeviceFor(const editor_model::WorkspaceIdentity &) = 0;
    /// The adapter kind selected now (2 serial, 3 USB), asked when a project names another.
    virtual int adapterKind() const = 0;

};

/// The steps of a load, in the order the workspace manager runs them; each observer does its
/// part of a step before the next step begins.
enum class LoadStep {
    Values, ///< the record is read: the values that travel with it, the JTAG chain
    Link, ///< the debug interface and the C2 strobe time, which may reconnect
    Adapter, ///< the adapter (once the mismatch question is answered) and its power
    Folders, ///< the dialog folders, before missing files are looked for with them
    Tree, ///< the files are located: the project tree, the commands, the panes, the name
    Device, ///< last: a write-once part is verified and counts as downloaded
};

/// Who hears a project's life. Every notification reaches them in this order, so a step's
/// parts run the same way whatever order the program made its parts in.
enum class WorkspaceRole { Build, Connection, Debug, Watch, Windows, Documents, Frame, Count };

/// A load about to replace the project: an open, or a save reading back what it wrote.
struct ProjectOpening
{
    const std::string &path;
    bool fullLoad; ///< false while Save Project reloads: the debug state stays
    bool reload; ///< a save reading back its own file: the remembered folders stay
};

/// A load under way: the record just read, and what the file said besides it.
struct ProjectLoad
{
    const std::string &path;
    toolchain::ProjectBuildConfig &record;
    const editor_model::ProjectLoadResult &result;
    bool reload;
    /// The adapter kind to select at the Adapter step; unset while connected.
    std::optional<int> selectAdapter;
};

// The program's parts that follow a project's life. Each member is optional: an observer
// overrides the moments where it has something to do, and does nothing at the others.
class WorkspaceObserver
{
public:
    virtual ~WorkspaceObserver() = default;

    /// Before a load: the old project's state goes; the record is freed right after.
    virtual void projectOpening(const ProjectOpening &) { }
    /// Once per step of a load, in `LoadStep` order.
    virtual void projectLoaded(const ProjectLoad &, LoadStep) { }
    /// Before a save writes: the values it keeps that travel with the project.
    virtual void projectSaving(editor_model::ProjectFrameValues &) { }
    /// After a save has read back what it wrote.
    virtual void projectSaved() { }
    /// After an open by the user (not at start-up); `fromDialog`: through Open Project.
    virtual void projectOpened(bool /*fromDialog*/) { }
    /// A close's questions are answered: the project's state goes while its record is there.
    virtual void projectClosing() { }
    /// The record is freed; the documents are still open.
    virtual void projectClosed() { }
};

// Open Project and Recent Projects ask this before they open anything while no target is
// connected: the Connect? question, or the remembered answer, and the connect it asks for.
// Implemented by the connection commands.
class ConnectBeforeOpenHost
{
public:
    virtual ~ConnectBeforeOpenHost() = default;
    virtual void connectBeforeOpening() = 0;
};

} // namespace qm::editor
