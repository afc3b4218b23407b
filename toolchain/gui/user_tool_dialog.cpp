/*
 * Edits an ordered list of user tools. m_tools holds the data, m_list shows one row per tool, and
 * the edits show the tool at m_current; row and index must match, so adding, removing and moving
 * change both containers. The menu text is stored at each keystroke, while executable, arguments
 * and folder wait in their edits until commitCurrentTool(). That call has to come before m_current
 * moves to another tool or the result is taken. Signals of the list are blocked while rows shift,
 * so that selectionChanged() does not store the fields in the wrong tool.
 */
#include "user_tool_dialog.h"

#include "platform/file_dialog_service.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "toolchain/gui/dialog_widgets_p.h"
#include "toolchain/tool_definition.h"
#include "toolchain/tool_presets.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace qm::toolchain {

static constexpr const char kNewTool[] = "(new tool)";
static constexpr const char kBlankMenuText[] = "The menu text cannot be blank";

CUserToolDlg::CUserToolDlg(std::vector<UserTool> tools, QWidget *parent)
    : QDialog(parent)
    , m_tools(std::move(tools))
{
    setObjectName("UserToolDialog");
    setWindowTitle(tr("User Tools"));
    m_list = new QListWidget(this);
    m_list->setObjectName("ToolList");
    m_list->setMinimumHeight(140);
    m_add = dialogButton(tr("&Add"), "Add", this);
    m_remove = dialogButton(tr("&Remove"), "Remove", this);
    m_up = dialogButton(tr("Move &Up"), "MoveUp", this);
    m_down = dialogButton(tr("Move &Down"), "MoveDown", this);
    auto *side = new QVBoxLayout;
    for (QPushButton *b : {m_add, m_remove, m_up, m_down})
        side->addWidget(b);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(side);

    m_menuText = new QLineEdit(this);
    m_menuText->setObjectName("MenuText");
    m_executable = new QLineEdit(this);
    m_executable->setObjectName("Executable");
    m_executable->setMaxLength(static_cast<int>(kMaxPathLength));
    m_arguments = new QLineEdit(this);
    m_arguments->setObjectName("Arguments");
    m_arguments->setMaxLength(static_cast<int>(kMaxFlagsLength));
    m_folder = new QLineEdit(this);
    m_folder->setObjectName("Folder");
    m_folder->setMaxLength(static_cast<int>(kMaxPathLength));
    m_executableBrowse = dialogButton(tr("..."), "ExecutableBrowse", this);
    m_folderBrowse = dialogButton(tr("..."), "FolderBrowse", this);
    for (QPushButton *b : {m_executableBrowse, m_folderBrowse})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
    auto *fields = new QGridLayout;
    const QString texts[] = {tr("&Menu Text:"), tr("T&ool Executable:"), tr("Argume&nts:"),
                             tr("Dir of execution:")};
    QLineEdit *edits[] = {m_menuText, m_executable, m_arguments, m_folder};
    for (int i = 0; i < 4; ++i) {
        auto *label = new QLabel(texts[i], this);
        label->setBuddy(edits[i]);
        m_labels.push_back(label);
        fields->addWidget(label, i, 0);
        fields->addWidget(edits[i], i, 1);
    }
    fields->addWidget(m_executableBrowse, 1, 2);
    fields->addWidget(m_folderBrowse, 3, 2);
    m_menuText->setMinimumWidth(300);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *help = buttons->addButton(tr("&Help"), QDialogButtonBox::HelpRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(fields);
    layout->addWidget(buttons);

    // The stored order: sorting here would undo the user's moves at the next OK.
    for (const UserTool &tool : m_tools)
        m_list->addItem(QString::fromStdString(tool.menuText));
    // The filter lets eventFilter() see when the focus leaves a blank menu text.
    m_menuText->installEventFilter(this);

    connect(m_list, &QListWidget::currentRowChanged, this, &CUserToolDlg::selectionChanged);
    // textEdited comes from the user's typing and not from setText(), so showTool() can fill the
    // edit without writing back into a tool.
    connect(m_menuText, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_current < 0)
            return;
        m_tools[static_cast<std::size_t>(m_current)].menuText = oneLine(text.toStdString());
        m_list->item(m_current)->setText(text);
    });
    connect(m_add, &QPushButton::clicked, this, &CUserToolDlg::addTool);
    connect(m_remove, &QPushButton::clicked, this, &CUserToolDlg::removeTool);
    connect(m_up, &QPushButton::clicked, this, [this] { moveTool(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveTool(1); });
    connect(m_executableBrowse, &QPushButton::clicked, this, &CUserToolDlg::browseExecutable);
    connect(m_folderBrowse, &QPushButton::clicked, this, &CUserToolDlg::browseFolder);
    // `showHelp` is optional; without it the button does nothing.
    connect(help, &QPushButton::clicked, this, [this] {
        if (showHelp)
            showHelp();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &CUserToolDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CUserToolDlg::reject);

    // Choosing row 0 signals the list's change, and selectionChanged() then fills the fields, so
    // the connections must already be in place. With no tools there is no signal, and
    // updateEnables() alone greys the fields out.
    if (!m_tools.empty())
        m_list->setCurrentRow(0);
    updateEnables();
}

// Writes the three waiting fields into the tool at m_current. An m_current of -1 says that the
// fields belong to no tool, and nothing is written; addTool() and removeTool() use this to drop
// stale field contents.
void CUserToolDlg::commitCurrentTool()
{
    if (m_current < 0 || m_current >= static_cast<int>(m_tools.size()))
        return;
    UserTool &tool = m_tools[static_cast<std::size_t>(m_current)];
    tool.executable = oneLine(m_executable->text().toStdString());
    tool.arguments = oneLine(m_arguments->text().toStdString());
    tool.folder = oneLine(m_folder->text().toStdString());
}

// Makes `row` the tool being edited. A row outside the list, such as -1 when no tool is left,
// shows an empty tool. The fields are overwritten, so whatever should be kept must be committed
// before.
void CUserToolDlg::showTool(int row)
{
    m_current = row;
    const bool has = row >= 0 && row < static_cast<int>(m_tools.size());
    const UserTool tool = has ? m_tools[static_cast<std::size_t>(row)] : UserTool{};
    m_menuText->setText(QString::fromStdString(tool.menuText));
    m_executable->setText(QString::fromStdString(tool.executable));
    m_arguments->setText(QString::fromStdString(tool.arguments));
    m_folder->setText(QString::fromStdString(tool.folder));
    updateEnables();
}

void CUserToolDlg::selectionChanged()
{
    // At this point m_current is still the row that was left, while the list already has the new
    // one. The other order would lose what was typed for the old tool.
    commitCurrentTool();
    showTool(m_list->currentRow());
}

// Fits the buttons and fields to the current row. With three tools, row 0 cannot move up, and row
// 2 cannot move down because 2 < 3 - 1 is false.
void CUserToolDlg::updateEnables()
{
    const int row = m_list->currentRow();
    const int count = m_list->count();
    const bool selected = row >= 0;
    m_add->setEnabled(count < kMaxUserTools);
    m_remove->setEnabled(selected);
    m_up->setEnabled(selected && row > 0);
    m_down->setEnabled(selected && row < count - 1);
    for (QWidget *w : {static_cast<QWidget *>(m_menuText), static_cast<QWidget *>(m_executable),
                       static_cast<QWidget *>(m_arguments), static_cast<QWidget *>(m_folder),
                       static_cast<QWidget *>(m_executableBrowse),
                       static_cast<QWidget *>(m_folderBrowse)})
        w->setEnabled(selected);
    for (QLabel *label : m_labels)
        label->setEnabled(selected);
}

void CUserToolDlg::addTool()
{
    if (m_list->count() >= kMaxUserTools)
        return;
    // The fields are stored while m_current still points at their tool; the insertion below may
    // shift it by one.
    commitCurrentTool();
    // Only a new tool takes its sorted place, as a sorted list box puts it.
    const std::string lowered = platform::lowerAscii(kNewTool);
    // The walk stops at the first tool whose lowered text is greater. "(" sorts before letters, so
    // among "Build" and "Lint" the new tool gets index 0; a second one passes its equal because of
    // <= and gets index 1.
    int at = 0;
    while (at < static_cast<int>(m_tools.size())
           && platform::lowerAscii(m_tools[static_cast<std::size_t>(at)].menuText) <= lowered)
        ++at;
    m_tools.insert(m_tools.begin() + at, UserTool{kNewTool, {}, {}, {}});
    {
        const QSignalBlocker blocker(m_list);
        m_list->insertItem(at, kNewTool);
        // The commit was made above, so the fields are cut off from the list before signals
        // resume. Otherwise selectionChanged() would store them at an index that may now be
        // another tool's.
        m_current = -1;
    }
    m_list->setCurrentRow(at);
    // The list signals only when its current row really changes. If it did not, m_current is still
    // -1 and the new tool is shown from here.
    if (m_current != at)
        showTool(at);
    m_menuText->setFocus();
    m_menuText->selectAll();
}

void CUserToolDlg::removeTool()
{
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    // There is no commit first, because the fields belong to the tool that is being removed.
    m_tools.erase(m_tools.begin() + row);
    {
        const QSignalBlocker blocker(m_list);
        // takeItem() hands the item over to the caller, so it has to be deleted here.
        delete m_list->takeItem(row);
        m_current = -1;
    }
    // The tool after the removed one moves into its row and is chosen next. Removing row 2 of
    // three gives min(2, 1) = 1, the new last row; removing the only tool gives min(0, -1) = -1,
    // no selection.
    const int next = std::min(row, m_list->count() - 1);
    {
        const QSignalBlocker blocker(m_list);
        m_list->setCurrentRow(next);
    }
    // With the signals blocked the fields are filled by hand, whichever row the list itself made
    // current on takeItem().
    showTool(next);
}

void CUserToolDlg::moveTool(int step)
{
    const int row = m_list->currentRow();
    const int to = row + step;
    if (row < 0 || to < 0 || to >= m_list->count())
        return;
    // The fields must be in the tool before the swap, so that they travel with it to its new
    // index.
    commitCurrentTool();
    std::swap(m_tools[static_cast<std::size_t>(row)], m_tools[static_cast<std::size_t>(to)]);
    // The blocker lasts to the end of the method. Taking the item out can make another row
    // current, and selectionChanged() would then load that tool's fields in the middle of the
    // move.
    const QSignalBlocker blocker(m_list);
    QListWidgetItem *item = m_list->takeItem(row);
    m_list->insertItem(to, item);
    m_list->setCurrentRow(to);
    // The edits still show the same tool, so only its index changes and no showTool() is needed.
    m_current = to;
    updateEnables();
}

// Warns when the focus leaves an empty menu text and brings it back. The event itself is still
// passed on to the base class.
bool CUserToolDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Focus that goes to another window (a message box among them) does not leave the edit.
    if (watched == m_menuText && event->type() == QEvent::FocusOut && m_current >= 0
        && m_menuText->text().isEmpty()
        && static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
        platform::ShowMessage(kBlankMenuText, platform::Icon::Warning);
        // The focus change is still under way here, so taking the focus back waits for the event
        // loop. The edit is the timer's context object: if it is destroyed first, the call is
        // dropped.
        QTimer::singleShot(0, m_menuText, [edit = m_menuText] { edit->setFocus(); });
    }
    return QDialog::eventFilter(watched, event);
}

void CUserToolDlg::browseExecutable()
{
    // Programs here have no extension, so every file comes first.
    const auto chosen = platform::getOpenFileName(
        "Select Program", platform::GetPathFolder(m_executable->text().toStdString()),
        "All Files (*);;Programs (*.exe *.pif *.com *.bat)");
    // A cancelled dialog leaves the field alone. A chosen path is only put in the edit and reaches
    // the tool at the next commit.
    if (chosen)
        m_executable->setText(QString::fromStdString(*chosen));
}

void CUserToolDlg::browseFolder()
{
    const auto chosen
        = platform::getExistingFolder("Select Initial Directory", m_folder->text().toStdString());
    if (chosen)
        m_folder->setText(QString::fromStdString(*chosen));
}

void CUserToolDlg::accept()
{
    // The last edited tool has had no change of row to store its fields, so it is done here.
    commitCurrentTool();
    // OK by Return leaves no focus-out: a blank menu text is refused here as well.
    for (std::size_t row = 0; row < m_tools.size(); ++row) {
        if (!m_tools[row].menuText.empty())
            continue;
        // The first blank tool is selected before the message, so the user sees which one is
        // meant; returning keeps the dialog open.
        m_list->setCurrentRow(static_cast<int>(row));
        platform::ShowMessage(kBlankMenuText, platform::Icon::Warning);
        m_menuText->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace qm::toolchain
