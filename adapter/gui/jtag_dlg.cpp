/*
 * Puts a modal window over a JtagConsole, with fields for the device ID, XSFR access, raw IR and
 * DR scans, a startup macro and a reset. Each button slot gathers the raw text, the chosen radix
 * and the list codes, passes them to the console and writes a returned value back into the fields.
 * Parsing and target access are left to the console; the slots that show a result get an optional
 * and leave the fields alone when it is empty. runJtagConsole builds the dialog from a connection
 * and refuses to open without a connect road.
 */
#include "jtag_dlg.h"

#include "adapter/adapter_connection.h"
#include "platform/gui/modal_dialog.h"
#include "platform/log.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <initializer_list>

namespace qm::adapter {

namespace {

using Radix = JtagConsole::Radix;

// Adds one radio button per radix to the row and uses the radix value itself as the button id,
// which is what radixOf reads back. The first radix listed becomes the default, so the list must
// not be empty. A group of its own is needed because rows in the same box would otherwise exclude
// each other's choices.
QButtonGroup *radixRow(QWidget *owner, QHBoxLayout *row, std::initializer_list<Radix> radixes)
{
    auto *group = new QButtonGroup(owner);
    for (Radix r : radixes) {
        const char *text = r == Radix::Hex ? "Hex" : r == Radix::Decimal ? "Decimal" : "Binary";
        auto *button = new QRadioButton(text, owner);
        group->addButton(button, int(r));
        row->addWidget(button);
    }
    group->buttons().front()->setChecked(true);
    return group;
}

// The cast is valid because radixRow checks one button and an exclusive group keeps one checked;
// with none checked the id would be -1.
Radix radixOf(const QButtonGroup *group)
{
    return Radix(group->checkedId());
}

// Each item carries its code as item data, so the slots read currentData and do not depend on the
// order of the choices.
template<std::size_t N>
void fill(QComboBox *list, const std::array<JtagConsole::Choice, N> &choices)
{
    for (const JtagConsole::Choice &c : choices)
        list->addItem(c.text, int(c.code));
    list->setCurrentIndex(0);
}

// The id becomes the Qt object name, by which findChild can locate the button.
QPushButton *button(QWidget *owner, const char *text, const char *id)
{
    auto *b = new QPushButton(text, owner);
    b->setObjectName(id);
    return b;
}

// Upper-cases the digits but keeps the prefix small: 171 gives "0xab", then "0XAB", then "0xAB".
QString hexText(unsigned value)
{
    return QString("0x%1").arg(value, 0, 16).toUpper().replace("0X", "0x");
}

} // namespace

CJtagdlg::CJtagdlg(TargetLink &link, ConnectRoad &road, QWidget *parent)
    : QDialog(parent)
    , m_console(link, road)
    , m_manufacturer(new QLineEdit(this))
    , m_partNumber(new QLineEdit(this))
    , m_version(new QLineEdit(this))
    , m_address(new QLineEdit(this))
    , m_value(new QLineEdit(this))
    , m_scanBits(new QLineEdit(this))
    , m_scanData(new QLineEdit(this))
    , m_drAddress(new QComboBox(this))
    , m_clock(new QComboBox(this))
    , m_state(new QComboBox(this))
{
    setObjectName("CJtagdlg");
    setWindowTitle("JTAG Interface");
    m_manufacturer->setObjectName("1150");
    m_partNumber->setObjectName("1151");
    m_version->setObjectName("1152");
    // These three only show what the device answered; nothing reads them back.
    for (QLineEdit *e : {m_manufacturer, m_partNumber, m_version})
        e->setReadOnly(true);
    m_address->setObjectName("1141");
    m_value->setObjectName("1144");
    m_drAddress->setObjectName("1155");
    m_clock->setObjectName("1156");
    m_state->setObjectName("1157");
    m_scanBits->setObjectName("1159");
    m_scanData->setObjectName("1161");
    for (QLineEdit *e : {m_address, m_value, m_scanData})
        e->setMinimumWidth(100);
    fill(m_drAddress, JtagConsole::DrAddresses);
    fill(m_clock, JtagConsole::ClockControls);
    fill(m_state, JtagConsole::StateControls);

    auto *idBox = new QGroupBox("Get Device ID", this);
    auto *idForm = new QFormLayout(idBox);
    auto *readId = button(this, "Read Device ID", "1149");
    idForm->addRow(readId);
    idForm->addRow("Manufacturer:", m_manufacturer);
    idForm->addRow("Part Number:", m_partNumber);
    idForm->addRow("Version:", m_version);

    auto *xsfrBox = new QGroupBox("XSFR Access", this);
    auto *xsfrForm = new QFormLayout(xsfrBox);
    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(m_address, 1);
    // Hex comes first in each radix row and is therefore the starting choice. The groups are
    // connected to no slot, so changing a radix does not convert the text in the field: "10" stays
    // "10" and is passed with the new radix on the next press.
    m_addressRadix = radixRow(this, addressRow, {Radix::Hex, Radix::Decimal});
    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(m_value, 1);
    m_valueRadix = radixRow(this, valueRow, {Radix::Hex, Radix::Decimal, Radix::Binary});
    xsfrForm->addRow("XSFR Address:", addressRow);
    xsfrForm->addRow("XSFR Value:", valueRow);
    auto *xsfrButtons = new QHBoxLayout;
    auto *readXsfr = button(this, "Read XSFR", "1004");
    auto *writeXsfr = button(this, "Write XSFR", "1140");
    xsfrButtons->addWidget(readXsfr);
    xsfrButtons->addWidget(writeXsfr);
    xsfrForm->addRow(xsfrButtons);

    auto *irBox = new QGroupBox("Generic IRSCAN", this);
    auto *irForm = new QFormLayout(irBox);
    irForm->addRow("Select DRaddress:", m_drAddress);
    irForm->addRow("Select Clock Control:", m_clock);
    irForm->addRow("Select State Control:", m_state);
    auto *irScan = button(this, "Perform IRSCAN", "1158");
    irForm->addRow(irScan);

    auto *drBox = new QGroupBox("Generic DRSCAN", this);
    auto *drForm = new QFormLayout(drBox);
    drForm->addRow("Scan Bits (decimal):", m_scanBits);
    auto *dataRow = new QHBoxLayout;
    dataRow->addWidget(m_scanData, 1);
    m_scanRadix = radixRow(this, dataRow, {Radix::Hex, Radix::Decimal, Radix::Binary});
    drForm->addRow("Data:", dataRow);
    auto *drScan = button(this, "Perform DRSCAN", "1166");
    drForm->addRow(drScan);

    auto *macro = button(this, "Run Startup Macro", "1167");
    auto *reset = button(this, "Reset JTAG", "1162");
    // Close has the reject role and ends the dialog through rejected. The two buttons added next
    // have the action role, which leaves the dialog open, so they need their own clicked
    // connections.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(macro, QDialogButtonBox::ActionRole);
    buttons->addButton(reset, QDialogButtonBox::ActionRole);

    auto *grid = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(idBox);
    left->addWidget(xsfrBox);
    auto *right = new QVBoxLayout;
    right->addWidget(irBox);
    right->addWidget(drBox);
    grid->addLayout(left);
    grid->addLayout(right);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(readId, &QPushButton::clicked, this, &CJtagdlg::OnReadDeviceId);
    connect(readXsfr, &QPushButton::clicked, this, &CJtagdlg::OnReadXsfr);
    connect(writeXsfr, &QPushButton::clicked, this, &CJtagdlg::OnWriteXsfr);
    connect(irScan, &QPushButton::clicked, this, &CJtagdlg::OnIrScan);
    connect(drScan, &QPushButton::clicked, this, &CJtagdlg::OnDrScan);
    connect(macro, &QPushButton::clicked, this, &CJtagdlg::OnStartupMacro);
    connect(reset, &QPushButton::clicked, this, &CJtagdlg::OnResetJtag);
    connect(buttons, &QDialogButtonBox::rejected, this, &CJtagdlg::reject);
}

// Combines the codes of the selected state and clock items into one byte. Reading a device ID and
// an IR scan both use it, so the two lists in the IRSCAN box affect Read Device ID as well.
std::uint8_t CJtagdlg::stateClock() const
{
    return JtagConsole::stateClockByte(std::uint8_t(m_state->currentData().toInt()),
                                       std::uint8_t(m_clock->currentData().toInt()));
}

void CJtagdlg::OnReadDeviceId()
{
    // A failed read returns early and keeps the three fields as they were, so they can still show
    // an earlier answer.
    const auto id = m_console.readDeviceId(stateClock());
    if (!id)
        return;
    m_manufacturer->setText(hexText(id->manufacturer));
    m_partNumber->setText(hexText(id->partNumber));
    m_version->setText(hexText(id->version));
}

void CJtagdlg::OnReadXsfr()
{
    // The address is read in its own radix and the result is shown in the value row's radix, so a
    // decimal address can give a binary value.
    const auto value = m_console.readXsfr(m_address->text().toStdString(),
                                          radixOf(m_addressRadix));
    if (value)
        m_value->setText(
            QString::fromStdString(formatConsoleNumber(*value, radixOf(m_valueRadix))));
}

// Passes both texts unparsed, each with the radix of its own row, and changes no field afterwards.
void CJtagdlg::OnWriteXsfr()
{
    m_console.writeXsfr(m_address->text().toStdString(), radixOf(m_addressRadix),
                        m_value->text().toStdString(), radixOf(m_valueRadix));
}

void CJtagdlg::OnIrScan()
{
    m_console.irScan(std::uint8_t(m_drAddress->currentData().toInt()), stateClock());
}

void CJtagdlg::OnDrScan()
{
    // One radix serves both directions, so the captured bits appear in the same notation as the
    // data that was sent.
    const Radix radix = radixOf(m_scanRadix);
    const auto captured = m_console.drScan(m_scanBits->text().toStdString(),
                                           m_scanData->text().toStdString(), radix);
    // The captured value replaces the data typed, so a second press scans out what the first one
    // captured unless the field is edited.
    if (captured)
        m_scanData->setText(QString::fromStdString(formatConsoleNumber(*captured, radix)));
}

void CJtagdlg::OnStartupMacro()
{
    const auto reads = m_console.runStartupMacro();
    // Only the last value the macro read is shown, in the value row's radix. back() relies on a
    // successful run returning at least one read.
    if (reads)
        m_value->setText(
            QString::fromStdString(formatConsoleNumber(reads->back(), radixOf(m_valueRadix))));
}

void CJtagdlg::OnResetJtag()
{
    m_console.resetJtag();
}

int runJtagConsole(AdapterConnection &connection, QWidget *parent)
{
    // The road is a pointer that can be null, while the dialog takes a reference, so it is checked
    // first. The caller then gets the same result as from a closed dialog.
    ConnectRoad *road = connection.road();
    if (!road) {
        log::error("adapter", "the JTAG console needs the connect road");
        return QDialog::Rejected;
    }
    CJtagdlg dialog(connection.link(), *road, parent);
    return platform::execModal(dialog, "CJtagdlg");
}

} // namespace qm::adapter
