#pragma once

#include <QWidget>

namespace qm::app {

// The status bar's fixed panes, side by side, each as wide as its own minimum width. A window
// narrower than all of them together cuts the row at its right end instead of pushing the panes
// over each other.
class StatusPaneRow : public QWidget
{
public:
    static constexpr int Spacing = 4;

    explicit StatusPaneRow(QWidget *parent = nullptr);
    void addPane(QWidget *pane);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QList<QWidget *> m_panes;
};

} // namespace qm::app
