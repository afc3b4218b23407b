#pragma once

#include "views/model/target_memory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QFont;
class QMainWindow;

namespace qm::views {

class MemWnd;

// What the Durnet windows reach of the target, bound by the frame.
class DurnetTarget
{
public:
    using Status = std::int32_t;
    virtual ~DurnetTarget() = default;
    /// A flash edit waits to be programmed.
    virtual bool flashModified() const = 0;
    /// Programs the edited flash pages; a failure has been shown.
    virtual Status programFlash() = 0;
    /// The host images back to their start (nothing pending).
    virtual void freeBuffers() = 0;
};

// The Durnet Ethernet controller's memory windows "Durnet Flash", "Durnet TX Buffer" and
// "Durnet RX Buffer", created hidden with the frame and opened by their commands. (Its four
// external register views are the debug windows' own.)
class DurnetWindows
{
public:
    enum Memory { Flash = 0, Transmit = 1, Receive = 2 }; ///< the commands' order
    static constexpr int kMemoryCount = 3;
    static constexpr int kFlashBarId = 33238;
    static constexpr int kReceiveBarId = 33240;
    static constexpr int kTransmitBarId = 33239;

    DurnetWindows(QMainWindow &frame, TargetMemory &memory);
    ~DurnetWindows();
    void setTarget(std::shared_ptr<DurnetTarget> target) { m_target = std::move(target); }

    /// Makes the windows, hidden: 0, or -1 when one could not be made.
    int CreateDurnetWindows();
    void FreeDurnetBuffers();

    MemWnd *memoryWindow(int memory) const { return m_memory[std::size_t(memory)]; }
    /// The View command: toggles the window (read-only while `busy`) and reads the controller
    /// when it is shown.
    void toggleMemoryWindow(int memory, bool busy);
    /// The shown memory windows, in the commands' order.
    std::vector<int> visibleMemoryWindows() const;

    /// Refresh after a halt and write-back before a run: visible windows only.
    std::int32_t RefreshDurnetWindows();
    std::int32_t WriteBackDurnetWindows();

    void SetDurnetWindowsFont(const QFont &font);
    void SetDurnetWindowsShowAscii(bool show);

private:
    QMainWindow &m_frame;
    TargetMemory &m_targetMemory;
    std::array<MemWnd *, kMemoryCount> m_memory{};
    std::shared_ptr<DurnetTarget> m_target;
};

} // namespace qm::views
