/*
 * Offers two dialogs over the same list of tool bars, both with a check list that shows or hides
 * the bars. The check marks are read from the bars when a dialog is built and written back only on
 * leaving through OK, or through Customize in the first dialog. Rows and bars are matched by index
 * alone, so the list must keep the order of the bars. The bars are held as plain pointers and must
 * outlive the dialog.
 */
#include "toolbar_dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qm::app {

// Makes one checkable row per bar, in the order given; each item enters the list through its
// constructor, and the list owns it.
static QListWidget *barList(const QList<QToolBar *> &bars, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    for (QToolBar *bar : bars) {
        auto *item = new QListWidgetItem(bar->windowTitle(), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // isVisibleTo asks whether the bar would show if its parent did, so bars are not listed as
        // unchecked merely because the main window is hidden at the moment.
        item->setCheckState(bar->isVisibleTo(bar->parentWidget()) ? Qt::Checked : Qt::Unchecked);
    }
    return list;
}

ToolbarsDialog::ToolbarsDialog(const QList<QToolBar *> &bars, QWidget *parent)
    : QDialog(parent)
    , m_bars(bars)
{
    setWindowTitle(tr("Toolbars"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Toolbars:"), this));
    m_list = barList(bars, this);
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *customize = buttons->addButton(tr("&Customize..."), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The marks are applied before the dialog ends, so a sheet built afterwards reads the new
    // visibility. Cancelling that sheet does not take these changes back.
    connect(customize, &QPushButton::clicked, this, [this] {
        apply();
        done(CustomizeResult);
    });
}

void ToolbarsDialog::apply()
{
    for (int i = 0; i < m_bars.size() && i < m_list->count(); ++i)
        m_bars[i]->setVisible(m_list->item(i)->checkState() == Qt::Checked);
}

ToolbarConfigurationSheet::ToolbarConfigurationSheet(const QList<QToolBar *> &bars, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Customize"));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    QListWidget *list = barList(bars, tabs);
    tabs->addTab(list, tr("Toolbars"));

    // The bookmark bar's buttons are offered as the "Edit" group. The groups come in the
    // sheet's own order, not the order of the bars; a bar of another title follows them.
    static const char *const groupOrder[]
        = {"File", "BookMark", "Debug", "Build", "Configure", "View", "Navigate"};
    QList<QToolBar *> ordered;
    for (const char *title : groupOrder) {
        // A bar with a listed title is taken in groupOrder's sequence; bars titled "Debug",
        // "Mine", "File" come out as "File", "Debug", "Mine".
        for (QToolBar *bar : bars) {
            if (bar->windowTitle() == QLatin1String(title))
                ordered.append(bar);
        }
    }
    for (QToolBar *bar : bars) {
        // The test compares pointers, not titles, so a bar placed by the loop above is not added
        // twice.
        if (!ordered.contains(bar))
            ordered.append(bar);
    }
    auto *commands = new QTreeWidget(tabs);
    commands->setObjectName("CommandGroups");
    commands->setHeaderHidden(true);
    for (QToolBar *bar : ordered) {
        const QString group = bar->windowTitle() == "BookMark" ? tr("Edit") : bar->windowTitle();
        auto *node = new QTreeWidgetItem(commands, {group});
        for (QAction *action : bar->actions()) {
            if (action->isSeparator())
                continue;
            // The shortcut after the tab and the mnemonic marks are dropped: "&Open\tCtrl+O"
            // becomes "Open".
            auto *button
                = new QTreeWidgetItem(node, {action->text().section('\t', 0, 0).remove('&')});
            button->setIcon(0, action->icon());
        }
        // Counts the group even when its bar has no actions.
        ++m_groupCount;
    }
    tabs->addTab(commands, tr("Commands"));
    layout->addWidget(tabs);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // The list of bars is captured by value because the constructor's reference may be gone when
    // OK is pressed.
    connect(buttons, &QDialogButtonBox::accepted, this, [this, list, bars] {
        for (int i = 0; i < bars.size() && i < list->count(); ++i)
            bars[i]->setVisible(list->item(i)->checkState() == Qt::Checked);
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

} // namespace qm::app
