#pragma once

#include "resetutil/adapter_protocol.h"
#include "resetutil/com_port.h"

#include "platform/message_pump.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;

namespace qm::platform {
class ProfileStore;
}

namespace qm::resetutil {

inline constexpr const char *kProfileRootKey = "Software\\Quillmark\\Tollrig";
inline constexpr const char *kProfileSection = "Settings";
inline constexpr const char *kComPortEntry = "Com Port";

// The utility's main dialog: the user picks the adapter's COM port and presses Run, which pulses
// DTR, checks that the bootloader answers, erases the firmware pages and says how it went. The
// port is open only during a run. While a run waits, events are handled but the dialog's
// controls are shut and it cannot be closed, so nothing re-enters the run or ends it.
class CTollrigDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWaitTimerId = 101;
    static constexpr int kAboutCommandId = 16;
    static constexpr const char *kAboutText = "&About Vantrig...";
    static constexpr int kResetPulseMs = 100; // after DTR rises, and before the autobaud answer

    /// `profile` keeps the chosen port; it outlives the dialog.
    explicit CTollrigDlg(platform::ProfileStore &profile, QWidget *parent = nullptr);
    ~CTollrigDlg() override;

    /// 1 to 4 selects COM<n> and stores it; anything else says so and leaves no port selected.
    bool SelectComPort(int n);
    /// Handles events until `ms` passed (timer 101); returns at once when it cannot start.
    void Wait(int ms);
    /// Drops DTR (`clear`) or raises it and waits for the adapter to come out of reset.
    bool SetDtrLine(bool clear);
    int Connect();
    void Disconnect();
    /// The reset pulse and the bootloader's autobaud answer, on a freshly opened port.
    bool Autobaud();
    /// Autobaud, then select and erase every firmware page in order, stopping at a failure.
    bool EraseFirmware();
    /// The Run button.
    void OnRun();
    /// A window-menu command; 16 to 31 open the About box.
    void OnSysCommand(int id);

    int comPortNumber() const { return m_comPort; }
    bool isRunning() const { return m_running; }
    CComPort &port() { return *m_port; }
    QPushButton *runButton() const { return m_run; }
    QPushButton *doneButton() const { return m_done; }
    QComboBox *portList() const { return m_portList; }
    QPlainTextEdit *statusEdit() const { return m_status; }
    QAction *aboutAction() const { return m_about; }

    /// Done, Esc and the close box end here; refused while a run is on.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void OnInitDialog();
    // Controls <-> fields, as dialog data exchange: `save` reads the controls.
    void UpdateData(bool save);
    void setRunning(bool running);

    platform::ProfileStore &m_profile;
    std::string m_statusText;
    std::string m_portText;
    bool m_timerFired = false;
    uint8_t m_comPort = 0;
    std::unique_ptr<CComPort> m_port;
    std::unique_ptr<CAdapterProtocol> m_protocol;
    bool m_connected = false;
    bool m_running = false;
    platform::TimerService m_timers;

    QComboBox *m_portList = nullptr;
    QPushButton *m_run = nullptr;
    QPushButton *m_done = nullptr;
    QGroupBox *m_results = nullptr;
    QPlainTextEdit *m_status = nullptr;
    QAction *m_about = nullptr;
};

} // namespace qm::resetutil
