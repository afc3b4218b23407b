#pragma once

#include "debug/debug_window_pass.h"
#include "devices/peripheral_windows.h"
#include "views/model/periph_model.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QMainWindow;

namespace qm::devices {
struct TargetDeviceRecord;
} // namespace qm::devices

namespace qm::views {

class DebugBar;
class DebugWindows;
class FurtherWindows;
class MemWnd;
class PeriphWnd;
class TargetMemory;
class UsbWindows;

// The register line a peripheral window shows for a descriptor of the chip tables.
RegisterDescriptor toRegisterDescriptor(const devices::RegisterDescriptor &descriptor);

// What the peripheral windows' refresh and write-back go through, bound by the frame.
class PeripheralPassTarget
{
public:
    using Status = std::int32_t;
    using PageImage = std::array<std::uint8_t, 128>; ///< byte k: the SFR at 0x80 + k
    virtual ~PeripheralPassTarget() = default;
    virtual std::uint32_t pc() const = 0;
    /// The halt snapshot of `page` (256: the page current at the halt), read at most once in a
    /// refresh pass; `image` points at it on success.
    virtual Status readPage(std::uint16_t page, const PageImage *&image) = 0;
    /// Writes the edited registers and clears the flag of each one written.
    virtual Status writeFields(std::span<debug::RegisterFieldWrite> items) = 0;
};

// The windows of the identified chip: one register window per peripheral of its set, and the
// further windows some chips add (RTC, LIN, E2PROM, ADC and DPWM, DMA indirect, USB registers
// and FIFOs). All are docked on the frame, created hidden, and live until another chip is
// identified or the frame goes.
class DeviceWindows
{
public:
    explicit DeviceWindows(QMainWindow &frame);
    ~DeviceWindows();
    DeviceWindows(const DeviceWindows &) = delete;
    DeviceWindows &operator=(const DeviceWindows &) = delete;

    /// Selects the chip's windows. The chip identified last keeps its windows; another chip
    /// first loses the previous one's. False when the table does not list the chip: then it
    /// has no peripheral windows, and the next selection tries again.
    bool select(std::uint16_t family, std::uint8_t derivative);
    /// Every peripheral and further window of the previous chip goes, the USB windows too;
    /// the last identification is forgotten.
    void DestroyPeripheralWindows();

    int count() const { return int(m_windows.size()); }
    PeriphWnd *window(int index) const;
    /// The window the View command shows; null when the chip has none for it.
    PeriphWnd *windowForCommand(int command) const;
    /// The View commands of the peripheral windows shown now.
    std::vector<int> visibleCommands() const;
    /// A shown window hides; otherwise it shows, writable only while the target is halted.
    void toggle(int command, bool halted);
    /// The View command of a peripheral window: a shown window hides without reading; a
    /// hidden one reads each of its pages (its page list, then 256) and shows the values, the
    /// program counter window its PC too. A failed read is returned and the window stays
    /// hidden. A command without a window does nothing.
    std::int32_t ShowPagedSfrWindow(int command, PeripheralPassTarget &target, bool halted);

    /// The window that shows the program counter; null when the chip's windows have none.
    PeriphWnd *programCounterWindow() const { return m_pcWindow; }
    bool anyVisible() const;
    /// A project closed or reset: every chip window hides, but the E2PROM window.
    void hideAll();
    /// The target is gone: the register windows show '?' until a refresh of a halted target
    /// makes them writable, and the shown RTC RAM viewer its cells unknown.
    void showTargetLost();
    /// After a halt: the program counter window takes the PC, then each visible window is
    /// made writable and takes its pages' snapshots, its page list first and the unpaged
    /// registers last. The first failed read ends it and is returned.
    std::int32_t refreshVisible(PeripheralPassTarget &target);
    /// Before a run: every window becomes read-only, and each one with edits writes them,
    /// shown or not. The first failure ends it; that window keeps its edited flag.
    std::int32_t writeBack(PeripheralPassTarget &target);

    /// The further windows of the chip (RTC, RTC RAM, ADC0 calibration, LIN, E2PROM, DMA
    /// indirect, pulse counter, ADC0 and DPWM), in menu order.
    std::vector<DebugBar *> furtherWindows() const;
    FurtherWindows &further() const { return *m_further; }
    /// The USB register and FIFO windows, which a chip without USB has none of.
    UsbWindows &usb() const { return *m_usb; }
    int usbFifoCount() const;
    /// The memory the FIFO windows and the RTC RAM viewer read; not owned.
    void setTargetMemory(TargetMemory *memory);

private:
    void createFurtherWindows(const devices::PeripheralWindowSet &set, std::uint16_t family);
    void dock(DebugBar *bar);

    QMainWindow &m_frame;
    int m_lastFamily = -1;
    int m_lastDerivative = -1;
    std::vector<PeriphWnd *> m_windows;
    PeriphWnd *m_pcWindow = nullptr;
    std::vector<int> m_commands; // the View command of each window, 0 beyond the 25th
    std::unique_ptr<FurtherWindows> m_further;
    std::unique_ptr<UsbWindows> m_usb;
};

// The refresh and write-back steps of the peripheral windows of whichever chip `windows` holds
// when the pass runs (null: none).
struct PeripheralSlots
{
    debug::WindowSlot refresh;
    debug::WindowSlot writeBack;
};
PeripheralSlots peripheralSlots(std::function<DeviceWindows *()> windows,
                                std::shared_ptr<PeripheralPassTarget> target);

// What the memory windows take of an identified chip: the code and Disassembly windows the
// code size and the banked display, the RAM windows their sizes, the scratch pad its range.
void sizeMemoryWindows(DebugWindows &windows, const devices::TargetDeviceRecord &record);

} // namespace qm::views
