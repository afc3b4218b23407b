/*
 * Creates the register and FIFO windows of a USB chip and moves data between them and the target.
 * A window's position in its vector is also its index in the device tables and, for FIFO windows,
 * the endpoint number. Register bytes are read into m_images and passed to the window, and edits
 * go back through WriteBackUsbRegisters. For a FIFO window the target first updates the endpoint,
 * whose flags come back through the host methods near the end, and then the grids read memory.
 * usbSlots hooks refresh and write-back into the debugger's passes.
 */
#include "usb_windows.h"

#include "debug/peripheral_bus.h"
#include "debug/peripheral_item.h"
#include "devices/usb_register_windows.h"
#include "views/device_windows.h"
#include "views/periph_wnd.h"
#include "views/usb_fifo_wnd.h"

#include <QMainWindow>

#include <algorithm>

namespace qm::views {

namespace {

// Bar ids of their own, beside the chip's other windows'.
constexpr int UsbRegisterBarBase = 63200;
constexpr int UsbFifoBarBase = 63300;
// Used for the register windows only; USBFIFOWnd passes its own size to its base.
constexpr int WindowSize = 150;

constexpr std::int32_t ClockOff = debug::DebugWindowPass::ClockOff;

std::int32_t notConnected()
{
    return adapter::status::NotConnected;
}

// A window that cannot be read shows '?' until a read succeeds.
template<typename Wnd>
void showRead(Wnd &w, std::int32_t status)
{
    // Works in both directions: a negative status locks the window, and a later successful read
    // makes it editable again.
    w.SetReadOnly(status < 0);
}

} // namespace

UsbWindows::UsbWindows(QMainWindow &frame)
    : m_frame(frame)
{ }

// The frame deletes its children, the windows among them.
UsbWindows::~UsbWindows() = default;

void UsbWindows::setTargetMemory(TargetMemory *memory)
{
    // Kept as well as passed on, because create hands it to FIFO windows built later.
    m_memory = memory;
    for (USBFIFOWnd *w : m_fifos)
        w->setTargetMemory(memory);
}

// Calling destroy first makes a second call replace the windows instead of adding to them. The
// frame is the parent of each window; the vectors hold plain pointers for lookup.
void UsbWindows::create(int fifoCount)
{
    destroy();
    const int registerWindows = devices::usbRegisterWindowCount(fifoCount);
    for (int i = 0; i < registerWindows; ++i) {
        const devices::UsbRegisterWindowDef def = devices::usbRegisterWindow(i);
        auto *bar = new PeriphWnd(UsbRegisterBarBase + i,
                                  QString::fromUtf8(def.title.data(), int(def.title.size())),
                                  WindowSize, &m_frame);
        for (const devices::RegisterDescriptor &r : def.registers)
            bar->AddRegisterItem(toRegisterDescriptor(r));
        bar->RecalcLayout();
        bar->SetReadOnly(true);
        m_frame.addDockWidget(Qt::RightDockWidgetArea, bar);
        bar->hide();
        m_registers.push_back(bar);
    }
    // No more than four FIFO windows are made: a fifoCount of 6 gives endpoints 0 to 3, with bar
    // ids 63300 to 63303.
    for (int i = 0; i < std::min(fifoCount, 4); ++i) {
        const devices::UsbFifoWindowDef def = devices::usbFifoWindow(i);
        auto *fifo = new USBFIFOWnd(UsbFifoBarBase + i,
                                    QString::fromUtf8(def.title.data(), int(def.title.size())),
                                    &m_frame);
        fifo->SetAddressLabel("Offset:");
        fifo->SetEndpointName(std::string(def.endpointName));
        fifo->SetReadSpaces(def.inSpace, def.outSpace);
        fifo->SetWindowId(UsbFifoBarBase + i);
        fifo->SetAddressDigits(def.addressDigits);
        fifo->SetDigitsPerCell(2);
        fifo->SetCellWidth(1);
        fifo->SetStartAddress(0);
        fifo->SetFifoSizes(std::uint32_t(def.bytes), std::uint32_t(def.bytes));
        fifo->setTargetMemory(m_memory);
        fifo->SetReadOnly(true);
        m_frame.addDockWidget(Qt::RightDockWidgetArea, fifo);
        fifo->hide();
        m_fifos.push_back(fifo);
    }
    // The new windows must not be paired with register bytes read for earlier ones.
    m_images = {};
}

// Deleting a child widget also removes it from its parent, so the frame does not delete it again.
// The vectors must be cleared afterwards, since exist(), the counts and the lookups all rest on
// them.
void UsbWindows::destroy()
{
    for (PeriphWnd *w : m_registers)
        delete w;
    for (USBFIFOWnd *w : m_fifos)
        delete w;
    m_registers.clear();
    m_fifos.clear();
}

PeriphWnd *UsbWindows::registerWindow(int window) const
{
    return window >= 0 && window < registerWindowCount() ? m_registers[std::size_t(window)]
                                                         : nullptr;
}

USBFIFOWnd *UsbWindows::fifoWindow(int endpoint) const
{
    return endpoint >= 0 && endpoint < fifoCount() ? m_fifos[std::size_t(endpoint)] : nullptr;
}

std::vector<int> UsbWindows::visibleCommands() const
{
    std::vector<int> out;
    for (int i = 0; i < registerWindowCount(); ++i) {
        if (m_registers[std::size_t(i)]->isVisible())
            out.push_back(devices::usbRegisterWindow(i).command);
    }
    for (int i = 0; i < fifoCount(); ++i) {
        if (m_fifos[std::size_t(i)]->isVisible())
            out.push_back(devices::usbFifoWindow(i).command);
    }
    return out;
}

// The index must be valid, as it is not tested here. After a failed read the window is only
// locked; no new values are passed to it.
UsbWindows::Status UsbWindows::readRegisterWindow(int window)
{
    PeriphWnd &w = *m_registers[std::size_t(window)];
    debug::UsbRegisterImage &image = m_images[std::size_t(window)];
    const Status r = m_target ? debug::ReadUsbRegisterWindow(m_target->bus(), window, image)
                              : notConnected();
    showRead(w, r);
    if (r >= 0) {
        // The window takes 256 bytes, so the register set is copied to the front and whatever it
        // does not cover stays 0.
        std::array<std::uint8_t, 256> sfrImage{};
        std::copy(image.begin(), image.end(), sfrImage.begin());
        w.UpdateFromSfrImage(sfrImage);
    }
    return r;
}

UsbWindows::Status UsbWindows::readFifoWindow(int endpoint)
{
    USBFIFOWnd &w = *m_fifos[std::size_t(endpoint)];
    const Status r = m_target ? m_target->updateFifoWindow(std::uint8_t(endpoint))
                              : notConnected();
    if (r == notConnected()) {
        // Without a connection the grids are still refreshed, so that they show the failed read
        // instead of old bytes.
        w.UpdateAll();
        return r;
    }
    const Status grids = w.UpdateAll();
    // Set last, because new endpoint flags cause a Relayout, which puts the layout flag back to 0.
    w.SetLayoutFlag(1);
    // A failure to update the endpoint takes precedence; the grids' status is returned only when
    // that update succeeded.
    return r < 0 ? r : grids;
}

UsbWindows::Status UsbWindows::ShowUsbRegisterWindow(int command, bool halted)
{
    for (int i = 0; i < registerWindowCount(); ++i) {
        if (devices::usbRegisterWindow(i).command != command)
            continue;
        PeriphWnd &w = *m_registers[std::size_t(i)];
        if (w.isVisible()) {
            w.hide();
            return 0;
        }
        // Reading comes before show, so the window opens with its new contents. While the target
        // runs nothing is read, and the window opens locked with its last values.
        const Status r = halted ? readRegisterWindow(i) : 0;
        if (!halted)
            w.SetReadOnly(true);
        w.show();
        return r;
    }
    return 0;
}

UsbWindows::Status UsbWindows::ShowUsbFifoWindow(int command, bool halted)
{
    for (int i = 0; i < fifoCount(); ++i) {
        if (devices::usbFifoWindow(i).command != command)
            continue;
        USBFIFOWnd &w = *m_fifos[std::size_t(i)];
        if (w.isVisible()) {
            w.hide();
            return 0;
        }
        w.SetLayoutFlag(0);
        w.show();
        // A running target's controller is not read: the window shows what it last held.
        if (!halted)
            return 0;
        // The images may hold a FIFO of an earlier halt whose refresh did not get this far.
        if (m_target)
            m_target->invalidateFifoImages();
        return readFifoWindow(i);
    }
    return 0;
}

UsbWindows::Status UsbWindows::RefreshUsbWindows()
{
    if (!exist())
        return 0;
    // This must precede the reads below, or readFifoWindow could show contents from the previous
    // halt.
    if (m_target)
        m_target->invalidateFifoImages();
    unsigned visible = 0;
    for (int i = 0; i < registerWindowCount(); ++i) {
        // One bit per window: with windows 0 and 2 visible the mask is 1 + 4 = 5.
        if (m_registers[std::size_t(i)]->isVisible())
            visible |= 1u << i;
    }
    Status r = 0;
    if (visible) {
        if (!m_target)
            return notConnected();
        std::array<Status, debug::kUsbRegisterWindows> statuses{};
        // r is the overall result and statuses holds one result per window. The loop below applies
        // each window's own status before r is tested, so windows that were read are updated even
        // if the refresh then ends.
        r = debug::RefreshUsbWindows(m_target->bus(), visible, m_images, &statuses);
        for (int i = 0; i < registerWindowCount(); ++i) {
            if (!(visible >> i & 1))
                continue;
            PeriphWnd &w = *m_registers[std::size_t(i)];
            const Status s = statuses[std::size_t(i)];
            showRead(w, s);
            if (s >= 0) {
                std::array<std::uint8_t, 256> sfrImage{};
                std::copy(m_images[std::size_t(i)].begin(), m_images[std::size_t(i)].end(),
                          sfrImage.begin());
                w.UpdateFromSfrImage(sfrImage);
            }
        }
        // ClockOff does not keep the FIFO windows from being read. It stays in r, so the caller
        // still learns of it when they succeed.
        if (r < 0 && r != ClockOff)
            return r;
    }
    for (int i = 0; i < fifoCount(); ++i) {
        if (!m_fifos[std::size_t(i)]->isVisible())
            continue;
        const Status s = readFifoWindow(i);
        if (s < 0 && s != ClockOff)
            return s;
        // Only ClockOff can get here, as other failures have already returned.
        if (s < 0)
            r = s;
    }
    return r;
}

UsbWindows::Status UsbWindows::WriteBackUsbRegisters()
{
    for (int i = 0; i < registerWindowCount(); ++i) {
        PeriphWnd &w = *m_registers[std::size_t(i)];
        // Done before the test for edits, so a window without any is locked too.
        w.SetReadOnly(true);
        if (!w.IsModified())
            continue;
        if (!m_target)
            return notConnected();
        // The two lists run in parallel: entry k of both is the same register, which lets the
        // flags be copied back below. The pointers hold because the window's item list is not
        // changed in between.
        std::vector<RegisterItem *> edited;
        std::vector<debug::PeripheralItem> items;
        for (RegisterItem &item : w.GetItemList()) {
            if (!item.edited)
                continue;
            items.push_back({item.addresses[0], item.kind, item.value, true});
            edited.push_back(&item);
        }
        const Status r = debug::WriteBackUsbRegisters(m_target->bus(), items,
                                                      debug::usbWindowEndpoint(i),
                                                      m_images[std::size_t(i)]);
        // Copied back before the status is tested: after a partial failure, an item whose flag the
        // call cleared is not sent again, and the others stay marked.
        for (std::size_t k = 0; k < edited.size(); ++k)
            edited[k]->edited = items[k].edited;
        if (r < 0)
            return r;
        // Reached only on success, so a window whose write failed still counts as modified and is
        // tried again at the next write-back.
        w.ClearModified();
    }
    return 0;
}

void UsbWindows::hideAll()
{
    for (PeriphWnd *w : m_registers)
        w->hide();
    for (USBFIFOWnd *w : m_fifos)
        w->hide();
}

void UsbWindows::setFont(const QFont &font)
{
    for (PeriphWnd *w : m_registers)
        w->SetFont(font);
    for (USBFIFOWnd *w : m_fifos)
        w->SetFont(font);
}

UsbWindows::Status UsbWindows::readUsbRegisters(std::uint8_t endpoint, std::uint8_t first,
                                                std::uint8_t last,
                                                std::array<std::uint8_t, 0x40> &regs)
{
    if (!m_target)
        return notConnected();
    // Both ends are inclusive: 2 to 5 gives a count of 4, and last may be at most 0x3F. A missing
    // target is reported first, even for a bad range.
    if (last < first || last >= regs.size())
        return adapter::status::InvalidArgument;
    return m_target->bus().readUsbRegisters(regs, first, std::uint8_t(last - first + 1),
                                            endpoint);
}

void UsbWindows::setInCount(std::uint8_t endpoint, int count)
{
    // An endpoint without a window yields null, and its report is dropped; the three setters below
    // do the same.
    if (USBFIFOWnd *w = fifoWindow(endpoint))
        w->SetInCount(count);
}

void UsbWindows::setOutCount(std::uint8_t endpoint, int count)
{
    if (USBFIFOWnd *w = fifoWindow(endpoint))
        w->SetOutCount(count);
}

void UsbWindows::setEndpointState(std::uint8_t endpoint, const debug::EndpointState &state)
{
    if (USBFIFOWnd *w = fifoWindow(endpoint)) {
        UsbFifoFlags flags;
        flags.split = state.split;
        flags.dbien = state.dbien;
        flags.dboen = state.dboen;
        flags.inprdy = state.inprdy;
        flags.oprdy = state.oprdy;
        // The one flag whose name changes on the way: dirsel arrives in the view as inSide.
        flags.inSide = state.dirsel;
        w->SetEndpointState(flags);
    }
}

void UsbWindows::setSingleFifoMode(std::uint8_t endpoint)
{
    if (USBFIFOWnd *w = fifoWindow(endpoint))
        w->SetSingleFifoMode();
}

// The finder is called each time a slot runs, not here, so windows objects that come or go between
// passes are noticed. Each lambda holds its own copy of it. With no windows object a slot returns
// 0, which counts as success.
UsbSlots usbSlots(std::function<UsbWindows *()> windows)
{
    UsbSlots out;
    out.refresh.name = out.writeBack.name = "USB windows";
    // It takes part with every window hidden too: the FIFO images go stale at each halt.
    out.refresh.refresh = [windows]() -> std::int32_t {
        UsbWindows *w = windows();
        return w ? w->RefreshUsbWindows() : 0;
    };
    out.refresh.failure = debug::SlotFailure::GoesOnIfNoClock;
    // Edits made before a window was closed still go before the run.
    out.writeBack.writeBack = [windows]() -> std::int32_t {
        UsbWindows *w = windows();
        return w ? w->WriteBackUsbRegisters() : 0;
    };
    return out;
}

} // namespace qm::views
