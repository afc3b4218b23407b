#pragma once

#include <QDockWidget>
#include <QPlainTextEdit>

#include <deque>
#include <mutex>
#include <string>

class QTabWidget;

namespace qm::app {

class FindInFilesPane;

// What the output window needs of its owner: the double-click jumps go through the main frame.
class OutputHost
{
public:
    virtual ~OutputHost() = default;
    // Tool-chain vendor code of the open project, -1 when none is open.
    virtual int projectVendor() const = 0;
    virtual void locateBuildError(const std::string &line, const std::string &lineAbove,
                                  const std::string &extra)
        = 0;
    virtual void pushNavigationEntry(bool toBack, bool clearForward) = 0;
    // Opens the file a line of the output names (the find results).
    virtual void openFileFromOutput(const std::string &path) = 0;
    // Line counted from 0; an empty file applies the line to the active view.
    virtual void goToFileLine(int line, const std::string &module, const std::string &file) = 0;
};

// One text pane: text is appended unchanged, callers bring their own line ends.
class OutputPane : public QPlainTextEdit
{
    Q_OBJECT
public:
    enum class Kind { Build, List, Tool };
    OutputPane(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    void appendAtEnd(const std::string &text);
    // Selection with start n and end 0, shown even without the focus.
    void selectTo(int n);
    std::string lineText(int line) const;
    int lineOfSelectionStart() const;

signals:
    void doubleClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The Build pane keeps its newest line in view until the user scrolls away from the end,
    // and follows again once they scroll back down.
    void followEnd();

    Kind m_kind;
    bool m_followsEnd = true;
    bool m_movingToEnd = false;
};

class OutputControlBar : public QDockWidget
{
    Q_OBJECT
public:
    enum Tab { BuildTab = 0, ListTab = 1, ToolTab = 2, FindTab = 3 };
    static constexpr int BarId = 59139;
    static constexpr int ClearWindowCommand = 32787;

    explicit OutputControlBar(OutputHost *host, QWidget *parent = nullptr);
    /// Replaces the host given at construction (null: no jumps); it outlives the bar.
    void setHost(OutputHost *host) { m_host = host; }

    void appendBuildText(const std::string &text);
    void clearBuild();
    // A file that cannot be opened leaves the pane as it was and reports nothing.
    void loadListFile(const std::string &path);
    void clearList();
    void scrollListTo(int n);
    void appendToolText(const std::string &text);
    void clearTool();
    void showToolAt(int n);
    void setPaneFont(const QFont &font);
    void activateFindTab();
    // The two Find operations may be called from the Find in Files worker thread.
    void appendFindText(const std::string &text);
    void clearFind();

    int currentTab() const;
    /// The Build, List or Tool pane; null for the Find tab, which is findPane().
    OutputPane *pane(Tab tab) const;
    FindInFilesPane *findPane() const { return m_find; }

    // The upward search of a Tasking build log for the compiled source (exposed for tests).
    static std::string taskingSourceAbove(const OutputPane &pane, int line);

private:
    void activateTab(Tab tab);
    void onBuildDoubleClick();
    void onFindDoubleClick();
    void showBarMenu(const QPoint &globalPos);
    void postFindShow();
    void showPendingFindText();

    OutputHost *m_host;
    QTabWidget *m_tabs;
    OutputPane *m_panes[3];
    FindInFilesPane *m_find;
    // Find text from the worker waits here for the interface thread, which takes it a bounded
    // piece per event-loop turn: a search of a common word must not hold the window.
    std::mutex m_findMutex;
    std::deque<std::string> m_findPending;
    bool m_findClearPending = false;
    bool m_findShowPosted = false;
};

// Splits a Find pane line "path(line):text"; false when the line has no "):" from index 4 on.
bool parseFindLine(const std::string &line, std::string *path, int *lineNumber);

} // namespace qm::app
