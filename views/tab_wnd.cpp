/*
 * Puts the tabs below the pages and drops the surrounding frame.
 */
#include "tab_wnd.h"

namespace qm::views {

TabWnd::TabWnd(QWidget *parent)
    : QTabWidget(parent)
{
    setObjectName("WatchTabs");
    setTabPosition(QTabWidget::South);
    setDocumentMode(true);
}

} // namespace qm::views
