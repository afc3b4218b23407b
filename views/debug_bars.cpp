#include "debug_bars.h"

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
    SetDockable(false);
}

void DebugBar::SetDockable(bool dockable)
{
    m_dockable = dockable;
    setFeatures(dockable ? QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                        | QDockWidget::DockWidgetFloatable
                         : QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
}

MemWnd::MemWnd(int barId, const QString &caption, QWidget *parent)
    : DebugBar(barId, caption, 180, parent)
{ }

void MemWnd::SetDigitsPerCell(int digits)
{
    m_settings.digitsPerCell = (digits == 1 || digits == 2 || digits == 4) ? digits : 2;
}

void MemWnd::SetPageCache(int pageSize, int pageCount)
{
    m_settings.pageSize = pageSize;
    m_settings.pageCount = pageCount;
}

WatchControlBar::WatchControlBar(QWidget *parent)
    : QDockWidget(tr("Watch Window"), parent)
{
    setObjectName("WatchWindow");
    auto *label = new QLabel(tr("No watches"), this);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    setWidget(label);
}

void WatchControlBar::ClearAll()
{
    m_count = 0;
}

CExternalRegViewWnd::CExternalRegViewWnd(const QString &caption, QWidget *parent)
    : QDockWidget(caption, parent)
{
    setObjectName(caption);
}

void CExternalRegViewWnd::Clear()
{ }

} // namespace qm::views
