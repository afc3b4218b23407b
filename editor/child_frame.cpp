#include "child_frame.h"

#include "editor/zed_doc.h"
#include "editor/zed_view.h"

#include <QCloseEvent>

namespace qm::editor {

CChildFrame::CChildFrame(CZedDoc &document, EditorHost &host, QWidget *parent)
    : QMdiSubWindow(parent)
    , m_doc(document)
    , m_view(new CZedView(document, host))
{
    setWidget(m_view);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(document.title()));
    connect(&document, &CZedDoc::titleChanged, this, &QWidget::setWindowTitle);
}

void CChildFrame::closeEvent(QCloseEvent *event)
{
    bool allow = true;
    emit closeRequested(this, allow);
    if (!allow) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

} // namespace qm::editor
