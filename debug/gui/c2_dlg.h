#pragma once

#include "debug/c2_console.h"
#include "debug/gui/console_widgets.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;

namespace qm::adapter {
class ToolHost;
class TargetLink;
}

namespace qm::debug::gui {

/// "C2" (dialog 195): the C2 console. Its rules are C2Console's; the widgets bind its fields.
/// Controls carry their dialog ids as object names.
class CC2Dlg : public QDialog
{
    Q_OBJECT
public:
    CC2Dlg(adapter::ToolHost &tools, adapter::TargetLink &link, QWidget *parent = nullptr);

    /// Runs the console modally over the program's link.
    static int run(adapter::ToolHost &tools, adapter::TargetLink &link, QWidget *parent);

    void OnSendCommand();
    void OnSelchangeCommand();
    void OnReadSfr();
    void OnWriteSfr();
    void OnBrowse();
    void OnDownload();

    const C2Console &console() const { return m_console; }

private:
    void showIndirectChoice();

    adapter::ToolHost &m_tools;
    C2Console m_console;
    QComboBox *m_command;
    QLineEdit *m_transmit;
    QLineEdit *m_receive;
    QLineEdit *m_address;
    QLineEdit *m_count;
    QLineEdit *m_page;
    QRadioButton *m_registerChoice;
    QRadioButton *m_sfrChoice;
    QComboBox *m_dataRegister;
    QLineEdit *m_indirectSfr;
    QLineEdit *m_sfrAddress;
    QLineEdit *m_sfrValue;
    QLineEdit *m_file;
    QProgressBar *m_progress;
    ConsoleProgressBar m_progressBar;
};

} // namespace qm::debug::gui
