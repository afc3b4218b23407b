/*
 * Builds the C2 console window and passes its input to a C2Console member, which carries out the
 * commands, SFR accesses and downloads. The send, read and write handlers hand over the field
 * texts unparsed and then show the console's receive text. The selected command decides which
 * parameter fields are enabled, through fieldsFor() and showIndirectChoice(). The download file
 * can come from the shared Browse helper, and the console reports its progress through an adapter
 * around the Qt bar.
 */
#include "c2_dlg.h"

#include "adapter/target_link.h"
#include "platform/gui/modal_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qm::debug::gui {

namespace {
// Gives the text as typed, in UTF-8, with no trimming or checking.
std::string textOf(const QLineEdit *edit)
{
    return edit->text().toStdString();
}
} // namespace

// m_progressBar wraps the pointer held in m_progress, so m_progress must stay declared before it
// in the class: members are initialised in declaration order, not in the order of this list.
CC2Dlg::CC2Dlg(adapter::ToolHost &tools, adapter::TargetLink &link, QWidget *parent)
    : QDialog(parent)
    , m_tools(tools)
    , m_console(link.board, link.protocol)
    , m_command(named(new QComboBox(this), "1475"))
    , m_transmit(named(new QLineEdit(this), "1227"))
    , m_receive(named(new QLineEdit(this), "1477"))
    , m_address(named(new QLineEdit(this), "1480"))
    , m_count(named(new QLineEdit(this), "1481"))
    , m_page(named(new QLineEdit(this), "1482"))
    , m_registerChoice(named(new QRadioButton("Data Register Selection:", this), "1488"))
    , m_sfrChoice(named(new QRadioButton("SFR Address (Hex):", this), "1489"))
    , m_dataRegister(named(new QComboBox(this), "1485"))
    , m_indirectSfr(named(new QLineEdit(this), "1487"))
    , m_sfrAddress(named(new QLineEdit(this), "1493"))
    , m_sfrValue(named(new QLineEdit(this), "1492"))
    , m_file(named(new QLineEdit(this), "1483"))
    , m_progress(named(new QProgressBar(this), "1486"))
    , m_progressBar(m_progress)
{
    setObjectName("CC2Dlg");
    setWindowTitle("C2");
    for (const C2Entry &e : kC2Entries)
        m_command->addItem(e.name);
    // Adding the first item to an empty combo box selects it, so the index is put back to -1 to
    // start with no command chosen. Until the user picks one, fieldsFor() and sendCommand()
    // receive that -1.
    m_command->setCurrentIndex(-1);
    for (const C2DataRegister &r : kC2DataRegisters)
        m_dataRegister->addItem(r.name);
    m_dataRegister->setCurrentIndex(-1);
    m_registerChoice->setChecked(true);
    m_receive->setReadOnly(true);

    auto *form = new QFormLayout;
    form->addRow("Select Command:", m_command);
    form->addRow("Transmit Buffer:", m_transmit);
    form->addRow("Receive Buffer:", m_receive);

    auto *block = new QGroupBox("Block Command Parameters", this);
    auto *blockForm = new QFormLayout(block);
    blockForm->addRow("Address:", m_address);
    blockForm->addRow("N Bytes:", m_count);
    blockForm->addRow("Page:", m_page);

    auto *indirect = new QGroupBox("Read Indirect Command Parameters", this);
    auto *indirectGrid = new QGridLayout(indirect);
    // Placing both radio buttons in this grid makes the group box their common parent. Qt keeps
    // sibling radio buttons exclusive, so checking one unchecks the other.
    indirectGrid->addWidget(m_registerChoice, 0, 0);
    indirectGrid->addWidget(m_dataRegister, 0, 1);
    indirectGrid->addWidget(m_sfrChoice, 1, 0);
    indirectGrid->addWidget(m_indirectSfr, 1, 1);

    auto *sfr = new QGroupBox("SFR Access", this);
    auto *sfrGrid = new QGridLayout(sfr);
    auto *readSfr = named(new QPushButton("Read SFR", this), "1490");
    auto *writeSfr = named(new QPushButton("Write SFR", this), "1491");
    sfrGrid->addWidget(new QLabel("Address:", this), 0, 0);
    sfrGrid->addWidget(m_sfrAddress, 0, 1);
    sfrGrid->addWidget(readSfr, 0, 2);
    sfrGrid->addWidget(new QLabel("Value:", this), 1, 0);
    sfrGrid->addWidget(m_sfrValue, 1, 1);
    sfrGrid->addWidget(writeSfr, 1, 2);

    auto *hex = new QGroupBox("Download Hex File", this);
    auto *hexGrid = new QGridLayout(hex);
    auto *browse = named(new QPushButton("Browse", this), "1398");
    auto *download = named(new QPushButton("Download", this), "1484");
    hexGrid->addWidget(m_file, 0, 0);
    hexGrid->addWidget(browse, 0, 1);
    hexGrid->addWidget(m_progress, 1, 0);
    hexGrid->addWidget(download, 1, 1);

    auto *parameters = new QHBoxLayout;
    parameters->addWidget(block);
    parameters->addWidget(indirect, 1);
    auto *lower = new QHBoxLayout;
    lower->addWidget(sfr);
    lower->addWidget(hex, 1);

    auto *send = named(new QPushButton("Send Command", this), "1008");
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(send, QDialogButtonBox::ActionRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(parameters);
    layout->addLayout(lower);
    layout->addWidget(buttons);
    // The signals are connected only below, so the enabled state for the empty selection has to be
    // set by a direct call.
    OnSelchangeCommand();

    connect(send, &QPushButton::clicked, this, &CC2Dlg::OnSendCommand);
    connect(readSfr, &QPushButton::clicked, this, &CC2Dlg::OnReadSfr);
    connect(writeSfr, &QPushButton::clicked, this, &CC2Dlg::OnWriteSfr);
    connect(browse, &QPushButton::clicked, this, &CC2Dlg::OnBrowse);
    connect(download, &QPushButton::clicked, this, &CC2Dlg::OnDownload);
    connect(m_command, &QComboBox::currentIndexChanged, this, &CC2Dlg::OnSelchangeCommand);
    // One connection covers both choices, because checking the SFR button unchecks this one and
    // that emits toggled as well.
    connect(m_registerChoice, &QRadioButton::toggled, this, &CC2Dlg::showIndirectChoice);
    connect(buttons, &QDialogButtonBox::rejected, this, &CC2Dlg::reject);
}

// Collects the parameter fields whether or not the command uses them. The two indexes passed on
// are positions in kC2Entries and kC2DataRegisters, since the combo boxes were filled in table
// order; sorting or inserting items would change their meaning.
void CC2Dlg::OnSendCommand()
{
    C2Parameters p;
    p.transmit = textOf(m_transmit);
    p.address = textOf(m_address);
    p.count = textOf(m_count);
    p.page = textOf(m_page);
    p.sfrChosen = m_sfrChoice->isChecked();
    p.dataRegister = m_dataRegister->currentIndex();
    // This is the address from the indirect group, not the one in the SFR Access group.
    p.sfrAddress = textOf(m_indirectSfr);
    m_console.sendCommand(m_command->currentIndex(), p);
    m_receive->setText(QString::fromStdString(m_console.receiveText()));
}

void CC2Dlg::OnSelchangeCommand()
{
    const C2Console::Fields fields = C2Console::fieldsFor(m_command->currentIndex());
    m_address->setEnabled(fields.block);
    m_count->setEnabled(fields.block);
    m_page->setEnabled(fields.page);
    m_registerChoice->setEnabled(fields.indirect);
    m_sfrChoice->setEnabled(fields.indirect);
    // This comes last because it reads the enabled state just given to the radio buttons.
    showIndirectChoice();
}

// A field is usable only when the command takes indirect parameters and its own radio button is
// checked. With the SFR button checked, the address field is on and the register list off; without
// indirect parameters both are off, yet the checked choice is kept.
void CC2Dlg::showIndirectChoice()
{
    const bool on = m_registerChoice->isEnabled();
    m_dataRegister->setEnabled(on && m_registerChoice->isChecked());
    m_indirectSfr->setEnabled(on && m_sfrChoice->isChecked());
}

void CC2Dlg::OnReadSfr()
{
    // The value is padded to two uppercase hex digits, so 10 shows as "0A". A read that gives no
    // value leaves the earlier text here, but the receive text is refreshed either way.
    if (const auto value = m_console.readSfr(textOf(m_sfrAddress)))
        m_sfrValue->setText(QString("%1").arg(*value, 2, 16, QChar('0')).toUpper());
    m_receive->setText(QString::fromStdString(m_console.receiveText()));
}

void CC2Dlg::OnWriteSfr()
{
    m_console.writeSfr(textOf(m_sfrAddress), textOf(m_sfrValue));
    m_receive->setText(QString::fromStdString(m_console.receiveText()));
}

void CC2Dlg::OnBrowse()
{
    const std::string path = browseFlashDownloadFile(m_tools);
    // An empty path means nothing was chosen, so the name already in the field stays.
    if (!path.empty())
        m_file->setText(QString::fromStdString(path));
}

void CC2Dlg::OnDownload()
{
    m_console.download(textOf(m_file), m_progressBar);
}

int CC2Dlg::run(adapter::ToolHost &tools, adapter::TargetLink &link, QWidget *parent)
{
    CC2Dlg dialog(tools, link, parent);
    return platform::execModal(dialog, "CC2Dlg");
}

} // namespace qm::debug::gui
