#pragma once

#include "app/find_in_files.h"

#include <string>
#include <vector>

namespace qm::app {

class CMainFrame;

// Edit > Find in Files: the dialog, the settings kept between searches, and the worker whose
// lines go to the Find pane. The menu item reads "Stop F&ind in Files..." while a search runs,
// and choosing it then stops the search. User-interface thread only; the pane texts come from
// the worker through the output bar, which hands them to the interface thread.
class FindInFilesCommand : private FindResultSink
{
public:
    explicit FindInFilesCommand(CMainFrame &frame);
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

    CMainFrame &m_frame;
    FindInFilesSettings m_settings;
    std::vector<std::string> m_findHistory;
    std::vector<std::string> m_folderHistory;
    FindInFiles m_worker;
};

} // namespace qm::app
