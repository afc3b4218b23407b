/*
 * Implements a serial terminal over the UART bridge, together with the dialog for its line
 * settings. Received bytes enter through OnUartData, which stores them, writes them to a running
 * capture file and collects display text that a queued call shows later. Outgoing bytes come from
 * the edit line through queue, or from a file through a sender whose count drives a progress
 * dialog. The terminal only hides when closed, so its received data survives until
 * openDaisytabTerminal shows it again. Opening and closing also switch one byte of the adapter's
 * interface settings when a target is connected.
 */
#include "terminal_dlg.h"

#include "adapter/gui/progress_dlg.h"
#include "adapter/target_link.h"
#include "adapter/tool_host.h"
#include "adapter/uart_bridge.h"
#include "platform/file_dialog_service.h"
#include "platform/format.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"
#include "platform/user_file.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace qm::adapter {

namespace {

constexpr const char *kCaptureText = "Capture Receive Data to File";
constexpr const char *kStopCaptureText = "Stop Capture and Save File";
constexpr const char *kNotConnectedText = "Not connected.";

// Shared by the error paths of both dialogs. The box is modal, so events keep running while it is
// open.
void errorBox(const std::string &text, platform::Icon icon = platform::Icon::None)
{
    platform::MessageRequest request;
    request.text = text;
    request.caption = "Error";
    request.icon = icon;
    platform::messageBox(request);
}

// Terminal bytes map one to one onto Latin-1 both ways.
QString latin1(const std::string &text)
{
    // The length is passed along, so a zero byte inside the data does not end the text.
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The reverse of latin1: each Latin-1 character becomes one byte, for example "é" becomes 0xE9.
// Characters outside Latin-1 have no such byte and do not survive.
std::string bytesOfEdit(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

// Keeps references to the adapter and to the caller's eight-byte record, so both must outlive the
// dialog. The record is written only on OK.
CDaisytabSettingsDlg::CDaisytabSettingsDlg(CDaisytab &daisytab,
                                           std::array<std::uint8_t, 8> &config, QWidget *parent)
    : QDialog(parent)
    , m_daisytab(daisytab)
    , m_config(config)
    , m_baud(new QComboBox(this))
    , m_parity(new QComboBox(this))
    , m_dataBits(new QComboBox(this))
    , m_stopBits(new QComboBox(this))
    , m_flow(new QComboBox(this))
{
    setObjectName("CDaisytabSettingsDlg");
    setWindowTitle("Daisytab Settings");
    m_baud->setObjectName("1008");
    m_baud->setEditable(true);
    for (const int baud : UartBaudRates)
        m_baud->addItem(QString::number(baud));
    m_parity->setObjectName("1009");
    m_parity->addItems({"None", "Even", "Odd", "Mark", "Space"});
    m_dataBits->setObjectName("1011");
    m_dataBits->addItems({"5", "6", "7", "8"});
    m_flow->setObjectName("1012");
    m_flow->addItems({"None", "RTS/CTS"});
    m_stopBits->setObjectName("1010");
    auto *form = new QFormLayout;
    form->addRow("Baud Rate:", m_baud);
    form->addRow("Parity:", m_parity);
    form->addRow("Data Bits:", m_dataBits);
    form->addRow("Flow Control:", m_flow);
    form->addRow("Stop Bits:", m_stopBits);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDaisytabSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDaisytabSettingsDlg::reject);
    connect(m_dataBits, &QComboBox::currentIndexChanged, this,
            &CDaisytabSettingsDlg::refillStopBits);
    // Comes after the lists are filled and the data bits signal is connected, since it selects by
    // index and fills the stop bits list.
    show(UartSettings{});
}

// Loads settings into the widgets, clamping each index so that a record with odd values still
// selects an existing entry. Data bits 5 to 8 map to indexes 0 to 3: 8 gives 3, and 9 would give 4
// and be cut to 3.
void CDaisytabSettingsDlg::show(const UartSettings &s)
{
    m_baud->setEditText(QString::number(s.baud));
    m_parity->setCurrentIndex(std::clamp(s.parity, 0, 4));
    m_flow->setCurrentIndex(std::clamp(s.flow, 0, 1));
    m_dataBits->setCurrentIndex(std::clamp(s.dataBits - 5, 0, 3));
    // Called directly because setting an unchanged index sends no signal: with 5 data bits the
    // index stays 0 and the list would remain empty. It must precede the stop bits selection,
    // which needs the entries.
    refillStopBits();
    m_stopBits->setCurrentIndex(std::clamp(s.stopBits, 0, 1));
}

// The wording of the stop bits depends on the data bits, so the list is rebuilt while the chosen
// position is kept. The position is read before clear, which resets it to -1; the lower bound of 0
// covers the first fill, when nothing is selected yet.
void CDaisytabSettingsDlg::refillStopBits()
{
    const int kept = std::max(m_stopBits->currentIndex(), 0);
    m_stopBits->clear();
    for (const std::string &choice : stopBitChoices(m_dataBits->currentIndex()))
        m_stopBits->addItem(QString::fromStdString(choice));
    m_stopBits->setCurrentIndex(kept);
}

// Loads the current settings, then runs the dialog. In device mode they come from the adapter, and
// a failed read ends here with Rejected before any window opens; otherwise they come from the
// caller's record.
int CDaisytabSettingsDlg::run()
{
    if (m_deviceMode) {
        std::array<std::uint8_t, 8> record{};
        if (m_daisytab.GetUartConfig(record.data()) != CDaisytab::Done) {
            errorBox("Error getting data from device");
            return QDialog::Rejected;
        }
        show(uartSettingsOf(record));
    } else {
        show(uartSettingsOf(m_config));
    }
    return platform::execModal(*this, "CDaisytabSettingsDlg");
}

void CDaisytabSettingsDlg::accept()
{
    UartSettings s;
    // The number the baud text starts with, as the adapter takes it.
    s.baud = std::uint32_t(std::strtoul(m_baud->currentText().toLatin1().constData(),
                                        nullptr, 10));
    s.parity = m_parity->currentIndex();
    s.flow = m_flow->currentIndex();
    s.dataBits = m_dataBits->currentIndex() + 5;
    s.stopBits = m_stopBits->currentIndex();
    // The caller's record takes the new values first, and in device mode that same record is then
    // sent to the adapter.
    m_config = uartRecordOf(s);
    if (m_deviceMode && m_daisytab.SetUartConfig(m_config.data()) != CDaisytab::Done)
        errorBox("Error saving settings to the Daisytab");
    QDialog::accept();
}

CTerminalDlg::CTerminalDlg(UartBridge &bridge, CDaisytab &daisytab, ToolHost &host,
                           QWidget *parent)
    : QDialog(parent)
    , m_bridge(bridge)
    , m_daisytab(daisytab)
    , m_host(host)
    , m_sender(bridge)
    , m_menuBar(new QMenuBar(this))
    , m_display(new QPlainTextEdit(this))
    , m_transfer(new QLineEdit(this))
    , m_receiveFile(new QLineEdit(this))
    , m_captureButton(new QPushButton(kCaptureText, this))
    , m_browse(new QPushButton("...", this))
    , m_ascii(new QRadioButton("ASCII Format", this))
    , m_hex(new QRadioButton("Hex Format", this))
{
    setObjectName("CTerminalDlg");
    setWindowTitle("Daisytab Terminal");
    m_display->setObjectName("1009");
    m_display->setReadOnly(true);
    // The display is only a view of the received data, so an undo history would just hold extra
    // copies of the text.
    m_display->setUndoRedoEnabled(false);
    // Every change re-counts the display's lines, so an unbounded display slows down with
    // each line received. The received text itself is kept whole for the format switch and
    // the saved files.
    m_display->setMaximumBlockCount(DisplayLines);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(10);
    m_display->setFont(fixed);
    m_transfer->setObjectName("1003");
    m_receiveFile->setObjectName("receiveFile");
    m_receiveFile->setText(QString::fromStdString(defaultPath("receive_data.txt")));
    m_captureButton->setObjectName("1042");
    m_browse->setObjectName("1038");
    m_ascii->setObjectName("1005");
    m_hex->setObjectName("1006");
    // Set before the toggled signals are connected, so no format switch runs during construction.
    m_ascii->setChecked(true);
    auto *send = new QPushButton("Send Data", this);
    send->setObjectName("1004");
    auto *sendFile = new QPushButton("Send File...", this);
    sendFile->setObjectName("1035");
    auto *clear = new QPushButton("Clear Receive Data", this);
    clear->setObjectName("1044");

    auto *transferBox = new QGroupBox("Transfer Data", this);
    auto *transferRow = new QHBoxLayout(transferBox);
    transferRow->addWidget(m_transfer, 1);
    transferRow->addWidget(send);
    transferRow->addWidget(sendFile);
    auto *formatBox = new QGroupBox("Format", this);
    auto *formatRow = new QHBoxLayout(formatBox);
    formatRow->addWidget(m_ascii);
    formatRow->addWidget(m_hex);
    auto *captureBox = new QGroupBox("Receive File", this);
    auto *captureRow = new QHBoxLayout(captureBox);
    captureRow->addWidget(m_receiveFile, 1);
    m_browse->setFixedWidth(m_browse->fontMetrics().horizontalAdvance("...") + 24);
    captureRow->addWidget(m_browse);

    // The display takes the growth; Clear Receive Data stays at the bottom right.
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(transferBox);
    layout->addWidget(captureBox);
    auto *options = new QHBoxLayout;
    options->addWidget(formatBox);
    options->addStretch(1);
    options->addWidget(m_captureButton, 0, Qt::AlignBottom);
    layout->addLayout(options);
    layout->addWidget(m_display, 1);
    layout->addWidget(clear, 0, Qt::AlignRight);
    resize(560, 420);

    connect(send, &QPushButton::clicked, this, &CTerminalDlg::OnSendData);
    connect(sendFile, &QPushButton::clicked, this, &CTerminalDlg::OnSendFile);
    connect(clear, &QPushButton::clicked, this, &CTerminalDlg::OnClearReceiveData);
    connect(m_captureButton, &QPushButton::clicked, this, &CTerminalDlg::OnCapture);
    connect(m_browse, &QPushButton::clicked, this, &CTerminalDlg::OnBrowseReceiveFile);
    // One click toggles both buttons, one off and one on. Acting only on the button that goes on
    // gives a single switch per click.
    connect(m_ascii, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setHexFormat(false);
    });
    connect(m_hex, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setHexFormat(true);
    });
    // textEdited reports edits by the user only, so the clear below does not call this again.
    // Clearing after each send means the next keystroke goes out alone and not with the text
    // before it.
    connect(m_transfer, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!m_autoSend || text.isEmpty())
            return;
        OnSendData();
        m_transfer->clear();
    });
}

CTerminalDlg::~CTerminalDlg()
{
    // The sender queues through the bridge: it ends before anything it reaches.
    m_sender.stop();
    // The receiver holds a plain pointer to this dialog, so it is removed before the dialog goes
    // away.
    m_bridge.setReceiver(nullptr, {});
    stopCapture();
}

std::string CTerminalDlg::defaultPath(const std::string &name) const
{
    return terminalFilePath(name, m_host.rememberedFolder(2));
}

// Inserts at the end through a separate cursor, because a piece may continue the current line and
// appendPlainText would start a new one. Moving the visible cursor afterwards scrolls to the
// newest text.
void CTerminalDlg::appendToDisplay(const std::string &text)
{
    if (text.empty())
        return;
    QTextCursor end(m_display->document());
    end.movePosition(QTextCursor::End);
    end.insertText(latin1(text));
    m_display->moveCursor(QTextCursor::End);
}

// Takes one received piece. The capture file is written at once, while display text is only
// collected, so many small pieces that arrive before the next pass of the event loop cost one
// display update.
void CTerminalDlg::OnUartData(const QByteArray &data)
{
    const TerminalReceive::Update update
        = m_received.receive(std::string_view(data.constData(), size_t(data.size())), m_hexMode);
    if (m_capture) {
        const size_t n = update.capture.size();
        // An empty piece passes, since 0 bytes written equals 0 asked for. Flushing each time
        // brings a disk error to light with the piece that caused it.
        if (std::fwrite(update.capture.data(), 1, n, m_capture) != n
            || std::fflush(m_capture) != 0) {
            errorBox("Error during file capture, closing file");
            stopCapture();
        }
    }
    // Text still waiting belongs to the display being cleared, so it goes too; the new text is
    // added after this.
    if (update.clearDisplay) {
        m_pendingDisplay.clear();
        m_display->clear();
    }
    m_pendingDisplay += update.display;
    if (m_pendingDisplay.empty() || m_showPosted)
        return;
    // Marks that one call is already queued; pieces that come before it runs just add to the
    // pending text.
    m_showPosted = true;
    QMetaObject::invokeMethod(this, &CTerminalDlg::showPendingText, Qt::QueuedConnection);
}

void CTerminalDlg::showPendingText()
{
    // Reset together with taking the text, so the next piece posts a new call. If the pending text
    // was cleared meanwhile, the append gets an empty string and returns.
    m_showPosted = false;
    appendToDisplay(std::exchange(m_pendingDisplay, {}));
}

void CTerminalDlg::setHexFormat(bool hex)
{
    // Stops the switch from running twice. Called from code, the mode is stored first and
    // setChecked then fires toggled, which calls back in here; by then both the mode and the
    // button match and the inner call returns. After a user's click the button matches but the
    // mode does not, so the work goes on.
    if (m_hexMode == hex && (hex ? m_hex : m_ascii)->isChecked())
        return;
    m_hexMode = hex;
    (hex ? m_hex : m_ascii)->setChecked(true);
    // The whole received form replaces the display, text not yet shown included.
    m_pendingDisplay.clear();
    m_display->clear();
    appendToDisplay(m_received.display(hex));
}

bool CTerminalDlg::queue(const std::uint8_t *data, std::size_t length)
{
    // Sending nothing counts as success and does not touch the bridge.
    if (length == 0)
        return true;
    if (m_bridge.QueueUartTransmit(data, length, m_buffered))
        return true;
    errorBox("Write buffer full, device must read data to clear out the buffer.");
    return false;
}

// Sends the edit line, either as its plain bytes or, in hex mode, as the bytes its text spells
// out. In hex mode one bad piece refuses the whole line, so no part of it is sent.
void CTerminalDlg::OnSendData()
{
    if (!m_bridge.targetConnected()) {
        errorBox(kNotConnectedText);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool queued = false;
    const std::string text = bytesOfEdit(m_transfer->text());
    if (!m_hexMode) {
        queued = queue(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
    } else if (const HexSend hex = parseHexSend(text); !hex.ok) {
        // The wait cursor is lifted while the error box waits for the user, then set again because
        // override cursors form a stack and the restore at the end must find one to remove.
        QApplication::restoreOverrideCursor();
        errorBox(platform::format(InvalidHexByteText, hex.badPiece));
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        queued = queue(hex.bytes.data(), hex.bytes.size());
    }
    // After a refused send the text stays, so it can be corrected or sent again.
    if (queued && m_clearSent)
        m_transfer->clear();
    QApplication::restoreOverrideCursor();
    m_transfer->setFocus();
}

// Reads the whole file into memory, starts the sender on it and shows the progress until the
// transfer ends or the user cancels.
void CTerminalDlg::OnSendFile()
{
    if (!m_bridge.targetConnected()) {
        errorBox(kNotConnectedText);
        return;
    }
    const std::optional<std::string> chosen
        = platform::getOpenFileName("Send File", m_host.rememberedFolder(2),
                                    platform::filterFromPipes("All Files (*.*)|*.*||"));
    if (!chosen)
        return;
    // At the terminal's speeds a file this large would take days to send.
    constexpr std::uint64_t kMaxSendBytes = std::uint64_t(64) << 20;
    std::vector<std::uint8_t> bytes;
    if (const std::optional<platform::FileRefusal> refused
        = platform::readUserFile(*chosen, kMaxSendBytes, bytes)) {
        errorBox("Error opening file " + *chosen + ": " + refused->reason);
        return;
    }
    // Taken before the move below, which leaves the vector without its contents.
    const std::uint64_t total = bytes.size();
    if (!m_sender.start(std::move(bytes))) {
        errorBox("Unexpected error when trying to write file");
        return;
    }
    // The dialog polls the sender's count through this callback; it is a local, so its timer is
    // gone before the function returns.
    CProgressDlg progress([this] { return m_sender.sent(); }, total, this);
    if (platform::execModal(progress, "CProgressDlg") == QDialog::Accepted) {
        m_sender.join();
        return;
    }
    // Cancel: the sender ends, and the file bytes it left in the ring do not follow.
    m_sender.stop();
    // Discarding comes after the stop, because a sender still at work could put more bytes into
    // the ring behind it.
    m_bridge.discardBuffered();
}

// One button both starts and ends a capture, and an open file tells which is meant.
void CTerminalDlg::OnCapture()
{
    if (m_capture) {
        stopCapture();
        return;
    }
    const std::string path = bytesOfEdit(m_receiveFile->text());
    std::error_code error;
    // The overload with an error code does not throw. If the check fails the path counts as
    // absent, and opening the file then reports the problem.
    if (std::filesystem::exists(path, error)) {
        platform::MessageRequest ask;
        ask.text = path + " already exists, are you sure you want to overwrite?";
        ask.caption = "Notice";
        ask.buttons = platform::Buttons::YesNo;
        if (platform::messageBox(ask) != platform::Answer::Yes)
            return;
    }
    // Binary mode keeps the received bytes unchanged, with no newline translation; an existing
    // file is emptied.
    m_capture = std::fopen(path.c_str(), "wb");
    if (!m_capture) {
        errorBox("Error opening file " + path);
        return;
    }
    // The path and the format are locked while capturing: the file is written in the current
    // format, and a switch halfway would mix text and hex in it.
    m_receiveFile->setEnabled(false);
    m_browse->setEnabled(false);
    m_ascii->setEnabled(false);
    m_hex->setEnabled(false);
    m_captureButton->setText(kStopCaptureText);
}

// Ends a capture from the button, a write error or the destructor, and does nothing when none is
// running.
void CTerminalDlg::stopCapture()
{
    if (!m_capture)
        return;
    // Closing writes out what is still buffered, so it can fail too. The stream is gone even then,
    // so the pointer is dropped in either case.
    if (std::fclose(m_capture) != 0)
        errorBox("Error during saving file to disk");
    m_capture = nullptr;
    m_receiveFile->setEnabled(true);
    m_browse->setEnabled(true);
    m_ascii->setEnabled(true);
    m_hex->setEnabled(true);
    m_captureButton->setText(kCaptureText);
}

void CTerminalDlg::OnBrowseReceiveFile()
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Save;
    request.caption = "Receive File";
    request.fileName = bytesOfEdit(m_receiveFile->text());
    request.filter = platform::filterFromPipes("*.txt |*.txt||");
    request.defaultExtension = "txt";
    // The capture asks before it overwrites.
    request.confirmOverwrite = false;
    const platform::FileDialogResult result = platform::runFileDialog(request);
    if (result.accepted && !result.paths.empty())
        m_receiveFile->setText(latin1(result.paths.front()));
}

// Drops the stored data as well as the view, so a later format switch or save starts from empty. A
// running capture file is not affected.
void CTerminalDlg::OnClearReceiveData()
{
    m_received.clear();
    m_pendingDisplay.clear();
    m_display->clear();
}

// Writes the stored data in either format, whichever one is on screen. It is not limited to the
// lines the display still holds.
void CTerminalDlg::saveData(bool hex)
{
    const std::optional<std::string> path = platform::getSaveFileName(
        hex ? "Save HEX Data" : "Save ASCII Data",
        defaultPath(hex ? "hex_data.txt" : "ascii_data.txt"),
        platform::filterFromPipes("*.txt |*.txt||"), "txt");
    if (!path)
        return;
    std::FILE *file = std::fopen(path->c_str(), "wb");
    if (!file) {
        errorBox("Error creating file" + *path);
        return;
    }
    const std::string &data = hex ? m_received.hex() : m_received.text();
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // fclose stands first in the test so that the file is closed even after a short write.
    if (std::fclose(file) != 0 || !written)
        errorBox("Error during saving file to disk");
}

// Needs a connected target with no code running, as the dialog reads and writes the adapter's
// settings directly.
void CTerminalDlg::OnSettings()
{
    if (!m_bridge.targetConnected()) {
        errorBox("Daisytab is not connected.  Please connect before changing the settings.");
        return;
    }
    if (m_host.targetRunning()) {
        errorBox("Code is running on the device.  Please stop before changing Daisytab "
                 "settings.");
        return;
    }
    CDaisytabSettingsDlg settings(m_daisytab, m_bridge.defaultConfig, this);
    settings.setDeviceMode(true);
    // Reads the record back after OK, so that the bridge's default follows what the adapter
    // reports and not just what was typed.
    if (settings.run() == QDialog::Accepted)
        m_daisytab.GetUartConfig(m_bridge.defaultConfig.data());
}

// Sets byte 2 of the interface settings to 1, the counterpart of the 0 written on opening. The
// four bytes are read first so that the other three go back unchanged, and a failed read skips the
// write.
void CTerminalDlg::closeTerminal()
{
    if (m_bridge.targetConnected()) {
        std::uint8_t settings[4] = {};
        if (m_daisytab.GetInterfaceSettings(settings) == CDaisytab::Done) {
            settings[2] = 1;
            m_daisytab.SetInterfaceSettings(settings);
        }
    }
}

// Close, Escape and the window's close box all end here.
void CTerminalDlg::reject()
{
    closeTerminal();
    // Hides the dialog without destroying it, so the received data and the receiver stay in place.
    QDialog::reject();
}

// Starts the bridge, sets byte 2 of the interface settings to 0 when connected, and shows the
// terminal. The caller owns the dialog through the unique_ptr; the returned pointer is only
// borrowed.
CTerminalDlg *openDaisytabTerminal(TargetLink &link, ToolHost &host,
                                   std::unique_ptr<CTerminalDlg> &terminal, QWidget *parent)
{
    link.StartUartBridge();
    if (link.state.connected) {
        std::uint8_t settings[4] = {};
        if (link.daisytab.GetInterfaceSettings(settings) == CDaisytab::Done) {
            settings[2] = 0;
            link.daisytab.SetInterfaceSettings(settings);
        }
    }
    // Created on the first opening only. Later openings reuse the same dialog with its data, and
    // the receiver is already registered.
    if (!terminal) {
        terminal = std::make_unique<CTerminalDlg>(link.uart, link.daisytab, host, parent);
        CTerminalDlg *dialog = terminal.get();
        link.uart.setReceiver(dialog, [dialog](const QByteArray &data) {
            dialog->OnUartData(data);
        });
    }
    terminal->show();
    terminal->raise();
    return terminal.get();
}

} // namespace qm::adapter
