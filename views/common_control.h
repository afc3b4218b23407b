#pragma once

#include <string>

class QKeyEvent;

namespace qm::views {

// The two clipboard helpers every debug edit shares.

/// Whether the key event is Ctrl+C. Reads only the event: nothing is taken from the queue.
bool IsCopyKey(const QKeyEvent &event);
/// Puts the text on the clipboard as plain text.
void CopySelectionToClipboard(const std::string &text);

} // namespace qm::views
