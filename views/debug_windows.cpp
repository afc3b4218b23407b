/*
 * Creates, docks and drives the debugger's windows for memory, disassembly, registers, stack and
 * watches. createBars and createViewers build them hidden, as children of the frame; bind then
 * supplies the target through m_memory, which the memory windows hold by pointer, and m_source.
 * refreshSlots and writeBackSlots turn the windows into ordered steps for the pass after a halt
 * and the one before a run; a refresh makes a window writable, a write-back makes it read-only.
 * Watch lists that arrive before the symbols wait in m_pendingWatch until a flush or a rebuild
 * hands them to the watch bar.
 */
#include "debug_windows.h"

#include "adapter/status_codes.h"
#include "views/debug_bars.h"
#include "views/device_windows.h"
#include "views/dorran_windows.h"
#include "views/durnet_windows.h"
#include "views/velk_windows.h"
#include "views/watch_control_bar.h"
#include "views/mem_edit.h"
#include "views/symbol_view.h"

#include <QMainWindow>

namespace qm::views {

DebugWindows::DebugWindows(QMainWindow &frame)
    : m_frame(frame)
{ }

// Defaulted here and not in the header: the unique_ptr members point to classes the header only
// declares, and deleting them needs the full types.
DebugWindows::~DebugWindows() = default;

void DebugWindows::createBars()
{
    m_watch = new WatchControlBar(&m_frame);
    m_frame.addDockWidget(Qt::RightDockWidgetArea, m_watch);
    m_watch->hide();
    struct ViewSpec
    {
        int barId;
        const char *caption, *file;
    };
    // The row order is the index order of m_externalRegViews, which callers of externalViews()
    // rely on; a new row needs a larger array.
    static const ViewSpec views[] = {
        {59403, "External Register Window", "FullExtRegs.ini"},
        {33236, "External Register Window", "BasicExtRegs.ini"},
        {33237, "External Register Window", "CustomExtRegs.ini"},
        {33241, "Indirect MAC Registers", "MACRegs.ini"},
    };
    // The loop below runs over the array and indexes the table with the same i, so a shorter table
    // would be read past its end.
    static_assert(std::size(views) == std::tuple_size_v<decltype(m_externalRegViews)>);
    for (std::size_t i = 0; i < m_externalRegViews.size(); ++i) {
        auto *view = new CExternalRegViewWnd(views[i].barId, QObject::tr(views[i].caption),
                                             &m_frame);
        view->SetName(views[i].file);
        m_frame.addDockWidget(Qt::RightDockWidgetArea, view);
        view->hide();
        m_externalRegViews[i] = view;
    }
}

// Bar ids of the memory windows.
static constexpr int CodeId = 61871;
static constexpr int RamId = 61875;
static constexpr int PrivateRamId = 61939;
static constexpr int ExternalRamId = 61956;
static constexpr int ScratchPadId = 62014;
static constexpr int DisassemblyId = 61905;

// Builds the windows from the table, cross-connects the two code views, then docks and hides
// everything gathered in m_viewers. The methods that use m_registers or memoryWindow without a
// null test, such as setDevice, need this to have run.
void DebugWindows::createViewers()
{
    struct MemorySpec
    {
        int barId;
        const char *caption, *title;
        int digits;
        // One past the last address, the way setDevice computes it as start plus size: the RAM
        // row's 0x200 makes 0x1FF the last cell.
        uint32_t end;
        // In these rows the write space is the read space plus one, such as 18 and 19 for RAM.
        // writeBackRegisters names space 19 directly, so it must change along with the RAM row.
        uint8_t readSpace, writeSpace;
        // For the code rows 512 times 256 is 0x20000, the same as their end address, so the cache
        // can hold the whole default range.
        int pageSize, pageCount;
        bool dockable;
    };
    static const MemorySpec memories[] = {
        {CodeId, "Memory Viewer", "Code Address:", 5, 0x20000, 16, 17, 512, 256, false},
        {RamId, "Ram Viewer", "Ram:", 3, 0x200, 18, 19, 64, 1024, true},
        {ExternalRamId, "External Ram Viewer", "External Ram:", 5, 0x10000, 22, 23, 512, 256,
         true},
        {PrivateRamId, "Private Ram Viewer", "Private Ram:", 3, 0x40, 20, 21, 64, 1024, true},
        {ScratchPadId, "Scratch Pad Viewer", "Scratch Pad Memory:", 5, 0x400, 24, 25, 512, 256,
         true},
        {DisassemblyId, "Disassembly Window", "Address:", 5, 0x20000, 16, 17, 512, 256, false},
    };
    for (const MemorySpec &m : memories) {
        const QString caption = QObject::tr(m.caption);
        // The bar id alone decides the class. The static_cast further down relies on this same
        // test, so the two conditions must stay in step.
        MemWnd *wnd = m.barId == DisassemblyId ? new DissMemWnd(m.barId, caption, &m_frame)
                                               : new MemWnd(m.barId, caption, &m_frame);
        wnd->SetTitle(m.title);
        wnd->SetAddressDigits(m.digits);
        wnd->SetEndAddress(m.end);
        wnd->SetReadSpace(m.readSpace);
        wnd->SetWriteSpace(m.writeSpace);
        wnd->SetPageCache(m.pageSize, m.pageCount);
        wnd->SetCellWidth(1);
        wnd->SetDigitsPerCell(2);
        wnd->SetStartAddress(0);
        wnd->SetWindowId(m.barId);
        wnd->SetReadOnly(true);
        wnd->SetDockable(m.dockable);
        // The windows get the address of the member and not a copy, so a later bind, which assigns
        // a new value to m_memory, reaches them all without attaching them again.
        wnd->setTargetMemory(&m_memory);
        m_viewers.push_back(wnd);
        // m_viewers takes all the windows, m_memWnds only the plain memory ones. Code that walks
        // m_memWnds therefore has to treat m_disassembly separately, as resetCaches does.
        if (m.barId != DisassemblyId)
            m_memWnds.push_back(wnd);
        else
            m_disassembly = static_cast<DissMemWnd *>(wnd);
    }
    // The code window and the Disassembly window show the same space: a byte typed in one
    // goes into the other's cache as it stands, since a read of code space would bring back
    // the flash value while the edit still waits in the code image.
    MemWnd *code = memoryWindow(CodeId);
    // Makes a slot that copies written bytes into the cache of `to`. The space argument is
    // ignored, because both windows use the same pair of spaces.
    auto patch = [](MemWnd *to) {
        return [to](std::uint8_t, std::uint32_t address, const QByteArray &bytes) {
            to->PatchCache(address, reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                           int(bytes.size()));
        };
    };
    // The receiving window is also the connection's context object, so Qt drops the connection
    // when that window is deleted and the captured pointer is not used afterwards.
    QObject::connect(code, &MemWnd::bytesWritten, m_disassembly, patch(m_disassembly));
    QObject::connect(m_disassembly, &MemWnd::bytesWritten, code, patch(code));
    m_stack = new StackRegWnd(61891, QObject::tr("Stack Viewer"), 150, &m_frame);
    // Nothing has been read yet; readStackInto turns the contents on after its first successful
    // read.
    m_stack->SetShowContents(false);
    m_viewers.push_back(m_stack);
    m_registers = new RnRegWnd(62007, QObject::tr("Register Viewer"), 150, &m_frame);
    m_viewers.push_back(m_registers);
    m_tables.can = new CANRegWnd(62062, QObject::tr("CAN SFR's"), 150, &m_frame);
    m_tables.messages = new CANMsgRegWnd(62063, QObject::tr("CAN Message Registers"), 150,
                                         &m_frame);
    m_tables.trace = new TracRecWnd(62089, QObject::tr("Trace Record"), 150, &m_frame);
    m_tables.dma = new DMA0InstrWnd(62077, QObject::tr("DMA0 Instruction RAM"), 150, &m_frame);
    m_tables.adc = new ADC0CptWnd(62083, QObject::tr("ADC Calibration"), 150, &m_frame);
    m_tables.cache = new Cache0DataWnd(62088, QObject::tr("Cache Data"), 150, &m_frame);
    for (DebugBar *bar : std::initializer_list<DebugBar *>{m_tables.can, m_tables.messages,
                                                          m_tables.trace, m_tables.dma,
                                                          m_tables.adc, m_tables.cache})
        m_viewers.push_back(bar);
    for (DebugBar *bar : m_viewers) {
        // The memory windows were already set read-only in the table loop, so only the other
        // viewers need it here.
        if (!qobject_cast<MemWnd *>(bar))
            bar->SetReadOnly(true);
        m_frame.addDockWidget(Qt::RightDockWidgetArea, bar);
        bar->hide();
    }
    m_durnet = std::make_unique<DurnetWindows>(m_frame, m_memory);
    m_durnet->CreateDurnetWindows();
    m_dorran = std::make_unique<DorranWindows>(m_frame, m_memory);
    m_velk = std::make_unique<VelkWindows>(m_frame, m_memory);
}

// Replaces the target for all windows at once. Before createViewers there is no Disassembly window
// to take the disassembler, and it is not kept for later, so the order createViewers, then bind,
// matters.
void DebugWindows::bind(DebugWindowsBinding binding)
{
    m_memory = std::move(binding.memory);
    m_source = std::move(binding.source);
    // Zero matches no part, so the next toggleMemoryWindow that finds a device record sizes the
    // windows afresh.
    m_deviceKey = 0;
    if (!m_disassembly)
        return;
    m_disassembly->setDisassembler(binding.disassembler);
    // Stays empty without a source, which also takes away the reader that an earlier bind
    // installed.
    std::function<std::uint32_t()> pc;
    if (m_source)
        pc = [source = m_source] { return source->pc(); };
    // The function holds its own shared pointer to the source, so the source lives at least as
    // long as the window keeps this reader.
    m_disassembly->setPcSource(std::move(pc));
}

// A window whose refresh failed: its read status, or "not connected" when nothing was read.
static std::int32_t refreshFailure(const MemWnd &w)
{
    // Refresh gives only yes or no, so the reason comes from the grid model. A last status that is
    // not negative would look like success to the pass and is replaced.
    const std::int32_t status = w.grid()->model().lastReadStatus();
    return status < 0 ? status : adapter::status::NotConnected;
}

// Searches m_viewers by bar id. An id that belongs to another kind of viewer, such as 62007 of the
// register window, also gives null, because the cast fails.
MemWnd *DebugWindows::memoryWindow(int barId) const
{
    for (DebugBar *bar : m_viewers) {
        if (bar->barId() == barId)
            return qobject_cast<MemWnd *>(bar);
    }
    return nullptr;
}

// Runs the slots without the chip's own windows, since no peripherals are passed. Any status of
// zero or more becomes 0, so callers need only test for a negative one.
std::int32_t DebugWindows::refreshVisible()
{
    debug::DebugWindowPass pass;
    pass.setRefreshOrder(refreshSlots());
    const std::int32_t status = pass.RefreshAllDebugWindows();
    return status < 0 ? status : 0;
}

std::int32_t DebugWindows::refreshRegisters()
{
    m_registers->SetReadOnly(false);
    std::uint8_t values[8] = {};
    const std::int32_t status =
        m_source ? m_source->readRegisterBank(values) : adapter::status::NotConnected;
    // On a failed read the window keeps the values it had; the zeros in the local array are not
    // shown.
    if (status >= 0)
        m_registers->SetRegisters(values);
    return status;
}

static std::function<bool()> visibleOf(const QWidget *w)
{
    // The test runs when the pass asks, not when the list is built, so a window shown or hidden in
    // between is judged by its state at that moment.
    return [w] { return w && w->isVisible(); };
}

using Step = std::function<std::int32_t()>;

static debug::WindowSlot windowSlot(std::string name, const QWidget *w, Step refresh,
                                    Step writeBack)
{
    // The pointer is used only for the visible test; the steps capture what they need. A slot must
    // not outlive the window it was made for.
    debug::WindowSlot slot;
    slot.name = std::move(name);
    slot.visible = visibleOf(w);
    slot.refresh = std::move(refresh);
    slot.writeBack = std::move(writeBack);
    return slot;
}

// Builds the steps but runs none of them. The closures hold raw window pointers or `this`, so the
// list is meant for a pass while this object lives.
std::vector<debug::WindowSlot> DebugWindows::refreshSlots(debug::WindowSlot peripherals,
                                                          std::vector<debug::WindowSlot> further)
{
    std::vector<debug::WindowSlot> order;
    // This order is the order of reading and differs from that of the table in createViewers:
    // internal RAM goes first, code fourth.
    for (int id : {RamId, ExternalRamId, PrivateRamId, CodeId, ScratchPadId}) {
        MemWnd *w = memoryWindow(id);
        if (!w)
            continue;
        debug::WindowSlot slot = windowSlot(w->windowTitle().toStdString(), w, [w] {
            // Writable comes before the read, in contrast to the write-back steps, which start by
            // making the window read-only.
            w->SetReadOnly(false);
            return w->Refresh() ? 0 : refreshFailure(*w);
        }, {});
        // A space this part cannot reach (the paged-RAM families' external memory) shows its
        // cells as unknown; the target answered, so the pass goes on.
        slot.failure = debug::SlotFailure::GoesOnIfNoClock;
        order.push_back(std::move(slot));
    }
    if (DissMemWnd *w = m_disassembly) {
        order.push_back(windowSlot("Disassembly", w, [w] {
            w->SetReadOnly(false);
            // The result is kept first because Relayout must run either way: it moves the listing
            // to the program counter even if the read failed.
            const bool ok = w->Refresh();
            w->Relayout();
            return ok ? 0 : refreshFailure(*w);
        }, {}));
    }
    // A default-constructed slot has no refresh function and is how a caller says there are no
    // peripheral windows. The entries of `further` are added without such a test.
    if (peripherals.refresh)
        order.push_back(std::move(peripherals));
    for (debug::WindowSlot &slot : further)
        order.push_back(std::move(slot));
    if (m_registers)
        order.push_back(
            windowSlot("R0-R7", m_registers, [this] { return refreshRegisters(); }, {}));
    // The CAN, trace, DMA0, ADC calibration and cache windows come between.
    if (m_stack)
        order.push_back(windowSlot("Stack", m_stack, [this] { return readStackInto(true); }, {}));
    // Its handler comes after the passes are bound, so it is looked up at each pass.
    debug::WindowSlot watchpoints;
    watchpoints.name = "Watchpoints";
    // Captures `this` and not the handler, so a handler set, replaced or removed after the list
    // was built is still respected.
    watchpoints.refresh = [this] {
        if (m_watchpointHalt)
            m_watchpointHalt->afterHalt();
        return 0;
    };
    watchpoints.failure = debug::SlotFailure::NotChecked;
    order.push_back(std::move(watchpoints));
    if (WatchControlBar *w = m_watch) {
        // A watch that cannot be read shows why in its cell; it never ends the pass.
        debug::WindowSlot slot = windowSlot("Watch Window", w, [w] {
            w->RefreshAll();
            return 0;
        }, {});
        slot.failure = debug::SlotFailure::NotChecked;
        order.push_back(std::move(slot));
    }
    // A register the views cannot read shows "??": they never end the pass.
    debug::WindowSlot views{"External Register Views", {}, [this] {
        // One slot stands for all four views, so it carries no visible test of its own and asks
        // each view here.
        for (CExternalRegViewWnd *v : m_externalRegViews) {
            if (v && v->isVisible())
                v->Refresh();
        }
        return 0;
    }, {}};
    // Refresh results are dropped above and the step returns 0, so this setting agrees with a step
    // that reports no failure.
    views.failure = debug::SlotFailure::NotChecked;
    order.push_back(std::move(views));
    // Families whose external memory this part cannot reach yet show the controller's cells
    // as unknown, and the pass goes on as for the external RAM window.
    if (DurnetWindows *d = m_durnet.get())
        order.push_back({"Durnet", {}, [d] { return d->RefreshDurnetWindows(); }, {},
                         debug::SlotFailure::GoesOnIfNoClock});
    // Dorran, like Velk below, keeps the slot's default handling of a failure, unlike Durnet,
    // which goes on when there is no clock.
    if (DorranWindows *d = m_dorran.get())
        order.push_back({"Dorran", {}, [d] { return d->RefreshDorranWindows(); }, {}});
    if (VelkWindows *v = m_velk.get())
        order.push_back({"Velk", {}, [v] { return v->RefreshVelkWindows(); }, {}});
    return order;
}

// Sends only the registers the user edited, at their addresses in the bank PSW selects. On the
// 8051 PSW bits 3 and 4 choose the bank: with PSW 0x10 the bank is 2 and R3 is the byte at 0x13.
std::int32_t DebugWindows::writeBackRegisters(DebugWindowsWriteBack &target)
{
    // Locked before the flags are read, so nothing more can be typed between collecting the edits
    // and sending them.
    m_registers->SetReadOnly(true);
    // The cast keeps the low eight flags, to go with the eight register values.
    const auto edited = std::uint8_t(m_registers->GetModifiedFlags());
    if (edited == 0)
        return 0;
    const std::array<std::uint8_t, 8> values = m_registers->TakeEditedValues();
    std::uint8_t psw = 0;
    if (const std::int32_t r = target.readPsw(psw); r < 0)
        return r;
    return debug::writeBackRegisterBank(
        psw, edited, values, [this, &target](std::uint8_t address, std::uint8_t value) {
            // Through the RAM image first, so a RAM window over the same byte agrees.
            m_memory.write(&value, address, 1, 19);
            return target.writeOnboardRam(address, 1, &value);
        });
}

// A write-back step of a memory window: read-only first, then `send` when `dirty` says so.
// It runs whether or not the window is shown: an edit typed before the window was closed
// still waits in the engine's image and goes before the run like any other.
static debug::WindowSlot memoryWriteBack(MemWnd *w, std::function<bool()> dirty, Step send)
{
    // Even with nothing to send, the step makes the window read-only. `dirty` is asked when the
    // step runs, so edits made after the list was built count too. With no window the name is
    // empty, and the image is still sent.
    debug::WindowSlot slot =
        windowSlot(w ? w->windowTitle().toStdString() : std::string(), w, {},
                   [w, dirty = std::move(dirty), send = std::move(send)]() -> std::int32_t {
                       if (w)
                           w->SetReadOnly(true);
                       if (!dirty || !send || !dirty())
                           return 0;
                       return send();
                   });
    // Clears the visible test that windowSlot has just set, which is what lets a hidden window's
    // edits through.
    slot.visible = {};
    return slot;
}

std::vector<debug::WindowSlot>
DebugWindows::writeBackSlots(std::shared_ptr<DebugWindowsWriteBack> target,
                             debug::WindowSlot peripherals,
                             std::vector<debug::WindowSlot> further)
{
    // Each closure copies this pointer, so the target lives as long as any slot of the list does.
    const std::shared_ptr<DebugWindowsWriteBack> shared = std::move(target);
    std::vector<debug::WindowSlot> order;
    // Only the typed bytes go: the image's other bytes may be older than the target.
    order.push_back(memoryWriteBack(
        memoryWindow(RamId), [shared] { return shared->hasDirtyRam(); },
        [shared] { return shared->flushRam(); }));
    order.push_back(memoryWriteBack(
        memoryWindow(ExternalRamId), [shared] { return shared->hasDirtyXdata(); },
        [shared] { return shared->flushXdata(); }));
    order.push_back(memoryWriteBack(
        memoryWindow(PrivateRamId), [shared] { return shared->shadowDirty(); },
        [shared] { return shared->writeShadow(); }));
    // The code and Disassembly windows share the code image: programmed at most once.
    auto dirtyPages = [shared] { return shared->hasDirtyPages(); };
    // Turns the answer into a pass status: 1 becomes 0, and anything else, 0 included, becomes -1,
    // because the pass takes negative values as failures.
    auto flash = [shared]() -> std::int32_t { return shared->programFlash() == 1 ? 0 : -1; };
    order.push_back(memoryWriteBack(memoryWindow(CodeId), dirtyPages, flash));
    // Both steps are needed although they share the image: this one also makes the Disassembly
    // window read-only, and it asks again for dirty pages when its turn comes.
    order.push_back(memoryWriteBack(m_disassembly, dirtyPages, flash));
    order.push_back(memoryWriteBack(
        memoryWindow(ScratchPadId), [shared] { return shared->hasDirtyScratch(); },
        [shared] { return shared->syncScratch(); }));
    // The Durnet and DSP windows' write-backs show their own messages; the run goes on
    // whatever they give.
    if (DurnetWindows *d = m_durnet.get())
        order.push_back({"Durnet", {}, {}, [d] { return d->WriteBackDurnetWindows(); },
                         debug::SlotFailure::NotChecked});
    if (DorranWindows *d = m_dorran.get())
        order.push_back({"Dorran", {}, {}, [d] { return d->WriteBackDorranWindows(); },
                         debug::SlotFailure::NotChecked});
    if (VelkWindows *v = m_velk.get())
        order.push_back({"Velk", {}, {}, [v] { return v->WriteBackVelkWindows(); },
                         debug::SlotFailure::NotChecked});
    // Comes after the RAM step, so if the same byte was edited in both windows, the register's
    // value is the one sent last.
    if (m_registers)
        order.push_back(windowSlot("R0-R7", m_registers, {},
                                   [this, shared] { return writeBackRegisters(*shared); }));
    // Tested on writeBack, where refreshSlots tests refresh: a slot with only a refresh function
    // adds nothing here.
    if (peripherals.writeBack)
        order.push_back(std::move(peripherals));
    for (debug::WindowSlot &slot : further)
        order.push_back(std::move(slot));
    // Edits of the RTC RAM go whether or not its viewer is shown.
    order.push_back({"RTC RAM", {}, {}, [shared] { return shared->flushRtcRam(); }});
    // The USB and indirect register windows come between; the CAN ones follow.
    if (m_stack) {
        // Like the memory windows: an edit typed before the window closed still goes.
        debug::WindowSlot slot
            = windowSlot("Stack", m_stack, {}, [this] { return writeBackStack(); });
        slot.visible = {};
        order.push_back(std::move(slot));
    }
    return order;
}

// Reads first and fills the window only on success, so a failure leaves the earlier listing in
// place. The refresh pass passes true for `reportError`; opening the window passes false, so
// opening it does not raise the stack monitor's message.
std::int32_t DebugWindows::readStackInto(bool reportError)
{
    if (!m_source)
        return adapter::status::NotConnected;
    m_stack->SetReadOnly(false);
    debug::StackWindowRead read;
    const std::int32_t r = m_source->readStack(read);
    if (r < 0)
        return r;
    m_stack->SetStackTop(read.ram, read.sp);
    m_stack->ShowStack(read.state);
    m_stack->RecalcLayout();
    // Undoes the false set in createViewers, now that there is something real to show.
    m_stack->SetShowContents(true);
    if (reportError && read.stackError)
        m_source->reportStackError();
    return 0;
}

// With no edits or no source there is nothing to send, which counts as success. The mask goes
// along with the full state so that writeStack can tell the typed fields from the rest.
std::int32_t DebugWindows::writeBackStack()
{
    m_stack->SetReadOnly(true);
    const std::uint32_t edited = m_stack->GetModifiedFlags();
    if (edited == 0 || !m_source)
        return 0;
    return m_source->writeStack(m_stack->TakeEditedValues(), edited);
}

void DebugWindows::hideAll()
{
    for (DebugBar *bar : m_viewers)
        bar->hide();
    if (m_watch)
        m_watch->hide();
}

std::int32_t DebugWindows::toggleStackWindow(bool halted)
{
    if (!m_stack)
        return 0;
    if (m_stack->isVisible()) {
        m_stack->hide();
        return 0;
    }
    // While the target runs the window opens without a read and keeps whatever it held before.
    if (halted) {
        if (const std::int32_t r = readStackInto(false); r < 0)
            return r;
    }
    // Must follow readStackInto, which makes the window writable; this line has the last word on
    // it.
    m_stack->SetReadOnly(!halted);
    m_stack->show();
    return 0;
}

// A window whose memory another operation changed reads it again; the Disassembly window
// stays at the program counter.
void DebugWindows::readAgain(MemWnd &w)
{
    w.Refresh();
    if (&w == m_disassembly)
        m_disassembly->Relayout();
    // Set after Refresh and Relayout, so the mark describes the layout they have just produced.
    w.SetLayoutFlag(1);
}

// Hidden windows are passed over and their caches left alone; refreshMemoryWindow, by contrast,
// empties the cache of a hidden window.
void DebugWindows::RefreshCodeMemoryWindows()
{
    for (int id : {CodeId, ScratchPadId, DisassemblyId}) {
        if (MemWnd *w = memoryWindow(id); w && w->isVisible())
            readAgain(*w);
    }
}

void DebugWindows::resetCaches()
{
    for (MemWnd *w : m_memWnds)
        w->ResetCache();
    if (m_disassembly)
        m_disassembly->ResetCache();
}

// Gathers the memory windows of all families into one list, treats them alike, then turns to the
// registers, the chip's windows, the watches and the external views.
void DebugWindows::showTargetLost()
{
    std::vector<MemWnd *> windows = m_memWnds;
    // May be null before createViewers; the loop below skips null entries, so nothing is tested
    // while gathering.
    windows.push_back(m_disassembly);
    if (m_durnet) {
        for (int k = 0; k < DurnetWindows::kMemoryCount; ++k)
            windows.push_back(m_durnet->memoryWindow(k));
    }
    for (SpecialMemoryWindows *special :
         std::initializer_list<SpecialMemoryWindows *>{m_dorran.get(), m_velk.get()}) {
        if (!special)
            continue;
        windows.push_back(special->memoryWindow(0));
        windows.push_back(special->memoryWindow(1));
        special->showTargetLost();
    }
    for (MemWnd *w : windows) {
        if (!w)
            continue;
        // A hidden window has no cells to mark, but bytes cached from the lost target must not
        // turn up when it is opened again, so its cache is emptied.
        if (w->isVisible())
            w->ShowUnread();
        else
            w->ResetCache();
    }
    // A read-only register window shows '?', as while the target runs; the next refresh of
    // a halted target makes it writable again.
    for (DebugBar *bar : m_viewers) {
        if (!qobject_cast<MemWnd *>(bar))
            bar->SetReadOnly(true);
    }
    if (m_deviceWindows)
        m_deviceWindows->showTargetLost();
    // Read now, without a target, every value shows unknown.
    if (m_watch && m_watch->isVisible())
        m_watch->RefreshAll();
    for (CExternalRegViewWnd *view : m_externalRegViews) {
        if (view && view->isVisible())
            view->Refresh();
    }
}

void DebugWindows::refreshMemoryWindow(int barId)
{
    // Only a code fill brings in the Disassembly window; for other ids this is null and the loop
    // skips it.
    MemWnd *disassembly = barId == CodeId ? m_disassembly : nullptr;
    for (MemWnd *w : {memoryWindow(barId), disassembly}) {
        if (!w)
            continue;
        if (w->isVisible())
            readAgain(*w);
        else
            w->ResetCache();
    }
}

void DebugWindows::setShowAscii(bool showAscii)
{
    // The Disassembly window is not in m_memWnds, so this setting does not reach it.
    for (MemWnd *w : m_memWnds)
        w->SetShowAscii(showAscii);
    if (m_durnet)
        m_durnet->SetDurnetWindowsShowAscii(showAscii);
    if (m_dorran)
        m_dorran->SetDorranShowAscii(showAscii);
    if (m_velk)
        m_velk->SetVelkShowAscii(showAscii);
}

void DebugWindows::setSpecialWindowsFont(const QFont &font)
{
    if (m_durnet)
        m_durnet->SetDurnetWindowsFont(font);
    if (m_dorran)
        m_dorran->SetDorranWindowsFont(font);
    if (m_velk)
        m_velk->SetVelkWindowsFont(font);
}

void DebugWindows::freeDurnetBuffers()
{
    if (m_durnet)
        m_durnet->FreeDurnetBuffers();
}

void DebugWindows::clearExternalRegisters()
{
    for (CExternalRegViewWnd *w : m_externalRegViews) {
        if (w) {
            w->ClearRegisters();
            w->ClearPathOverride();
        }
    }
}

void DebugWindows::clearForClose()
{
    if (m_watch)
        m_watch->ClearAll();
    clearExternalRegisters();
}

// Tells whether the part's code addresses carry a bank: family 7 with derivatives 0x48 to 0x4F,
// 0x6B or 0x6C, and families 32 and 42 whatever the derivative. Family 7 with 0x50 gives false.
static bool banksCode(const devices::TargetDeviceRecord &r)
{
    const std::uint8_t d = r.derivativeId;
    return (r.familyCode == 7 && ((d >= 0x48 && d <= 0x4F) || d == 0x6B || d == 0x6C))
        || r.familyCode == 32 || r.familyCode == 42;
}

// Sizes the windows from the record. A size of zero leaves the earlier limit as it is, whether
// from the table or from a previous part, so a record must give its sizes to replace them.
void DebugWindows::setDevice(const devices::TargetDeviceRecord &record)
{
    // Packs family and derivative into one number and adds 1 so that 0 can mean no part: family 7
    // with derivative 0x48 gives 0x749. toggleMemoryWindow computes the same key, and both must
    // change together.
    m_deviceKey = ((std::uint32_t(record.familyCode) << 8) | record.derivativeId) + 1;
    for (DebugBar *bar : m_viewers) {
        if (auto *w = qobject_cast<MemWnd *>(bar))
            w->setDevice(record);
    }
    const bool banked = banksCode(record);
    for (int id : {CodeId, DisassemblyId}) {
        MemWnd *w = memoryWindow(id);
        if (record.codeSize)
            w->SetEndAddress(record.codeSize);
        w->SetBanked(banked);
        // Five digits cover the unbanked range up to 0x1FFFF; banked addresses get eight.
        w->SetAddressDigits(banked ? 8 : 5);
    }
    // 8051 internal RAM ends at 0xFF; a larger end would show pages no read can fill.
    if (record.internalRamSize > 0)
        memoryWindow(RamId)->SetEndAddress(std::uint32_t(record.internalRamSize));
    if (record.externalRamSize)
        memoryWindow(ExternalRamId)->SetEndAddress(record.externalRamSize);
    if (record.scratchSize) {
        MemWnd *scratch = memoryWindow(ScratchPadId);
        // The scratch pad need not begin at 0, so both ends are set: a start of 0x400 and a size
        // of 0x200 give an end of 0x600.
        scratch->SetStartAddress(record.scratchStart);
        scratch->SetEndAddress(record.scratchStart + record.scratchSize);
    }
}

void DebugWindows::toggleMemoryWindow(int barId, bool halted)
{
    MemWnd *window = memoryWindow(barId);
    if (!window)
        return;
    if (window->isVisible()) {
        window->hide();
        return;
    }
    if (const devices::TargetDeviceRecord *record = m_source ? m_source->device() : nullptr) {
        const std::uint32_t key = ((std::uint32_t(record->familyCode) << 8)
                                   | record->derivativeId) + 1;
        // Sizing happens only when the part has changed since the last time, and before the window
        // shows, so that its first read already uses the right limits.
        if (key != m_deviceKey)
            setDevice(*record);
    }
    window->SetReadOnly(!halted);
    window->show();
    // Read after show, whether or not the target is halted; halting decides only whether the
    // window can be edited.
    window->Refresh();
    // The Disassembly window opens at the program counter.
    if (window == m_disassembly)
        m_disassembly->Relayout();
}

std::int32_t DebugWindows::toggleRegisterWindow(bool halted)
{
    if (!m_registers)
        return 0;
    if (m_registers->isVisible()) {
        m_registers->hide();
        return 0;
    }
    // The read comes before show, so a failure returns with the window still hidden. A running
    // target is not read, and the window opens read-only.
    if (halted && m_source) {
        std::uint8_t values[8] = {};
        if (const std::int32_t r = m_source->readRegisterBank(values); r < 0)
            return r;
        m_registers->SetRegisters(values);
    }
    m_registers->SetReadOnly(!halted);
    m_registers->show();
    return 0;
}

void DebugWindows::UpdateSymbolView(const std::string &rootText,
                                    const objfiles::CSymFile &symbols)
{
    if (m_symbolView)
        m_symbolView->FillFromSymbols(rootText, symbols);
}

DebugWindowsSnapshot DebugWindows::snapshot() const
{
    DebugWindowsSnapshot s;
    s.watchVisible = m_watch && m_watch->isVisible();
    // Base 0 is the hexadecimal one. Without a watch bar the flag is false.
    s.watchBaseHex = m_watch && m_watch->GetActiveBase() == 0;
    s.registersVisible = m_registers && m_registers->isVisible();
    s.stackVisible = m_stack && m_stack->isVisible();
    s.visibleTableCommands = visibleTableCommands(m_tables);
    // m_viewers also holds the register, stack and table windows; the cast filters them out, while
    // the Disassembly window passes as a memory window.
    for (DebugBar *bar : m_viewers) {
        auto *memory = qobject_cast<MemWnd *>(bar);
        if (memory && memory->isVisible())
            s.visibleMemoryWindows.push_back(memory->barId());
    }
    return s;
}

void DebugWindows::SetPendingWatchList(const WatchList &list, int page)
{
    // Pages count from 1 and the array from 0, so page 2 is stored at index 1. Other page numbers
    // are ignored, which keeps the index in range.
    if (page == 1 || page == 2)
        m_pendingWatch[std::size_t(page - 1)] = list;
}

void DebugWindows::FlushPendingWatchLists(bool symbolsLoaded)
{
    // Returning early keeps the lists pending, so a later call with symbols loaded can still
    // deliver them.
    if (!symbolsLoaded || !m_watch)
        return;
    for (int page = 1; page <= 2; ++page) {
        if (std::optional<WatchList> &pending = m_pendingWatch[std::size_t(page - 1)]) {
            m_watch->RestoreWatchList(*pending, page);
            // Emptied once delivered; otherwise GetWatchList would go on answering with this old
            // list instead of the page's own watches.
            pending.reset();
        }
    }
}

WatchList DebugWindows::GetWatchList(int page) const
{
    if (page != 1 && page != 2)
        return {};
    // The pending list wins over the page, because the page does not hold those watches yet and
    // asking it would lose them on a save.
    if (const std::optional<WatchList> &pending = m_pendingWatch[std::size_t(page - 1)])
        return *pending;
    return m_watch ? m_watch->GetWatchList(page).value_or(WatchList{}) : WatchList{};
}

void DebugWindows::RebuildWatchWindow()
{
    if (!m_watch)
        return;
    // Both lists are copied before anything is cleared. GetWatchList draws on the pending lists
    // and the bar, and the next two statements empty both.
    const WatchList lists[2] = {GetWatchList(1), GetWatchList(2)};
    m_pendingWatch = {};
    m_watch->ClearAll();
    m_watch->RestoreWatchList(lists[0], 1);
    m_watch->RestoreWatchList(lists[1], 2);
}

void DebugWindows::ClearWatchWindow()
{
    m_pendingWatch = {};
    if (m_watch)
        m_watch->ClearAll();
}

// Goes straight to the bar and leaves m_pendingWatch alone: if a list is still pending for this
// page, GetWatchList keeps answering with that one.
int DebugWindows::RestoreWatchListToPage(const WatchList &list, int page)
{
    if (m_watch)
        m_watch->RestoreWatchList(list, page);
    return 1;
}

} // namespace qm::views
