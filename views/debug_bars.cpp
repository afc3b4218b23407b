/*
 * Builds a dock widget whose caption also serves as its object name.
 */
#include "debug_bars.h"

namespace qm::views {

CExternalRegViewWnd::CExternalRegViewWnd(const QString &caption, QWidget *parent)
    : QDockWidget(caption, parent)
{
    setObjectName(caption);
}

void CExternalRegViewWnd::Clear()
{ }

} // namespace qm::views
