#pragma once

#include "debug/gui/console_widgets.h"
#include "debug/raw_console.h"

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;

namespace qm::adapter {
class ToolHost;
}

namespace qm::debug {
class DebugSession;
}

namespace qm::debug::gui {

/// "Firmware Command I/F" (dialog 150): the firmware command console. Its rules are
/// RawConsole's; the widgets bind its fields. Controls carry their dialog ids as object names.
class Raw : public QDialog
{
    Q_OBJECT
public:
    Raw(adapter::ToolHost &tools, std::unique_ptr<RawConsole> console,
        const DebugSession &session, QWidget *parent = nullptr);

    /// Runs the session's console modally; says why when there is no target.
    static int run(adapter::ToolHost &tools, DebugSession &session, QWidget *parent);

    void OnSendCommand();
    void OnSelchangeCommand();
    void OnDownload();
    void OnBrowse();
    void OnMassErase();
    void OnUserErase();

    const RawConsole &console() const { return *m_console; }

private:
    void showFields();

    adapter::ToolHost &m_tools;
    const DebugSession &m_session;
    std::unique_ptr<RawConsole> m_console;
    QComboBox *m_command;
    QComboBox *m_register;
    QComboBox *m_state;
    QCheckBox *m_registerOn;
    QCheckBox *m_stateOn;
    QLineEdit *m_transmit;
    QLineEdit *m_receive;
    QLineEdit *m_returnCode;
    QLineEdit *m_file;
    QProgressBar *m_progress;
    ConsoleProgressBar m_progressBar;
};

} // namespace qm::debug::gui
