#pragma once

#include "adapter/connection_models.h"

#include <QComboBox>
#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QLineEdit;

namespace qm::adapter {

// A port list that probes the ports each time it drops down, so nothing is touched before the
// user asks to see the choices.
class PortComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> aboutToDropDown;
    void showPopup() override;
};

// Connection Options: adapter kind, port and baud rate, USB adapter, debug interface, power and
// the C2 strobe time. Its rules are refreshConnectOptions; the widgets only draw them. The caller
// presets options() and reads them back after OK.
class CConnectDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CConnectDlg(ConnectOptions options, QWidget *parent = nullptr);

    const ConnectOptions &options() const { return m_options; }
    // Enumerates the attached USB adapters again (choosing USB, dropping the list down).
    std::function<void(ConnectOptions &)> enumerateAdapters;
    // Which of COM1-COM12 the port list offers; the default checks the device nodes.
    std::function<bool(int)> portListed = isPortListed;

    QRadioButton *serialButton() const { return m_serial; }
    QRadioButton *usbButton() const { return m_usb; }
    QRadioButton *jtagButton() const { return m_jtag; }
    QRadioButton *c2Button() const { return m_c2; }
    QComboBox *baudList() const { return m_baud; }
    PortComboBox *portList() const { return m_port; }
    QComboBox *adapterList() const { return m_adapter; }
    QCheckBox *powerBox() const { return m_power; }
    QPushButton *strobeButton() const { return m_strobe; }
    QPushButton *jtagChainButton() const { return m_chain; }
    QPushButton *checkPortButton() const { return m_checkPort; }
    QLabel *libraryText() const { return m_library; }

    void refresh();
    void fillPortList();

signals:
    /// "JTAG Chain Configuration" was pressed; the chain's own dialog is its caller's.
    void jtagChainRequested();

private:
    void portChosen(int index);
    void fillAdapterList();

    ConnectOptions m_options;
    bool m_refreshing = false;
    QRadioButton *m_serial = nullptr;
    QRadioButton *m_usb = nullptr;
    QRadioButton *m_jtag = nullptr;
    QRadioButton *m_c2 = nullptr;
    QComboBox *m_baud = nullptr;
    PortComboBox *m_port = nullptr;
    QComboBox *m_adapter = nullptr;
    QCheckBox *m_power = nullptr;
    QPushButton *m_strobe = nullptr;
    QPushButton *m_chain = nullptr;
    QPushButton *m_checkPort = nullptr;
    QLabel *m_library = nullptr;
};

// "Other COM Port": a COM port number above the probed twelve.
class OtherCOMPortDlg : public QDialog
{
    Q_OBJECT
public:
    explicit OtherCOMPortDlg(QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }
    // The number typed, read as strtoul does (0 when it is no number).
    int port() const;

private:
    QLineEdit *m_edit = nullptr;
};

// "Connect?" before a project is opened: Yes connects, No does not; the check box asks not to be
// asked again and is read back after either button.
class CConnectBeforeDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CConnectBeforeDlg(QWidget *parent = nullptr);
    QCheckBox *rememberBox() const { return m_remember; }
    bool remember() const;
    QPushButton *yesButton() const { return m_yes; }
    QPushButton *noButton() const { return m_no; }

private:
    QCheckBox *m_remember = nullptr;
    QPushButton *m_yes = nullptr;
    QPushButton *m_no = nullptr;
};

// "Select C2 Clock Strobe Time": a slider over 1-39 with the time it stands for.
class CSetC2ClockStrobeTime : public QDialog
{
    Q_OBJECT
public:
    explicit CSetC2ClockStrobeTime(int value, QWidget *parent = nullptr);
    int value() const { return m_value; }
    QSlider *slider() const { return m_slider; }
    QLabel *timeText() const { return m_text; }

private:
    int m_value = 1;
    QSlider *m_slider = nullptr;
    QLabel *m_text = nullptr;
};

} // namespace qm::adapter
