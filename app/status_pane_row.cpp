/*
 * Lays panes out from left to right at their own minimum widths; adding a pane or resizing the row
 * places them all again.
 */
#include "status_pane_row_p.h"

#include <algorithm>

namespace qm::app {

StatusPaneRow::StatusPaneRow(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void StatusPaneRow::addPane(QWidget *pane)
{
    pane->setParent(this);
    m_panes.append(pane);
    updateGeometry();
    place();
}

QSize StatusPaneRow::sizeHint() const
{
    int width = 0, height = 0;
    for (const QWidget *pane : m_panes) {
        // The gap is added only before a later pane: widths 60 and 40 give 60 + 4 + 40 = 104.
        width += pane->minimumWidth() + (width ? Spacing : 0);
        height = std::max(height, pane->sizeHint().height());
    }
    return {width, height};
}

QSize StatusPaneRow::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the row below its panes' total.
    return {0, sizeHint().height()};
}

void StatusPaneRow::resizeEvent(QResizeEvent *)
{
    place();
}

void StatusPaneRow::place()
{
    int x = 0;
    for (QWidget *pane : m_panes) {
        pane->setGeometry(x, 0, pane->minimumWidth(), height());
        x += pane->minimumWidth() + Spacing;
    }
}

} // namespace qm::app
