#pragma once

#include "adapter/connect_road.h"
#include "adapter/status_codes.h"
#include "debug/download_progress.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qm::debug {

/// What the flash engine needs of the session around it. The debug session provides the real
/// one (progress dialog, Build pane, run state, connect road); tests record. Message boxes go
/// through platform's MessageBox service, not through here. User-interface thread only.
class FlashHost
{
public:
    virtual ~FlashHost() = default;

    /// A progress display titled `title`, shown until the returned object is destroyed; null
    /// runs the operation without one.
    virtual std::unique_ptr<DownloadProgress> createProgress(const std::string &title) = 0;
    /// One line for the Build pane.
    virtual void buildLine(const std::string &text) = 0;
    /// The common recovery for a target that stopped answering: tells `stringId`'s text and
    /// disconnects.
    virtual void onTargetFailure(int stringId) = 0;
    virtual std::uint8_t runState() const = 0;
    virtual void setRunState(std::uint8_t state) = 0;
    /// Connects for one operation (connect road); the status of the connect.
    virtual adapter::AdapterStatus connectTarget() = 0;
    /// Disconnects (the Disconnect command's handler).
    virtual void disconnect() = 0;
    /// Connects again and identifies the part.
    virtual void toggleConnect() = 0;
    /// After repeated flash failures: asks whether to reset the hardware and does so when the
    /// user agrees; 1 when the target answers again, else 0.
    virtual int askHardwareReset() = 0;
    /// The execution mark leaves the source view (the PC line itself is kept).
    virtual void clearPcMark() = 0;
    /// The code memory and disassembly windows show the target again.
    virtual void refreshCodeWindows() = 0;
    /// Waits ms with the interface alive (pumps events).
    virtual void waitTicks(std::uint32_t ms) = 0;
    /// The adapter takes block writes and page CRCs; otherwise bytes go one at a time through
    /// the flash data register and pages are read back. Optional: synchronised by default.
    virtual bool adapterSynchronised() const { return true; }
};

// The run states the engine sets are the adapter's bytes.
namespace runstate = adapter::runstate;

inline constexpr int kTargetFailedString = 62069;

} // namespace qm::debug
