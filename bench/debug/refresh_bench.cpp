// One refresh pass after a halt on a simulated family-15 part over the serial pty, with the
// RAM, code, Disassembly and R0-R7 windows and two SFR windows on one page shown: its time,
// adapter frames and reply bytes against a floor measured in the same run (the shown bytes,
// each read once in the largest chunks the link carries: internal RAM as 255 + 1, code the
// two windows show once where they overlap), then the same with one SFR window only. The
// second window on the page must leave the ratios where they were.
// BM_WatchAndStackPass: the same six with the watch bar (12 data bytes, 8 external ints in two
// blocks) and the stack window shown, against the floor plus the two external RAM blocks: the
// watches and the stack show bytes the RAM window and the SFR page already hold.
// BM_WatchAndExternalPass: the six with the External Memory window and the watch bar's 8
// external ints in two of the blocks it shows, against the floor plus the window's pages.
// BM_CanTracePass: one refresh pass on a simulated family-5 part with the CAN0 window, the CAN0
// message window (32 valid objects) and the trace window shown: its frames against the frames
// its register accesses need (each paged access as one alone costs, the page snapshot once),
// and its time against one round trip per frame, both measured in the same run.
// BM_DorranPass: one refresh pass on a simulated family-15 part with the DSP's mailbox, the
// "DSP Registers" window and both DSP memory windows shown: its frames against the frames the
// DSP's access sequences give for the registers and the cache pages the windows show.
// BM_UsbPass: the USB step of a refresh pass on family 15 with the six USB register windows
// and the FIFO windows of endpoints 1 and 3 shown: its frames against the frames of its USB
// register calls and FIFO reads each made alone, and its time against one round trip per
// frame.
// Run by hand: cmake -DQM_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release, then
// build-*/bench/debug/debug_bench.

#include "bench/support/qt_bench_main.h"
#include "bench/support/sim_c2_target.h"
#include "bench/support/sim_jtag_target.h"
#include "bench/support/sim_watch.h"
#include "tests/support/fixed_lock.h"
#include "tests/support/peripherals/can0_controller.h"
#include "tests/support/peripherals/dsp_mailbox.h"
#include "tests/support/peripherals/usb0_controller.h"

#include "debug/debug_window_pass.h"
#include "debug/dsp_access.h"
#include "debug/peripheral_bus.h"
#include "debug/sfr_if.h"
#include "debug/stack_window.h"
#include "objfiles/disassembly.h"
#include "views/bound_target_memory.h"
#include "views/can_reg_wnd.h"
#include "views/debug_windows.h"
#include "views/device_windows.h"
#include "views/dorran_windows.h"
#include "views/dis_mem_wnd.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"
#include "views/periph_wnd.h"
#include "views/peripheral_table_passes.h"
#include "views/rn_reg_wnd.h"
#include "views/stack_reg_wnd.h"
#include "views/trac_rec_wnd.h"
#include "views/usb_fifo_wnd.h"
#include "views/usb_windows.h"
#include "views/watch_control_bar.h"
#include "views/model/watch_types.h"

#include <benchmark/benchmark.h>

#include <QMainWindow>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace qm;

namespace {

constexpr int CodeId = 61871, RamId = 61875, DisassemblyId = 61905, ExternalId = 61956;

struct Cost
{
    double frames = 0, bytes = 0, ms = 0;
};

template<typename Target, typename Fn>
Cost measure(Target &t, Fn fn)
{
    auto counts = [&t] {
        return std::pair<double, double>(t.frames(), double(t.server.bytesSent()));
    };
    const auto [frames0, bytes0] = counts();
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    const double ms = std::chrono::duration<double, std::milli>(
                          std::chrono::steady_clock::now() - t0).count();
    const auto [frames1, bytes1] = counts();
    return {frames1 - frames0, bytes1 - bytes0, ms};
}

void countAgainstFloor(benchmark::State &state, const std::string &prefix, const Cost &c,
                       const Cost &floor)
{
    state.counters[prefix + "frames_per_floor"] = c.frames / floor.frames;
    state.counters[prefix + "bytes_per_floor"] = c.bytes / floor.bytes;
    state.counters[prefix + "time_per_floor"] = c.ms / floor.ms;
}

// A whole pass against its floor, with the raw figures beside the ratios.
void countPass(benchmark::State &state, const Cost &pass, const Cost &floor)
{
    countAgainstFloor(state, "", pass, floor);
    state.counters["frames"] = pass.frames;
    state.counters["bytes"] = pass.bytes;
    state.counters["floor_frames"] = floor.frames;
    state.counters["floor_bytes"] = floor.bytes;
    state.counters["pass_ms"] = pass.ms;
}

// The pages a memory window's visible rows cover, as one range.
std::pair<std::uint32_t, std::uint32_t> coveredRange(views::MemWnd &w, std::uint32_t pageSize,
                                                     std::uint32_t extra = 0)
{
    const views::MemGridModel &m = w.grid()->model();
    const std::uint32_t first = m.GetFirstVisibleAddress() / pageSize * pageSize;
    const std::uint32_t last = (m.GetLastVisibleAddress() + extra) / pageSize * pageSize + pageSize;
    return {first, last};
}

// PC 0, the register bank and the stack through the simulated target; no part record.
class BankSource final : public views::DebugWindowsSource
{
public:
    using ReadBank = std::function<std::int32_t(std::uint8_t values[8])>;
    using ReadStack = std::function<std::int32_t(debug::StackWindowRead &)>;
    BankSource(ReadBank bank, ReadStack stack)
        : m_bank(std::move(bank)), m_stack(std::move(stack))
    { }
    std::uint32_t pc() const override { return 0; }
    std::int32_t readRegisterBank(std::uint8_t values[8]) override { return m_bank(values); }
    const devices::TargetDeviceRecord *device() const override { return nullptr; }
    std::int32_t readStack(debug::StackWindowRead &out) override { return m_stack(out); }
    std::int32_t writeStack(const debug::StackState &, std::uint32_t) override { return 0; }
    void reportStackError() override { }

private:
    ReadBank m_bank;
    ReadStack m_stack;
};

// The peripheral windows' snapshots through the pass's once-a-halt cache; the refresh
// writes nothing.
class SfrTarget final : public views::PeripheralPassTarget
{
public:
    SfrTarget(debug::CSFRIF &sfr, debug::DebugWindowPass &pass) : m_sfr(sfr), m_pass(pass) { }
    std::uint32_t pc() const override { return 0; }
    Status readPage(std::uint16_t page, const PageImage *&image) override
    {
        debug::SfrSnapshot &slot = m_sfr.cacheSlot(page);
        image = &slot;
        return m_pass.readPageOnce(page, [&] { return m_sfr.ReadRegisterSnapshot(slot, page); });
    }
    Status writeFields(std::span<debug::RegisterFieldWrite>) override { return 0; }

private:
    debug::CSFRIF &m_sfr;
    debug::DebugWindowPass &m_pass;
};

// The RAM, code, Disassembly and R0-R7 windows and two SFR windows of one page on a simulated
// family-15 part, bound as the program binds them; the watch bar and the stack window are
// there, hidden until a bench shows them.
struct ClassicWindows
{
    ClassicWindows()
    {
        if (!t.ready)
            return;
        readBank = [this](std::uint8_t values[8]) {
            const std::uint8_t psw = t.device.state().haltMap.psw;
            std::uint8_t copy[2] = {};
            const std::int32_t r = t.spaces.ReadTargetMemory(copy, psw, 2, debug::space::Direct);
            if (r < 0)
                return r;
            return t.spaces.ReadTargetMemory(values, debug::registerBankBase(copy[0]), 8,
                                             debug::space::InternalRam);
        };
        windows.createBars();
        windows.createViewers();
        windows.bind({memory, &dis,
                      std::make_shared<BankSource>(readBank, [this](auto &out) {
                          return readStack(out);
                      })});
        windows.setDevice(t.device.record());
        if (!chip.select(15, 0x5A) || chip.count() < 2)
            return;
        sfrs = std::make_shared<SfrTarget>(sfr, pass);
        pass.setRefreshOrder(
            windows.refreshSlots(views::peripheralSlots([this] { return &chip; }, sfrs).refresh));
        t.spaces.setWindowPass(&pass);
        windows.watchBar()->bind(watchMemory, watchSymbols, watchContext);

        frame.resize(1200, 900);
        frame.show();
        for (int id : {RamId, CodeId, DisassemblyId}) {
            views::MemWnd *w = windows.memoryWindow(id);
            w->setFloating(true);
            w->resize(640, 300);
            w->show();
        }
        windows.registerWindow()->show();
        chip.window(0)->show();
        chip.window(1)->show();
        pass.RefreshAllDebugWindows(); // lays the windows out once
        ready = true;
    }

    // The stack window's read as the debug session makes it over C2, whose debug logic has
    // no stack monitor registers: the unpaged snapshot with SP, the RAM under the stack.
    std::int32_t readStack(debug::StackWindowRead &out)
    {
        const views::PeripheralPassTarget::PageImage *unpaged = nullptr;
        std::int32_t r = sfrs->readPage(256, unpaged);
        if (r < 0)
            return r;
        out.state = debug::StackState{};
        out.state.stackPointer = (*unpaged)[0x81 - 0x80];
        out.sp = out.state.stackPointer;
        const debug::StackRange range = debug::stackReadRange(out.state.count, out.sp);
        return t.spaces.ReadTargetMemory(out.ram.data() + range.start, range.start,
                                         range.length, debug::space::InternalRam);
    }

    // The pass's floor: what the windows show, each range read once in the largest pieces
    // the link carries (internal RAM 255 bytes at a time).
    Cost floor()
    {
        std::vector<std::uint8_t> buffer(0x20000);
        auto readRange = [&](std::pair<std::uint32_t, std::uint32_t> r, std::uint8_t space,
                             std::uint32_t piece) {
            for (std::uint32_t at = r.first; at < r.second; at += piece)
                memory.read(buffer.data(), at, std::min(piece, r.second - at), space);
        };
        return measure(t, [&] {
            readRange(coveredRange(*windows.memoryWindow(RamId), 64), debug::space::InternalRam,
                      255);
            // The code and Disassembly windows' ranges, once where they overlap.
            auto code = coveredRange(*windows.memoryWindow(CodeId), 512);
            auto listing = coveredRange(*windows.memoryWindow(DisassemblyId), 512, 2);
            if (code.first > listing.first)
                std::swap(code, listing);
            if (listing.first <= code.second) {
                code.second = std::max(code.second, listing.second);
                listing = {};
            }
            for (const auto &range : {code, listing})
                readRange(range, debug::space::Code, 0x10000);
            std::uint8_t bank[8];
            readBank(bank);
            // One SFR page: its 128 registers and the debug logic's 32 copy bytes.
            t.link.protocol.ReadDirect(128, buffer.data(), 0x80);
            t.link.protocol.ReadDirect(32, buffer.data(), 0x20);
            for (std::uint32_t block : xdataBlocks)
                t.spaces.ReadXdataMemory(64, block * 64, buffer.data());
            if (views::MemWnd *external = windows.memoryWindow(ExternalId);
                external->isVisible())
                readRange(coveredRange(*external, 512), debug::space::Xdata, 0x10000);
        });
    }

    bench::SimC2Target t;
    std::function<bool()> connected = [this] { return t.link.state.connected != 0; };
    views::BoundTargetMemory memory = views::BoundTargetMemory::over(t.spaces, connected);
    test::FixedLock lock;
    debug::CSFRIF sfr{t.link.protocol, t.link.state, t.device, t.host, lock};
    objfiles::CDisassembly dis;
    QMainWindow frame;
    views::DebugWindows windows{frame};
    views::DeviceWindows chip{frame};
    debug::DebugWindowPass pass;
    std::shared_ptr<SfrTarget> sfrs;
    BankSource::ReadBank readBank;
    bench::SpacesWatchMemory watchMemory{t.spaces};
    bench::WatchSymbols watchSymbols;
    bench::WatchBenchContext watchContext;
    std::vector<std::uint32_t> xdataBlocks; // the external RAM blocks the watches show
    bool ready = false;
};

void BM_RefreshPass(benchmark::State &state)
{
    ClassicWindows w;
    if (!w.ready) {
        state.SkipWithError("simulated adapter or chip tables not ready");
        return;
    }
    for (auto _ : state) {
        const Cost floor = w.floor();
        w.chip.window(1)->show();
        const Cost two = measure(w.t, [&] { w.pass.RefreshAllDebugWindows(); });
        w.chip.window(1)->hide();
        const Cost one = measure(w.t, [&] { w.pass.RefreshAllDebugWindows(); });

        countAgainstFloor(state, "two_sfr_", two, floor);
        countAgainstFloor(state, "one_sfr_", one, floor);
        state.counters["floor_frames"] = floor.frames;
        state.counters["floor_bytes"] = floor.bytes;
        state.counters["floor_ms"] = floor.ms;
        state.counters["pass_ms"] = two.ms;
    }
}
BENCHMARK(BM_RefreshPass)->Iterations(3)->Unit(benchmark::kMillisecond);

// The classic six with the watch bar (12 data bytes and 8 external ints in two blocks) and the
// stack window shown: the watches and the stack show bytes the RAM window and the SFR page
// hold, so the floor adds only the two external RAM blocks.
void BM_WatchAndStackPass(benchmark::State &state)
{
    ClassicWindows w;
    if (!w.ready) {
        state.SkipWithError("simulated adapter or chip tables not ready");
        return;
    }
    using namespace views::watch_type;
    constexpr int Xdata = 1, Data = 2;
    views::WatchBook &book = w.windows.watchBar()->book();
    const auto add = [&](const std::string &name, int memoryClass, int address, int type) {
        const objfiles::OmfSymbolRecord r = bench::watchSymbol(name, memoryClass, address, type);
        w.watchSymbols.table.push_back(r);
        book.addRecord(r, name, -1);
    };
    for (int i = 0; i < 12; ++i)
        add("d" + std::to_string(i), Data, 0x30 + i, UnsignedChar);
    for (int i = 0; i < 8; ++i)
        add("x" + std::to_string(i), Xdata, (i / 4) * 0x40 + (i % 4) * 2, Int);
    w.xdataBlocks = {0, 1};
    w.windows.watchBar()->showRows();
    w.windows.watchBar()->show();
    w.windows.stackWindow()->show();
    w.pass.RefreshAllDebugWindows();

    for (auto _ : state) {
        const Cost floor = w.floor();
        const Cost pass = measure(w.t, [&] { w.pass.RefreshAllDebugWindows(); });
        countPass(state, pass, floor);
    }
}
BENCHMARK(BM_WatchAndStackPass)->Iterations(3)->Unit(benchmark::kMillisecond);

// The classic six with the External Memory window and the watch bar (8 external ints in two
// blocks the window shows) beside them: the watches show bytes the window holds, so the floor
// adds only the window's pages. The watches' frames, the pass's less the same pass without
// them, are what they cost beyond the window.
void BM_WatchAndExternalPass(benchmark::State &state)
{
    ClassicWindows w;
    if (!w.ready) {
        state.SkipWithError("simulated adapter or chip tables not ready");
        return;
    }
    views::WatchBook &book = w.windows.watchBar()->book();
    for (int i = 0; i < 8; ++i) {
        const std::string name = "x" + std::to_string(i);
        const int address = (i / 4) * 0x40 + (i % 4) * 2;
        const objfiles::OmfSymbolRecord r =
            bench::watchSymbol(name, 1, address, views::watch_type::Int);
        w.watchSymbols.table.push_back(r);
        book.addRecord(r, name, -1);
    }
    views::MemWnd *external = w.windows.memoryWindow(ExternalId);
    external->setFloating(true);
    external->resize(640, 300);
    external->show();
    w.windows.watchBar()->showRows();
    w.windows.watchBar()->show();
    w.pass.RefreshAllDebugWindows();

    for (auto _ : state) {
        const Cost floor = w.floor();
        const Cost pass = measure(w.t, [&] { w.pass.RefreshAllDebugWindows(); });
        w.windows.watchBar()->hide();
        const Cost without = measure(w.t, [&] { w.pass.RefreshAllDebugWindows(); });
        w.windows.watchBar()->show();
        countPass(state, pass, floor);
        state.counters["watch_frames"] = pass.frames - without.frames;
        state.counters["watch_bytes"] = pass.bytes - without.bytes;
    }
}
BENCHMARK(BM_WatchAndExternalPass)->Iterations(3)->Unit(benchmark::kMillisecond);

// The bus with its paged SFR accesses counted, so the pass can be held against what its
// steps need.
class CountingBus final : public debug::PeripheralBus
{
public:
    using Status = adapter::AdapterStatus;
    explicit CountingBus(debug::PeripheralBus &bus) : m_bus(bus) { }
    int accesses = 0;
    // Each USB register call: first, count, endpoint index, and 1 for a write.
    std::vector<std::array<int, 4>> usbCalls;

    int family() const override { return m_bus.family(); }
    bool isC2() const override { return m_bus.isC2(); }
    Status readSfr(std::uint8_t a, std::uint8_t &v, std::uint16_t page) override
    {
        ++accesses;
        return m_bus.readSfr(a, v, page);
    }
    Status writeSfr(std::uint8_t a, std::uint8_t v, std::uint16_t page) override
    {
        ++accesses;
        return m_bus.writeSfr(a, v, page);
    }
    Status getSfrPage(std::uint16_t &page) override { return m_bus.getSfrPage(page); }
    Status setSfrPage(std::uint16_t page) override { return m_bus.setSfrPage(page); }
    Status readSfrC2(std::uint8_t a, std::uint8_t &v) override { return m_bus.readSfrC2(a, v); }
    Status writeSfrC2(std::uint8_t a, std::uint8_t v) override { return m_bus.writeSfrC2(a, v); }
    Status getSfrPageC2(std::uint16_t &page) override { return m_bus.getSfrPageC2(page); }
    Status setSfrPageC2(std::uint16_t page) override { return m_bus.setSfrPageC2(page); }
    Status readUsbRegisters(std::span<std::uint8_t> r, std::uint8_t f, std::uint8_t c,
                            std::uint8_t i) override
    {
        usbCalls.push_back({f, c, i, 0});
        return m_bus.readUsbRegisters(r, f, c, i);
    }
    Status writeUsbRegisters(std::span<std::uint8_t> r, std::uint8_t f, std::uint8_t c,
                             std::uint8_t i) override
    {
        usbCalls.push_back({f, c, i, 1});
        return m_bus.writeUsbRegisters(r, f, c, i);
    }
    Status readJtagIndirect(std::uint8_t ir, std::uint8_t bits, std::uint32_t &v) override
    {
        return m_bus.readJtagIndirect(ir, bits, v);
    }
    Status writeJtagIndirect(std::uint8_t ir, std::uint8_t bits, std::uint32_t v) override
    {
        return m_bus.writeJtagIndirect(ir, bits, v);
    }
    Status jtagRunControl(std::uint8_t s, std::uint8_t a) override
    {
        return m_bus.jtagRunControl(s, a);
    }
    Status jtagWriteDsrPort(std::uint32_t v) override { return m_bus.jtagWriteDsrPort(v); }
    Status haltTarget(std::uint8_t a) override { return m_bus.haltTarget(a); }
    Status readXdata(std::uint32_t c, std::uint32_t a, std::uint8_t *b) override
    {
        return m_bus.readXdata(c, a, b);
    }
    Status writeXdata(std::uint32_t c, std::uint32_t a, const std::uint8_t *d) override
    {
        return m_bus.writeXdata(c, a, d);
    }

private:
    debug::PeripheralBus &m_bus;
};

class TablesTarget final : public views::PeripheralTablesTarget
{
public:
    TablesTarget(debug::CSFRIF &sfr, debug::DebugWindowPass &pass, debug::PeripheralBus &bus)
        : m_sfr(sfr), m_pass(pass), m_bus(bus)
    { }
    Status readPage(std::uint16_t page, const PageImage *&image) override
    {
        debug::SfrSnapshot &slot = m_sfr.cacheSlot(page);
        image = &slot;
        return m_pass.readPageOnce(page, [&] { return m_sfr.ReadRegisterSnapshot(slot, page); });
    }
    Status writeFields(std::span<debug::RegisterFieldWrite>) override { return 0; }
    debug::PeripheralBus &bus() override { return m_bus; }
    std::uint8_t runControlState() const override { return 1; }

private:
    debug::CSFRIF &m_sfr;
    debug::DebugWindowPass &m_pass;
    debug::PeripheralBus &m_bus;
};

void BM_CanTracePass(benchmark::State &state)
{
    bench::SimJtagTarget t;
    if (!t.ready) {
        state.SkipWithError("simulated adapter did not start");
        return;
    }
    std::unique_ptr<peripherals::Can0Controller> canModel;
    std::unique_ptr<peripherals::TraceMemoryModel> traceModel;
    t.server.with([&](sim::AdapterSim &a) {
        canModel = std::make_unique<peripherals::Can0Controller>(a.target());
        traceModel = std::make_unique<peripherals::TraceMemoryModel>(a.target());
        for (int n = 1; n <= 32; ++n)
            canModel->setValid(n, true);
        traceModel->end = 123;
    });
    test::FixedLock lock;
    debug::CSFRIF sfr(t.link.protocol, t.link.state, t.device, t.host, lock);
    debug::TargetPeripheralBus target;
    target.bind({&t.link.protocol, &t.link.state, &t.device, &sfr, nullptr, nullptr});
    CountingBus counting(target);
    debug::DebugWindowPass pass;
    auto tables = std::make_shared<TablesTarget>(sfr, pass, counting);

    QMainWindow frame;
    views::DebugWindows windows(frame);
    windows.createViewers();
    const views::PeripheralTableWindows w = windows.peripheralTables();
    views::applyPeripheralSetup(w, t.device.record());
    pass.setRefreshOrder(views::peripheralTableRefreshSlots(w, tables));
    frame.resize(1200, 900);
    frame.show();
    views::DebugBar *const shown[] = {w.can, w.messages, w.trace};
    for (views::DebugBar *bar : shown)
        bar->show();
    pass.RefreshAllDebugWindows(); // lays the windows out once

    for (auto _ : state) {
        // One paged access alone, and one page snapshot: what each step of the pass costs.
        std::uint8_t v = 0;
        const Cost access = measure(t, [&] { target.readSfr(0xDA, v, 1); });
        const Cost snapshot = measure(t, [&] {
            debug::SfrSnapshot s;
            sfr.ReadRegisterSnapshot(s, 1);
        });
        counting.accesses = 0;
        const Cost passCost = measure(t, [&] { pass.RefreshAllDebugWindows(); });
        const double steps = counting.accesses * access.frames + snapshot.frames;
        const Cost trips = measure(t, [&] {
            for (int i = 0; i < 100; ++i)
                t.link.protocol.ReadSfr(0x80, &v);
        });
        state.counters["frames"] = passCost.frames;
        state.counters["frames_per_steps"] = passCost.frames / steps;
        state.counters["time_per_round_trips"]
            = passCost.ms / (passCost.frames * trips.ms / trips.frames);
        state.counters["pass_ms"] = passCost.ms;
        state.counters["access_frames"] = access.frames;
        state.counters["access_ms"] = access.ms;
        state.counters["trip_ms"] = trips.ms / trips.frames;
    }
}
BENCHMARK(BM_CanTracePass)->Iterations(3)->Unit(benchmark::kMillisecond);

class UsbTarget final : public views::UsbWindowsTarget
{
public:
    UsbTarget(debug::PeripheralBus &bus, debug::MemorySpaces &spaces)
        : m_bus(bus), m_spaces(spaces)
    { }
    debug::PeripheralBus &bus() override { return m_bus; }
    std::int32_t updateFifoWindow(std::uint8_t endpoint) override
    {
        return m_spaces.UpdateUsbFifoWindow(endpoint);
    }
    void invalidateFifoImages() override { m_spaces.invalidateUsbFifoImages(); }

private:
    debug::PeripheralBus &m_bus;
    debug::MemorySpaces &m_spaces;
};

void BM_UsbPass(benchmark::State &state)
{
    bench::SimC2Target t;
    if (!t.ready) {
        state.SkipWithError("simulated adapter did not start");
        return;
    }
    // Endpoints 1 and 3 split, with bytes waiting in both directions.
    struct Fifo
    {
        int endpoint, in, out;
    };
    static constexpr Fifo kFifos[] = {{1, 40, 24}, {3, 200, 120}};
    std::unique_ptr<peripherals::Usb0Controller> usbModel;
    t.server.with([&](sim::AdapterSim &a) {
        usbModel = std::make_unique<peripherals::Usb0Controller>(a.target());
        for (const Fifo &f : kFifos) {
            usbModel->reg(0x12, f.endpoint) = 0x04;
            usbModel->reg(0x14, f.endpoint) = 0x01;
            usbModel->reg(0x30, f.endpoint) = std::uint8_t(f.in);
            usbModel->reg(0x3A, f.endpoint) = std::uint8_t(f.out);
        }
        for (std::size_t i = 0; i < usbModel->fifoRam().size(); ++i)
            usbModel->fifoRam()[i] = std::uint8_t(i);
    });
    test::FixedLock lock;
    debug::CSFRIF sfr(t.link.protocol, t.link.state, t.device, t.host, lock);
    debug::TargetPeripheralBus target;
    target.bind({&t.link.protocol, &t.link.state, &t.device, &sfr, nullptr, &t.spaces});
    CountingBus counting(target);

    QMainWindow frame;
    views::UsbWindows usb(frame);
    usb.create(4);
    usb.setTarget(std::make_shared<UsbTarget>(counting, t.spaces));
    views::BoundTargetMemory memory = views::BoundTargetMemory::over(t.spaces, [] { return true; });
    usb.setTargetMemory(&memory);
    t.spaces.setUsbFifoHost(&usb);
    debug::DebugWindowPass pass;
    pass.setRefreshOrder({views::usbSlots([&usb] { return &usb; }).refresh});
    frame.resize(1400, 1000);
    frame.show();
    for (int i = 0; i < usb.registerWindowCount(); ++i)
        usb.registerWindow(i)->show();
    for (const Fifo &f : kFifos)
        usb.fifoWindow(f.endpoint)->show();
    pass.RefreshAllDebugWindows(); // lays the windows out once

    for (auto _ : state) {
        counting.usbCalls.clear();
        const Cost passCost = measure(t, [&] { pass.RefreshAllDebugWindows(); });
        // The same register calls one by one, and each FIFO's bytes read once.
        double steps = 0;
        std::array<std::uint8_t, 64> regs{};
        for (const std::array<int, 4> &c : counting.usbCalls) {
            const auto first = std::uint8_t(c[0]), count = std::uint8_t(c[1]);
            const auto index = std::uint8_t(c[2]);
            if (c[3])
                target.readUsbRegisters(regs, first, count, index);
            steps += measure(t, [&] {
                         c[3] ? target.writeUsbRegisters(regs, first, count, index)
                              : target.readUsbRegisters(regs, first, count, index);
                     }).frames;
        }
        std::vector<std::uint8_t> bytes(512);
        for (const Fifo &f : kFifos) {
            for (int n : {f.in, f.out})
                steps += measure(t, [&] {
                             t.spaces.ReadXdataMemory(std::uint32_t(n), 0x400, bytes.data());
                         }).frames;
        }
        std::uint8_t v = 0;
        const Cost trips = measure(t, [&] {
            for (int i = 0; i < 100; ++i)
                t.link.protocol.C2ReadSfr(0x80, &v);
        });
        state.counters["frames"] = passCost.frames;
        state.counters["frames_per_steps"] = passCost.frames / steps;
        state.counters["time_per_round_trips"]
            = passCost.ms / (passCost.frames * trips.ms / trips.frames);
        state.counters["pass_ms"] = passCost.ms;
        state.counters["usb_calls"] = double(counting.usbCalls.size());
        state.counters["trip_ms"] = trips.ms / trips.frames;
    }
}
BENCHMARK(BM_UsbPass)->Iterations(3)->Unit(benchmark::kMillisecond);

// The DSP windows' registers straight through the DSP access; their memories go through the
// memory spaces' images.
class DspRegisters final : public views::DorranTarget
{
public:
    explicit DspRegisters(debug::DspAccess &dsp) : m_dsp(dsp) { }
    Status readRegisters(std::uint8_t *buffer, std::uint8_t first, std::uint32_t count) override
    {
        return m_dsp.ReadDspRegisters(buffer, first, count);
    }
    Status writeRegisters(const std::uint8_t *data, std::uint8_t first,
                          std::uint32_t count) override
    {
        return m_dsp.WriteDspRegisters(data, first, count);
    }
    bool memoryModified(int) const override { return false; }
    Status writeBackMemory(int) override { return 0; }

private:
    debug::DspAccess &m_dsp;
};

void BM_DorranPass(benchmark::State &state)
{
    bench::SimC2Target t;
    if (!t.ready) {
        state.SkipWithError("simulated adapter did not start");
        return;
    }
    std::unique_ptr<peripherals::DspMailbox> mailbox;
    t.server.with([&](sim::AdapterSim &a) {
        mailbox = std::make_unique<peripherals::DspMailbox>(a.target());
        // Each status poll is one read, so the frames the sequences give are fixed.
        mailbox->busyReads = 0;
    });
    test::FixedLock lock;
    debug::CSFRIF sfr(t.link.protocol, t.link.state, t.device, t.host, lock);
    debug::DspAccess dsp(sfr, t.link.protocol, t.host);
    t.spaces.setDsp(&dsp);
    auto connected = [&t] { return t.link.state.connected != 0; };
    auto memory = views::BoundTargetMemory::over(t.spaces, connected);

    QMainWindow frame;
    views::DorranWindows dorran(frame, memory);
    dorran.setTarget(std::make_shared<DspRegisters>(dsp));
    frame.resize(1200, 900);
    frame.show();
    for (int k = 0; k < 2; ++k) {
        views::MemWnd *w = dorran.memoryWindow(k);
        w->setFloating(true);
        w->resize(560, 300);
        dorran.toggleMemoryWindow(k, false);
    }
    dorran.toggleRegisterWindow(0, false);
    debug::DebugWindowPass pass;
    pass.setRefreshOrder({{"Dorran", {}, [&] { return dorran.RefreshDorranWindows(); }, {}}});

    for (auto _ : state) {
        // What one SFR access costs, and what the page is: each DSP call reads the page, and
        // switches to page 2 and back when the program is elsewhere.
        std::uint8_t v = 0;
        const Cost access = measure(t, [&] { t.link.protocol.ReadSfr(0x80, &v); });
        std::uint16_t page = 0;
        sfr.GetSfrPage(page);
        const double perCall = page == debug::dspsfr::Page ? 1 : 3;
        // A memory word: DSPMADDR, DSPRADDR and DSPMSTAT written, DSPMSTAT read once, DSPRDATA
        // and DSPMDATA read. A register: DSPRADDR and DSPRSTAT written, DSPRSTAT and DSPRDATA
        // read. "DSP Registers" reads 0-6 and 54 in two calls.
        double sequences = 2 * perCall + 8 * 4;
        for (int k = 0; k < 2; ++k) {
            // The grid's cells are words; its cache pages of 64 bytes are 32 words, one call
            // each.
            const views::MemGridModel &m = dorran.memoryWindow(k)->grid()->model();
            const std::uint32_t firstPage = 2 * m.GetFirstVisibleAddress() / 64;
            const std::uint32_t lastPage = (2 * m.GetLastVisibleAddress() + 1) / 64;
            sequences += double(lastPage - firstPage + 1) * (perCall + 32 * 6);
        }
        const Cost passCost = measure(t, [&] { pass.RefreshAllDebugWindows(); });
        state.counters["frames"] = passCost.frames;
        state.counters["frames_per_sequences"] = passCost.frames / (sequences * access.frames);
        state.counters["pass_ms"] = passCost.ms;
    }
}
BENCHMARK(BM_DorranPass)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return qm::bench::runWidgetBenchmarks(argc, argv);
}
