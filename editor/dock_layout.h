#pragma once

#include "editor/model/dock_state.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QMainWindow;
class QWidget;

namespace qm::editor {

// One tool bar or docking window of the main frame: the id the layout names it by, its widget
// (a QToolBar or a QDockWidget of the frame) and its look word.
struct ControlBar
{
    int barId = 0;
    QWidget *widget = nullptr;
    std::uint32_t exStyle = 0;
};

// The frame's bar arrangement as dock-state records. Capture writes one record per bar and one
// per dock bar (top, left, right, bottom) listing its bars in order, with 0 between rows;
// apply restores it from these records alone (no bar is ever created from a record).
class CCustomSECDockState : public editor_model::SECDockState
{
public:
    void CaptureBarStates(const QMainWindow &frame, const std::vector<ControlBar> &controlBars);
    /// Docks, floats, shows and hides the listed bars as the records say; bars without a
    /// record stay as they are. `applyStyle` gets each bar's look word.
    void apply(QMainWindow &frame, const std::vector<ControlBar> &controlBars,
               const std::function<void(QWidget *bar, std::uint32_t exStyle)> &applyStyle
               = {}) const;
};

// The tool-bar manager's settings: tool tips, the cool look and large buttons.
struct ToolBarManagerState
{
    bool toolTips = true;
    bool coolLook = true;
    bool largeButtons = false;
    bool operator==(const ToolBarManagerState &) const = default;
};

/// What the frame's tool bars show: large buttons from their icon size, the other two from
/// the frame's "qmToolTips" and "qmCoolLook" properties (true when unset).
ToolBarManagerState captureToolBarManager(const QMainWindow &frame,
                                          const std::vector<ControlBar> &controlBars);
void applyToolBarManager(QMainWindow &frame, const std::vector<ControlBar> &controlBars,
                         const ToolBarManagerState &state);

/// Adds "ToolBarMgr"; false without a node.
bool saveToolBarManager(editor_model::SECPTNFactory &factory,
                        editor_model::SECPersistentTreeNode *root,
                        const ToolBarManagerState &state);
/// Missing values read as True; none when the tree has no "ToolBarMgr".
std::optional<ToolBarManagerState>
loadToolBarManager(const editor_model::SECPersistentTreeNode &root);

} // namespace qm::editor
