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
    virtual void loadListOutput(const std::string &path) { (void)path; }
    virtual void appendToolOutput(const std::string &text) { (void)text; }
    virtual void clearToolOutput() { }
    /// Selects that line of the Tool pane and makes the Tool tab active.
    virtual void showToolOutput(int line) { (void)line; }

    /// Saves the modified open documents before a build (a backup of each first); false when
    /// the user cancelled, which stops the build.
    virtual bool saveOpenDocumentsForBuild() { return true; }
    /// Downloads the project's output file after a successful build.
    virtual void downloadProjectFile() { }
    /// Position 1 of the build tool bar shows Stop Build while a compile runs and gets
    /// Assemble/Compile back after it.
    virtual void showStopBuildButton() { }
    virtual void restoreCompileButton() { }
    /// A tool step starts: a new download is needed before debugging.
    virtual void toolStepStarted() { }
    virtual void markProjectModified() { }
    /// The active document became a one-file project: the project now defines a build.
    virtual void markBuildDefined() { }
    /// The active document's path: nothing when no document is open, empty when it has no name.
    virtual std::optional<std::string> activeDocumentPath() { return std::nullopt; }
    /// The connected part's name; empty while no target is connected.
    virtual std::string connectedPartName() { return {}; }
    /// Offers the output-file dialog; false when the user cancelled.
    virtual bool browseOutputFile(std::string &path)
    {
        (void)path;
        return false;
    }
    /// The build definition of the project's files, asked for by a build that has none; true
    /// when the user chose the lists (OK), false when cancelled or not offered.
    virtual bool defineBuildFiles(bool fromConfiguration)
    {
        (void)fromConfiguration;
        return false;
    }
    /// After a successful Keil build: the browse information of the output file.
    virtual void loadBrowseInfo() { }
    /// The wait dialog of a tool step: up while the tool runs, with the main window disabled;
    /// its Cancel asks for the build's stop (the tool is let finish). A second call retitles it.
    virtual void showWaitDialog(const std::string &title, const std::string &text)
    {
        (void)title;
        (void)text;
    }
    virtual void closeWaitDialog() { }
    /// Handles the waiting events; called while a tool runs.
    virtual void pumpMessages();

    /// The text of a string id; the build's own table unless the frame has a better one.
    virtual std::string text(int id) { return buildText(id); }
};

} // namespace qm::toolchain
