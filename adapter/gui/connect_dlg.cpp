/*
 * Lets the user edit a ConnectOptions copy and asks small side dialogs for a port number, a strobe
 * time or a yes or no. In CConnectDlg, m_options is the single source of truth: a handler writes
 * the user's choice there, and most then call refresh, which applies refreshConnectOptions and
 * sets the widgets from the result. Because setting widgets can raise signals again, refresh is
 * shielded by m_refreshing and by signal blockers. The port list is rebuilt when it drops down, so
 * it follows devices that come and go.
 */
#include "adapter/gui/connect_dlg.h"

#include "adapter/wire/adapter_wire.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cstdlib>

namespace qm::adapter {

// The hook has to run before the base call, which lays out the popup from the items present at
// that moment.
void PortComboBox::showPopup()
{
    if (aboutToDropDown)
        aboutToDropDown();
    QComboBox::showPopup();
}

// The box is owned by the dialog given, and its two buttons end that dialog through accept and
// reject.
static QDialogButtonBox *okCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Takes the options by value, so edits stay in the dialog's own copy and the caller's object is
// untouched.
CConnectDlg::CConnectDlg(ConnectOptions options, QWidget *parent)
    : QDialog(parent)
    , m_options(std::move(options))
{
    setObjectName("Dialog206");
    setWindowTitle("Connection Options");

    auto *kindBox = new QGroupBox("Serial Adapter", this);
    m_serial = new QRadioButton("RS232 Serial Adapter (Kelt2)", kindBox);
    m_usb = new QRadioButton("USB Debug Adapter", kindBox);
    m_baud = new QComboBox(kindBox);
    m_baud->addItems({"38400", "57600", "115200"});
    m_port = new PortComboBox(kindBox);
    m_adapter = new QComboBox(kindBox);
    m_checkPort = new QPushButton("Check port status", kindBox);
    m_library = new QLabel(kindBox);
    m_power = new QCheckBox("Power target after disconnect", kindBox);
    auto *kindLayout = new QFormLayout(kindBox);
    kindLayout->addRow(m_serial);
    kindLayout->addRow("Port", m_port);
    kindLayout->addRow("Baud", m_baud);
    kindLayout->addRow(m_checkPort);
    kindLayout->addRow(m_usb);
    kindLayout->addRow("Adapter", m_adapter);
    kindLayout->addRow(m_power);
    kindLayout->addRow(m_library);

    auto *interfaceBox = new QGroupBox("Debug Interface", this);
    m_jtag = new QRadioButton("JTAG", interfaceBox);
    m_c2 = new QRadioButton("C2", interfaceBox);
    m_chain = new QPushButton("JTAG Chain Configuration", interfaceBox);
    m_strobe = new QPushButton("C2 Clock Strobe Configuration", interfaceBox);
    m_strobe->setObjectName("Button1605");
    auto *interfaceLayout = new QVBoxLayout(interfaceBox);
    for (QWidget *w : std::initializer_list<QWidget *>{m_jtag, m_c2, m_chain, m_strobe})
        interfaceLayout->addWidget(w);

    // Each pair of radio buttons is a group of its own, as the two boxes are.
    auto *kindGroup = new QButtonGroup(this);
    // The button ids are the option values themselves, so the click handlers can store an id
    // without a lookup. The same holds for 0 and 1 in the interface group.
    kindGroup->addButton(m_serial, wire::AdapterKindSerial);
    kindGroup->addButton(m_usb, wire::AdapterKindUsb);
    auto *interfaceGroup = new QButtonGroup(this);
    interfaceGroup->addButton(m_jtag, 0);
    interfaceGroup->addButton(m_c2, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(kindBox);
    layout->addWidget(interfaceBox);
    layout->addWidget(okCancel(this));

    // idClicked comes from user clicks only, not from setChecked, so refresh can set the radio
    // buttons without ending up here again.
    connect(kindGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_options.adapterKind = std::uint32_t(id);
        // The adapters are looked up only when USB is picked. If the list is still empty
        // afterwards, refresh falls back to the serial adapter and the USB button does not stay
        // checked.
        if (id == wire::AdapterKindUsb && enumerateAdapters) {
            enumerateAdapters(m_options);
            fillAdapterList();
        }
        refresh();
    });
    connect(m_chain, &QPushButton::clicked, this, &CConnectDlg::jtagChainRequested);
    connect(interfaceGroup, &QButtonGroup::idClicked, this, [this](int id) {
        m_options.debugInterface = std::uint8_t(id);
        refresh();
    });
    connect(m_power, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            m_options.powerAfterDisconnect = on;
    });
    // currentIndexChanged also fires when refresh sets the index, hence the guard; without it a
    // mere redraw would write to the options.
    connect(m_baud, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing)
            return;
        m_options.baud = baudForIndex(index);
        if (!m_options.baud)
            platform::ShowMessage(kBaudRequiredText);
    });
    // activated reports a user's choice even when the entry is already current, so the "Other"
    // entry can be picked again, and it stays silent when code changes the index.
    connect(m_port, &QComboBox::activated, this, [this](int index) { portChosen(index); });
    m_port->aboutToDropDown = [this] { fillPortList(); };
    connect(m_adapter, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(m_options.adapterSerials.size()))
            m_options.selectedAdapter = m_options.adapterSerials[std::size_t(index)];
        refresh();
    });
    connect(m_checkPort, &QPushButton::clicked, this, [this] {
        platform::ShowMessage(checkPortStatusText(m_options.comPort));
    });
    connect(m_strobe, &QPushButton::clicked, this, [this] {
        // The strobe dialog edits its own value, and only OK brings it back. The slider's range of
        // 1 to 39 makes the narrowing to a byte lossless.
        CSetC2ClockStrobeTime strobe(m_options.strobeTime, this);
        if (platform::execModal(strobe, "CSetC2ClockStrobeTime") == QDialog::Accepted)
            m_options.strobeTime = std::uint8_t(strobe.value());
    });

    // Has to be there before the first refresh, which inserts the current port ahead of the last
    // entry and so counts on there being one.
    m_port->addItem(kOtherComPortText);
    fillAdapterList();
    refresh();
}

// Fills in the names only. The selection is left to refresh, which callers run afterwards.
void CConnectDlg::fillAdapterList()
{
    const QSignalBlocker block(m_adapter);
    m_adapter->clear();
    for (const std::string &serial : m_options.adapterSerials)
        m_adapter->addItem(QString::fromStdString(serial));
}

void CConnectDlg::fillPortList()
{
    const QSignalBlocker block(m_port);
    m_port->clear();
    for (const std::string &item : connectionPortList(m_options.comPort, portListed))
        m_port->addItem(QString::fromStdString(item));
    // clear() lost the selection, so it is restored by text. connectionPortList includes the
    // current port whenever its number is 1 or more.
    m_port->setCurrentText(QString::fromStdString("COM" + std::to_string(m_options.comPort)));
}

void CConnectDlg::portChosen(int index)
{
    const QString text = m_port->itemText(index);
    if (text == kOtherComPortText) {
        OtherCOMPortDlg other(this);
        // Cancel, or text that gives no positive number, keeps the former port.
        if (platform::execModal(other, "OtherCOMPortDlg") == QDialog::Accepted
            && other.port() > 0)
            m_options.comPort = other.port();
    } else if (text.startsWith("COM")) {
        // Skips the three letters, so "COM12" gives 12.
        m_options.comPort = text.mid(3).toInt();
    }
    // Needed after a cancel as well: the box still shows the "Other" entry, and this puts it back
    // on the port in use.
    refresh();
}

// Brings the widgets in line with m_options, which refreshConnectOptions may correct first; the
// adapter kind is therefore read after that call. Run it after each change to the options that
// affects what is enabled or selected.
void CConnectDlg::refresh()
{
    m_refreshing = true;
    const ConnectOptionsView v = refreshConnectOptions(m_options);
    m_library->setText(QString::fromStdString(m_options.libraryVersion));
    const bool usb = m_options.adapterKind == wire::AdapterKindUsb;
    m_usb->setChecked(usb);
    m_serial->setChecked(!usb);
    m_jtag->setChecked(m_options.debugInterface == 0);
    m_c2->setChecked(m_options.debugInterface == 1);
    m_power->setChecked(m_options.powerAfterDisconnect);
    m_baud->setEnabled(v.serialControls);
    m_port->setEnabled(v.serialControls);
    m_checkPort->setEnabled(v.serialControls);
    m_adapter->setEnabled(v.usbControls);
    m_power->setEnabled(v.powerBox);
    m_chain->setEnabled(v.jtagChainButton);
    m_strobe->setVisible(v.strobeButtonShown);
    m_strobe->setEnabled(v.strobeButtonEnabled);
    m_baud->setCurrentIndex(v.baudSelection);
    {
        const QSignalBlocker block(m_port);
        const QString port = QString::fromStdString(v.portSelection);
        // A port not yet in the list goes in before the closing entry: with COM1 and "Other
        // COM..." present, COM7 lands between them. The blocker keeps these steps from raising
        // signals.
        if (m_port->findText(port) < 0)
            m_port->insertItem(m_port->count() - 1, port);
        m_port->setCurrentIndex(m_port->findText(port));
    }
    {
        const QSignalBlocker block(m_adapter);
        // An index of -1 clears the selection, as happens when there are no adapters.
        m_adapter->setCurrentIndex(v.adapterSelection);
    }
    m_refreshing = false;
}

OtherCOMPortDlg::OtherCOMPortDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("Dialog205");
    setWindowTitle("Other COM Port");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Enter COM port number.", this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("Edit1514");
    layout->addWidget(m_edit);
    layout->addWidget(okCancel(this));
    m_edit->setFocus();
}

// Reads leading digits and ignores what follows, so "7 a" gives 7. Empty text or "COM7" gives 0,
// which portChosen takes as no choice.
int OtherCOMPortDlg::port() const
{
    const std::string text = m_edit->text().toStdString();
    return int(std::strtoul(text.c_str(), nullptr, 10));
}

// Yes and No map to accept and reject, so closing the window or pressing Escape counts as No. The
// check box does not affect the result; the caller reads it through remember().
CConnectBeforeDlg::CConnectBeforeDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("Dialog204");
    setWindowTitle("Connect?");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        "Not all project windows can be restored if not connected.\nDo you want to connect now?",
        this));
    m_remember = new QCheckBox("Remember setting.  Do not show this message again.", this);
    m_remember->setObjectName("Check1516");
    layout->addWidget(m_remember);
    auto *buttons = new QHBoxLayout;
    m_yes = new QPushButton("&Yes", this);
    m_no = new QPushButton("&No", this);
    m_yes->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(m_yes);
    buttons->addWidget(m_no);
    layout->addLayout(buttons);
    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
}

bool CConnectBeforeDlg::remember() const
{
    return m_remember->isChecked();
}

CSetC2ClockStrobeTime::CSetC2ClockStrobeTime(int value, QWidget *parent)
    : QDialog(parent)
    , m_value(value)
{
    setObjectName("Dialog295");
    setWindowTitle("Select C2 Clock Strobe Time");
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName("Slider1602");
    m_slider->setRange(1, 39);
    m_text = new QLabel(this);
    m_text->setObjectName("Text1606");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_slider);
    layout->addWidget(m_text);
    layout->addWidget(okCancel(this));
    // The slider is set before valueChanged is connected, so the handler does not run for it and
    // the first text is written by hand on the next line.
    m_slider->setValue(value);
    m_text->setText(QString::fromStdString(strobeTimeText(value)));
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        m_value = v;
        const QString text = QString::fromStdString(strobeTimeText(v));
        if (m_text->text() != text)
            m_text->setText(text);
    });
}

} // namespace qm::adapter
