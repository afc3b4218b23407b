#pragma once

#include <QDialog>
#include <QList>

class QListWidget;
class QToolBar;

namespace qm::app {

// "Toolbars": shows or hides each tool bar; "Customize..." ends it with CustomizeResult, after
// which the configuration sheet follows.
class ToolbarsDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int CustomizeResult = 43099;
    ToolbarsDialog(const QList<QToolBar *> &bars, QWidget *parent = nullptr);
    // Applies the check marks to the bars (called on OK).
    void apply();
    QListWidget *list() const { return m_list; }

private:
    QList<QToolBar *> m_bars;
    QListWidget *m_list;
};

// "Customize": the tool-bar page and the command page, whose button groups are the default
// tool bars' buttons.
class ToolbarConfigurationSheet : public QDialog
{
    Q_OBJECT
public:
    ToolbarConfigurationSheet(const QList<QToolBar *> &bars, QWidget *parent = nullptr);
    int groupCount() const { return m_groupCount; }

private:
    int m_groupCount = 0;
};

} // namespace qm::app
