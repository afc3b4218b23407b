/*
 * Gives docking windows a shared base that holds their read-only and dockable state and starts
 * them with a greyed placeholder.
 */
#include "debug_bar.h"

#include "views/dock_room.h"

#include <QLabel>

namespace qm::views {

DebugBar::DebugBar(int barId, const QString &caption, int size, QWidget *parent)
    : QDockWidget(caption, parent)
    , m_barId(barId)
    , m_size(size)
    , m_placeholder(new QLabel(tr("Not connected"), this))
{
    setObjectName(QString("DebugBar%1").arg(barId));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setEnabled(false);
    setWidget(m_placeholder);
    // Needed although m_dockable is already false: a new QDockWidget can float until its features
    // are set.
    SetDockable(false);
}

void DebugBar::setVisible(bool visible)
{
    // The lambda calls the base class explicitly; calling setVisible() would re-enter this
    // override.
    setVisibleWithRoomOnScreen(*this, visible, [this](bool v) { QDockWidget::setVisible(v); });
}

void DebugBar::SetReadOnly(bool readOnly)
{
    // Stored before the hook runs, so an override sees the new state from isReadOnly().
    m_readOnly = readOnly;
    readOnlyChanged(readOnly);
}

void DebugBar::SetDockable(bool dockable)
{
    m_dockable = dockable;
    setFeatures(dockable ? QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                        | QDockWidget::DockWidgetFloatable
                         : QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
}

} // namespace qm::views
