#pragma once

#include <QTabWidget>

namespace qm::views {

// The watch bar's tabs, one per watch page.
class TabWnd : public QTabWidget
{
    Q_OBJECT
public:
    explicit TabWnd(QWidget *parent = nullptr);
};

} // namespace qm::views
