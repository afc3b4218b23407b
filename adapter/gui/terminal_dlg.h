#pragma once

#include "adapter/terminal_model.h"

#include <QDialog>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace qm::adapter {

class CDaisytab;
class TargetLink;
class ToolHost;
class UartBridge;

// "Daisytab Settings": the small adapter's UART configuration. In device mode the dialog
// starts from the adapter's configuration and writes the result back to it.
class CDaisytabSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    CDaisytabSettingsDlg(CDaisytab &daisytab, std::array<std::uint8_t, 8> &config,
                         QWidget *parent = nullptr);
    void setDeviceMode(bool on) { m_deviceMode = on; }

    /// Runs the dialog modally; an adapter that cannot be read ends it at once (Rejected).
    int run();

    QComboBox *baudList() const { return m_baud; }
    QComboBox *parityList() const { return m_parity; }
    QComboBox *dataBitsList() const { return m_dataBits; }
    QComboBox *stopBitsList() const { return m_stopBits; }
    QComboBox *flowList() const { return m_flow; }

protected:
    void accept() override;

private:
    void show(const UartSettings &settings);
    void refillStopBits();

    CDaisytab &m_daisytab;
    std::array<std::uint8_t, 8> &m_config;
    bool m_deviceMode = false;
    QComboBox *m_baud = nullptr;
    QComboBox *m_parity = nullptr;
    QComboBox *m_dataBits = nullptr;
    QComboBox *m_stopBits = nullptr;
    QComboBox *m_flow = nullptr;
};

// "Daisytab Terminal": the small adapter's UART bridge as a terminal. Modeless; the program
// keeps one. Received bytes come in through OnUartData on the interface thread; its menu is
// the command table's terminal rows, filled in by whoever registers their handlers.
class CTerminalDlg : public QDialog
{
    Q_OBJECT
public:
    CTerminalDlg(UartBridge &bridge, CDaisytab &daisytab, ToolHost &host,
                 QWidget *parent = nullptr);
    ~CTerminalDlg() override;

    /// The display shows the last DisplayLines lines received.
    static constexpr int DisplayLines = 5000;

    /// The bytes are kept (and captured) at once; the display takes what arrived within one
    /// turn of the event loop in one append, as each append lays out and trims the display.
    void OnUartData(const QByteArray &data);
    void OnSendData();
    void OnSendFile();
    void OnCapture();
    void OnBrowseReceiveFile();
    void OnClearReceiveData();
    void OnSaveAsciiData() { saveData(false); }
    void OnSaveHexData() { saveData(true); }
    void OnSettings();
    void setHexFormat(bool hex);

    // The three options of the dialog's menu.
    bool clearSentData() const { return m_clearSent; }
    bool autoSend() const { return m_autoSend; }
    bool bufferedSend() const { return m_buffered; }
    void toggleClearSentData() { m_clearSent = !m_clearSent; }
    void toggleAutoSend() { m_autoSend = !m_autoSend; }
    void toggleBufferedSend() { m_buffered = !m_buffered; }

    bool capturing() const { return m_capture != nullptr; }
    const TerminalReceive &received() const { return m_received; }
    FileSender &fileSender() { return m_sender; }

    QMenuBar *menuBar() const { return m_menuBar; }
    QPlainTextEdit *display() const { return m_display; }
    QLineEdit *transferEdit() const { return m_transfer; }
    QLineEdit *receiveFileEdit() const { return m_receiveFile; }
    QPushButton *captureButton() const { return m_captureButton; }
    QRadioButton *asciiButton() const { return m_ascii; }
    QRadioButton *hexButton() const { return m_hex; }

protected:
    void reject() override;

private:
    bool queue(const std::uint8_t *data, std::size_t length);
    void appendToDisplay(const std::string &text);
    void showPendingText();
    void saveData(bool hex);
    void stopCapture();
    void closeTerminal();
    std::string defaultPath(const std::string &name) const;

    UartBridge &m_bridge;
    CDaisytab &m_daisytab;
    ToolHost &m_host;
    TerminalReceive m_received;
    FileSender m_sender;
    std::FILE *m_capture = nullptr;
    std::string m_pendingDisplay; // received, shown at the event loop's next turn
    bool m_showPosted = false;
    bool m_hexMode = false;
    bool m_clearSent = false;
    bool m_autoSend = false;
    bool m_buffered = false;

    QMenuBar *m_menuBar = nullptr;
    QPlainTextEdit *m_display = nullptr;
    QLineEdit *m_transfer = nullptr;
    QLineEdit *m_receiveFile = nullptr;
    QPushButton *m_captureButton = nullptr;
    QPushButton *m_browse = nullptr;
    QRadioButton *m_ascii = nullptr;
    QRadioButton *m_hex = nullptr;
};

/// Tools > Daisytab Terminal: starts the UART bridge; while a target is connected the
/// adapter's interface byte 2 goes to 0; creates the one terminal in `terminal` when there is
/// none yet, makes it the bridge's receiver and shows it. Returns the terminal.
CTerminalDlg *openDaisytabTerminal(TargetLink &link, ToolHost &host,
                                   std::unique_ptr<CTerminalDlg> &terminal, QWidget *parent);

} // namespace qm::adapter
