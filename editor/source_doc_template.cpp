/*
 * Opens, tracks and closes source documents shown as frames in an MDI area. m_documents owns the
 * documents, while the area holds the frames, and one document can have several. Opening or
 * creating a document lists it first and then gives it a frame, whose panes setupView equips. When
 * a frame is destroyed, frameDestroyed looks for others on the same document and, finding none,
 * moves it to m_closed, which the next open or new empties. Questions about unsaved changes come
 * from documentClosing and saveAllModified; closeDocument suppresses them.
 */
#include "source_doc_template.h"

#include "editor/child_frame.h"
#include "editor/editor_host.h"
#include "editor/model/lang_config.h"
#include "editor/zed_doc.h"
#include "editor/zed_view.h"

#include <QFileInfo>
#include <QMdiArea>

#include <algorithm>

namespace qm::editor {

namespace {

// Makes relative and absolute spellings comparable; links are not resolved, so a link and its
// target count as two files.
QString absolute(const std::string &path)
{
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath();
}

CChildFrame *frameOf(QMdiSubWindow *w)
{
    return qobject_cast<CChildFrame *>(w);
}

} // namespace

SourceDocTemplate::SourceDocTemplate(QMdiArea &area, EditorHost &host,
                                     editor_model::LanguageRegistry &languages)
    : m_area(area)
    , m_host(&host)
    , m_languages(languages)
{ }

SourceDocTemplate::~SourceDocTemplate()
{
    // Frames refer to their documents, so they go first. The flag makes frameDestroyed return
    // early, leaving m_documents whole until it is cleared.
    m_destroying = true;
    closeAllDocuments();
    m_documents.clear();
    m_closed.clear();
}

CZedDoc *SourceDocTemplate::findDocument(const std::string &path) const
{
    const QString wanted = absolute(path);
    for (const auto &doc : m_documents) {
        if (!doc->pathName().empty() && absolute(doc->pathName()) == wanted)
            return doc.get();
    }
    return nullptr;
}

std::vector<CZedDoc *> SourceDocTemplate::documents() const
{
    std::vector<CZedDoc *> list;
    for (const auto &doc : m_documents)
        list.push_back(doc.get());
    return list;
}

std::vector<CChildFrame *> SourceDocTemplate::framesOf(const CZedDoc &document) const
{
    std::vector<CChildFrame *> frames;
    for (QMdiSubWindow *w : m_area.subWindowList()) {
        CChildFrame *frame = frameOf(w);
        if (frame && &frame->document() == &document)
            frames.push_back(frame);
    }
    return frames;
}

CZedDoc *SourceDocTemplate::activeDocument() const
{
    // currentSubWindow still names the last active frame when the application has lost the focus,
    // where activeSubWindow would give null.
    CChildFrame *frame = frameOf(m_area.currentSubWindow());
    return frame ? &frame->document() : nullptr;
}

CZedView *SourceDocTemplate::activeView() const
{
    CChildFrame *frame = frameOf(m_area.currentSubWindow());
    if (!frame)
        return nullptr;
    // The pane the user works in; the first one when none has the focus.
    for (CZedView *view : frame->views()) {
        if (view->hasFocus())
            return view;
    }
    return frame->view();
}

void SourceDocTemplate::applyLanguage(CZedDoc &document)
{
    const editor_model::SECEditLangConfig *config = m_languages.FindLanguage(document.language());
    for (CChildFrame *frame : framesOf(document)) {
        for (CZedView *view : frame->views())
            view->applyLanguage(config);
    }
}

CChildFrame *SourceDocTemplate::addFrame(CZedDoc &document)
{
    auto *frame = new CChildFrame(document, *m_host);
    m_area.addSubWindow(frame);
    QObject::connect(frame, &CChildFrame::closeRequested, frame,
                     [this](CChildFrame *f, bool &allow) { documentClosing(f, allow); });
    // The document is the context object, so the connection ends if it dies first. When destroyed
    // is emitted the frame is no longer a CChildFrame, hence the captured document pointer.
    QObject::connect(frame, &QObject::destroyed, &document, [this, frame, doc = &document] {
        frameDestroyed(frame, doc);
    });
    setupView(*frame->view());
    QObject::connect(frame, &CChildFrame::viewAdded, frame,
                     [this](CZedView *view) { setupView(*view); });
    frame->show();
    m_area.setActiveSubWindow(frame);
    frame->view()->setFocus();
    return frame;
}

void SourceDocTemplate::setupView(CZedView &view)
{
    QObject::connect(&view, &CZedView::caretMoved, &view, [this, &view](int l, int c) {
        // Tested at each move, so a listener installed later still hears views made earlier;
        // m_viewListener below is called once, while a view is set up.
        if (m_caret)
            m_caret(view, l, c);
    });
    view.applyLanguage(m_languages.FindLanguage(view.GetDocument().language()));
    view.setFindState(&m_find);
    view.setPrinting(&m_printing);
    view.setLanguages(&m_languages);
    if (m_viewListener)
        m_viewListener(view);
}

CZedDoc *SourceDocTemplate::OpenDocumentFile(const std::string &path)
{
    // Frees the documents whose last frame went away earlier, so pointers to them end here.
    m_closed.clear();
    if (CZedDoc *open = findDocument(path)) {
        const std::vector<CChildFrame *> frames = framesOf(*open);
        if (!frames.empty())
            m_area.setActiveSubWindow(frames.front());
        return open;
    }
    auto doc = std::make_unique<CZedDoc>(*m_host);
    // On failure the unique_ptr drops the document before it was listed or shown.
    if (!doc->OnOpenDocument(absolute(path).toStdString()))
        return nullptr;
    CZedDoc *raw = doc.get();
    // Connected after loading; the language set by then reaches the view through setupView.
    QObject::connect(raw, &CZedDoc::languageChanged, raw, [this, raw] { applyLanguage(*raw); });
    m_documents.push_back(std::move(doc));
    addFrame(*raw);
    return raw;
}

CZedDoc *SourceDocTemplate::NewDocument()
{
    m_closed.clear();
    auto doc = std::make_unique<CZedDoc>(*m_host);
    doc->OnNewDocument();
    CZedDoc *raw = doc.get();
    QObject::connect(raw, &CZedDoc::languageChanged, raw, [this, raw] { applyLanguage(*raw); });
    m_documents.push_back(std::move(doc));
    addFrame(*raw);
    return raw;
}

void SourceDocTemplate::documentClosing(CChildFrame *frame, bool &allow)
{
    // With two frames open, closing one loses nothing, so allow keeps the caller's value; only the
    // last one asks.
    if (m_closingWithoutAsking || framesOf(frame->document()).size() > 1)
        return;
    allow = frame->document().SaveModified();
}

void SourceDocTemplate::frameDestroyed(QObject *frame, CZedDoc *document)
{
    if (m_destroying)
        return;
    for (QMdiSubWindow *w : m_area.subWindowList()) {
        CChildFrame *f = frameOf(w);
        // The dying frame may still be in the area's list, so it is left out by address.
        if (f && f != frame && &f->document() == document)
            return;
    }
    const auto it = std::find_if(m_documents.begin(), m_documents.end(),
                                 [document](const auto &d) { return d.get() == document; });
    if (it == m_documents.end())
        return;
    // Kept until the next open: this runs inside the signal of one of its connections.
    m_closed.push_back(std::move(*it));
    m_documents.erase(it);
}

bool SourceDocTemplate::saveAll(std::vector<std::pair<std::string, std::string>> &failed)
{
    failed.clear();
    for (const auto &doc : m_documents) {
        // Untitled documents are skipped and not counted as failures, so a true result can still
        // leave modified ones.
        if (!doc->IsModified() || doc->pathName().empty())
            continue;
        if (!doc->OnSaveDocument(doc->pathName()))
            failed.emplace_back(doc->pathName(), doc->lastError());
    }
    return failed.empty();
}

bool SourceDocTemplate::saveAllModified()
{
    for (CZedDoc *doc : documents()) {
        if (!doc->SaveModified())
            return false;
    }
    return true;
}

void SourceDocTemplate::closeDocument(CZedDoc &document)
{
    const bool old = m_closingWithoutAsking;
    m_closingWithoutAsking = true;
    // framesOf returns a copy, so deleting frames cannot upset the loop. Outside the destructor,
    // deleting the last one hands the document to m_closed, which keeps the reference valid.
    for (CChildFrame *frame : framesOf(document))
        delete frame;
    m_closingWithoutAsking = old;
}

void SourceDocTemplate::closeAllDocuments()
{
    // Walks a copy because closing takes entries out of m_documents.
    for (CZedDoc *doc : documents())
        closeDocument(*doc);
}

void SourceDocTemplate::refreshLanguage(const std::string &language)
{
    for (const auto &doc : m_documents) {
        // An empty name refreshes every document.
        if (language.empty() || doc->language() == language)
            applyLanguage(*doc);
    }
}

} // namespace qm::editor
