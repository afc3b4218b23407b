#pragma once

#include "views/bound_target_memory.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QMainWindow;

namespace qm::objfiles {
class CDisassembly;
} // namespace qm::objfiles

namespace qm::views {

class CExternalRegViewWnd;
class DebugBar;
class DissMemWnd;
class MemWnd;
class RnRegWnd;
class WatchControlBar;

// What the frame hands the debug windows once, at creation: the target's memory spaces, the
// disassembler and the program counter. An empty member reads as "not there".
struct DebugWindowsBinding
{
    BoundTargetMemory memory{};
    const objfiles::CDisassembly *disassembler = nullptr;
    std::function<std::uint32_t()> pc{};
    /// R0-R7 of the register bank PSW selects, into `values`; the adapter status.
    std::function<std::int32_t(std::uint8_t values[8])> readRegisterBank{};
};

// What the command rules read of the debug windows.
struct DebugWindowsSnapshot
{
    bool watchVisible = false;
    std::vector<int> visibleMemoryWindows; ///< bar ids of the shown memory and Disassembly windows
    bool registersVisible = false;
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

    /// After createViewers: every memory window and the Disassembly window read and write
    /// through the binding; the Disassembly window decodes with its disassembler and follows
    /// its program counter. A later bind replaces the whole binding.
    void bind(DebugWindowsBinding binding);
    TargetMemory &targetMemory() { return m_memory; }

    WatchControlBar *watchBar() const { return m_watch; }
    const std::vector<DebugBar *> &viewers() const { return m_viewers; }
    /// The memory window (or the Disassembly window) of a bar id; null for other ids.
    MemWnd *memoryWindow(int barId) const;
    RnRegWnd *registerWindow() const { return m_registers; }
    DissMemWnd *disassemblyWindow() const { return m_disassembly; }

    /// After a halt, a step, a reset or Refresh: the visible memory windows (RAM, external
    /// RAM, private RAM, code, scratch pad), the Disassembly window and the R0-R7 window are
    /// made writable and read again; the Disassembly window moves to the program counter.
    /// Returns 0, or the status of the first failed read, which ends the pass (later windows
    /// keep their contents).
    /// The View toggle of a memory or Disassembly window (by bar id): a shown window hides;
    /// otherwise it is writable only while the target is halted, shows and reads the target.
    void toggleMemoryWindow(int barId, bool halted);
    /// The same for the R0-R7 window, read through the bound register-bank reader.
    void toggleRegisterWindow(bool halted);
    std::int32_t refreshVisible();
    /// After flash programming: the visible code, scratch-pad and Disassembly windows are
    /// read again from the target and marked as laid out by a refresh.
    void RefreshCodeMemoryWindows();
    /// After a download: every memory window's page cache is emptied, so the next move
    /// reads the target.
    void resetCaches();
    /// After a fill of the memory window `barId` shows (61871 code, 61875 RAM, 61956
    /// external RAM): the window reads the target again when visible, and empties its cache
    /// when hidden. A code fill does the same to the Disassembly window.
    void refreshMemoryWindow(int barId);

    void setShowAscii(bool showAscii);
    void clearExternalRegisters();
    // At the program's close: the watches and the external register views are emptied.
    void clearForClose();

    DebugWindowsSnapshot snapshot() const;

private:
    void readAgain(MemWnd &w);

    QMainWindow &m_frame;
    WatchControlBar *m_watch = nullptr;
    std::array<CExternalRegViewWnd *, 4> m_externalRegViews{};
    std::vector<DebugBar *> m_viewers;
    std::vector<MemWnd *> m_memWnds; // the five primary memory windows
    DissMemWnd *m_disassembly = nullptr;
    RnRegWnd *m_registers = nullptr;
    BoundTargetMemory m_memory;
    std::function<std::uint32_t()> m_pc;
    std::function<std::int32_t(std::uint8_t values[8])> m_readRegisterBank;
};

} // namespace qm::views
