/*
 * Declares the JTAG console dialog and the function that runs it modally. The dialog owns a
 * JtagConsole built on the caller's link and road, and its public slots each carry one button
 * press from the widgets to that console and back. The accessors expose the widgets themselves, so
 * a caller can fill fields and call a slot directly without a click.
 */
#pragma once

#include "adapter/jtag_console.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLineEdit;

namespace qm::adapter {

class AdapterConnection;

// "JTAG Interface": the JTAG console. Its rules are JtagConsole's; the widgets bind its fields.
class CJtagdlg : public QDialog
{
    Q_OBJECT
public:
    CJtagdlg(TargetLink &link, ConnectRoad &road, QWidget *parent = nullptr);

    // These take their input from the widgets, so the fields and lists must be set before a call.
    void OnReadDeviceId();
    void OnReadXsfr();
    void OnWriteXsfr();
    void OnIrScan();
    void OnDrScan();
    void OnStartupMacro();
    void OnResetJtag();

    QLineEdit *manufacturerEdit() const { return m_manufacturer; }
    QLineEdit *partNumberEdit() const { return m_partNumber; }
    QLineEdit *versionEdit() const { return m_version; }
    QLineEdit *addressEdit() const { return m_address; }
    QLineEdit *valueEdit() const { return m_value; }
    QLineEdit *scanBitsEdit() const { return m_scanBits; }
    QLineEdit *scanDataEdit() const { return m_scanData; }
    QComboBox *drAddressList() const { return m_drAddress; }
    QComboBox *clockList() const { return m_clock; }
    QComboBox *stateList() const { return m_state; }
    /// Radix choices: ids are JtagConsole::Radix values.
    QButtonGroup *addressRadix() const { return m_addressRadix; }
    QButtonGroup *valueRadix() const { return m_valueRadix; }
    QButtonGroup *scanRadix() const { return m_scanRadix; }

private:
    // The byte made from the current state and clock selections, worked out afresh on each call.
    std::uint8_t stateClock() const;

    // Held by value, so it lives exactly as long as the dialog.
    JtagConsole m_console;
    QLineEdit *m_manufacturer = nullptr;
    QLineEdit *m_partNumber = nullptr;
    QLineEdit *m_version = nullptr;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_value = nullptr;
    QLineEdit *m_scanBits = nullptr;
    QLineEdit *m_scanData = nullptr;
    QComboBox *m_drAddress = nullptr;
    QComboBox *m_clock = nullptr;
    QComboBox *m_state = nullptr;
    // Created while the constructor lays out the rows, not in its initializer list, hence null
    // until then.
    QButtonGroup *m_addressRadix = nullptr;
    QButtonGroup *m_valueRadix = nullptr;
    QButtonGroup *m_scanRadix = nullptr;
};

/// The JTAG console over the program's link, modal.
int runJtagConsole(AdapterConnection &connection, QWidget *parent);

} // namespace qm::adapter
