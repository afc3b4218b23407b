/*
 * Turns a wheel turn over the splitter into actions on the panes' shared scroll bar. wheelEvent
 * takes the vertical delta, wheelSteps makes a list of steps from it, and OnMouseWheel triggers
 * them one by one.
 */
#include "ide_splitter.h"

#include <QApplication>
#include <QWheelEvent>

#include <algorithm>

namespace qm::platform {

std::vector<WheelStep> wheelSteps(int delta, int linesPerNotch)
{
    const bool up = delta > 0;
    if (linesPerNotch == -1)
        return {up ? WheelStep::PageUp : WheelStep::PageDown};
    // Zero lines give an empty list; the max keeps other negative settings from becoming a huge
    // size in the cast.
    return std::vector<WheelStep>(static_cast<std::size_t>(std::max(linesPerNotch, 0)),
                                  up ? WheelStep::LineUp : WheelStep::LineDown);
}

int wheelScrollLines()
{
    // A first call made before the QApplication exists settles on 3 for the whole run.
    static const int lines = [] {
        const int fromDesktop = QApplication::instance() ? QApplication::wheelScrollLines() : 0;
        return fromDesktop > 0 ? fromDesktop : 3;
    }();
    return lines;
}

bool CIDESplitterWnd::OnMouseWheel(int delta)
{
    // The QPointer turns null when the bar is destroyed, so a late wheel event does nothing.
    if (!m_sharedBar)
        return true;
    for (WheelStep step : wheelSteps(delta, wheelScrollLines())) {
        using A = QAbstractSlider;
        switch (step) {
        case WheelStep::LineUp: m_sharedBar->triggerAction(A::SliderSingleStepSub); break;
        case WheelStep::LineDown: m_sharedBar->triggerAction(A::SliderSingleStepAdd); break;
        case WheelStep::PageUp: m_sharedBar->triggerAction(A::SliderPageStepSub); break;
        case WheelStep::PageDown: m_sharedBar->triggerAction(A::SliderPageStepAdd); break;
        }
    }
    return true;
}

void CIDESplitterWnd::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0 && event->angleDelta().x() != 0) {
        QSplitter::wheelEvent(event);
        return;
    }
    OnMouseWheel(delta);
    event->accept();
}

} // namespace qm::platform
