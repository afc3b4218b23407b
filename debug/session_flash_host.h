#pragma once

#include "debug/flash_host.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qm::adapter {
struct LinkState;
}

namespace qm::debug {

/// The flash engine's session as the program wires it: each service is a hook the frame (or a
/// later controller) sets. An empty hook gives the fallback its comment states, so the download
/// road works before every controller exists. User-interface thread only.
class SessionFlashHost : public FlashHost
{
public:
    struct Hooks
    {
        /// The progress dialog; empty runs without one.
        std::function<std::unique_ptr<DownloadProgress>(const std::string &title)> progress;
        /// A Build-pane line; empty drops it.
        std::function<void(const std::string &)> buildLine;
        /// The common recovery for a target that stopped answering; empty: the text is told and
        /// the link counts as disconnected.
        std::function<void(int stringId)> targetFailure;
        /// Connects for one operation; empty: Ok when the link is connected, else "not
        /// connected".
        std::function<adapter::AdapterStatus()> connect;
        /// Empty: the link counts as disconnected.
        std::function<void()> disconnect;
        /// Connect again and identify; empty does nothing.
        std::function<void()> toggleConnect;
        std::function<void()> clearPcMark;
        std::function<void()> refreshCodeWindows;
        /// A wait that keeps the interface alive; empty returns at once.
        std::function<void(std::uint32_t ms)> wait;
        /// The run-state setter of the run control; empty keeps the value here only.
        std::function<std::uint8_t()> readRunState;
        std::function<void(std::uint8_t)> writeRunState;
    };

    /// The hooks are the caller's and outlive this host (they survive a new device record).
    SessionFlashHost(adapter::LinkState &link, Hooks &hooks);

    Hooks &hooks() { return m_hooks; }

    std::unique_ptr<DownloadProgress> createProgress(const std::string &title) override;
    void buildLine(const std::string &text) override;
    void onTargetFailure(int stringId) override;
    std::uint8_t runState() const override;
    void setRunState(std::uint8_t state) override;
    adapter::AdapterStatus connectTarget() override;
    void disconnect() override;
    void toggleConnect() override;
    void clearPcMark() override;
    void refreshCodeWindows() override;
    void waitTicks(std::uint32_t ms) override;

private:
    adapter::LinkState &m_link;
    Hooks &m_hooks;
    std::uint8_t m_runState = 1; // halted, as a connected target is left
};

} // namespace qm::debug
