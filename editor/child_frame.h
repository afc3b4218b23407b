#pragma once

#include <QMdiSubWindow>

#include <vector>

namespace qm::editor {

class CZedDoc;
class CZedView;
class EditorHost;
}

namespace qm::platform {
class CIDESplitterWnd;
}

namespace qm::editor {

// A document's frame in the document area, titled by the document: a splitter of up to two
// rows and two columns of views on it. Closing the last frame of a changed document asks
// whether to save it first.
class CChildFrame : public QMdiSubWindow
{
    Q_OBJECT
public:
    static constexpr int kMaxRows = 2, kMaxColumns = 2, kMinPane = 10;

    CChildFrame(CZedDoc &document, EditorHost &host, QWidget *parent = nullptr);

    CZedDoc &document() const { return m_doc; }
    /// The first pane's view.
    CZedView *view() const { return m_view; }
    std::vector<CZedView *> views() const;
    int paneCount() const { return static_cast<int>(views().size()); }
    int rowCount() const;
    int columnCount() const;
    /// A second row or a second column of panes; false when there already is one.
    bool splitRows();
    bool splitColumns();

signals:
    void viewAdded(CZedView *view);
    /// Asked before the frame closes: set `allow` false to keep it open.
    void closeRequested(CChildFrame *frame, bool &allow);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    CZedView *newView();

    CZedDoc &m_doc;
    EditorHost &m_host;
    platform::CIDESplitterWnd *m_splitter;
    CZedView *m_view;
};

} // namespace qm::editor
