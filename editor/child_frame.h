#pragma once

#include <QMdiSubWindow>

namespace qm::editor {

class CZedDoc;
class CZedView;
class EditorHost;

// A document's frame in the document area: one view of the document, titled by it. Closing
// the last frame of a changed document asks whether to save it first.
class CChildFrame : public QMdiSubWindow
{
    Q_OBJECT
public:
    CChildFrame(CZedDoc &document, EditorHost &host, QWidget *parent = nullptr);

    CZedDoc &document() const { return m_doc; }
    CZedView *view() const { return m_view; }

signals:
    /// Asked before the frame closes: set `allow` false to keep it open.
    void closeRequested(CChildFrame *frame, bool &allow);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    CZedDoc &m_doc;
    CZedView *m_view;
};

} // namespace qm::editor
