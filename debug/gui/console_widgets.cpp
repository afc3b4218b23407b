/*
 * Holds the helpers that console dialogs share: a progress adapter that fits size_t counts into a
 * QProgressBar, and a file prompt for flash downloads. The prompt keeps its last folder in
 * process-wide state, so one console's choice is where the next one starts.
 */
#include "console_widgets.h"

#include "adapter/tool_host.h"
#include "platform/file_dialog_service.h"
#include "platform/paths.h"

#include <QProgressBar>

#include <algorithm>
#include <climits>

namespace qm::debug::gui {

namespace {
// The folder of the last file a console's Browse chose, for the rest of the process.
std::string &rememberedBrowseFolder()
{
    static std::string folder;
    return folder;
}
} // namespace

ConsoleProgressBar::ConsoleProgressBar(QProgressBar *bar)
    : m_bar(bar)
{
    // The range is 0 to 1 because Qt shows a busy animation when minimum and maximum are both 0.
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
}

// Keeps the maximum between 1 and INT_MAX: an empty file must not start the busy animation, and a
// huge one must not overflow int.
void ConsoleProgressBar::setProgressRange(std::size_t maximum)
{
    m_bar->setRange(0, int(std::min<std::size_t>(std::max<std::size_t>(maximum, 1), INT_MAX)));
}

// QProgressBar ignores values outside its range, so an overshoot is cut to the maximum: 12 of 10
// shows a full bar.
void ConsoleProgressBar::setProgress(std::size_t position)
{
    m_bar->setValue(int(std::min<std::size_t>(position, std::size_t(m_bar->maximum()))));
}

std::string browseFlashDownloadFile(adapter::ToolHost &tools)
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Open;
    request.caption = "Flash Download Filename...";
    request.filter = platform::filterFromPipes("Hex Files (*.hex)|*.hex|All Files (*.*)|*.*||");
    request.folder = rememberedBrowseFolder();
    // Only the extension goes: a dotted folder stays whole.
    if (const std::string document = tools.activeDocumentPath(); !document.empty())
        request.fileName = platform::SplitPathParts(document, true, true, true, false) + ".hex";
    const platform::FileDialogResult result = platform::runFileDialog(request);
    if (!result.accepted || result.paths.empty())
        return {};
    const std::string &path = result.paths.front();
    // Both separators are accepted; a bare file name has no folder part and leaves the remembered
    // folder alone.
    const std::size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos)
        rememberedBrowseFolder() = path.substr(0, cut);
    return path;
}

} // namespace qm::debug::gui
