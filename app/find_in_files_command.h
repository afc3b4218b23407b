#pragma once

#include "app/find_in_files.h"

#include <string>
#include <vector>

class QMainWindow;
class QMdiArea;

namespace qm::toolchain {
class BuildManager;
} // namespace qm::toolchain

namespace qm::app {

class CommandHub;
class OutputControlBar;

// Edit > Find in Files: the dialog, the settings kept between searches, and the worker whose
// lines go to the Find pane. The menu item reads "Stop F&ind in Files..." while a search runs,
// and choosing it then stops the search. User-interface thread only; the pane texts come from
// the worker through the output bar, which hands them to the interface thread.
class FindInFilesCommand : private FindResultSink
{
public:
    // The window owns the dialog; the documents' area gives the word to look for, the
    // project its folder; the lines go to the output's Find pane.
    struct Parts
    {
        QMainWindow &window;
        QMdiArea &documents;
        OutputControlBar &output;
        CommandHub &hub;
        const toolchain::BuildManager &build;
    };
    explicit FindInFilesCommand(Parts parts);
    /// Stops a running search and waits for its worker.
    ~FindInFilesCommand() override;

    void OnFindInFiles();
    void stopAndWait();
    bool isRunning() const { return m_worker.isRunning(); }

    const FindInFilesSettings &settings() const { return m_settings; }
    const std::vector<std::string> &findHistory() const { return m_findHistory; }
    const std::vector<std::string> &folderHistory() const { return m_folderHistory; }

    static constexpr const char *kIdleText = "F&ind in Files...";
    static constexpr const char *kRunningText = "Stop F&ind in Files...";

private:
    void clear() override;
    void append(const std::string &text) override;
    void showIdleText();
    std::string textFromActiveView() const;

    Parts m_parts;
    FindInFilesSettings m_settings;
    std::vector<std::string> m_findHistory;
    std::vector<std::string> m_folderHistory;
    FindInFiles m_worker;
};

} // namespace qm::app
