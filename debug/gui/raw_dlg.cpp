/*
 * Gives direct access to firmware commands: the user picks a command, fills in the transmit text
 * and sees the receive text and return code. The dialog holds only controls; a RawConsole that it
 * owns sends the commands, downloads to flash and erases. Choosing a command decides whether the
 * register and state lists can be used. After a send, the fields are refreshed from the console,
 * which keeps the last result. The session supplies the console in run() and the run state for a
 * download.
 */
#include "raw_dlg.h"

#include "adapter/tool_host.h"
#include "debug/debug_session.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::debug::gui {

namespace {
// Takes the id as the object name; the caller adds the button to a layout and connects it.
QPushButton *button(const char *text, const char *id, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(id);
    return b;
}
} // namespace

// Takes over the console, which must not be null because showFields() uses it during construction.
// The session is only referred to and must outlive the dialog. The progress adapter is built on
// the bar created just before it in this list.
Raw::Raw(adapter::ToolHost &tools, std::unique_ptr<RawConsole> console,
         const DebugSession &session, QWidget *parent)
    : QDialog(parent)
    , m_tools(tools)
    , m_session(session)
    , m_console(std::move(console))
    , m_command(new QComboBox(this))
    , m_register(new QComboBox(this))
    , m_state(new QComboBox(this))
    , m_registerOn(new QCheckBox(this))
    , m_stateOn(new QCheckBox(this))
    , m_transmit(new QLineEdit(this))
    , m_receive(new QLineEdit(this))
    , m_returnCode(new QLineEdit(this))
    , m_file(new QLineEdit(this))
    , m_progress(new QProgressBar(this))
    , m_progressBar(m_progress)
{
    setObjectName("Raw");
    setWindowTitle("Firmware Command I/F");
    m_command->setObjectName("1000");
    // The items follow the table order, since the list position is what sendCommand and listsFor
    // receive as the command.
    for (const RawEntry &e : kRawEntries)
        m_command->addItem(e.name);
    m_register->setObjectName("1056");
    for (const RawRegister &r : kRawRegisters)
        m_register->addItem(r.name);
    // Adds a blank choice after the last register; its position equals the number of entries in
    // the table.
    m_register->addItem("");
    m_state->setObjectName("1057");
    for (const char *s : kRawDutStates)
        m_state->addItem(s);
    // Adding the first item to an empty QComboBox selects it, so the selection is cleared here.
    // Until the user picks something, the index passed on is -1.
    for (QComboBox *list : {m_command, m_register, m_state})
        list->setCurrentIndex(-1);
    m_registerOn->setObjectName("1054");
    m_stateOn->setObjectName("1055");
    // The check boxes are indicators: the user cannot change them, and OnSelchangeCommand sets
    // them to match the chosen command.
    m_registerOn->setEnabled(false);
    m_stateOn->setEnabled(false);
    m_transmit->setObjectName("1058");
    m_receive->setObjectName("1059");
    m_receive->setReadOnly(true);
    m_returnCode->setObjectName("1060");
    m_returnCode->setReadOnly(true);
    m_file->setObjectName("1052");
    m_progress->setObjectName("1049");

    auto *form = new QFormLayout;
    form->addRow("Select Firmware Command:", m_command);
    auto *registerRow = new QHBoxLayout;
    registerRow->addWidget(m_registerOn);
    registerRow->addWidget(m_register, 1);
    form->addRow("JTAG Register", registerRow);
    auto *stateRow = new QHBoxLayout;
    stateRow->addWidget(m_stateOn);
    stateRow->addWidget(m_state, 1);
    form->addRow("DUT State:", stateRow);
    form->addRow("Transmit Buffer:", m_transmit);
    form->addRow("Receive Buffer:", m_receive);
    form->addRow("Return Code:", m_returnCode);

    auto *flashGroup = new QGroupBox("Download to Flash", this);
    auto *flashForm = new QFormLayout(flashGroup);
    auto *fileRow = new QHBoxLayout;
    auto *browse = button("Browse", "1051", this);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    flashForm->addRow("File Name:", fileRow);
    auto *downloadRow = new QHBoxLayout;
    auto *download = button("Download", "1050", this);
    downloadRow->addWidget(m_progress, 1);
    downloadRow->addWidget(download);
    flashForm->addRow(downloadRow);

    auto *eraseRow = new QHBoxLayout;
    auto *massErase = button("Mass Erase", "1048", this);
    auto *userErase = button("User Erase", "1005", this);
    eraseRow->addWidget(massErase);
    eraseRow->addWidget(userErase);
    eraseRow->addStretch(1);

    auto *send = button("Send Command", "1053", this);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(send, QDialogButtonBox::ActionRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(eraseRow);
    layout->addWidget(flashGroup);
    layout->addWidget(buttons);
    // Both lists start disabled, in line with their unchecked boxes, until a command enables them.
    m_register->setEnabled(false);
    m_state->setEnabled(false);
    // Shows the console's starting values, so the fields are filled before the first command is
    // sent.
    showFields();

    connect(send, &QPushButton::clicked, this, &Raw::OnSendCommand);
    connect(download, &QPushButton::clicked, this, &Raw::OnDownload);
    connect(browse, &QPushButton::clicked, this, &Raw::OnBrowse);
    connect(massErase, &QPushButton::clicked, this, &Raw::OnMassErase);
    connect(userErase, &QPushButton::clicked, this, &Raw::OnUserErase);
    // This signal also fires when code changes the index, so it is connected only after the lists
    // have been filled and cleared.
    connect(m_command, &QComboBox::currentIndexChanged, this, &Raw::OnSelchangeCommand);
    connect(buttons, &QDialogButtonBox::rejected, this, &Raw::reject);
}

// The console is the single source for both fields. The return code is shown in decimal.
void Raw::showFields()
{
    m_receive->setText(QString::fromStdString(m_console->receiveText()));
    m_returnCode->setText(QString::number(m_console->returnCode()));
}

// The transmit text goes through a local variable that is put back into the field after the call,
// so the field shows whatever the call left in it. The list positions are passed even when a list
// is disabled, and -1 stands for no selection.
void Raw::OnSendCommand()
{
    std::string transmit = m_transmit->text().toStdString();
    m_console->sendCommand(m_command->currentIndex(), transmit, m_register->currentIndex(),
                          m_state->currentIndex());
    m_transmit->setText(QString::fromStdString(transmit));
    showFields();
}

void Raw::OnSelchangeCommand()
{
    // The new state is worked out from the command together with the present state of the two
    // boxes, so the boxes also serve as memory between selections.
    const RawConsole::Lists lists = RawConsole::listsFor(
        m_command->currentIndex(), {m_registerOn->isChecked(), m_stateOn->isChecked()});
    // Each box and its list change together, so a list is enabled exactly when its box is checked.
    m_registerOn->setChecked(lists.registerOn);
    m_register->setEnabled(lists.registerOn);
    m_stateOn->setChecked(lists.stateOn);
    m_state->setEnabled(lists.stateOn);
}

void Raw::OnDownload()
{
    // The run state is read at the moment of the click, so it reflects the target now and not when
    // the dialog opened. The console reports progress through the adapter around the bar.
    m_console->download(m_file->text().toStdString(), m_session.runStateByte(), m_progressBar);
}

void Raw::OnBrowse()
{
    const std::string path = browseFlashDownloadFile(m_tools);
    // An empty path leaves the file name already in the field.
    if (!path.empty())
        m_file->setText(QString::fromStdString(path));
}

void Raw::OnMassErase()
{
    m_console->massErase(); // the erase tells its own failures
}

void Raw::OnUserErase()
{
    m_console->userErase();
}

// Without a console the dialog is never built, and the caller gets the same result as from a
// closed dialog.
int Raw::run(adapter::ToolHost &tools, DebugSession &session, QWidget *parent)
{
    std::unique_ptr<RawConsole> console = session.rawConsole();
    if (!console) {
        platform::ShowError("The firmware command console needs a connected target.");
        return QDialog::Rejected;
    }
    // The console moves into the dialog and is destroyed with it, so each opening works with the
    // one just obtained from the session.
    Raw dialog(tools, std::move(console), session, parent);
    return platform::execModal(dialog, "Raw");
}

} // namespace qm::debug::gui
