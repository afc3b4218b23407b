#include "debug_bars.h"

#include <QLabel>

namespace qm::views {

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
