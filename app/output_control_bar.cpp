/*
 * Shows the program's output in a docked tab widget, with text panes for build, list and tool
 * output and a separate pane for Find in Files. Build, list and tool text goes straight into its
 * pane, so those calls belong on the interface thread. Find text may come from another thread: it
 * waits in a queue guarded by m_findMutex, and queued event-loop turns move it into the pane in
 * limited portions. A double click in the Build or Find pane reads the line back and hands it to
 * the host, which leads to the source.
 */
#include "output_control_bar.h"

#include "app/find_in_files_pane.h"
#include "platform/user_file.h"

#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QThread>

#include <cstdlib>
#include <utility>

namespace qm::app {

// Lines are read at most this long, as the jump parsers expect.
static constexpr int MaxLineChars = 2048;
// The most Find text one event-loop turn shows: a few milliseconds of work at most.
static constexpr std::size_t MaxFindBytesPerTurn = 1024 * 1024;

static QFont paneFont()
{
    // The families are tried in order, so the system's fixed font is the last resort. The size is
    // in pixels, not points.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({"Courier", "Courier New", font.family()});
    font.setPixelSize(12);
    font.setWeight(QFont::Thin);
    return font;
}

OutputPane::OutputPane(Kind kind, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_kind(kind)
{
    // Without this each append would be recorded for undo and the output would be held in memory
    // twice.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    if (kind != Kind::Tool) {
        setFont(paneFont());
        setReadOnly(true);
        // Read-only panes still show the caret where a jump or a selection put it.
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    if (kind == Kind::Build)
        followEnd();
}

// Keeps the pane at its end as text arrives, unless the reader has scrolled away. With the bar at
// its maximum of 100, growth to 140 moves it to 140; had the reader gone up to 60, it stays at 60
// until scrolled back to the end.
void OutputPane::followEnd()
{
    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!m_movingToEnd)
            m_followsEnd = value >= bar->maximum();
    });
    // The range grows with the text and with a later layout of a pane not shown yet.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (!m_followsEnd)
            return;
        // The guard keeps this move from being taken for the reader's own scrolling in the handler
        // above.
        m_movingToEnd = true;
        bar->setValue(maximum);
        m_movingToEnd = false;
    });
}

void OutputPane::appendAtEnd(const std::string &text)
{
    // A separate cursor is used so that text the reader has selected isn't replaced. Each call
    // decodes its bytes on their own, so a multi-byte character must not be split between two
    // calls.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
}

void OutputPane::selectTo(int n)
{
    QTextCursor cursor(document());
    // The count includes the closing paragraph separator, so the last valid position is one less.
    // With 10 characters the count is 11 and n = 50 is cut to 10; a negative n becomes 0.
    const int end = document()->characterCount() - 1;
    cursor.setPosition(qBound(0, n, qMax(0, end)));
    // The anchor stays at n and the caret goes to 0, so it is the start of the text that is
    // scrolled into view.
    cursor.setPosition(0, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

std::string OutputPane::lineText(int line) const
{
    // A line number outside the text gives an empty string. The length limit counts characters
    // before the conversion, so the result may have more bytes than that.
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid())
        return {};
    return block.text().left(MaxLineChars).toLocal8Bit().toStdString();
}

int OutputPane::lineOfSelectionStart() const
{
    // The start is the lower end of the selection, whichever way it was dragged.
    return document()->findBlock(textCursor().selectionStart()).blockNumber();
}

void OutputPane::keyPressEvent(QKeyEvent *event)
{
    // Esc would otherwise close a floating bar; the read-only panes swallow it.
    if (event->key() == Qt::Key_Escape && (m_kind == Kind::Build || m_kind == Kind::List)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void OutputPane::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_kind == Kind::List) {
        event->accept();
        return;
    }
    // The base class goes first so that the double-clicked word is already selected when the
    // signal goes out; the handler finds its line from that selection.
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

void OutputPane::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->addSeparator();
    QAction *clear = menu->addAction(tr("Clear Window"));
    OutputControlBar *bar = nullptr;
    // The tab widget puts its own widgets between pane and bar, so the parents are walked up to
    // the first bar. If none is found, the action does nothing.
    for (QWidget *w = parentWidget(); w && !bar; w = w->parentWidget())
        bar = qobject_cast<OutputControlBar *>(w);
    connect(clear, &QAction::triggered, this, [bar] {
        if (bar)
            bar->clearBuild();
    });
    menu->exec(event->globalPos());
    // The standard menu belongs to the caller, and exec returns only after it has closed.
    delete menu;
}

OutputControlBar::OutputControlBar(OutputHost *host, QWidget *parent)
    : QDockWidget(tr("Output Window"), parent)
    , m_host(host)
{
    setObjectName("OutputWindow");
    m_tabs = new QTabWidget(this);
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    // The order must match the Tab values, which serve both as index into m_panes and as tab
    // index. The Find pane is added after these three for the same reason.
    const struct
    {
        OutputPane::Kind kind;
        const char *label;
        int childId;
    } panes[] = {
        {OutputPane::Kind::Build, "Build", 3093},
        {OutputPane::Kind::List, "List", 3097},
        {OutputPane::Kind::Tool, "Tool", 3094},
    };
    for (int i = 0; i < 3; ++i) {
        m_panes[i] = new OutputPane(panes[i].kind, m_tabs);
        m_panes[i]->setObjectName(QString("OutputPane%1").arg(panes[i].childId));
        m_tabs->addTab(m_panes[i], tr(panes[i].label));
    }
    m_find = new FindInFilesPane(m_tabs);
    m_find->setObjectName("OutputPane3095");
    m_find->setFont(paneFont());
    m_tabs->addTab(m_find, tr("Find in Files"));
    setWidget(m_tabs);
    // The Tool pane sends the same signal, but nothing is connected to it here.
    connect(m_panes[BuildTab], &OutputPane::doubleClicked, this,
            &OutputControlBar::onBuildDoubleClick);
    connect(m_find, &FindInFilesPane::doubleClicked, this, &OutputControlBar::onFindDoubleClick);
    connect(m_find, &FindInFilesPane::clearWindowRequested, this, &OutputControlBar::clearBuild);
    m_tabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tabs->tabBar(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { showBarMenu(m_tabs->tabBar()->mapToGlobal(pos)); });
    activateTab(BuildTab);
}

void OutputControlBar::showBarMenu(const QPoint &globalPos)
{
    // Clears the Build pane whichever tab is in front, as the menu of the panes does.
    QMenu menu;
    menu.addSeparator();
    menu.addAction(tr("Clear Window"), this, &OutputControlBar::clearBuild);
    menu.exec(globalPos);
}

OutputPane *OutputControlBar::pane(Tab tab) const
{
    // The Find tab isn't an OutputPane, so it has no entry to return.
    return tab == FindTab ? nullptr : m_panes[tab];
}

int OutputControlBar::currentTab() const
{
    return m_tabs->currentIndex();
}

void OutputControlBar::activateTab(Tab tab)
{
    m_tabs->setCurrentIndex(tab);
}

void OutputControlBar::appendBuildText(const std::string &text)
{
    OutputPane *build = m_panes[BuildTab];
    build->appendAtEnd(text);
    activateTab(BuildTab);
}

void OutputControlBar::clearBuild()
{
    m_panes[BuildTab]->clear();
    activateTab(BuildTab);
}

void OutputControlBar::loadListFile(const std::string &path)
{
    // A linker's list file of an 8051 program is some hundreds of KB.
    constexpr std::uint64_t kMaxListBytes = std::uint64_t(64) << 20;
    std::string bytes;
    // A nonzero result is a failure, and the pane then keeps the text it had.
    if (platform::readUserFile(path, kMaxListBytes, bytes))
        return;
    m_panes[ListTab]->setPlainText(
        QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void OutputControlBar::clearList()
{
    m_panes[ListTab]->clear();
}

void OutputControlBar::scrollListTo(int n)
{
    m_panes[ListTab]->selectTo(n);
}

void OutputControlBar::appendToolText(const std::string &text)
{
    m_panes[ToolTab]->appendAtEnd(text);
}

void OutputControlBar::clearTool()
{
    m_panes[ToolTab]->clear();
}

void OutputControlBar::showToolAt(int n)
{
    m_panes[ToolTab]->selectTo(n);
    activateTab(ToolTab);
}

void OutputControlBar::setPaneFont(const QFont &font)
{
    // The Find pane isn't included and keeps the font it got at construction.
    for (Tab tab : {BuildTab, ListTab, ToolTab})
        m_panes[tab]->setFont(font);
}

void OutputControlBar::activateFindTab()
{
    activateTab(FindTab);
}

void OutputControlBar::appendFindText(const std::string &text)
{
    // May be called from any thread. Only the interface thread may write to the pane directly, and
    // only while nothing waits, or its text would overtake older text.
    std::lock_guard lock(m_findMutex);
    // Text of the interface thread itself shows at once, unless earlier text still waits.
    if (QThread::currentThread() == thread() && m_findPending.empty() && !m_findClearPending) {
        m_find->appendText(text);
        return;
    }
    m_findPending.push_back(text);
    postFindShow();
}

void OutputControlBar::clearFind()
{
    std::lock_guard lock(m_findMutex);
    // Text that waits belongs to the search before the clear.
    m_findPending.clear();
    // On the interface thread the pane is emptied at once, which also settles a clear still
    // waiting from another thread.
    if (QThread::currentThread() == thread()) {
        m_findClearPending = false;
        m_find->clear();
        return;
    }
    // Text queued after this point is shown after the clear, as the flag is carried out before the
    // text of the same turn.
    m_findClearPending = true;
    postFindShow();
}

// The caller must hold m_findMutex, which guards the flag. One posted turn serves everything
// queued until it runs, so a fast search doesn't flood the event loop.
void OutputControlBar::postFindShow()
{
    if (m_findShowPosted)
        return;
    m_findShowPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { showPendingFindText(); }, Qt::QueuedConnection);
}

void OutputControlBar::showPendingFindText()
{
    std::string text;
    bool clear = false;
    {
        std::lock_guard lock(m_findMutex);
        // Reset under the lock before the queue is emptied, so that text arriving later posts a
        // turn of its own.
        m_findShowPosted = false;
        clear = std::exchange(m_findClearPending, false);
        // Whole batches, so no line shows half; the rest waits for the next turn.
        while (!m_findPending.empty() && text.size() < MaxFindBytesPerTurn) {
            // The limit is tested before a batch is added, so a turn may pass it by the last
            // batch: 1,000,000 gathered bytes still take in a further batch of 100,000.
            text += m_findPending.front();
            m_findPending.pop_front();
        }
        if (!m_findPending.empty())
            postFindShow();
    }
    // The pane is changed outside the lock, so a searching thread doesn't wait for the drawing.
    if (clear)
        m_find->clear();
    if (!text.empty())
        m_find->appendText(text);
}

std::string OutputControlBar::taskingSourceAbove(const OutputPane &pane, int line)
{
    // Searches upwards from the line above the message, so the nearest tool call counts. For
    // CC51.EXE the last word of the line is taken: "CC51.EXE -x MAIN.C" gives "MAIN.C". Reaching
    // the top without a match gives an empty string.
    for (int k = line - 1; k >= 0; --k) {
        std::string text = pane.lineText(k);
        if (text.find("CC51.EXE") != std::string::npos) {
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            const auto blank = text.find_last_of(' ');
            return blank == std::string::npos ? text : text.substr(blank + 1);
        }
        const auto asmAt = text.find("ASM51.EXE");
        if (asmAt != std::string::npos)
            return text.substr(0, asmAt);
    }
    return {};
}

void OutputControlBar::onBuildDoubleClick()
{
    OutputPane *build = m_panes[BuildTab];
    const QTextCursor cursor = build->textCursor();
    // Start and end both at 0 mean that nothing was picked, as in an empty pane. A double-clicked
    // word on the first line passes, because its end is beyond 0.
    if (cursor.selectionStart() == 0 && cursor.selectionEnd() == 0)
        return;
    const int line = build->lineOfSelectionStart();
    const std::string text = build->lineText(line);
    const std::string above = line > 0 ? build->lineText(line - 1) : std::string();
    std::string extra;
    constexpr int TaskingVendor = 2;
    // The search for a source name is made for this vendor's projects alone; for others the third
    // text stays empty.
    if (m_host && m_host->projectVendor() == TaskingVendor)
        extra = taskingSourceAbove(*build, line);
    if (m_host)
        m_host->locateBuildError(text, above, extra);
}

bool parseFindLine(const std::string &line, std::string *path, int *lineNumber)
{
    if (line.size() < 4)
        return false;
    const auto close = line.find("):", 4);
    if (close == std::string::npos)
        return false;
    const auto open = line.rfind('(', close - 1);
    if (open == std::string::npos)
        return false;
    *path = line.substr(0, open);
    *lineNumber = std::atoi(line.substr(open + 1, close - open - 1).c_str());
    return true;
}

void OutputControlBar::onFindDoubleClick()
{
    // Anchor and caret both at the default position mean that no result line was picked.
    if (m_find->anchor() == FindInFilesPane::Position{}
        && m_find->caret() == FindInFilesPane::Position{})
        return;
    std::string path;
    int line = 0;
    if (!parseFindLine(m_find->lineText(m_find->lineOfSelectionStart()), &path, &line)
        || !m_host)
        return;
    // The history entry is made while the editor is still at the place being left, before the file
    // opens and the jump moves it.
    m_host->pushNavigationEntry(true, true);
    m_host->openFileFromOutput(path);
    m_host->goToFileLine(line, {}, {});
}

} // namespace qm::app
