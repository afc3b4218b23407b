#pragma once

#include "adapter/boot_console.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace qm::adapter {

class AdapterConnection;

// "Boot Load Commands": the bootloader console. Its rules are BootConsole's; the widgets
// bind its fields.
class CBootLoadDlg : public QDialog
{
    Q_OBJECT
public:
    CBootLoadDlg(TargetLink &link, ConnectRoad &road, QWidget *parent = nullptr);

    void OnConnect();
    void OnSendCommand();
    void OnSelchangeCommand();
    void OnBrowse();
    void OnExit();

    const BootConsole &console() const { return m_console; }
    QComboBox *baudList() const { return m_baud; }
    QComboBox *commandList() const { return m_command; }
    QLineEdit *transmitEdit() const { return m_transmit; }
    QLineEdit *receiveEdit() const { return m_receive; }
    QLineEdit *fileEdit() const { return m_file; }
    QLineEdit *checksumEdit() const { return m_checksum; }
    QPushButton *browseButton() const { return m_browse; }

private:
    void showFields();

    BootConsole m_console;
    QComboBox *m_baud = nullptr;
    QComboBox *m_command = nullptr;
    QLineEdit *m_transmit = nullptr;
    QLineEdit *m_receive = nullptr;
    QLineEdit *m_file = nullptr;
    QLineEdit *m_checksum = nullptr;
    QPushButton *m_browse = nullptr;
};

/// The bootloader console over the program's link, modal; it connects nothing first.
int runBootLoadConsole(AdapterConnection &connection, QWidget *parent);

} // namespace qm::adapter
