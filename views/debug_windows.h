#pragma once

#include "debug/debug_window_pass.h"
#include "debug/stack_window.h"
#include "devices/target_device_record.h"
#include "views/bound_target_memory.h"
#include "views/model/symbol_tree_model.h"
#include "views/model/watch_symbol.h"
#include "views/peripheral_table_passes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFont;
class QMainWindow;

namespace qm::objfiles {
class CDisassembly;
class CSymFile;
} // namespace qm::objfiles

namespace qm::views {

class CExternalRegViewWnd;
class DebugBar;
class DeviceWindows;
class DorranWindows;
class DurnetWindows;
class VelkWindows;
class DissMemWnd;
class MemWnd;
class RnRegWnd;
class StackRegWnd;
class SymbolView;
class WatchControlBar;

// What the debug windows read of the target besides its memory, bound by the frame.
class DebugWindowsSource
{
public:
    virtual ~DebugWindowsSource() = default;
    virtual std::uint32_t pc() const = 0;
    /// R0-R7 of the register bank PSW selects, into `values`; the adapter status.
    virtual std::int32_t readRegisterBank(std::uint8_t values[8]) = 0;
    /// The connected part's record; null while none is known.
    virtual const devices::TargetDeviceRecord *device() const = 0;
    /// The stack window's contents and its edits (see DebugSession's stack window reads).
    virtual std::int32_t readStack(debug::StackWindowRead &out) = 0;
    virtual std::int32_t writeStack(const debug::StackState &edited, std::uint32_t mask) = 0;
    /// A refresh found the stack monitor's error: the user is told.
    virtual void reportStackError() = 0;
};

// What the frame hands the debug windows once, at creation: the target's memory spaces, the
// disassembler and the rest of the target. Until then the windows read as not connected.
struct DebugWindowsBinding
{
    BoundTargetMemory memory{};
    const objfiles::CDisassembly *disassembler = nullptr;
    std::shared_ptr<DebugWindowsSource> source;
};

// Where the write-back before a run sends what the windows hold, bound by the frame.
class DebugWindowsWriteBack
{
public:
    using Status = std::int32_t;
    virtual ~DebugWindowsWriteBack() = default;
    /// Internal data RAM bytes written to the target (the debugger's own copies of bytes 0-2
    /// included).
    virtual Status writeOnboardRam(std::uint32_t address, std::uint32_t count,
                                   const std::uint8_t *data) = 0;
    /// RAM bytes typed in the RAM window wait in the engine's image until these send them.
    virtual bool hasDirtyRam() const = 0;
    virtual Status flushRam() = 0;
    virtual bool hasDirtyXdata() const = 0;
    virtual Status flushXdata() = 0;
    /// The private RAM window's direct-space shadow.
    virtual bool shadowDirty() const = 0;
    virtual Status writeShadow() = 0;
    /// Edited code bytes waiting in the code image; programFlash answers 1 on success.
    virtual bool hasDirtyPages() const = 0;
    virtual Status programFlash() = 0;
    /// Scratch-pad bytes typed and not yet written; syncScratch writes the whole pad.
    virtual bool hasDirtyScratch() const = 0;
    virtual Status syncScratch() = 0;
    /// The RTC backup RAM's marked edits to the target (0 when there are none).
    virtual Status flushRtcRam() = 0;
    /// PSW as the halted core holds it (its halt copy).
    virtual Status readPsw(std::uint8_t &psw) = 0;
};

// What the refresh after a halt does about a watchpoint match, before the watches are read.
class WatchpointHaltHandler
{
public:
    virtual ~WatchpointHaltHandler() = default;
    virtual void afterHalt() = 0;
};

// What the command rules read of the debug windows.
struct DebugWindowsSnapshot
{
    bool watchVisible = false;
    bool watchBaseHex = false; ///< the active watch page shows hexadecimal
    std::vector<int> visibleMemoryWindows; ///< bar ids of the shown memory and Disassembly windows
    bool registersVisible = false;
    bool stackVisible = false;
    /// View commands of the shown CAN, trace, DMA0, ADC calibration and cache windows.
    std::vector<int> visibleTableCommands;
};

// The debug windows the frame docks for its whole life: the watch bar, the four external
// register views and the debug viewers, created from one table and hidden until asked for.
class DebugWindows
{
public:
    /// The windows are children of `frame`, which docks and deletes them.
    explicit DebugWindows(QMainWindow &frame);
    ~DebugWindows();

    // The watch bar and the external register views (docked beside the frame's own bars).
    void createBars();
    // The memory, disassembly, stack and register viewers, in the table's order.
    void createViewers();

    /// After createViewers: every memory window and the Disassembly window read and write
    /// through the binding; the Disassembly window decodes with its disassembler and follows
    /// its program counter. A later bind replaces the whole binding.
    void bind(DebugWindowsBinding binding);
    TargetMemory &targetMemory() { return m_memory; }
    /// The memory windows sized for the part: code and Disassembly to its flash (banked
    /// addresses where the part banks its code), RAM, external RAM and scratch pad to the
    /// record's sizes. A window opened by its View command takes the bound part's record first.
    void setDevice(const devices::TargetDeviceRecord &record);

    WatchControlBar *watchBar() const { return m_watch; }
    /// The external register views on "FullExtRegs.ini", "BasicExtRegs.ini",
    /// "CustomExtRegs.ini" and "MACRegs.ini", in that order; null before createBars.
    const std::array<CExternalRegViewWnd *, 4> &externalViews() const
    {
        return m_externalRegViews;
    }
    const std::vector<DebugBar *> &viewers() const { return m_viewers; }
    /// The memory window (or the Disassembly window) of a bar id; null for other ids.
    MemWnd *memoryWindow(int barId) const;
    RnRegWnd *registerWindow() const { return m_registers; }
    /// The CAN, trace, DMA0, ADC calibration and cache windows.
    PeripheralTableWindows peripheralTables() const { return m_tables; }
    DissMemWnd *disassemblyWindow() const { return m_disassembly; }
    /// The DSP memory and register windows; null before createViewers.
    DorranWindows *dorran() const { return m_dorran.get(); }
    /// The Durnet controller's flash and buffer windows; null before createViewers.
    DurnetWindows *durnet() const { return m_durnet.get(); }
    /// The Velk MTP, NVM, XREG and System Variables windows; null before createViewers.
    VelkWindows *velk() const { return m_velk.get(); }

    /// After a halt, a step, a reset or Refresh: the visible memory windows (RAM, external
    /// RAM, private RAM, code, scratch pad), the Disassembly window and the R0-R7 window are
    /// made writable and read again; the Disassembly window moves to the program counter.
    /// Returns 0, or the status of the first failed read, which ends the pass (later windows
    /// keep their contents).
    /// The View toggle of a memory or Disassembly window (by bar id): a shown window hides;
    /// otherwise it is writable only while the target is halted, shows and reads the target.
    void toggleMemoryWindow(int barId, bool halted);
    /// The same for the R0-R7 window, read through the bound register-bank reader.
    /// A failed read of the registers opens nothing and gives its status.
    std::int32_t toggleRegisterWindow(bool halted);
    /// A shown stack window hides; otherwise it reads the stack, then shows (writable only
    /// while halted). A failed read shows nothing and is returned.
    std::int32_t toggleStackWindow(bool halted);
    /// A project closed or reset: the viewers and the watch bar hide.
    void hideAll();
    StackRegWnd *stackWindow() const { return m_stack; }
    std::int32_t refreshVisible();
    /// The refresh after a halt, in its order: RAM, external RAM, private RAM, code and
    /// scratch pad, Disassembly (moved to the program counter), R0-R7. Each visible window is
    /// made writable and read; the first failed read ends the pass. `peripherals` (the chip's
    /// SFR windows) goes between the Disassembly and R0-R7 windows, `further` (the chip's
    /// indirect register windows) after it.
    /// The watchpoint step and the watch window come last, in that order.
    std::vector<debug::WindowSlot> refreshSlots(debug::WindowSlot peripherals = {},
                                                std::vector<debug::WindowSlot> further = {});
    /// Not owned; null removes it.
    void setWatchpointHaltHandler(WatchpointHaltHandler *handler) { m_watchpointHalt = handler; }
    /// The write-back before a run, in its order: RAM bytes typed since the last write-back,
    /// dirty external RAM, the private RAM shadow, the code image's dirty pages (once for the
    /// code and Disassembly windows), R0-R7 edits at the bank PSW selects. Each visible window
    /// becomes read-only when its turn comes; the first failure ends the pass. `peripherals`
    /// (the chip's SFR windows) follows R0-R7, then `further` (its indirect register windows).
    std::vector<debug::WindowSlot> writeBackSlots(std::shared_ptr<DebugWindowsWriteBack> target,
                                                  debug::WindowSlot peripherals = {},
                                                  std::vector<debug::WindowSlot> further = {});
    /// Internal RAM bytes typed in the RAM window that the next write-back sends, by address.
    /// After flash programming: the visible code, scratch-pad and Disassembly windows are
    /// read again from the target and marked as laid out by a refresh.
    void RefreshCodeMemoryWindows();
    /// After a download: every memory window's page cache is emptied, so the next move
    /// reads the target.
    void resetCaches();
    /// Once the target is gone (it stopped answering, or it was disconnected): the shown
    /// memory and Disassembly windows, the Durnet, Dorran and Velk windows among them, show
    /// their cells as unknown, the register windows (the chip's too) '?', and the shown watch
    /// pages and external register views unknown values.
    void showTargetLost();
    /// After a fill of the memory window `barId` shows (61871 code, 61875 RAM, 61956
    /// external RAM): the window reads the target again when visible, and empties its cache
    /// when hidden. A code fill does the same to the Disassembly window.
    void refreshMemoryWindow(int barId);

    /// The identified chip's windows, which are told when the target is gone; not owned.
    void setDeviceWindows(DeviceWindows *windows) { m_deviceWindows = windows; }
    /// The project window's Symbol View, which UpdateSymbolView fills; not owned.
    void setSymbolView(SymbolView *view) { m_symbolView = view; }
    /// The Symbol View rebuilt from the loaded symbols under `rootText` (the object file's
    /// path), after an object-file download and after a verify.
    void UpdateSymbolView(const std::string &rootText, const objfiles::CSymFile &symbols);
    /// The symbol a right click in the Symbol View picked, for the watch commands.
    void setWatchCandidate(const WatchCandidate &candidate) { m_watchCandidate = candidate; }
    const WatchCandidate &watchCandidate() const { return m_watchCandidate; }

    // The watch lists' hand-over with the workspace and the downloads. Pages count from 1.
    /// A list read by a project load waits until symbols are loaded.
    void SetPendingWatchList(const WatchList &list, int page);
    /// Before a save's reload: pending lists go to their pages, unless no symbols are loaded
    /// (a page would then find none of its symbols).
    void FlushPendingWatchLists(bool symbolsLoaded);
    /// A page's pending list until the window has taken it; else the page's watches.
    WatchList GetWatchList(int page) const;
    /// After a download, a verify or a reconnect: every watch (pending or shown) is looked up
    /// anew, page 1 first.
    void RebuildWatchWindow();
    /// Both pages and the pending lists are emptied.
    void ClearWatchWindow();
    int RestoreWatchListToPage(const WatchList &list, int page);

    void setShowAscii(bool showAscii);
    /// The debug-window font in the Durnet, Dorran and Velk windows.
    void setSpecialWindowsFont(const QFont &font);
    /// At the frame's close: the Durnet windows let go of the target and its images empty.
    void freeDurnetBuffers();
    /// The external register views lose their rows and any browsed path.
    void clearExternalRegisters();
    // At the program's close: the watches and the external register views are emptied.
    void clearForClose();

    DebugWindowsSnapshot snapshot() const;

private:
    void readAgain(MemWnd &w);
    std::int32_t refreshRegisters();
    std::int32_t writeBackRegisters(DebugWindowsWriteBack &target);
    // The stack window from a read: writable, the listing from SP, the monitor's fields.
    std::int32_t readStackInto(bool reportError);
    std::int32_t writeBackStack();

    QMainWindow &m_frame;
    WatchControlBar *m_watch = nullptr;
    std::array<CExternalRegViewWnd *, 4> m_externalRegViews{};
    std::vector<DebugBar *> m_viewers;
    std::vector<MemWnd *> m_memWnds; // the five primary memory windows
    DissMemWnd *m_disassembly = nullptr;
    RnRegWnd *m_registers = nullptr;
    StackRegWnd *m_stack = nullptr;
    PeripheralTableWindows m_tables;
    std::unique_ptr<DurnetWindows> m_durnet;
    std::unique_ptr<DorranWindows> m_dorran;
    std::unique_ptr<VelkWindows> m_velk;
    BoundTargetMemory m_memory;
    std::shared_ptr<DebugWindowsSource> m_source; // null until bound
    std::uint32_t m_deviceKey = 0; // family and derivative the windows were sized for, + 1
    SymbolView *m_symbolView = nullptr;
    DeviceWindows *m_deviceWindows = nullptr;
    WatchpointHaltHandler *m_watchpointHalt = nullptr;
    WatchCandidate m_watchCandidate{};
    std::array<std::optional<WatchList>, 2> m_pendingWatch;
};

} // namespace qm::views
