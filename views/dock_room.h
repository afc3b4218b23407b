#pragma once

#include <functional>

class QDockWidget;

namespace qm::views {

/// A dock's setVisible: `base` is its base class's. Hiding, or a dock already shown, goes
/// straight to `base`; a dock shown docked in its main window:
/// The main window grows to the summed minimum of the docks stacked in one area; when that
/// would take it past its screen, the dock joins the tab group of the largest other dock shown
/// in its area instead, and the window keeps its size. Docks with room stay stacked; a floating
/// dock, or one of a hidden window, just shows.
void setVisibleWithRoomOnScreen(QDockWidget &dock, bool visible,
                                const std::function<void(bool)> &base);

} // namespace qm::views
