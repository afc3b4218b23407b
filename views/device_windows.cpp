/*
 * Builds the register windows of an identified chip from the device tables, docks them on the
 * frame and moves values between them and the target. select() creates the windows and fills two
 * lists that share one index, the windows and their View commands, which the lookups by command
 * rely on. After a halt refreshVisible() makes the shown windows writable and fills them from page
 * images; before a run writeBack() locks them and sends the edits. The further and USB windows are
 * held by two helper objects that are created, hidden and destroyed along with the register
 * windows.
 */
#include "device_windows.h"

#include "devices/target_device_record.h"
#include "objfiles/common_file_format.h"
#include "views/debug_bar.h"
#include "views/debug_windows.h"
#include "views/further_windows.h"
#include "views/mem_wnd.h"
#include "views/periph_wnd.h"
#include "views/usb_fifo_wnd.h"
#include "views/usb_windows.h"

#include <QMainWindow>

#include <algorithm>
#include <memory>

namespace qm::views {

namespace {

// Bar ids of the chip's windows: they are created and destroyed with the chip, so they take
// ids of their own beside the frame's fixed viewers.
constexpr int PeripheralBarBase = 63000;
// Peripheral ids count up from 63000 by table index, so 100 windows fit before they would run into
// this range.
constexpr int FurtherBarBase = 63100;
constexpr int WindowSize = 150;

// Bar ids of the memory windows every chip has.
constexpr int CodeId = 61871;
constexpr int RamId = 61875;
constexpr int ExternalRamId = 61956;
constexpr int ScratchPadId = 62014;
constexpr int DisassemblyId = 61905;

} // namespace

RegisterDescriptor toRegisterDescriptor(const devices::RegisterDescriptor &d)
{
    RegisterDescriptor out = registerOfWidth(d.width, false);
    // Only the first address is replaced; the rest of the item stays as registerOfWidth made it
    // for this width.
    out.addresses[0] = d.address;
    out.page = int(d.page);
    out.label = d.label.c_str();
    return out;
}

DeviceWindows::DeviceWindows(QMainWindow &frame)
    : m_frame(frame)
    , m_further(std::make_unique<FurtherWindows>(frame, FurtherBarBase))
    , m_usb(std::make_unique<UsbWindows>(frame))
{ }

// The frame deletes its children, the windows among them.
DeviceWindows::~DeviceWindows() = default;

// A new window starts locked and hidden; toggle, ShowPagedSfrWindow or refreshVisible makes it
// writable later.
void DeviceWindows::dock(DebugBar *bar)
{
    bar->SetReadOnly(true);
    m_frame.addDockWidget(Qt::RightDockWidgetArea, bar);
    bar->hide();
}

bool DeviceWindows::select(std::uint16_t family, std::uint8_t derivative)
{
    // Both members are int and hold -1 when no chip is selected, a value the unsigned arguments
    // cannot take, so the first call never matches.
    if (family == m_lastFamily && derivative == m_lastDerivative)
        return true;
    // The old windows go before the lookup, so a chip missing from the table leaves no windows and
    // both ids at -1, and the same chip is looked up again next time.
    DestroyPeripheralWindows();
    const std::optional<devices::PeripheralWindowSet> set
        = devices::peripheralWindowsFor(family, derivative);
    if (!set)
        return false;
    for (std::size_t i = 0; i < set->windows.size(); ++i) {
        const devices::PeripheralWindowDef &def = set->windows[i];
        // The bar id follows the index, so the fourth window gets 63003. The title is passed with
        // its length and needs no terminating zero.
        auto *wnd = new PeriphWnd(PeripheralBarBase + int(i),
                                  QString::fromUtf8(def.title.data(), int(def.title.size())),
                                  WindowSize, &m_frame);
        for (const devices::RegisterDescriptor &r : def.registers)
            wnd->AddRegisterItem(toRegisterDescriptor(r));
        wnd->CollectSfrPages();
        wnd->RecalcLayout();
        dock(wnd);
        m_windows.push_back(wnd);
        // The first window with a program counter register is kept; later ones do not replace it.
        if (!m_pcWindow && std::any_of(def.registers.begin(), def.registers.end(), [](auto &r) {
                return r.access == devices::RegisterDescriptor::Access::ProgramCounter;
            }))
            m_pcWindow = wnd;
        // Pushed once per window, 0 included, to keep both lists the same length and in step.
        m_commands.push_back(def.command);
    }
    createFurtherWindows(*set, family);
    m_lastFamily = family;
    m_lastDerivative = derivative;
    return true;
}

void DeviceWindows::createFurtherWindows(const devices::PeripheralWindowSet &set,
                                         std::uint16_t family)
{
    m_further->create(set.further, family);
    if (set.further & devices::UsbWindows)
        m_usb->create(set.usbFifoCount);
}

int DeviceWindows::usbFifoCount() const
{
    return m_usb->fifoCount();
}

void DeviceWindows::setTargetMemory(TargetMemory *memory)
{
    m_usb->setTargetMemory(memory);
    m_further->setTargetMemory(memory);
}

void DeviceWindows::DestroyPeripheralWindows()
{
    // Deleting a child widget also takes it off its parent's list, so the frame does not delete it
    // a second time. The pointers left in m_windows and m_pcWindow are dropped below.
    for (PeriphWnd *wnd : m_windows)
        delete wnd;
    m_further->destroy();
    m_windows.clear();
    m_pcWindow = nullptr;
    m_commands.clear();
    m_usb->destroy();
    m_lastFamily = -1;
    m_lastDerivative = -1;
}

std::vector<DebugBar *> DeviceWindows::furtherWindows() const
{
    return m_further->windows();
}

PeriphWnd *DeviceWindows::window(int index) const
{
    return index >= 0 && index < count() ? m_windows[std::size_t(index)] : nullptr;
}

PeriphWnd *DeviceWindows::windowForCommand(int command) const
{
    // 0 stands for no command and several windows may carry it, so a search for it would return an
    // unrelated window.
    if (command == 0)
        return nullptr;
    const auto it = std::find(m_commands.begin(), m_commands.end(), command);
    return it == m_commands.end() ? nullptr : m_windows[std::size_t(it - m_commands.begin())];
}

std::vector<int> DeviceWindows::visibleCommands() const
{
    std::vector<int> out;
    for (std::size_t i = 0; i < m_windows.size(); ++i) {
        if (m_commands[i] != 0 && m_windows[i]->isVisible())
            out.push_back(m_commands[i]);
    }
    for (int command : m_further->visibleCommands())
        out.push_back(command);
    for (int command : m_usb->visibleCommands())
        out.push_back(command);
    return out;
}

void DeviceWindows::toggle(int command, bool halted)
{
    PeriphWnd *wnd = windowForCommand(command);
    if (!wnd)
        return;
    if (wnd->isVisible()) {
        wnd->hide();
        return;
    }
    wnd->SetReadOnly(!halted);
    wnd->show();
}

bool DeviceWindows::anyVisible() const
{
    return std::any_of(m_windows.begin(), m_windows.end(),
                       [](const PeriphWnd *w) { return w->isVisible(); });
}

// Each page the window lists, then 256 for its unpaged registers.
static std::int32_t refreshWindow(PeriphWnd &w, PeripheralPassTarget &target)
{
    // Passing 256 starts the page list from its beginning. For a window listing pages 0 and 16 the
    // loop reads 0, 16 and 256, and it ends after 256 because last is set before that read.
    int page = w.NextSfrPage(256);
    for (bool last = false; !last; page = w.NextSfrPage(page)) {
        last = page == 256;
        const PeripheralPassTarget::PageImage *image = nullptr;
        const std::int32_t r = target.readPage(std::uint16_t(page), image);
        if (r < 0)
            return r;
        // A successful read may leave the image null; the window then keeps the values it had for
        // that page.
        if (image)
            w.UpdateFromPageImage(*image, page);
    }
    return 0;
}

std::int32_t DeviceWindows::ShowPagedSfrWindow(int command, PeripheralPassTarget &target,
                                               bool halted)
{
    PeriphWnd *wnd = windowForCommand(command);
    if (!wnd)
        return 0;
    if (wnd->isVisible()) {
        wnd->hide();
        return 0;
    }
    wnd->SetReadOnly(!halted);
    // Reading comes before show(), so a failure returns with the window still hidden and no stale
    // values on screen.
    if (const std::int32_t r = refreshWindow(*wnd, target); r < 0)
        return r;
    wnd->show();
    // The program counter comes from pc() and not from a page image, so the loop above does not
    // fill it.
    if (wnd == m_pcWindow)
        wnd->SetProgramCounter(target.pc());
    return 0;
}

std::int32_t DeviceWindows::refreshVisible(PeripheralPassTarget &target)
{
    // Done ahead of the page reads, so the program counter is current even when one of them fails.
    if (m_pcWindow && m_pcWindow->isVisible()) {
        m_pcWindow->SetReadOnly(false);
        m_pcWindow->SetProgramCounter(target.pc());
    }
    for (PeriphWnd *w : m_windows) {
        if (!w->isVisible())
            continue;
        w->SetReadOnly(false);
        if (const std::int32_t r = refreshWindow(*w, target); r < 0)
            return r;
    }
    return 0;
}

static std::int32_t writeBackWindow(PeriphWnd &w, PeripheralPassTarget &target)
{
    // edited[i] and writes[i] describe the same register, which lets the flags be copied back by
    // index after the write.
    std::vector<RegisterItem *> edited;
    std::vector<debug::RegisterFieldWrite> writes;
    for (RegisterItem &item : w.GetItemList()) {
        if (!item.edited)
            continue;
        debug::RegisterFieldWrite write;
        write.addresses = item.addresses;
        write.page = std::uint16_t(item.page);
        write.kind = item.kind;
        write.value = item.value;
        // The program counter is recognised by its label, ignoring case.
        write.programCounter = objfiles::equalsIgnoreCase(item.label, devices::kPcLabel);
        writes.push_back(write);
        edited.push_back(&item);
    }
    const std::int32_t r = target.writeFields(writes);
    // Copied back on failure too: registers written before the error lose their flag, and the next
    // attempt sends only the remaining ones.
    for (std::size_t i = 0; i < edited.size(); ++i)
        edited[i]->edited = writes[i].edited;
    return r;
}

std::int32_t DeviceWindows::writeBack(PeripheralPassTarget &target)
{
    for (PeriphWnd *w : m_windows) {
        // Locked before the check for edits, so that unedited windows become read-only as well.
        w->SetReadOnly(true);
        if (!w->IsModified())
            continue;
        if (const std::int32_t r = writeBackWindow(*w, target); r < 0)
            return r;
        // Reached only after a successful write; a window that failed stays modified and is tried
        // again at the next write-back.
        w->ClearModified();
    }
    return 0;
}

PeripheralSlots peripheralSlots(std::function<DeviceWindows *()> windows,
                                std::shared_ptr<PeripheralPassTarget> target)
{
    // Both passes hold a copy of this pointer, so the target lives as long as either slot. The
    // windows are asked for at every call, since the chip's object may change between passes.
    std::shared_ptr<PeripheralPassTarget> shared = std::move(target);
    PeripheralSlots out;
    out.refresh.name = out.writeBack.name = "Peripheral windows";
    out.refresh.visible = [windows] {
        const DeviceWindows *w = windows();
        return w && w->anyVisible();
    };
    out.refresh.refresh = [windows, shared] { return windows()->refreshVisible(*shared); };
    // Edits made before a window was closed still go before the run.
    out.writeBack.writeBack = [windows, shared]() -> std::int32_t {
        DeviceWindows *w = windows();
        return w ? w->writeBack(*shared) : 0;
    };
    return out;
}

void sizeMemoryWindows(DebugWindows &windows, const devices::TargetDeviceRecord &record)
{
    const devices::PeripheralSetup setup
        = devices::peripheralSetupFor(record.familyCode, record.derivativeId);
    for (int id : {CodeId, DisassemblyId}) {
        if (MemWnd *w = windows.memoryWindow(id)) {
            w->SetEndAddress(record.codeSize);
            w->SetBanked(setup.bankedCode);
            w->SetAddressDigits(setup.codeAddressColumn);
            w->setDevice(record);
        }
    }
    // A size of 0 leaves the window's present end address alone.
    if (MemWnd *ram = windows.memoryWindow(RamId); ram && record.internalRamSize > 0)
        ram->SetEndAddress(std::uint32_t(record.internalRamSize));
    if (MemWnd *ext = windows.memoryWindow(ExternalRamId); ext && record.externalRamSize != 0)
        ext->SetEndAddress(record.externalRamSize);
    if (MemWnd *scratch = windows.memoryWindow(ScratchPadId); scratch && record.scratchSize != 0) {
        scratch->SetStartAddress(record.scratchStart);
        // The end lies one past the last byte: a start of 0x100 and a size of 0x80 give 0x180.
        scratch->SetEndAddress(record.scratchStart + record.scratchSize);
    }
}

void DeviceWindows::showTargetLost()
{
    std::vector<DebugBar *> bars(m_windows.begin(), m_windows.end());
    for (DebugBar *bar : furtherWindows())
        bars.push_back(bar);
    for (int i = 0; i < m_usb->registerWindowCount(); ++i)
        bars.push_back(m_usb->registerWindow(i));
    for (DebugBar *bar : bars) {
        // Memory viewers among the bars hold cached cells rather than register lines. A hidden one
        // just drops its cache, so old bytes do not reappear when it is shown again.
        auto *memory = qobject_cast<MemWnd *>(bar);
        if (!memory)
            bar->SetReadOnly(true);
        else if (memory->isVisible())
            memory->ShowUnread();
        else
            memory->ResetCache();
    }
    // Read now, without a target, the FIFO bytes show unknown.
    for (int endpoint = 0; endpoint < m_usb->fifoCount(); ++endpoint) {
        if (USBFIFOWnd *fifo = m_usb->fifoWindow(endpoint); fifo && fifo->isVisible())
            fifo->UpdateAll();
    }
}

void DeviceWindows::hideAll()
{
    // Hiding keeps the windows and their edits, which writeBack still sends because it does not
    // look at visibility.
    for (PeriphWnd *w : m_windows)
        w->hide();
    m_further->hideAll();
    m_usb->hideAll();
}

} // namespace qm::views
