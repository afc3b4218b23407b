/*
 * Moves register values between the target and the CAN, trace, DMA0, ADC calibration and cache
 * windows. Once a chip is identified, applyPeripheralSetup stores SFRs, pages and layout in the
 * windows, and the later reads and writes take those settings back from them. A refresh makes its
 * window writable, reads the target and fills the window; a write-back collects the edits and
 * sends them. Two slot builders wrap these functions for the debug pass. A negative status is a
 * failure; zero means success or nothing to do.
 */
#include "peripheral_table_passes.h"

#include "debug/cache_read.h"
#include "debug/can0_access.h"
#include "debug/indexed_tables.h"
#include "debug/trace_memory.h"
#include "devices/debug_menu_plan.h"
#include "devices/peripheral_windows.h"
#include "views/can_reg_wnd.h"
#include "views/table_reg_wnds.h"
#include "views/trac_rec_wnd.h"

#include <QWidget>

#include <algorithm>

namespace qm::views {

using Status = std::int32_t;

// The View commands of the windows, as the menu plan names them.
static constexpr int kCan0Command = 33134, kCanMessagesCommand = 33135,
                     kTraceCommand = 33155, kDma0Command = 33148, kAdcCommand = 33151,
                     kCacheCommand = 33154;

bool chipOffersCommand(const devices::TargetDeviceRecord &record, int command)
{
    const devices::DebugMenuPlan plan = devices::debugMenuPlan(record);
    const auto has = [command](const std::vector<devices::MenuEntry> &entries) {
        return std::any_of(entries.begin(), entries.end(),
                           [command](const devices::MenuEntry &e) { return e.command == command; });
    };
    return has(plan.peripherals) || has(plan.debugWindows) || has(plan.tools);
}

// Pairs each window with its command for visibleTableCommands and applyPeripheralSetup. A missing
// window stays in the list as a null pointer, so both callers test the bar first.
static std::vector<std::pair<DebugBar *, int>> commandsOf(const PeripheralTableWindows &w)
{
    return {{w.can, kCan0Command},   {w.messages, kCanMessagesCommand}, {w.trace, kTraceCommand},
            {w.dma, kDma0Command},   {w.adc, kAdcCommand},              {w.cache, kCacheCommand}};
}

std::vector<int> visibleTableCommands(const PeripheralTableWindows &windows)
{
    std::vector<int> commands;
    for (const auto &[bar, command] : commandsOf(windows)) {
        if (bar && bar->isVisible())
            commands.push_back(command);
    }
    return commands;
}

void applyPeripheralSetup(const PeripheralTableWindows &w,
                          const devices::TargetDeviceRecord &record)
{
    const devices::PeripheralSetup setup
        = devices::peripheralSetupFor(record.familyCode, record.derivativeId);
    if (w.can) {
        const CanRegModel &m = w.can->model();
        // Fields 0 to 3 and 17 upwards are shown in either case. Fields 4 to 16 need
        // setup.can0Window, so without it field 3 shows and field 4 does not.
        for (int n = 0; n < CanRegModel::kFieldCount; ++n) {
            // Without the controller's full set the window keeps its first list.
            const bool shownAtStart = n <= 3 || n >= 17;
            w.can->ShowRegister(m.field(n).label, setup.can0Window || shownAtStart);
        }
        // These labels go to page 1 when the setup has the CAN0 window. Otherwise they get 256,
        // the number RefreshCanRegisters passes to SetValues with the register file's values.
        for (std::string_view label : devices::kCan0PageOneLabels)
            w.can->SetRegisterPage(std::string(label), setup.can0Window ? 1 : 256);
        // Runs after the pages are set, because the refresh walks the model's page list and has to
        // see the new assignment.
        w.can->CollectSfrPages();
        w.can->RecalcLayout();
    }
    if (w.trace) {
        // The banked flag kept here later decides how RefreshTraceRecords asks for the trace
        // memory. A record count of zero or below falls back to 123.
        w.trace->SetBanked(setup.traceBanked);
        w.trace->SetDerivative(record.derivativeId);
        w.trace->SetRecordCount(setup.traceRecords > 0 ? setup.traceRecords : 123);
        w.trace->RecalcLayout();
    }
    if (w.cache)
        w.cache->setLimitSfr(setup.cacheReadSfr, setup.cacheReadPage);
    if (w.dma)
        w.dma->setSfrs(setup.dmaIndexSfr, setup.dmaDataSfr, setup.dmaPage);
    if (w.adc)
        w.adc->setSfrs(setup.adcCalIndexSfr, setup.adcCalDataSfr, setup.adcCalPage);
    // Another chip's window would read and write registers this chip has elsewhere.
    for (const auto &[bar, command] : commandsOf(w)) {
        if (bar && bar->isVisible() && !chipOffersCommand(record, command))
            bar->hide();
    }
}

// CAN0ADR's page is the CAN0 window's own setting.
static std::uint16_t addressPage(const CanRegModel &m)
{
    // Field 0 must stay the address register: WriteBackCanRegisters takes the address value from
    // the same field.
    return std::uint16_t(m.field(0).page);
}

Status RefreshCanRegisters(CANRegWnd &w, PeripheralTablesTarget &target)
{
    w.SetReadOnly(false);
    CanRegModel &m = w.model();
    // Starting from the model's snapshot keeps the values of registers that no read below covers.
    CanRegisterSnapshot snapshot = m.snapshot();
    for (int page : m.sfrPages()) {
        const PeripheralTablesTarget::PageImage *image = nullptr;
        // A failing page ends the refresh at once, so neither later pages nor the register file
        // are read.
        if (const Status r = target.readPage(std::uint16_t(page), image); r < 0)
            return r;
        CanRegModel::FillSnapshotFromSfrImage(*image, snapshot);
        w.SetValues(snapshot, page);
    }
    if (!m.hasAddressRegister())
        return 0;
    std::array<std::uint16_t, debug::can0::kRegisterFileWords> words{};
    if (const Status r = debug::ReadCanRegisterFile(target.bus(), addressPage(m), words); r < 0)
        return r;
    CanRegModel::FillSnapshotFromRegisterFile(words, snapshot);
    w.SetValues(snapshot, 256);
    return 0;
}

Status RefreshCanMessages(CANMsgRegWnd &w, PeripheralTablesTarget &target)
{
    w.SetReadOnly(false);
    debug::CanMessageRows rows{};
    const Status r = debug::ReadCanMessageObjects(target.bus(), rows);
    if (r >= 0)
        w.SetValues(rows);
    return r < 0 ? r : 0;
}

Status RefreshTraceRecords(TracRecWnd &w, PeripheralTablesTarget &target)
{
    w.SetReadOnly(false);
    debug::TraceMemory memory;
    const Status r = debug::ReadTraceMemory(target.bus(), w.IsBanked(), memory);
    if (r >= 0)
        w.ShowTraceBuffer(memory.bytes, memory.configuration);
    return r < 0 ? r : 0;
}

Status RefreshDma0Instructions(DMA0InstrWnd &w, PeripheralTablesTarget &target)
{
    w.SetReadOnly(false);
    if (w.addressSfr() == 0)
        return 0; // this chip has no DMA0 instruction RAM
    std::array<std::uint8_t, Dma0InstrModel::kRows> bytes{};
    const debug::IndexedBlock block{0, bytes};
    const Status r = debug::ReadIndexedBlocks(
        target.bus(), {w.addressSfr(), w.dataSfr(), w.sfrPage()}, {&block, 1});
    if (r >= 0)
        w.SetValues(bytes);
    return r < 0 ? r : 0;
}

Status RefreshAdcCalibration(ADC0CptWnd &w, PeripheralTablesTarget &target)
{
    w.SetReadOnly(false);
    if (w.indexSfr() == 0)
        return 0;
    std::array<std::uint8_t, Adc0CptModel::kRows> master{}, slave{};
    // Both columns are read in one call. The blocks start 0x40 apart, so row 5 is at 0x85 for the
    // first column and 0xC5 for the second.
    const debug::IndexedBlock blocks[] = {{0x80, master}, {0xC0, slave}};
    const Status r = debug::ReadIndexedBlocks(target.bus(),
                                              {w.indexSfr(), w.dataSfr(), w.sfrPage()}, blocks);
    if (r < 0)
        return r;
    w.SetValues(master, 0);
    w.SetValues(slave, 1);
    return 0;
}

Status RefreshCacheData(Cache0DataWnd &w, PeripheralTablesTarget &target, bool &suspendFailed)
{
    w.SetReadOnly(false);
    debug::PeripheralBus &bus = target.bus();
    w.SetC2Interface(bus.isC2());
    std::array<std::uint8_t, CacheSnapshot::kBytes> bytes{};
    const debug::CacheReadPlan plan{w.limitSfr(), w.limitPage(), target.runControlState()};
    const Status r = debug::ReadCacheData(bus, plan, bytes, suspendFailed);
    if (r >= 0)
        w.SetCacheData(CacheSnapshot::fromBytes(bytes));
    return r < 0 ? r : 0;
}

Status WriteBackCanRegisters(CANRegWnd &w, PeripheralTablesTarget &target)
{
    CanRegModel &m = w.model();
    // Each bit marks an edited register. The bits are cleared only at the very end, so a failure
    // in either write leaves the edits pending and the next write-back sends them all again.
    const std::uint32_t pending = m.pendingWord();
    if (pending == 0)
        return 0;
    // The controller's own SFRs go as the peripheral windows send theirs, to the debug
    // logic's copy where the halt keeps one.
    std::vector<debug::RegisterFieldWrite> bytes;
    // Only bits 1, 2 and 6 are tried as byte registers. A pending word of 0x42 gives entries for
    // bits 1 and 6 if GetByteRegister finds both fields.
    for (std::uint32_t bit : {0x2u, 0x4u, 0x40u}) {
        const RegisterField *f = (pending & bit) ? m.GetByteRegister(bit) : nullptr;
        if (!f)
            continue;
        debug::RegisterFieldWrite write;
        write.addresses[0] = std::uint8_t(f->id);
        write.page = std::uint16_t(f->page);
        write.value = f->value;
        bytes.push_back(write);
    }
    if (const Status r = target.writeFields(bytes); r < 0)
        return r;
    debug::CanRegisterWrites writes;
    // Walks bits 0 to 31; the unsigned shift then yields 0, which ends the loop. Bits without a
    // word register are passed over.
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
        if (const RegisterField *f = (pending & bit) ? m.GetWordRegister(bit) : nullptr)
            writes.words.push_back({std::uint8_t(f->id), std::uint16_t(f->value)});
    }
    if (pending & 0x1)
        writes.address = std::uint8_t(m.field(0).value);
    const Status r = debug::WriteCanRegisters(target.bus(), addressPage(m), writes);
    if (r < 0)
        return r;
    m.clearPending();
    return 0;
}

static debug::CanWords takeRow(CANMsgRegWnd &w, int row)
{
    // Cells are numbered row by row. All columns are taken, edited or not, because a row is sent
    // as a whole.
    debug::CanWords words{};
    for (int c = 0; c < CanMsgRegModel::kColumns; ++c)
        words[std::size_t(c)] = w.TakeEditedValue(row * CanMsgRegModel::kColumns + c);
    return words;
}

Status WriteBackCanMessages(CANMsgRegWnd &w, PeripheralTablesTarget &target)
{
    debug::CanMessageWrites writes;
    bool any = false;
    for (int row = 0; row < CanMsgRegModel::kRows; ++row)
        any = any || w.IsRowModified(row);
    if (!any)
        return 0;
    // Message objects are numbered from 1, so row 0 is sent as object 1 and row 1 as object 2.
    for (int row = 0; row < CanMsgRegModel::kIf1Row; ++row) {
        if (w.IsRowModified(row))
            writes.objects.push_back({row + 1, takeRow(w, row)});
    }
    if (w.IsRowModified(CanMsgRegModel::kIf2Row))
        writes.if2 = takeRow(w, CanMsgRegModel::kIf2Row);
    // The IF1 row goes along with an edit in any row, even if it was not touched itself; IF2 goes
    // only when edited.
    writes.if1 = takeRow(w, CanMsgRegModel::kIf1Row);
    const Status r = debug::WriteCanMessageObjects(target.bus(), writes);
    return r < 0 ? r : 0;
}

Status WriteBackDma0Instructions(DMA0InstrWnd &w, PeripheralTablesTarget &target)
{
    std::vector<std::pair<std::uint8_t, std::uint8_t>> writes;
    for (int k = 0; k < Dma0InstrModel::kRows; ++k) {
        if (w.IsValueModified(k))
            writes.push_back({std::uint8_t(k), w.TakeEditedValue(k)});
    }
    if (writes.empty() || w.addressSfr() == 0)
        return 0;
    const Status r = debug::WriteIndexedBytes(target.bus(),
                                              {w.addressSfr(), w.dataSfr(), w.sfrPage()}, writes);
    return r < 0 ? r : 0;
}

Status WriteBackAdcCalibration(ADC0CptWnd &w, PeripheralTablesTarget &target)
{
    std::vector<std::pair<std::uint8_t, std::uint8_t>> writes;
    // Column 0 writes at the row number and column 1 at the row with 0x40 set: row 5 gives 0x05
    // and 0x45. The OR adds 0x40 only while rows stay below 0x40.
    for (int k = 0; k < Adc0CptModel::kRows; ++k) {
        if (w.IsValueModified(k, 0))
            writes.push_back({std::uint8_t(k), w.TakeEditedValue(k, 0)});
        if (w.IsValueModified(k, 1))
            writes.push_back({std::uint8_t(k | 0x40), w.TakeEditedValue(k, 1)});
    }
    if (writes.empty() || w.indexSfr() == 0)
        return 0;
    const Status r = debug::WriteIndexedBytes(target.bus(),
                                              {w.indexSfr(), w.dataSfr(), w.sfrPage()}, writes);
    return r < 0 ? r : 0;
}

namespace {

using Target = std::shared_ptr<PeripheralTablesTarget>;

// Ties a window and its read function into one slot. The lambdas share ownership of the target but
// hold the window by raw pointer, so it has to outlive the slot. Refresh does not test the window
// for null; it relies on visible, which is false for a missing window, being asked first.
template<typename Window>
debug::WindowSlot refreshSlot(const char *name, Window *w, Target target,
                              Status (*read)(Window &, PeripheralTablesTarget &))
{
    debug::WindowSlot slot;
    slot.name = name;
    slot.visible = [w] { return w && w->isVisible(); };
    slot.refresh = [w, target, read] { return read(*w, *target); };
    return slot;
}

// A write-back runs for a hidden window too: its edits still go before the run. A visible one
// becomes read-only for the run.
template<typename Window>
debug::WindowSlot writeBackSlot(const char *name, Window *w, Target target,
                                Status (*write)(Window &, PeripheralTablesTarget &))
{
    debug::WindowSlot slot;
    slot.name = name;
    // Locking comes first, so the lock stays even if the write fails; the window's next refresh
    // lifts it. Without a write function the slot only locks.
    slot.writeBack = [w, target, write]() -> Status {
        if (!w)
            return 0;
        if (w->isVisible())
            w->SetReadOnly(true);
        return write ? write(*w, *target) : 0;
    };
    return slot;
}

// Gives RefreshCacheData the two-parameter form refreshSlot takes. The suspend flag is dropped
// here; a caller that needs it must call RefreshCacheData directly.
Status refreshCache(Cache0DataWnd &w, PeripheralTablesTarget &target)
{
    bool suspendFailed = false;
    return RefreshCacheData(w, target, suspendFailed);
}

} // namespace

std::vector<debug::WindowSlot> peripheralTableRefreshSlots(PeripheralTableWindows windows,
                                                           Target target)
{
    return {
        refreshSlot("CAN0", windows.can, target, &RefreshCanRegisters),
        refreshSlot("CAN0 Message Registers", windows.messages, target, &RefreshCanMessages),
        refreshSlot("Trace Records", windows.trace, target, &RefreshTraceRecords),
        refreshSlot("DMA0 Instruction RAM", windows.dma, target, &RefreshDma0Instructions),
        refreshSlot("ADC Calibration", windows.adc, target, &RefreshAdcCalibration),
        refreshSlot("Cache Data", windows.cache, target, &refreshCache),
    };
}

std::vector<debug::WindowSlot> peripheralTableWriteBackSlots(PeripheralTableWindows windows,
                                                             Target target)
{
    using NoWrite = Status (*)(TracRecWnd &, PeripheralTablesTarget &);
    using NoCacheWrite = Status (*)(Cache0DataWnd &, PeripheralTablesTarget &);
    // The trace and cache slots get a null function, so they only lock their windows. The null is
    // typed because the template cannot deduce its parameters from a bare nullptr.
    return {
        writeBackSlot("CAN0", windows.can, target, &WriteBackCanRegisters),
        writeBackSlot("CAN0 Message Registers", windows.messages, target, &WriteBackCanMessages),
        writeBackSlot("Trace Records", windows.trace, target, NoWrite{}),
        writeBackSlot("DMA0 Instruction RAM", windows.dma, target, &WriteBackDma0Instructions),
        writeBackSlot("ADC Calibration", windows.adc, target, &WriteBackAdcCalibration),
        writeBackSlot("Cache Data", windows.cache, target, NoCacheWrite{}),
    };
}

} // namespace qm::views
