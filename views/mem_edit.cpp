#include "mem_edit.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace qm::views {

CMemEdit::CMemEdit(QWidget *parent)
    : CMemEdit(std::make_unique<MemGridModel>(), parent)
{ }

CMemEdit::CMemEdit(std::unique_ptr<MemGridModel> gridModel, QWidget *parent)
    : CMaskEdit(parent, std::move(gridModel))
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar *bar = verticalScrollBar();
    bar->disconnect(viewport());
    bar->setTracking(false);
    connect(bar, &QScrollBar::actionTriggered, this, &CMemEdit::onScrollAction);
    connect(bar, &QScrollBar::sliderReleased, this, &CMemEdit::onThumbReleased);
    model().topChanged = [this](std::uint32_t top) { emit topAddressChanged(top); };
}

void CMemEdit::syncView()
{
    const MemGridModel &m = model();
    QScrollBar *bar = verticalScrollBar();
    const QSignalBlocker blocker(bar);
    const int page = int(std::min<std::uint32_t>(m.page(), 0x7FFFFFFF));
    const std::uint32_t end = m.endAddress();
    bar->setRange(0, int(end > m.page() ? end - m.page() : 0));
    bar->setPageStep(std::max(page, 1));
    bar->setSingleStep(m.cellsPerRow());
    bar->setValue(int(m.GetFirstVisibleAddress()));
    viewport()->update();
}

QSize CMemEdit::minimumSizeHint() const
{
    // The dock layout shares the area by minimum sizes: without rows of its own, a memory or
    // disassembly window opened beside three others kept its address box and no line.
    constexpr int kMinimumRows = 3;
    const QSize base = CMaskEdit::minimumSizeHint();
    // A hidden grid is not laid out; measuring its font would load the font.
    if (!isVisible())
        return base;
    return {base.width(), std::max(base.height(), kMinimumRows * lineHeight() + 2 * frameWidth())};
}

void CMemEdit::SetLayoutRect()
{
    layOutWhenShown();
}

void CMemEdit::layOut()
{
    // While hidden the grid asked the layout for no rows: the layout asks again now.
    updateGeometry();
    model().setViewport(viewport()->width() / cellWidth(), viewport()->height() / lineHeight());
    model().Rebuild();
    syncView();
}

GoToResult CMemEdit::GoToAddress(std::uint32_t address)
{
    const GoToResult result = model().GoToAddress(address);
    syncView();
    return result;
}

void CMemEdit::SetShowAscii(bool show, bool rebuildNow)
{
    model().SetShowAscii(show);
    if (rebuildNow)
        SetLayoutRect();
}

void CMemEdit::setReadOnly(bool readOnly)
{
    model().setReadOnly(readOnly);
}

void CMemEdit::SetEndAddress(std::uint32_t end)
{
    model().SetEndAddress(end);
    syncView();
}

void CMemEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    SetLayoutRect();
}

void CMemEdit::wheelEvent(QWheelEvent *event)
{
    // One row per notch, whatever the desktop's scroll-lines setting.
    const int notches = event->angleDelta().y() / 120;
    for (int i = 0; i < std::abs(notches); ++i)
        model().Scroll(notches > 0 ? ScrollCode::LineUp : ScrollCode::LineDown);
    syncView();
    event->accept();
}

void CMemEdit::clickAt(const QPoint &point)
{
    const int lh = lineHeight();
    const int line = std::max(point.y(), 0) / lh;
    // A line whose bottom is cut off by the window's edge is not clicked on. Only whole rows
    // are laid out, so a row that ends on the edge itself is shown whole and takes the click:
    // with a margin, a click on the bottom row of an exactly fitting grid moved to the row
    // above and the typed digits changed a byte nobody clicked.
    const bool cutOff = (line + 1) * lh > viewport()->height() && line > 0;
    model().clickAt(line, std::max(point.x(), 0) / cellWidth(), cutOff);
}

void CMemEdit::onScrollAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        model().Scroll(ScrollCode::LineDown);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        model().Scroll(ScrollCode::LineUp);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        model().Scroll(ScrollCode::PageDown);
        break;
    case QAbstractSlider::SliderPageStepSub:
        model().Scroll(ScrollCode::PageUp);
        break;
    case QAbstractSlider::SliderToMinimum:
        model().Scroll(ScrollCode::Top);
        break;
    case QAbstractSlider::SliderToMaximum:
        model().Scroll(ScrollCode::Bottom);
        break;
    default:
        return;  // dragging: the view follows on release
    }
    verticalScrollBar()->setSliderPosition(int(model().GetFirstVisibleAddress()));
    syncView();
}

void CMemEdit::onThumbReleased()
{
    const int thumb = verticalScrollBar()->sliderPosition();
    model().Scroll(ScrollCode::ThumbPosition, std::uint32_t(thumb));
    syncView();
}

} // namespace qm::views
