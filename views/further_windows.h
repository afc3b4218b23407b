#pragma once

#include "debug/debug_window_pass.h"
#include "debug/indirect_sfr.h"
#include "debug/peripheral_bus.h"
#include "devices/peripheral_windows.h"
#include "views/model/periph_model.h"

#include <cstdint>
#include <functional>
#include <vector>

class QMainWindow;

namespace qm::views {

class DebugBar;
class MemWnd;
class PeriphWnd;
class TargetMemory;

/// A register line's type, mask and format for its width (8, 16, 24 or 32 bits), hexadecimal or
/// decimal.
RegisterDescriptor registerOfWidth(int width, bool decimal);

// The single windows some chips add beside their peripheral set: the RTC interface and its
// backup RAM, the ADC0 calibration, DMA indirect, pulse counter, E2PROM and LIN registers, and
// family 14's ADC0 and DPWM registers behind their index pairs. Each register window shows the
// buffer its target sequence reads, one line per register; the RTC RAM viewer reads and writes
// memory spaces 40/41. User-interface thread only.
class FurtherWindows
{
public:
    FurtherWindows(QMainWindow &frame, int firstBarId);
    ~FurtherWindows();
    FurtherWindows(const FurtherWindows &) = delete;
    FurtherWindows &operator=(const FurtherWindows &) = delete;

    /// The windows of a chip's FurtherWindow bits, created hidden; the family picks the RTC
    /// layout and the LIN registers' SFRs. The ADC0 and DPWM windows are made once a run.
    void create(std::uint8_t further, int family);
    /// The chip's windows go. ADC0 and DPWM stay, hidden and out of use, their edits dropped, so
    /// nothing typed for one chip reaches another.
    void destroy();
    /// What the RTC RAM viewer reads and writes (spaces 40/41); not owned, null reads as not
    /// connected.
    void setTargetMemory(TargetMemory *memory);

    /// The window a View command shows; null when the identified chip has none.
    DebugBar *windowForCommand(int command) const;
    /// The chip's windows, in menu order.
    std::vector<DebugBar *> windows() const;
    std::vector<int> visibleCommands() const;
    /// A project closed or reset: every window hides but the E2PROM window.
    void hideAll();

    /// The View command: a shown window hides without reading. A hidden one shows; while the
    /// target is halted it is read first and, when the read succeeds, takes edits; a failed
    /// read shows '?' read-only until a read succeeds. Returns the read's status; a command
    /// without a window does nothing.
    std::int32_t toggle(int command, debug::PeripheralBus &bus, bool halted);

    // The passes' steps; each visible window is made writable and read, the first failure ends
    // the step. The write-back sends the edits of every window that has them, shown or not, and
    // makes the windows read-only.
    /// The ADC0 and DPWM windows (step 5).
    std::int32_t refreshIndirectPairs(debug::PeripheralBus &bus);
    /// RTC, RTC RAM, ADC0 calibration, DMA indirect, pulse counter, LIN and E2PROM (step 6).
    std::int32_t refreshRegisters(debug::PeripheralBus &bus);
    /// ADC0 and DPWM, RTC, ADC0 calibration, DMA indirect, pulse counter, LIN, E2PROM (step 10).
    std::int32_t writeBack(debug::PeripheralBus &bus);

private:
    struct Window;
    Window *find(int command) const;
    void makeWindow(devices::FurtherKind kind, int command, const char *title,
                    std::vector<Window> &into);
    std::int32_t read(Window &w, debug::PeripheralBus &bus);
    std::int32_t write(Window &w, debug::PeripheralBus &bus);

    QMainWindow &m_frame;
    TargetMemory *m_memory = nullptr;
    int m_firstBarId;
    int m_family = -1;
    bool m_pairsInUse = false;
    std::vector<Window> m_windows;     // the chip's, in menu order
    std::vector<Window> m_pairWindows; // ADC0 and DPWM, once a run
    MemWnd *m_rtcRam = nullptr;
};

// The passes' slots of whichever chip's windows `windows` gives when the pass runs (null: none):
// step 5 and step 6 of the refresh, step 10 of the write-back.
struct FurtherSlots
{
    std::vector<debug::WindowSlot> refresh;
    std::vector<debug::WindowSlot> writeBack;
};
FurtherSlots furtherWindowSlots(std::function<FurtherWindows *()> windows,
                                debug::PeripheralBus &bus);

} // namespace qm::views
