/*
 * Shows one document in a grid of views, built as an outer splitter whose children are horizontal
 * splitters, one per row. The grid starts with one view and only grows: splitRows and splitColumns
 * add views and announce them with viewAdded. Rows and columns are counted from the splitters
 * themselves, so no separate count can go stale.
 */
#include "child_frame.h"

#include "editor/zed_doc.h"
#include "editor/zed_view.h"
#include "platform/gui/ide_splitter.h"

#include <QCloseEvent>

namespace qm::editor {

// newView() uses m_doc and m_host, so both must stay declared before m_view. This first view is
// not announced by viewAdded.
CChildFrame::CChildFrame(CZedDoc &document, EditorHost &host, QWidget *parent)
    : QMdiSubWindow(parent)
    , m_doc(document)
    , m_host(host)
    , m_splitter(new platform::CIDESplitterWnd)
    , m_view(newView())
{
    auto *row = new QSplitter(Qt::Horizontal);
    row->addWidget(m_view);
    m_splitter->addWidget(row);
    setWidget(m_splitter);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(document.title()));
    connect(&document, &CZedDoc::titleChanged, this, &QWidget::setWindowTitle);
}

CZedView *CChildFrame::newView()
{
    auto *view = new CZedView(m_doc, m_host);
    view->setMinimumSize(kMinPane, kMinPane);
    return view;
}

std::vector<CZedView *> CChildFrame::views() const
{
    std::vector<CZedView *> list;
    for (int r = 0; r < m_splitter->count(); ++r) {
        auto *row = qobject_cast<QSplitter *>(m_splitter->widget(r));
        for (int c = 0; row && c < row->count(); ++c) {
            if (auto *view = qobject_cast<CZedView *>(row->widget(c)))
                list.push_back(view);
        }
    }
    return list;
}

int CChildFrame::rowCount() const
{
    return m_splitter->count();
}

int CChildFrame::columnCount() const
{
    auto *row = qobject_cast<QSplitter *>(m_splitter->widget(0));
    return row ? row->count() : 0;
}

bool CChildFrame::splitRows()
{
    if (rowCount() >= kMaxRows)
        return false;
    // The row is filled before it joins the splitter, so viewAdded is emitted while views() does
    // not list the new view yet.
    auto *row = new QSplitter(Qt::Horizontal);
    for (int c = 0; c < columnCount(); ++c) {
        CZedView *view = newView();
        row->addWidget(view);
        emit viewAdded(view);
    }
    m_splitter->addWidget(row);
    return true;
}

bool CChildFrame::splitColumns()
{
    if (columnCount() >= kMaxColumns)
        return false;
    // Each row gets one view, which keeps the grid rectangular: 2 rows of 1 column become 2 by 2.
    for (int r = 0; r < rowCount(); ++r) {
        auto *row = qobject_cast<QSplitter *>(m_splitter->widget(r));
        CZedView *view = newView();
        row->addWidget(view);
        emit viewAdded(view);
    }
    return true;
}

void CChildFrame::closeEvent(QCloseEvent *event)
{
    bool allow = true;
    // The answer comes back through the reference, so a handler must be connected directly, not
    // queued. Without a handler the frame closes.
    emit closeRequested(this, allow);
    if (!allow) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

} // namespace qm::editor
