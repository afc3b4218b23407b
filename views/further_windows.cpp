/*
 * Builds a chip's extra debug windows as docked bars and moves register bytes between them and the
 * target. create fills m_windows, m_rtcRam and, once, m_pairWindows from the chip's bits; lookups
 * work from these and m_pairsInUse. A read fills a byte buffer from the bus, lays unsent edits
 * over it and hands it to the window; a write goes the other way and leaves marked what was not
 * sent. Reads unlock a window for typing, and writeBack locks it again. furtherWindowSlots wraps
 * the refresh and write-back steps as slots for the debug passes.
 */
#include "further_windows.h"

#include "debug/adc0_calibration.h"
#include "debug/dma_indirect.h"
#include "debug/e2prom.h"
#include "debug/memory_spaces.h"
#include "debug/pulse_counter.h"
#include "debug/rtc.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"
#include "views/periph_wnd.h"

#include <QMainWindow>

#include <algorithm>
#include <array>

namespace qm::views {

using devices::FurtherKind;
using Status = std::int32_t;

namespace {

constexpr int WindowSize = 150;
constexpr debug::IndirectPair kAdc0Pair{0xAB, 0xAC};
constexpr debug::IndirectPair kDpwmPair{0xAD, 0xAE};
// write lays either pair window into a buffer of this many bytes, so this has to stay the larger
// of the two counts: 65 holds DPWM's 45.
constexpr std::size_t kAdc0Registers = 65;
constexpr std::size_t kDpwmRegisters = 45;

// The View commands of the windows.
constexpr int kRtcCommand = 105, kAdc0CalibrationCommand = 106, kRtcRamCommand = 107,
              kLinCommand = 216, kAdc0Command = 33227, kDpwmCommand = 33228,
              kE2promCommand = 33275, kDmaCommand = 33300, kPulseCommand = 33301;

RegisterDescriptor descriptorOf(const devices::FurtherItem &item)
{
    RegisterDescriptor d = registerOfWidth(item.width, item.decimal);
    d.addresses = item.bytes;
    // Only the pointer is handed on, without a length, so the item's label has to be
    // null-terminated.
    d.label = item.label.data();
    d.notEditable = !item.editable;
    return d;
}

// The buffer bytes an item covers, as the write-backs number them.
debug::PeripheralItem peripheralItem(const RegisterItem &item)
{
    return {int(item.addresses[0]), item.kind, item.value, item.edited};
}

// Every item's value laid into the window's buffer: what the window shows now.
template<std::size_t N>
std::array<std::uint8_t, N> shownImage(std::list<RegisterItem> &items)
{
    std::array<std::uint8_t, N> image{};
    for (const RegisterItem &item : items)
        debug::storeItem(peripheralItem(item), image);
    return image;
}

// A read must not take back what the user typed and the write-back has not sent yet.
void keepEdits(std::list<RegisterItem> &items, std::span<std::uint8_t> image)
{
    for (const RegisterItem &item : items) {
        if (!item.edited)
            continue;
        // The low byte goes to the first address: an edited 0x1234 at addresses 5 and 6 puts 0x34
        // in image[5] and 0x12 in image[6]. An address past the image is skipped.
        for (int i = 0; i < item.addressCount(); ++i) {
            const std::size_t at = item.addresses[std::size_t(i)];
            if (at < image.size())
                image[at] = std::uint8_t(item.value >> (8 * i));
        }
    }
}

// The result keeps the list's order, because write copies the edited flags back by position.
std::vector<debug::PulseCounterItem> pulseItems(std::list<RegisterItem> &items)
{
    std::vector<debug::PulseCounterItem> out;
    for (const RegisterItem &item : items) {
        debug::PulseCounterItem p;
        p.sfrs = {item.addresses[0], item.addresses[1], item.addresses[2]};
        p.wide = item.width == 24;
        p.value = item.value;
        p.edited = item.edited;
        out.push_back(p);
    }
    return out;
}

} // namespace

// A width other than 16, 24 or 32 gets the byte layout. The type numbers do not rise with the
// width: 24 bits is type 3, 32 bits type 2. With width 24 in hexadecimal, 0x1A2B is formatted as
// 001A2B.
RegisterDescriptor registerOfWidth(int width, bool decimal)
{
    RegisterDescriptor out;
    switch (width) {
    case 16:
        out.type = 1;
        out.maskPart = decimal ? "####" : "HHHH";
        out.format = decimal ? "%04u" : "%0.4X";
        break;
    case 24:
        out.type = 3;
        out.maskPart = decimal ? "########" : "HHHHHH";
        out.format = decimal ? "%08u" : "%0.6X";
        break;
    case 32:
        out.type = 2;
        out.maskPart = decimal ? "########" : "HHHHHHHH";
        out.format = decimal ? "%08u" : "%0.8X";
        break;
    default:
        out.type = 0;
        out.maskPart = decimal ? "##" : "HH";
        out.format = decimal ? "%02u" : "%0.2X";
        break;
    }
    return out;
}

// An entry does not own its widget: wnd is a child of the frame, so dropping an entry leaves it
// alive and destroy has to delete it explicitly.
struct FurtherWindows::Window
{
    FurtherKind kind = FurtherKind::Rtc;
    int command = 0;
    PeriphWnd *wnd = nullptr;
};

FurtherWindows::FurtherWindows(QMainWindow &frame, int firstBarId)
    : m_frame(frame)
    , m_firstBarId(firstBarId)
{ }

// May come before or after create: a viewer that exists gets the pointer now, and one made later
// gets it from m_memory.
void FurtherWindows::setTargetMemory(TargetMemory *memory)
{
    m_memory = memory;
    if (m_rtcRam)
        m_rtcRam->setTargetMemory(memory);
}

// The frame deletes its children, the windows among them.
FurtherWindows::~FurtherWindows() = default;

// The bar id is the first id plus the kind's number, so it does not depend on which other windows
// the chip has. The window starts hidden and read-only because nothing has been read into it yet.
void FurtherWindows::makeWindow(FurtherKind kind, int command, const char *title,
                                std::vector<Window> &into)
{
    auto *wnd = new PeriphWnd(m_firstBarId + int(kind), QString::fromLatin1(title), WindowSize,
                              &m_frame);
    for (const devices::FurtherItem &item : devices::furtherItems(kind))
        wnd->AddRegisterItem(descriptorOf(item));
    wnd->RecalcLayout();
    wnd->SetReadOnly(true);
    m_frame.addDockWidget(Qt::RightDockWidgetArea, wnd);
    wnd->hide();
    into.push_back({kind, command, wnd});
}

// The order of the calls is the menu order. windows() and refreshRegisters rely on the RTC window,
// when the chip has one, being at position 0 of m_windows, so a new kind belongs after it.
void FurtherWindows::create(std::uint8_t further, int family)
{
    using namespace devices;
    // Drops the former chip's windows first, so a second call adds no duplicates. m_family has to
    // be current before any read or write, which take the RTC buffer size and the LIN SFRs from
    // it.
    destroy();
    m_family = family;
    if (further & RtcInterface)
        makeWindow(family == 42 ? FurtherKind::Rtc42 : FurtherKind::Rtc, kRtcCommand,
                   "RTC Interface", m_windows);
    if (further & RtcRamViewer) {
        m_rtcRam = new MemWnd(m_firstBarId + 9, "RTC RAM Viewer", &m_frame);
        m_rtcRam->SetTitle("RTC RAM:");
        m_rtcRam->SetAddressDigits(2);
        m_rtcRam->SetEndAddress(std::uint32_t(debug::kRtcRamSize));
        m_rtcRam->SetReadSpace(debug::space::RtcRam);
        m_rtcRam->SetWriteSpace(debug::space::RtcRam + 1);
        m_rtcRam->SetPageCache(debug::kRtcRamSize, 1);
        m_rtcRam->SetCellWidth(1);
        m_rtcRam->SetDigitsPerCell(2);
        m_rtcRam->SetStartAddress(0);
        m_rtcRam->SetWindowId(m_firstBarId + 9);
        m_rtcRam->SetDockable(true);
        m_rtcRam->setTargetMemory(m_memory);
        m_rtcRam->SetReadOnly(true);
        m_frame.addDockWidget(Qt::RightDockWidgetArea, m_rtcRam);
        m_rtcRam->hide();
    }
    if (further & Adc0Calibration)
        makeWindow(FurtherKind::Adc0Calibration, kAdc0CalibrationCommand,
                   "ADC0 Calibration Registers", m_windows);
    if (further & LinRegisters)
        makeWindow(FurtherKind::Lin, kLinCommand, "LIN Registers", m_windows);
    if (further & E2promMemory)
        makeWindow(FurtherKind::E2prom, kE2promCommand, "E2PROM Memory", m_windows);
    if (further & DmaIndirect) {
        makeWindow(FurtherKind::DmaIndirect, kDmaCommand, "DMA Indirect Registers", m_windows);
        makeWindow(FurtherKind::PulseCounter, kPulseCommand, "Pulse Counter", m_windows);
    }
    // The flag follows the present chip while the two windows outlast it: a later chip with the
    // bit finds m_pairWindows filled and uses them again.
    m_pairsInUse = (further & Adc0DpwmRegisters) != 0;
    if (m_pairsInUse && m_pairWindows.empty()) {
        makeWindow(FurtherKind::Adc0, kAdc0Command, "ADC0 Registers", m_pairWindows);
        makeWindow(FurtherKind::Dpwm, kDpwmCommand, "DPWM Registers", m_pairWindows);
    }
}

// Deleting a child widget also takes it off the frame, so the frame will not delete it a second
// time. Pointers to the chip's windows obtained earlier dangle after this.
void FurtherWindows::destroy()
{
    for (Window &w : m_windows)
        delete w.wnd;
    m_windows.clear();
    delete m_rtcRam;
    m_rtcRam = nullptr;
    m_pairsInUse = false;
    for (Window &w : m_pairWindows) {
        w.wnd->hide();
        // An item left marked would lay its old value over the next chip's read and then be sent
        // by write. Clearing the modified mark as well lets write return early.
        for (RegisterItem &item : w.wnd->GetItemList())
            item.edited = false;
        w.wnd->ClearModified();
    }
}

// The pair windows count only while in use, so their commands find nothing on a chip without them
// although the widgets may exist. The result points into a vector and does not survive create or
// destroy.
FurtherWindows::Window *FurtherWindows::find(int command) const
{
    for (const std::vector<Window> *list : {&m_windows, &m_pairWindows}) {
        if (list == &m_pairWindows && !m_pairsInUse)
            continue;
        for (const Window &w : *list) {
            if (w.command == command)
                return const_cast<Window *>(&w);
        }
    }
    return nullptr;
}

DebugBar *FurtherWindows::windowForCommand(int command) const
{
    // The viewer is a MemWnd with no entry in either list, so its command is answered before the
    // search.
    if (command == kRtcRamCommand)
        return m_rtcRam;
    const Window *w = find(command);
    return w ? w->wnd : nullptr;
}

std::vector<DebugBar *> FurtherWindows::windows() const
{
    std::vector<DebugBar *> out;
    for (const Window &w : m_windows)
        out.push_back(w.wnd);
    // Puts the viewer second: RTC and E2PROM become RTC, viewer, E2PROM. With m_windows empty it
    // goes in at 0, since begin() + 1 would be past the end.
    if (m_rtcRam)
        out.insert(out.begin() + (m_windows.empty() ? 0 : 1), m_rtcRam);
    if (m_pairsInUse) {
        for (const Window &w : m_pairWindows)
            out.push_back(w.wnd);
    }
    return out;
}

std::vector<int> FurtherWindows::visibleCommands() const
{
    std::vector<int> out;
    for (int command : {kRtcCommand, kRtcRamCommand, kAdc0CalibrationCommand, kLinCommand,
                        kE2promCommand, kDmaCommand, kPulseCommand, kAdc0Command, kDpwmCommand}) {
        // The command list is fixed, so a command without a window on this chip gives null and is
        // dropped. Qt's isVisible is also false while the frame itself is hidden.
        if (const DebugBar *bar = windowForCommand(command); bar && bar->isVisible())
            out.push_back(command);
    }
    return out;
}

void FurtherWindows::hideAll()
{
    for (DebugBar *bar : windows()) {
        // The E2PROM window stays as the user left it.
        if (bar != windowForCommand(kE2promCommand))
            bar->hide();
    }
}

// Each kind fills its own leading part of a zeroed buffer; the pulse counter fills a stream
// instead. Pending edits are laid over the result before the window updates, and a negative status
// returns ahead of that update.
Status FurtherWindows::read(Window &w, debug::PeripheralBus &bus)
{
    // The fixed sizes are checked against 256 at compile time by first<N>(). The RTC size comes
    // from the family at run time, so it has to stay within 256 without that check.
    std::array<std::uint8_t, 256> image{};
    std::vector<std::uint8_t> stream;
    std::list<RegisterItem> &items = w.wnd->GetItemList();
    Status r = 0;
    switch (w.kind) {
    case FurtherKind::Rtc:
    case FurtherKind::Rtc42:
        r = debug::ReadRtcRegisters(
            bus, std::span(image.data(), std::size_t(debug::rtcBufferSize(m_family))));
        break;
    case FurtherKind::Adc0Calibration:
        r = debug::ReadAdc0CalibrationRegisters(
            bus, std::span<std::uint8_t, 256>(image).first<debug::kAdc0CalibrationSize>());
        break;
    case FurtherKind::DmaIndirect:
        r = debug::ReadDmaIndirectRegisters(
            bus, std::span<std::uint8_t, 256>(image).first<debug::kDmaBufferSize>());
        break;
    case FurtherKind::PulseCounter:
        r = debug::ReadPulseCounterRegisters(bus, pulseItems(items), stream);
        break;
    case FurtherKind::E2prom:
        r = debug::ReadE2promMemory(
            bus, std::span<std::uint8_t, 256>(image).first<debug::kE2promSize>());
        break;
    case FurtherKind::Lin:
        r = debug::ReadIndirectRegisterBlock(
            bus, std::span<std::uint8_t, 256>(image).first<debug::kIndirectBlockSize>(),
            debug::indirectBlockSfrs(m_family));
        break;
    case FurtherKind::Dpwm:
        r = debug::ReadIndirectRegisters(bus, std::span(image.data(), kDpwmRegisters), kDpwmPair);
        break;
    case FurtherKind::Adc0:
        r = debug::ReadIndirectRegisters(bus, std::span(image.data(), kAdc0Registers), kAdc0Pair);
        break;
    }
    if (r < 0) {
        // What the window holds is not the target's now.
        w.wnd->SetReadOnly(true);
        return r;
    }
    w.wnd->SetReadOnly(false);
    if (w.kind == FurtherKind::PulseCounter) {
        // The stream holds each line's bytes in turn, low byte first.
        std::size_t at = 0;
        // The position moves on by every line's byte count, edited or not, to stay in step with
        // the stream: after a three-byte line the next starts at 3. An edited 0x123456 at position
        // 0 becomes the bytes 0x56, 0x34, 0x12.
        for (RegisterItem &item : items) {
            const int n = item.addressCount();
            for (int i = 0; item.edited && i < n && at + std::size_t(i) < stream.size(); ++i)
                stream[at + std::size_t(i)] = std::uint8_t(item.value >> (8 * i));
            at += std::size_t(n);
        }
        w.wnd->UpdateFromValueStream(stream);
    } else {
        keepEdits(items, image);
        w.wnd->UpdateFromSfrImage(image);
    }
    return 0;
}

// Locks the window before looking for edits, so an unmodified one is locked too. All items are
// copied in list order, edited or not, because the flags are taken back from the copies by
// position at the end.
Status FurtherWindows::write(Window &w, debug::PeripheralBus &bus)
{
    w.wnd->SetReadOnly(true);
    if (!w.wnd->IsModified())
        return 0;
    std::list<RegisterItem> &items = w.wnd->GetItemList();
    std::vector<debug::PeripheralItem> edits;
    for (const RegisterItem &item : items)
        edits.push_back(peripheralItem(item));
    Status r = 0;
    switch (w.kind) {
    case FurtherKind::Rtc:
    case FurtherKind::Rtc42: {
        std::array<std::uint8_t, debug::kRtcBufferSize> image = shownImage<debug::kRtcBufferSize>(
            items);
        r = debug::WriteRtcFields(bus, edits, image);
        break;
    }
    case FurtherKind::Adc0Calibration:
        r = debug::WriteAdc0CalibrationFields(bus, edits);
        break;
    case FurtherKind::DmaIndirect:
        r = debug::WriteDmaFields(bus, edits);
        break;
    case FurtherKind::PulseCounter: {
        std::vector<debug::PulseCounterItem> pulse = pulseItems(items);
        r = debug::WritePulseCounterFields(bus, pulse);
        // This writer works on its own item type, so its flags have to be carried into edits;
        // otherwise the common copy-back below would leave sent lines marked.
        for (std::size_t i = 0; i < pulse.size(); ++i)
            edits[i].edited = pulse[i].edited;
        break;
    }
    case FurtherKind::E2prom: {
        std::array<std::uint8_t, debug::kE2promSize> image = shownImage<debug::kE2promSize>(items);
        r = debug::WriteE2promMemory(bus, edits, image);
        break;
    }
    case FurtherKind::Lin: {
        const auto shown = shownImage<debug::kIndirectBlockSize>(items);
        debug::IndirectBlockShadow shadow;
        // The first three bytes shown are index, data and control, and the registers follow:
        // shown[3] becomes registers[0]. registers therefore needs room for kIndirectBlockSize - 3
        // bytes.
        shadow.index = shown[0];
        shadow.data = shown[1];
        shadow.control = shown[2];
        std::copy(shown.begin() + 3, shown.end(), shadow.registers.begin());
        std::vector<debug::IndirectItem> block;
        for (const debug::PeripheralItem &e : edits)
            block.push_back({std::uint8_t(e.number), std::uint8_t(e.value), e.edited});
        r = debug::WriteIndirectRegisterItems(bus, block, debug::indirectBlockSfrs(m_family),
                                              shadow);
        for (std::size_t i = 0; i < block.size(); ++i)
            edits[i].edited = block[i].edited;
        break;
    }
    case FurtherKind::Dpwm:
    case FurtherKind::Adc0: {
        const auto values = shownImage<kAdc0Registers>(items);
        const debug::IndirectPair pair = w.kind == FurtherKind::Adc0 ? kAdc0Pair : kDpwmPair;
        for (debug::PeripheralItem &e : edits) {
            if (!e.edited)
                continue;
            // The first failure ends the loop with this edit and the later ones still marked. With
            // three edits and the second failing, one is cleared and two wait for the next
            // write-back.
            if ((r = debug::WriteIndirectRegister(bus, values, std::uint8_t(e.number), pair)) < 0)
                break;
            e.edited = false;
        }
        break;
    }
    }
    // The modified mark goes only when no edit is left; dropping it sooner would make the next
    // write return early and never send the rest.
    bool pending = false;
    std::size_t i = 0;
    for (RegisterItem &item : items) {
        item.edited = edits[i++].edited;
        pending = pending || item.edited;
    }
    if (!pending)
        w.wnd->ClearModified();
    return r;
}

// A register window is read before it is shown, so it appears with current values, and it is shown
// even when the read fails. With the target not halted nothing is read and the window takes no
// edits.
Status FurtherWindows::toggle(int command, debug::PeripheralBus &bus, bool halted)
{
    if (command == kRtcRamCommand) {
        if (!m_rtcRam)
            return 0;
        m_rtcRam->SetReadOnly(!halted);
        m_rtcRam->setVisible(!m_rtcRam->isVisible());
        m_rtcRam->SetLayoutFlag(0);
        // Refresh runs only after the viewer has become visible, so hiding it causes no read. It
        // goes through the viewer's own TargetMemory, not through the bus.
        if (m_rtcRam->isVisible()) {
            m_rtcRam->Refresh();
            m_rtcRam->SetLayoutFlag(1);
        }
        return 0;
    }
    Window *w = find(command);
    if (!w)
        return 0;
    if (w->wnd->isVisible()) {
        w->wnd->hide();
        return 0;
    }
    Status r = 0;
    if (halted)
        r = read(*w, bus);
    else
        w->wnd->SetReadOnly(true);
    w->wnd->show();
    return r;
}

// A hidden window costs no bus access here; toggle reads it when it is next shown on a halted
// target.
Status FurtherWindows::refreshIndirectPairs(debug::PeripheralBus &bus)
{
    if (!m_pairsInUse)
        return 0;
    for (Window &w : m_pairWindows) {
        if (!w.wnd->isVisible())
            continue;
        if (const Status r = read(w, bus); r < 0)
            return r;
    }
    return 0;
}

Status FurtherWindows::refreshRegisters(debug::PeripheralBus &bus)
{
    // The index is needed because the viewer is read right after the window at position 0, even
    // when that window is hidden.
    for (std::size_t i = 0; i < m_windows.size(); ++i) {
        Window &w = m_windows[i];
        if (w.wnd->isVisible()) {
            if (const Status r = read(w, bus); r < 0)
                return r;
        }
        // The RTC RAM follows the RTC window.
        if (i == 0 && m_rtcRam && m_rtcRam->isVisible()) {
            m_rtcRam->SetReadOnly(false);
            if (!m_rtcRam->Refresh()) {
                // A failed Refresh can leave a last status that is not negative, which callers
                // would take for success, so NotConnected stands in for it.
                const Status status = m_rtcRam->grid()->model().lastReadStatus();
                return status < 0 ? status : adapter::status::NotConnected;
            }
        }
    }
    return 0;
}

// The viewer is only locked; none of its cells are sent here. The first failure ends the step, and
// windows not reached keep their edits marked for the next pass.
Status FurtherWindows::writeBack(debug::PeripheralBus &bus)
{
    if (m_rtcRam)
        m_rtcRam->SetReadOnly(true);
    if (m_pairsInUse) {
        for (Window &w : m_pairWindows) {
            if (const Status r = write(w, bus); r < 0)
                return r;
        }
    }
    for (Window &w : m_windows) {
        if (const Status r = write(w, bus); r < 0)
            return r;
    }
    return 0;
}

// Each slot keeps a copy of `windows` and calls it when the pass runs, so it follows a replaced
// FurtherWindows. The bus is held by pointer and has to outlive the slots. Having no windows
// counts as success.
FurtherSlots furtherWindowSlots(std::function<FurtherWindows *()> windows,
                                debug::PeripheralBus &bus)
{
    debug::PeripheralBus *b = &bus;
    FurtherSlots out;
    debug::WindowSlot pairs;
    pairs.name = "Indirect register pairs";
    pairs.refresh = [windows, b]() -> Status {
        FurtherWindows *w = windows();
        return w ? w->refreshIndirectPairs(*b) : 0;
    };
    // A part without the clock running answers so; the pass goes on.
    pairs.failure = debug::SlotFailure::GoesOnIfNoClock;
    out.refresh.push_back(std::move(pairs));
    // The failure rule above is set for the pairs alone; this slot and the write-back keep
    // WindowSlot's default.
    debug::WindowSlot registers;
    registers.name = "Indirect registers";
    registers.refresh = [windows, b]() -> Status {
        FurtherWindows *w = windows();
        return w ? w->refreshRegisters(*b) : 0;
    };
    out.refresh.push_back(std::move(registers));
    // Edits made before a window was closed still go before the run.
    debug::WindowSlot writeBack;
    writeBack.name = "Indirect registers";
    writeBack.writeBack = [windows, b]() -> Status {
        FurtherWindows *w = windows();
        return w ? w->writeBack(*b) : 0;
    };
    out.writeBack.push_back(std::move(writeBack));
    return out;
}

} // namespace qm::views
