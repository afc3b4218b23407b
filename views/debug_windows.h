#pragma once

#include <array>
#include <vector>

class QMainWindow;

namespace qm::views {

class CExternalRegViewWnd;
class DebugBar;
class MemWnd;
class WatchControlBar;

// What the command rules read of the debug windows.
struct DebugWindowsSnapshot
{
    bool watchVisible = false;
};

// The debug windows the frame docks for its whole life: the watch bar, the four external
// register views and the debug viewers, created from one table and hidden until asked for.
class DebugWindows
{
public:
    /// The windows are children of `frame`, which docks and deletes them.
    explicit DebugWindows(QMainWindow &frame);

    // The watch bar and the external register views (docked beside the frame's own bars).
    void createBars();
    // The memory, disassembly, stack and register viewers, in the table's order.
    void createViewers();

    WatchControlBar *watchBar() const { return m_watch; }
    const std::vector<DebugBar *> &viewers() const { return m_viewers; }

    void setShowAscii(bool showAscii);
    void clearExternalRegisters();
    // At the program's close: the watches and the external register views are emptied.
    void clearForClose();

    DebugWindowsSnapshot snapshot() const;

private:
    QMainWindow &m_frame;
    WatchControlBar *m_watch = nullptr;
    std::array<CExternalRegViewWnd *, 4> m_externalRegViews{};
    std::vector<DebugBar *> m_viewers;
    std::vector<MemWnd *> m_memWnds; // the five primary memory windows
};

} // namespace qm::views
