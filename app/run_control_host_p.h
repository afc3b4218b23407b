#pragma once

#include "debug/run_control.h"

#include <memory>

class QWidget;

namespace qm::adapter {
class CResetDlg;
} // namespace qm::adapter
namespace qm::debug {
class DebugSession;
} // namespace qm::debug
namespace qm::editor {
class DocumentManager;
} // namespace qm::editor
namespace qm::platform {
class BusyPump;
} // namespace qm::platform
namespace qm::toolchain {
class BuildManager;
} // namespace qm::toolchain

namespace qm::app {

class CommandHub;
class ConnectCommands;

// The run control's host in the window: the waits through the frame's busy pump, the marks of
// the documents, the recovery's message, the Reset's wait dialog and the debug-mode button.
class WindowRunHost final : public debug::RunControlHost
{
public:
    struct Parts
    {
        QWidget &window; ///< owns the Reset's wait dialog
        debug::DebugSession &debug;
        editor::DocumentManager &documents;
        ConnectCommands &connect;
        CommandHub &hub;
        toolchain::BuildManager &build;
        platform::BusyPump &pump;
    };
    explicit WindowRunHost(Parts parts);
    ~WindowRunHost() override;

    void clearPcMark() override;
    bool checkSourceUnchanged() override;
    void applyDeviceDebugMode() override;
    void onTargetFailure() override;
    void showDebugMode(bool online) override;
    void showResetProgress(const std::string &text) override;
    void pumpMessages() override;
    void waitTicks(int ms) override;
    bool waitUntil(const std::function<bool()> &done, int timeoutMs) override;

    /// The Reset's wait dialog while it is up.
    adapter::CResetDlg *resetDialog() const { return m_resetDialog.get(); }

private:
    Parts m_parts;
    std::unique_ptr<adapter::CResetDlg> m_resetDialog;
};

} // namespace qm::app
