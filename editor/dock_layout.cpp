/*
 * Translates between the live arrangement of a Qt main window and dock-state records, in both
 * directions. Capture reads each bar's area, geometry and visibility into a record of its own,
 * then adds one record per dock bar with the ids of its docked bars in order. Restoring goes the
 * other way in two passes: the dock-bar records rebuild the order, then the bars' own records
 * settle floating, look and visibility. Bar ids are the only link between records and widgets, so
 * they must stay the same from capture to restore. The tool-bar manager's three settings are
 * handled separately, through frame properties, icon sizes and a tree node.
 */
#include "dock_layout.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>
#include <QVariant>

#include <algorithm>
#include <map>
#include <tuple>

namespace qm::editor {

using editor_model::SECControlBarInfo;

namespace {

// Capture appends the dock-bar records in this order, and apply walks records as stored, so bars
// are docked in this order too.
constexpr std::uint32_t kDockBars[] = {SECControlBarInfo::kDockBarTop,
                                       SECControlBarInfo::kDockBarLeft,
                                       SECControlBarInfo::kDockBarRight,
                                       SECControlBarInfo::kDockBarBottom};

// Zero stands for no dock bar; capture stores it as "not docking", and apply then leaves such a
// bar where it is unless it floats.
std::uint32_t dockBarOf(Qt::ToolBarArea area)
{
    switch (area) {
    case Qt::TopToolBarArea: return SECControlBarInfo::kDockBarTop;
    case Qt::LeftToolBarArea: return SECControlBarInfo::kDockBarLeft;
    case Qt::RightToolBarArea: return SECControlBarInfo::kDockBarRight;
    case Qt::BottomToolBarArea: return SECControlBarInfo::kDockBarBottom;
    default: return 0;
    }
}

std::uint32_t dockBarOf(Qt::DockWidgetArea area)
{
    switch (area) {
    case Qt::TopDockWidgetArea: return SECControlBarInfo::kDockBarTop;
    case Qt::LeftDockWidgetArea: return SECControlBarInfo::kDockBarLeft;
    case Qt::RightDockWidgetArea: return SECControlBarInfo::kDockBarRight;
    case Qt::BottomDockWidgetArea: return SECControlBarInfo::kDockBarBottom;
    default: return 0;
    }
}

// A code that is none of the four lands at the top here, but at the bottom in dockAreaOf.
Qt::ToolBarArea toolBarAreaOf(std::uint32_t dockBar)
{
    switch (dockBar) {
    case SECControlBarInfo::kDockBarLeft: return Qt::LeftToolBarArea;
    case SECControlBarInfo::kDockBarRight: return Qt::RightToolBarArea;
    case SECControlBarInfo::kDockBarBottom: return Qt::BottomToolBarArea;
    default: return Qt::TopToolBarArea;
    }
}

Qt::DockWidgetArea dockAreaOf(std::uint32_t dockBar)
{
    switch (dockBar) {
    case SECControlBarInfo::kDockBarTop: return Qt::TopDockWidgetArea;
    case SECControlBarInfo::kDockBarLeft: return Qt::LeftDockWidgetArea;
    case SECControlBarInfo::kDockBarRight: return Qt::RightDockWidgetArea;
    default: return Qt::BottomDockWidgetArea;
    }
}

bool isVerticalDockBar(std::uint32_t dockBar)
{
    return dockBar == SECControlBarInfo::kDockBarLeft
           || dockBar == SECControlBarInfo::kDockBarRight;
}

// A docked bar's place in its dock bar: tool bars before docking windows, then by row and by
// position along the row.
struct Placed
{
    // 0 for a tool bar, 1 for a docking window.
    int kind;
    // The pixel position across the dock bar, not a row number: y for top and bottom, x for left
    // and right. Bars share a row only when this value is equal.
    int row;
    int along;
    std::uint32_t barId;
    bool operator<(const Placed &o) const
    {
        // The id comes last, so bars at the same position still get a fixed order.
        return std::tie(kind, row, along, barId) < std::tie(o.kind, o.row, o.along, o.barId);
    }
};

// Ids are compared as unsigned, the same conversion capture uses to store them. Entries without a
// widget are passed over, and an id that matches none gives null, as for a bar the frame no longer
// has.
QWidget *widgetOf(const std::vector<ControlBar> &controlBars, std::uint32_t barId)
{
    for (const ControlBar &bar : controlBars) {
        if (bar.widget && std::uint32_t(bar.barId) == barId)
            return bar.widget;
    }
    return nullptr;
}

// A floating window placed where no screen is comes back on the primary screen.
QRect onSomeScreen(QRect r)
{
    // The centre decides, so a window that only partly leaves the screen stays put. Only the
    // corner moves; the size is kept.
    if (!QGuiApplication::screenAt(r.center()) && QGuiApplication::primaryScreen())
        r.moveTopLeft(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    return r;
}

// Puts a bar at the end of its area, so the order of calls becomes the order on screen. Row breaks
// apply to tool bars only; a docking window ignores the flag. A widget of another type is left
// alone.
void dock(QMainWindow &frame, QWidget *widget, std::uint32_t dockBar, bool rowBreak)
{
    if (auto *tool = qobject_cast<QToolBar *>(widget)) {
        if (rowBreak)
            frame.addToolBarBreak(toolBarAreaOf(dockBar));
        frame.addToolBar(toolBarAreaOf(dockBar), tool);
    } else if (auto *window = qobject_cast<QDockWidget *>(widget)) {
        // Ends floating first, so that the window is really docked in the area given next.
        window->setFloating(false);
        // Windows at the left and right stack downwards, the others sit side by side, which
        // matches the direction capture sorts along.
        frame.addDockWidget(dockAreaOf(dockBar), window,
                            isVerticalDockBar(dockBar) ? Qt::Vertical : Qt::Horizontal);
    }
}

bool propertyOr(const QMainWindow &frame, const char *name, bool fallback)
{
    // Qt returns an invalid variant for a property that was never set, which keeps "unset" apart
    // from a stored false.
    const QVariant v = frame.property(name);
    return v.isValid() ? v.toBool() : fallback;
}

} // namespace

void CCustomSECDockState::CaptureBarStates(const QMainWindow &frame,
                                           const std::vector<ControlBar> &controlBars)
{
    bars.clear();
    // Stays at its initial value when there is no primary screen.
    screen = {};
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        screen = {primary->size().width(), primary->size().height()};
    std::map<std::uint32_t, std::vector<Placed>> docked;
    for (const ControlBar &bar : controlBars) {
        QWidget *w = bar.widget;
        if (!w)
            continue;
        auto *tool = qobject_cast<QToolBar *>(w);
        auto *window = qobject_cast<QDockWidget *>(w);
        if (!tool && !window)
            continue;
        SECControlBarInfo record;
        record.barId = std::uint32_t(bar.barId);
        // Asks whether the bar itself was hidden; isVisible() would also be false for a shown bar
        // whenever the frame is not on screen.
        record.visible = !w->isHidden();
        record.exStyle = bar.exStyle;
        record.windowName = w->windowTitle().toStdString();
        const std::uint32_t dockBar = tool ? dockBarOf(frame.toolBarArea(tool))
                                           : dockBarOf(frame.dockWidgetArea(window));
        record.floating = tool ? tool->isFloating() : window->isFloating();
        record.docking = dockBar != 0;
        record.mruDockId = dockBar;
        const QRect g = w->geometry();
        if (record.floating) {
            // A floating docking window counts as horizontal; only a tool bar has an orientation
            // to ask for.
            record.horz = !tool || tool->orientation() == Qt::Horizontal;
            record.xPos = record.mruFloatX = g.x();
            record.yPos = record.mruFloatY = g.y();
            record.mruFloatCX = g.width();
            record.mruFloatCY = g.height();
        } else if (dockBar != 0) {
            // In a vertical dock bar the axes swap: x tells the row and y the place along it.
            const bool vertical = isVerticalDockBar(dockBar);
            docked[dockBar].push_back({tool ? 0 : 1, vertical ? g.x() : g.y(),
                                       vertical ? g.y() : g.x(), record.barId});
        }
        bars.push_back(std::move(record));
    }
    // A dock bar without bars gets a record too, with an empty list.
    for (const std::uint32_t dockBar : kDockBars) {
        SECControlBarInfo record;
        record.barId = dockBar;
        std::vector<Placed> &placed = docked[dockBar];
        std::sort(placed.begin(), placed.end());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            // A 0 separates rows, and also tool bars from docking windows. With tool bars 10 at
            // (0,0), 11 at (200,0) and 12 at (0,30) in the top dock bar, the list is 10, 11, 0,
            // 12.
            if (i > 0
                && (placed[i].kind != placed[i - 1].kind || placed[i].row != placed[i - 1].row))
                record.bars.push_back(0);
            record.bars.push_back(placed[i].barId);
        }
        bars.push_back(std::move(record));
    }
}

void CCustomSECDockState::apply(
    QMainWindow &frame, const std::vector<ControlBar> &controlBars,
    const std::function<void(QWidget *bar, std::uint32_t exStyle)> &applyStyle) const
{
    // Ids docked by the first pass: a bar listed twice is docked once, and the second pass does
    // not dock it again.
    std::vector<std::uint32_t> placed;
    for (const SECControlBarInfo &record : bars) {
        if (!record.isDockBar())
            continue;
        // A break stays pending until a bar is docked. In 10, 0, 11, 12 with 11 missing, bar 12
        // still starts the new row.
        bool rowBreak = false;
        for (const std::uint32_t id : record.bars) {
            if (id == 0) {
                rowBreak = true;
                continue;
            }
            QWidget *w = widgetOf(controlBars, id);
            if (!w || std::find(placed.begin(), placed.end(), id) != placed.end())
                continue;
            const auto own = std::find_if(bars.begin(), bars.end(), [id](const auto &r) {
                return r.barId == id;
            });
            // A bar that floats is placed by its own record.
            if (own != bars.end() && own->floating && qobject_cast<QDockWidget *>(w))
                continue;
            // No break is made before the first bar docked at all.
            dock(frame, w, record.barId, rowBreak && !placed.empty());
            rowBreak = false;
            placed.push_back(id);
        }
    }
    // Runs after the docking pass, because it needs the complete list of docked ids.
    for (const SECControlBarInfo &record : bars) {
        if (record.isDockBar())
            continue;
        QWidget *w = widgetOf(controlBars, record.barId);
        if (!w)
            continue;
        auto *window = qobject_cast<QDockWidget *>(w);
        const bool listed
            = std::find(placed.begin(), placed.end(), record.barId) != placed.end();
        if (record.floating && window) {
            window->setFloating(true);
            // Without a stored size the window floats wherever Qt puts it.
            if (record.mruFloatCX > 0 && record.mruFloatCY > 0)
                window->setGeometry(onSomeScreen(
                    QRect(record.xPos, record.yPos, record.mruFloatCX, record.mruFloatCY)));
        } else if (!listed && record.docking && record.mruDockId != 0) {
            // Qt tool bars cannot be floated from code: one that floated docks where it was.
            dock(frame, w, record.mruDockId, false);
        }
        if (applyStyle)
            applyStyle(w, record.exStyle);
        // Comes last, so the recorded visibility overrides whatever docking, floating or styling
        // did to it.
        w->setVisible(record.visible);
    }
}

ToolBarManagerState captureToolBarManager(const QMainWindow &frame,
                                          const std::vector<ControlBar> &controlBars)
{
    ToolBarManagerState state;
    state.toolTips = propertyOr(frame, "qmToolTips", true);
    state.coolLook = propertyOr(frame, "qmCoolLook", true);
    for (const ControlBar &bar : controlBars) {
        if (auto *tool = qobject_cast<QToolBar *>(bar.widget)) {
            // The first tool bar speaks for the others, since applyToolBarManager gives them one
            // common size. Its 24 and 16 pixels fall on either side of this limit, so a captured
            // state survives being applied.
            state.largeButtons = tool->iconSize().width() > 16;
            break;
        }
    }
    return state;
}

void applyToolBarManager(QMainWindow &frame, const std::vector<ControlBar> &controlBars,
                         const ToolBarManagerState &state)
{
    frame.setProperty("qmToolTips", state.toolTips);
    frame.setProperty("qmCoolLook", state.coolLook);
    const int size = state.largeButtons ? 24 : 16;
    for (const ControlBar &bar : controlBars) {
        if (auto *tool = qobject_cast<QToolBar *>(bar.widget))
            tool->setIconSize(QSize(size, size));
    }
}

bool saveToolBarManager(editor_model::SECPTNFactory &factory,
                        editor_model::SECPersistentTreeNode *root,
                        const ToolBarManagerState &state)
{
    editor_model::SECPersistentTreeNode *node = root ? factory.CreateNode("ToolBarMgr", root)
                                                     : nullptr;
    if (!node)
        return false;
    node->SetBool("ToolTips", state.toolTips);
    node->SetBool("CoolLook", state.coolLook);
    node->SetBool("LargeButtons", state.largeButtons);
    return true;
}

std::optional<ToolBarManagerState>
loadToolBarManager(const editor_model::SECPersistentTreeNode &root)
{
    const editor_model::SECPersistentTreeNode *node = root.FindChild("ToolBarMgr");
    if (!node)
        return std::nullopt;
    ToolBarManagerState state;
    node->GetBool("ToolTips", state.toolTips, true);
    node->GetBool("CoolLook", state.coolLook, true);
    // Reads as true when missing, unlike the struct's own default of false.
    node->GetBool("LargeButtons", state.largeButtons, true);
    return state;
}

} // namespace qm::editor
