#pragma once

#include <QPointer>
#include <QScrollBar>
#include <QSplitter>

#include <vector>

namespace qm::platform {

enum class WheelStep { LineUp, LineDown, PageUp, PageDown };

/// The steps one wheel notch makes: `linesPerNotch` lines up (delta > 0) or down (delta <= 0),
/// or one page when the setting is -1. The size of the delta does not scale the steps.
std::vector<WheelStep> wheelSteps(int delta, int linesPerNotch);

/// The desktop's lines per wheel notch, looked up on the first call and kept for the run;
/// 3 when the desktop says nothing.
int wheelScrollLines();

// The splitter of the editor's child frames: a wheel notch over it scrolls the panes through
// their shared vertical scroll bar.
class CIDESplitterWnd : public QSplitter
{
public:
    explicit CIDESplitterWnd(QWidget *parent = nullptr) : QSplitter(Qt::Vertical, parent) {}

    /// The vertical scroll bar the panes share; without one the wheel does nothing here.
    void setSharedScrollBar(QScrollBar *bar) { m_sharedBar = bar; }
    QScrollBar *sharedScrollBar() const { return m_sharedBar; }

    /// Scrolls for one notch; always true (handled).
    bool OnMouseWheel(int delta);

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QPointer<QScrollBar> m_sharedBar;
};

} // namespace qm::platform
