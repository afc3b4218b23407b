#pragma once

#include "debug/download_services.h"
#include "debug/flash_host.h"

namespace qm::debug {

/// The flash engine's host in the program: the session's part (run state, PC mark, connect,
/// recovery) and the frame's part (progress, Build pane, waits, the Connect command, the code
/// windows) of the download road's services. User-interface thread only.
class SessionFlashHost : public FlashHost
{
public:
    /// Both outlive this host.
    SessionFlashHost(DownloadSession &session, const DownloadServices &services);

    std::unique_ptr<DownloadProgress> createProgress(const std::string &title) override;
    void buildLine(const std::string &text) override;
    void onTargetFailure(int stringId) override;
    std::uint8_t runState() const override;
    void setRunState(std::uint8_t state) override;
    adapter::AdapterStatus connectTarget() override;
    void disconnect() override;
    void toggleConnect() override;
    int askHardwareReset() override { return m_services.frame.askHardwareReset(); }
    void clearPcMark() override;
    void refreshCodeWindows() override;
    void waitTicks(std::uint32_t ms) override;

private:
    DownloadSession &m_session;
    DownloadServices m_services;
};

} // namespace qm::debug
