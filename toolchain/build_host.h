#pragma once

#include "toolchain/build_texts.h"

#include <optional>
#include <string>

namespace qm::toolchain {

// What the build road needs of the frame: the output panes, the save pass, the download, the
// tool bar and the message pump. The frame implements it; tests use a recording fake. Every
// call comes on the user-interface thread, from inside a build command.
class BuildHost
{
public:
    virtual ~BuildHost() = default;

    // Output panes. Texts are appended as given; pane lines end in "\n".
    virtual void appendBuildOutput(const std::string &text) = 0;
    virtual void clearBuildOutput() = 0;
    virtual void clearListOutput() = 0;
    /// Streams a listing into the List pane, after what it holds.
    virtual void loadListOutput(const std::string &path) = 0;
    virtual void appendToolOutput(const std::string &text) = 0;
    virtual void clearToolOutput() = 0;
    /// Selects that line of the Tool pane and makes the Tool tab active.
    virtual void showToolOutput(int line) = 0;

    /// Saves the modified open documents before a build (a backup of each first); false when
    /// the user cancelled, which stops the build.
    virtual bool saveOpenDocumentsForBuild() = 0;
    /// Downloads the project's output file after a successful build.
    virtual void downloadProjectFile() = 0;
    /// Position 1 of the build tool bar shows Stop Build while a compile runs and gets
    /// Assemble/Compile back after it.
    virtual void showStopBuildButton() = 0;
    virtual void restoreCompileButton() = 0;
    /// A tool step starts: a new download is needed before debugging, and debugging on a
    /// modified file is no longer allowed.
    virtual void toolStepStarted() = 0;
    virtual void markProjectModified() = 0;
    /// The active document became a one-file project: the project now defines a build.
    virtual void markBuildDefined() = 0;
    /// The active document's path: nothing when no document is open, empty when it has no name.
    virtual std::optional<std::string> activeDocumentPath() = 0;
    /// The connected part's name; empty while no target is connected.
    virtual std::string connectedPartName() = 0;
    /// Offers the output-file dialog; false when the user cancelled.
    virtual bool browseOutputFile(std::string &path) = 0;
    /// The build definition of the project's files, asked for by a build that has none; true
    /// when the user chose the lists (OK), false when cancelled or not offered.
    virtual bool defineBuildFiles(bool fromConfiguration) = 0;
    /// After a successful Keil build: the browse information of the output file.
    virtual void loadBrowseInfo() = 0;
    /// The wait dialog of a tool step: up while the tool runs, with the main window disabled;
    /// its Cancel asks for the build's stop (the tool is let finish). A second call retitles it.
    virtual void showWaitDialog(const std::string &title, const std::string &text) = 0;
    virtual void closeWaitDialog() = 0;
    /// Handles the waiting events; called while a tool runs. Optional: the default processes
    /// the pending Qt events.
    virtual void pumpMessages();

    /// The text of a string id. Optional: the default is the build's own table.
    virtual std::string text(int id) { return buildText(id); }
};

/// The host of a build nobody sees: every pane drops its text, the save pass succeeds, no
/// document is open and no part connected, every dialog counts as cancelled and nothing is
/// downloaded. A manager made without a host uses it; so do tools that only read the panes.
class SilentBuildHost : public BuildHost
{
public:
    void appendBuildOutput(const std::string &) override { }
    void clearBuildOutput() override { }
    void clearListOutput() override { }
    void loadListOutput(const std::string &) override { }
    void appendToolOutput(const std::string &) override { }
    void clearToolOutput() override { }
    void showToolOutput(int) override { }
    bool saveOpenDocumentsForBuild() override { return true; }
    void downloadProjectFile() override { }
    void showStopBuildButton() override { }
    void restoreCompileButton() override { }
    void toolStepStarted() override { }
    void markProjectModified() override { }
    void markBuildDefined() override { }
    std::optional<std::string> activeDocumentPath() override { return std::nullopt; }
    std::string connectedPartName() override { return {}; }
    bool browseOutputFile(std::string &) override { return false; }
    bool defineBuildFiles(bool) override { return false; }
    void loadBrowseInfo() override { }
    void showWaitDialog(const std::string &, const std::string &) override { }
    void closeWaitDialog() override { }
};

} // namespace qm::toolchain
