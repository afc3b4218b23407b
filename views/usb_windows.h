#pragma once

#include "debug/debug_window_pass.h"
#include "debug/memory_spaces.h"
#include "debug/usb_registers.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QFont;
class QMainWindow;

namespace qm::debug {
class PeripheralBus;
} // namespace qm::debug

namespace qm::views {

class PeriphWnd;
class TargetMemory;
class USBFIFOWnd;

// What the USB windows reach of the target, bound by the frame.
class UsbWindowsTarget
{
public:
    virtual ~UsbWindowsTarget() = default;
    virtual debug::PeripheralBus &bus() = 0;
    /// Shows the endpoint's FIFO state (split, single FIFO, flags) through the FIFO host;
    /// NotConnected, with nothing shown, while the target has no memory images.
    virtual std::int32_t updateFifoWindow(std::uint8_t endpoint) = 0;
    /// The FIFO contents read since the last halt are stale: the grids read them again.
    virtual void invalidateFifoImages() = 0;
};

// The USB register windows and the FIFO windows of a chip with a USB0 controller, docked on
// the frame and hidden until their View commands show them. It is also what the memory spaces
// report the FIFOs' flags and counts to. User-interface thread only.
class UsbWindows final : public debug::UsbFifoHost
{
public:
    using Status = std::int32_t;

    explicit UsbWindows(QMainWindow &frame);
    ~UsbWindows() override;
    UsbWindows(const UsbWindows &) = delete;
    UsbWindows &operator=(const UsbWindows &) = delete;

    /// The target of the reads and writes; until it is set every read fails as not connected.
    void setTarget(std::shared_ptr<UsbWindowsTarget> target) { m_target = std::move(target); }
    /// The FIFO grids' memory; not owned.
    void setTargetMemory(TargetMemory *memory);

    /// The windows of a chip with `fifoCount` endpoints, in place of any before.
    void create(int fifoCount);
    void destroy();
    bool exist() const { return !m_registers.empty(); }
    int fifoCount() const { return int(m_fifos.size()); }
    int registerWindowCount() const { return int(m_registers.size()); }
    PeriphWnd *registerWindow(int window) const;
    USBFIFOWnd *fifoWindow(int endpoint) const;
    const debug::UsbRegisterImage &image(int window) const
    {
        return m_images[std::size_t(window)];
    }

    /// The View commands of the windows shown now.
    std::vector<int> visibleCommands() const;
    /// A USB register window's View command: a shown window hides; a hidden one reads its
    /// registers while the target is halted and shows. A failed read shows '?' read-only and
    /// is returned. A command without a window does nothing.
    Status ShowUsbRegisterWindow(int command, bool halted);
    /// A FIFO window's View command, the same way: the endpoint's flags, then both FIFOs.
    Status ShowUsbFifoWindow(int command, bool halted);

    /// After a halt: the FIFO images are stale; each visible register window reads its set
    /// and each visible FIFO window its flags and FIFOs. A window without the USB clock shows
    /// '?' and the others go on; any other failure ends it. Nothing without USB windows.
    Status RefreshUsbWindows();
    /// Before a run: every register window becomes read-only, and each one with edits
    /// (shown or not) writes them with its endpoint index.
    Status WriteBackUsbRegisters();

    void hideAll();
    void setFont(const QFont &font);

    // The memory spaces' side.
    Status readUsbRegisters(std::uint8_t endpoint, std::uint8_t first, std::uint8_t last,
                            std::array<std::uint8_t, 0x40> &regs) override;
    void setInCount(std::uint8_t endpoint, int count) override;
    void setOutCount(std::uint8_t endpoint, int count) override;
    void setEndpointState(std::uint8_t endpoint, const debug::EndpointState &state) override;
    void setSingleFifoMode(std::uint8_t endpoint) override;

private:
    Status readRegisterWindow(int window);
    Status readFifoWindow(int endpoint);

    QMainWindow &m_frame;
    std::shared_ptr<UsbWindowsTarget> m_target;
    TargetMemory *m_memory = nullptr;
    std::vector<PeriphWnd *> m_registers;
    std::vector<USBFIFOWnd *> m_fifos;
    std::array<debug::UsbRegisterImage, debug::kUsbRegisterWindows> m_images{};
};

// The USB step of the refresh pass (0x81000026 lets the pass go on) and of the write-back,
// over whichever windows `windows` finds when the pass runs (null: none).
struct UsbSlots
{
    debug::WindowSlot refresh;
    debug::WindowSlot writeBack;
};
UsbSlots usbSlots(std::function<UsbWindows *()> windows);

} // namespace qm::views
