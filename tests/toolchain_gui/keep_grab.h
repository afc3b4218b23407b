#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

namespace qm::test {

// Where QM_SCREENSHOT_DIR points, the dialog as the user sees it.
inline void keepGrab(QWidget &widget, const char *name)
{
    const QByteArray folder = qgetenv("QM_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

} // namespace qm::test
