#include "dock_room.h"

#include <QDockWidget>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>

namespace qm::views {

namespace {

// The main window's docks of one area and the room its screen leaves it.
class DockArea
{
public:
    DockArea(QMainWindow &frame, QDockWidget &dock)
        : m_frame(frame)
        , m_dock(dock)
        , m_area(frame.dockWidgetArea(&dock))
        // Docks of a side area stack top to bottom, those of the top and bottom side by side.
        , m_side(m_area == Qt::LeftDockWidgetArea || m_area == Qt::RightDockWidgetArea)
    {}

    bool docked() const { return m_area != Qt::NoDockWidgetArea; }
    int extent(const QSize &size) const { return m_side ? size.height() : size.width(); }
    /// Whether the window's minimum, with `more` added along the area, fits its screen.
    bool fits(int more) const
    {
        // The window's own frame, where the platform draws one, takes room too.
        const QSize room = m_frame.screen()->availableGeometry().size()
                           - (m_frame.frameGeometry().size() - m_frame.size());
        const QSize needed = m_frame.minimumSizeHint();
        return needed.width() <= room.width() && needed.height() <= room.height()
               && extent(needed) + more <= extent(room);
    }
    /// The dock stacked next to a new one: its minimum and a separator.
    int stackedExtent() const
    {
        return extent(m_dock.minimumSizeHint())
               + m_frame.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr,
                                              &m_frame);
    }
    /// The largest other dock shown in the area, outside the dock's own tab group.
    QDockWidget *host() const
    {
        const QList<QDockWidget *> tabbed = m_frame.tabifiedDockWidgets(&m_dock);
        QDockWidget *host = nullptr;
        for (QDockWidget *other :
             m_frame.findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly)) {
            if (other == &m_dock || !other->isVisible() || other->isFloating()
                || m_frame.dockWidgetArea(other) != m_area || tabbed.contains(other))
                continue;
            if (!host || extent(other->size()) > extent(host->size()))
                host = other;
        }
        return host;
    }

private:
    QMainWindow &m_frame;
    QDockWidget &m_dock;
    Qt::DockWidgetArea m_area;
    bool m_side;
};

} // namespace

void setVisibleWithRoomOnScreen(QDockWidget &dock, bool visible,
                                const std::function<void(bool)> &base)
{
    auto *frame = qobject_cast<QMainWindow *>(dock.parentWidget());
    if (!visible || dock.isVisible() || !frame || !frame->isVisible() || dock.isFloating()
        || !frame->screen()) {
        base(visible);
        return;
    }
    const DockArea area(*frame, dock);
    // Back in a tab group that shows, the dock takes no more room.
    for (const QDockWidget *other : frame->tabifiedDockWidgets(&dock)) {
        if (other->isVisible()) {
            base(true);
            return;
        }
    }
    // Tabbed before it shows, the dock takes no room from the others.
    if (QDockWidget *host = area.docked() && !area.fits(area.stackedExtent()) ? area.host()
                                                                              : nullptr) {
        frame->tabifyDockWidget(host, &dock);
        base(true);
        dock.raise();
        return;
    }
    // Showing a dock lays its window out at once, grown to the new minimum where it must: when
    // the guess above was short, the dock is tabbed now and the window given its size back.
    const QSize before = frame->size();
    base(true);
    if (!area.docked() || area.fits(0))
        return;
    if (QDockWidget *host = area.host()) {
        frame->tabifyDockWidget(host, &dock);
        dock.raise();
        if (QLayout *layout = frame->layout())
            layout->activate();
        frame->resize(before.expandedTo(frame->minimumSize()));
    }
}

} // namespace qm::views
