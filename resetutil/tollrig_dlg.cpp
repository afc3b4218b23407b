/*
 * Drives a serial adapter's firmware erase from a small dialog. SelectComPort keeps the chosen
 * number in m_comPort and the profile, and Connect turns it into a device name when the port is
 * opened. OnRun calls EraseFirmware, which first needs Autobaud's answer on a reopened port and
 * then sends page commands through m_protocol, which works over m_port. Pauses go through Wait,
 * which goes on handling events, so m_running must be set for the whole run and is tested in
 * OnRun, OnSysCommand, done and closeEvent.
 */
#include "tollrig_dlg.h"

#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"
#include "platform/profile_store.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

// The icon lives in this static library; its resources need an explicit init.
static void initTollrigResources()
{
    // The macro declares an external function and cannot be expanded inside a namespace, so this
    // helper stands outside qm::resetutil.
    Q_INIT_RESOURCE(tollrig_icons);
}

namespace qm::resetutil {

static constexpr const char *kIconPath = ":/tollrig/icons/tollrig.svg";
static constexpr const char *kSuccessText = "Serial Adapter/Kelt firmware erase successful.";
static constexpr const char *kFailureText = "Kelt firmware erase failed!";
// Sizes the list and bounds SelectComPort. CComPort builds the name from a single digit, so this
// cannot go past 9.
static constexpr int kPortCount = 4;

// The About box: the utility's name, version and what it is for.
static void showAboutBox(QWidget *parent)
{
    QDialog box(parent);
    box.setObjectName("CAboutDlg");
    box.setWindowTitle("About Tollrig");
    auto *icon = new QLabel(&box);
    icon->setPixmap(QIcon(kIconPath).pixmap(48, 48));
    const QString about = QString("<b>Tollrig</b><br>Version %1<br><br>Resets the serial "
                                  "adapter and erases its firmware pages,<br>so that the IDE "
                                  "reloads the firmware at its next Connect.")
                              .arg(QM_VERSION);
    auto *text = new QLabel(about, &box);
    text->setObjectName("AboutText");
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    auto *layout = new QVBoxLayout(&box);
    layout->addLayout(row);
    layout->addWidget(buttons);
    platform::execModal(box, "CAboutDlg");
}

// Child widgets and layouts belong to the dialog through their Qt parents. OnInitDialog comes last
// because it writes to m_portList and m_status.
CTollrigDlg::CTollrigDlg(platform::ProfileStore &profile, QWidget *parent)
    : QDialog(parent)
    , m_profile(profile)
{
    initTollrigResources();
    setObjectName("Dialog102");
    setWindowTitle("Serial Adapter/Kelt Firmware Reset Utility");

    auto *portGroup = new QGroupBox("COM Port:", this);
    m_portList = new QComboBox(portGroup);
    m_portList->setObjectName("1002");
    m_portList->setEditable(true);
    m_portList->setMinimumContentsLength(8);
    for (int n = 1; n <= kPortCount; ++n)
        m_portList->addItem(QString("COM%1").arg(n));
    auto *portLayout = new QVBoxLayout(portGroup);
    portLayout->addWidget(m_portList);

    m_run = new QPushButton("Run", this);
    m_run->setObjectName("1000");
    m_run->setDefault(true);
    m_done = new QPushButton("Done", this);
    m_done->setObjectName("IDOK");
    m_done->setAutoDefault(false);

    m_results = new QGroupBox("Test Results:", this);
    m_status = new QPlainTextEdit(m_results);
    m_status->setObjectName("1001");
    m_status->setReadOnly(true);
    auto *resultsLayout = new QVBoxLayout(m_results);
    resultsLayout->addWidget(m_status);
    m_results->setVisible(false);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_run);
    buttons->addWidget(m_done);
    buttons->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(portGroup, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_results);
    // The window follows its size hint, so the hidden results group takes up no room.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The window manager owns the window menu; the About entry sits in the context menu.
    m_about = new QAction(kAboutText, this);
    addAction(m_about);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_about, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommandId); });

    // Only a chosen list entry changes the port; typed text does not.
    connect(m_portList, &QComboBox::activated, this,
            [this](int index) { SelectComPort(index + 1); });
    connect(m_run, &QPushButton::clicked, this, &CTollrigDlg::OnRun);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);

    OnInitDialog();
}

CTollrigDlg::~CTollrigDlg()
{
    if (m_connected)
        Disconnect();
}

void CTollrigDlg::OnInitDialog()
{
    setWindowIcon(QIcon(kIconPath));
    // -1 stands for a missing entry and becomes port 1, which SelectComPort then stores. Another
    // bad value, say 7, brings up the error message while the dialog is still being built.
    int stored = m_profile.GetProfileInt(kProfileSection, kComPortEntry, -1);
    if (stored == -1)
        stored = 1;
    SelectComPort(stored);
    m_statusText = "Ensure proper COM port is selected.";
    UpdateData(false);
    m_port = std::make_unique<CComPort>();
    // The protocol object works on *m_port, so the port is made first; being declared later, the
    // protocol is also destroyed first.
    m_protocol = std::make_unique<CAdapterProtocol>(*m_port);
}

void CTollrigDlg::UpdateData(bool save)
{
    if (save) {
        m_portText = m_portList->currentText().toStdString();
        m_statusText = m_status->toPlainText().toStdString();
        return;
    }
    const QString text = QString::fromStdString(m_portText);
    const int index = m_portList->findText(text);
    // Setting the index from code does not emit activated, so this cannot call SelectComPort
    // again. For a text outside the list the index is -1, which clears the edit field, and the
    // text is then put back by hand.
    m_portList->setCurrentIndex(index);
    if (index < 0)
        m_portList->setEditText(text);
    m_status->setPlainText(QString::fromStdString(m_statusText));
}

// A bad number leaves the profile entry as it was; only the fields are reset, and that is done
// before the message is shown.
bool CTollrigDlg::SelectComPort(int n)
{
    if (n >= 1 && n <= kPortCount) {
        m_comPort = uint8_t(n);
        m_portText = "COM" + std::to_string(n);
        UpdateData(false);
        m_profile.WriteProfileInt(kProfileSection, kComPortEntry, n);
        return true;
    }
    m_portText.clear();
    UpdateData(false);
    m_comPort = 0;
    char text[64];
    std::snprintf(text, sizeof text, "Illegal COM port %i selected!", n);
    platform::ShowMessage(text);
    return false;
}

// The flag is cleared before the timer starts, so an earlier wait cannot end this one. Flag and
// timer id are shared, so waits must not be nested.
void CTollrigDlg::Wait(int ms)
{
    m_timerFired = false;
    m_timers.start(kWaitTimerId, ms, [this] { m_timerFired = true; });
    // Without a running timer nothing would set the flag, and the loop below would never end.
    if (!m_timers.isActive(kWaitTimerId))
        return;
    while (!m_timerFired)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m_timers.kill(kWaitTimerId);
}

// The argument is inverted: true drives DTR low at once, false drives it high and then waits 100
// ms, but only if the line was really set.
bool CTollrigDlg::SetDtrLine(bool clear)
{
    const bool done = m_port->SetDtr(!clear);
    if (done && !clear)
        Wait(kResetPulseMs);
    return done;
}

// Returns 1 when the port is open, else 0. A port that is already open keeps its settings and
// number.
int CTollrigDlg::Connect()
{
    if (!m_port->IsOpen()) {
        m_port->SetPortNumber(m_comPort);
        if (!m_port->Open())
            return 0;
    }
    m_connected = true;
    return 1;
}

void CTollrigDlg::Disconnect()
{
    // DTR goes low while the port is still open, since the line cannot be driven after Close.
    SetDtrLine(true);
    m_connected = false;
    m_port->Close();
}

bool CTollrigDlg::Autobaud()
{
    // Flow control counts only from the next Open, so it is set before the port is closed and
    // reopened.
    m_port->SetHardwareFlowControl(false);
    Disconnect();
    // A port that did not open fails the transmit below.
    (void)Connect();
    SetDtrLine(true);
    SetDtrLine(false);
    const uint8_t u = kAutobaudByte;
    if (m_port->Transmit(1, &u) != CComPort::TransferOk)
        return false;
    Wait(kResetPulseMs);
    uint8_t answer = 0;
    // ReceiveNow does not wait, so the answer must have arrived within the 100 ms above. It also
    // takes exactly one queued byte: with two waiting, the autobaud fails.
    return m_port->ReceiveNow(&answer, 1) == CComPort::TransferOk && answer == kAutobaudAnswer;
}

bool CTollrigDlg::EraseFirmware()
{
    if (!Autobaud())
        return false;
    for (int page = kFirstFirmwarePage; page <= kLastFirmwarePage; ++page) {
        // Preset to a failing value, so a reply that was never filled in is not taken for the 0
        // that means success.
        uint8_t reply = 1;
        if (m_protocol->SelectPage(uint8_t(page), reply) != CComPort::TransferOk || reply != 0)
            return false;
        reply = 1;
        if (m_protocol->ErasePage(reply) != CComPort::TransferOk || reply != 0)
            return false;
    }
    return true;
}

void CTollrigDlg::setRunning(bool running)
{
    m_running = running;
    m_run->setEnabled(!running);
    m_done->setEnabled(!running);
    m_portList->setEnabled(!running);
    m_about->setEnabled(!running);
}

void CTollrigDlg::OnRun()
{
    // The waits of a run handle events; a second run from them would close the port under
    // this one.
    if (m_running)
        return;
    setRunning(true);
    UpdateData(true);
    // The port stays open and m_running stays set until the user dismisses this message.
    platform::ShowMessage(EraseFirmware() ? kSuccessText : kFailureText);
    UpdateData(false);
    Disconnect();
    setRunning(false);
}

void CTollrigDlg::OnSysCommand(int id)
{
    // Windows uses the low four bits of a system command id itself, so 16 to 31 all count as
    // command 16.
    if (id >= kAboutCommandId && id <= 31 && !m_running)
        showAboutBox(this);
}

// accept and reject both end in this call, so one test covers the Done button and Esc.
void CTollrigDlg::done(int result)
{
    if (m_running)
        return;
    QDialog::done(result);
}

void CTollrigDlg::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace qm::resetutil
