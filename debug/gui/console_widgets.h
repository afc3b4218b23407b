#pragma once

#include "debug/console_progress.h"

#include <string>

class QProgressBar;

namespace qm::adapter {
class ToolHost;
}

namespace qm::debug::gui {

/// Gives a control its dialog id as object name, so tests and callers find it.
template<typename W>
W *named(W *widget, const char *id)
{
    widget->setObjectName(id);
    return widget;
}

/// A console's download bar over the file's characters.
class ConsoleProgressBar final : public ConsoleProgress
{
public:
    explicit ConsoleProgressBar(QProgressBar *bar);
    void setProgressRange(std::size_t maximum) override;
    void setProgress(std::size_t position) override;

private:
    QProgressBar *m_bar;
};

/// The consoles' Browse for a flash download file: proposes the active document's name with
/// ".hex" and starts in the folder of the last choice. Empty when cancelled.
std::string browseFlashDownloadFile(adapter::ToolHost &tools);

} // namespace qm::debug::gui
