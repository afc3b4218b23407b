/*
 * Puts a bootloader console on screen by passing list indexes and field texts to m_console and
 * showing what it holds afterwards. Each connect or send ends in showFields, which copies the
 * console's receive and checksum texts into the read-only fields. The command list also decides
 * whether the file row can be used. runBootLoadConsole is the way in from a connection and refuses
 * to open the dialog when that connection has no connect road.
 */
#include "boot_load_dlg.h"

#include "adapter/adapter_connection.h"
#include "platform/file_dialog_service.h"
#include "platform/gui/modal_dialog.h"
#include "platform/log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::adapter {

CBootLoadDlg::CBootLoadDlg(TargetLink &link, ConnectRoad &road, QWidget *parent)
    : QDialog(parent)
    , m_console(link, road)
    , m_baud(new QComboBox(this))
    , m_command(new QComboBox(this))
    , m_transmit(new QLineEdit(this))
    , m_receive(new QLineEdit(this))
    , m_file(new QLineEdit(this))
    , m_checksum(new QLineEdit(this))
    , m_browse(new QPushButton("Browse", this))
{
    setObjectName("CBootLoadDlg");
    setWindowTitle("Boot Load Commands");
    m_baud->setObjectName("1417");
    m_baud->addItems({"19200", "38400", "57600", "115200"});
    // Adding items to an empty combo box selects the first one. Going back to -1 makes the user
    // choose, and until then OnConnect passes -1 to the console.
    m_baud->setCurrentIndex(-1);
    m_command->setObjectName("1418");
    // The order matters: the list index itself goes to sendCommand as the command, and
    // OnSelchangeCommand compares it with BootConsole::WriteSector. A new entry in the middle
    // would shift the ones after it.
    m_command->addItems({"Get Version         (0x00)", "Set Sector           (0x01)",
                         "Erase Sector       (0x02)", "Write Sector        (0x03)",
                         "CRC Sector         (0x04)", "Read Flash Byte (0x05)",
                         "Go                       (0x06)"});
    m_command->setCurrentIndex(-1);
    m_transmit->setObjectName("1420");
    m_receive->setObjectName("1421");
    m_receive->setReadOnly(true);
    m_file->setObjectName("1422");
    m_checksum->setObjectName("1225");
    m_checksum->setReadOnly(true);
    m_browse->setObjectName("1423");
    auto *connectButton = new QPushButton("Connect", this);
    connectButton->setObjectName("1006");
    auto *send = new QPushButton("Send Command", this);
    send->setObjectName("1419");
    auto *exitButton = new QPushButton("Exit ", this);
    exitButton->setObjectName("1424");
    // No code reads it: it stays as the dialog has always shown it.
    auto *kelt3 = new QCheckBox("Kelt3", this);
    kelt3->setObjectName("1517");

    auto *form = new QFormLayout;
    auto *baudRow = new QHBoxLayout;
    baudRow->addWidget(m_baud, 1);
    baudRow->addWidget(connectButton);
    form->addRow("Select Baud:", baudRow);
    form->addRow("Select Command:", m_command);
    form->addRow("Transmit Buffer:", m_transmit);
    form->addRow("Receive Buffer:", m_receive);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    form->addRow("Select Binary File:", fileRow);
    form->addRow("Calculated Checksum:", m_checksum);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // ActionRole buttons trigger neither accepted nor rejected of the box, so Send and Exit need
    // the clicked connections made below.
    buttons->addButton(send, QDialogButtonBox::ActionRole);
    buttons->addButton(exitButton, QDialogButtonBox::ActionRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(kelt3);
    layout->addWidget(buttons);
    // The index was set to -1 before OnSelchangeCommand is connected, so the slot has not run yet
    // and the starting state has to be set by hand.
    m_file->setEnabled(false);
    m_browse->setEnabled(false);

    connect(connectButton, &QPushButton::clicked, this, &CBootLoadDlg::OnConnect);
    connect(send, &QPushButton::clicked, this, &CBootLoadDlg::OnSendCommand);
    connect(exitButton, &QPushButton::clicked, this, &CBootLoadDlg::OnExit);
    connect(m_browse, &QPushButton::clicked, this, &CBootLoadDlg::OnBrowse);
    connect(m_command, &QComboBox::currentIndexChanged, this, &CBootLoadDlg::OnSelchangeCommand);
    // Cancel closes the dialog without m_console.exit(), which only OnExit calls.
    connect(buttons, &QDialogButtonBox::rejected, this, &CBootLoadDlg::reject);
}

// Call this after each console operation; nothing else updates these two fields.
void CBootLoadDlg::showFields()
{
    m_receive->setText(QString::fromStdString(m_console.receiveText()));
    m_checksum->setText(QString::fromStdString(m_console.checksumText()));
}

void CBootLoadDlg::OnConnect()
{
    m_console.connect(m_baud->currentIndex());
    showFields();
}

// The console works on a local copy of the typed text, which is then put back, so the field shows
// whatever the call left in it. The file path is passed along for each command, even while its row
// is disabled.
void CBootLoadDlg::OnSendCommand()
{
    std::string transmit = m_transmit->text().toStdString();
    m_console.sendCommand(m_command->currentIndex(), transmit, m_file->text().toStdString());
    m_transmit->setText(QString::fromStdString(transmit));
    showFields();
}

// The path stays in the field when another command is picked, so it is still there on return to
// the write command. With no selection the index is -1 and the row is disabled.
void CBootLoadDlg::OnSelchangeCommand()
{
    const bool sector = m_command->currentIndex() == BootConsole::WriteSector;
    m_file->setEnabled(sector);
    m_browse->setEnabled(sector);
}

void CBootLoadDlg::OnBrowse()
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Open;
    request.caption = "Binary Sector Filename...";
    // Labels and patterns alternate between the bars, and a double bar ends the list.
    request.filter
        = platform::filterFromPipes("Binary File (*.bin)|*.bin|All Files (*.*)|*.*||");
    const platform::FileDialogResult result = platform::runFileDialog(request);
    // A cancelled dialog leaves the earlier path as it was.
    if (result.accepted && !result.paths.empty())
        m_file->setText(QString::fromStdString(result.paths.front()));
}

// The console is told first, while the dialog is still open; accept() then ends the modal loop.
void CBootLoadDlg::OnExit()
{
    m_console.exit();
    accept();
}

// The road is checked first because the dialog takes it by reference. The dialog lives on the
// stack, so its console and fields are gone once this returns, and both link and road must last
// until then.
int runBootLoadConsole(AdapterConnection &connection, QWidget *parent)
{
    ConnectRoad *road = connection.road();
    if (!road) {
        log::error("adapter", "the bootloader console needs the connect road");
        return QDialog::Rejected;
    }
    CBootLoadDlg dialog(connection.link(), *road, parent);
    return platform::execModal(dialog, "CBootLoadDlg");
}

} // namespace qm::adapter
