// The debug windows over the debug engine's memory spaces, on the simulated adapter over a real
// pty: what the target holds is what the cells show, and a typed cell reaches the target.

#include "tests/adapter/sim_link_support.h"
#include "tests/debug/debug_test_support.h"
#include "tests/support/scripted_message_box.h"

#include "debug/code_image.h"
#include "debug/flash_engine.h"
#include "debug/hex_file.h"
#include "debug/memory_spaces.h"
#include "objfiles/disassembly.h"
#include "views/debug_bars.h"
#include "views/watch_control_bar.h"
#include "views/debug_windows.h"
#include "views/gen_reg_edit.h"
#include "views/mem_edit.h"
#include "tests/views/grab_support.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QtTest/QTest>

#include <cstdio>

namespace qm::views {
namespace {

using adapter::status::Ok;

// Family 20 (C2) halted behind the adapter, with the frame's debug windows bound to the
// engine's memory spaces and the simulator's program counter.
class TargetWindows : public adapter::test::SerialSim
{
protected:
    TargetWindows()
        : SerialSim(20)
    { }

    void SetUp() override
    {
        SerialSim::SetUp();
        ASSERT_NO_FATAL_FAILURE(toC2Target(device, 20));
        windows.createViewers();
        auto connected = [this] { return link.state.connected != 0; };
        windows.bind({BoundTargetMemory::over(spaces, connected), &dis,
                      std::make_shared<Source>(*this)});
        frame.resize(1100, 900);
        frame.show();
    }

    // The blink program in the target's flash, through the download's own flash road.
    void downloadBlink()
    {
        qm::test::ScriptedMessageBox boxes;
        debug::CHexFile hex;
        ASSERT_EQ(hex.Download("", std::string(QM_FIXTURES_DIR) + "/objfiles/blink.ihx", true,
                               nullptr, -1, image),
                  debug::CopyOutcome::Done);
        ASSERT_EQ(engine.DownloadAndVerifyFlash(), 1);
        ASSERT_TRUE(boxes.texts().empty());
    }

    // As the window's View toggle will open it: the read-only rule (halted: writable), shown,
    // read from the target.
    MemWnd *open(int barId, QSize size)
    {
        MemWnd *w = windows.memoryWindow(barId);
        w->SetReadOnly(false);
        w->SetLayoutFlag(0);
        w->setFloating(true);
        w->resize(size);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_TRUE(w->Refresh());
        w->SetLayoutFlag(1);
        return w;
    }

    // The bank PSW's halt copy selects, as the session reads it for the R0-R7 window.
    std::int32_t readRegisterBank(std::uint8_t values[8])
    {
        std::uint8_t psw[2] = {};
        std::int32_t s = spaces.ReadTargetMemory(psw, device.state().haltMap.psw, 2,
                                                 debug::space::Direct);
        if (s < 0)
            return s;
        return spaces.ReadTargetMemory(values, std::uint32_t((psw[0] >> 3) & 3) * 8, 8,
                                       debug::space::InternalRam);
    }

    std::uint32_t simPc()
    {
        return server.with([](sim::AdapterSim &a) { return std::uint32_t(a.target().core().pc); });
    }
    std::vector<std::uint8_t> simCode(std::uint32_t count)
    {
        return server.with([count](sim::AdapterSim &a) {
            std::vector<std::uint8_t> out(count);
            for (std::uint32_t i = 0; i < count; ++i)
                out[i] = a.target().codeByte(i);
            return out;
        });
    }
    int frames()
    {
        return server.with([](sim::AdapterSim &a) { return a.stats().frames; });
    }
    std::uint8_t ramOnTarget(std::uint8_t address)
    {
        std::uint8_t v = 0;
        EXPECT_EQ(proto.ReadRam(1, &v, address), Ok);
        return v;
    }

    // The simulated core's PC and register bank; no part record.
    class Source : public DebugWindowsSource
    {
    public:
        explicit Source(TargetWindows &test) : t(test) { }
        std::uint32_t pc() const override { return t.simPc(); }
        std::int32_t readRegisterBank(std::uint8_t values[8]) override
        {
            return t.readRegisterBank(values);
        }
        const devices::TargetDeviceRecord *device() const override { return nullptr; }
        std::int32_t readStack(debug::StackWindowRead &) override
        {
            return adapter::status::NotConnected;
        }
        std::int32_t writeStack(const debug::StackState &, std::uint32_t) override
        {
            return adapter::status::NotConnected;
        }
        void reportStackError() override { }

    private:
        TargetWindows &t;
    };

    // As the frame binds the write-back: through the engine's RAM, which also ends a waiting
    // edit; the private RAM shadow is not bound here.
    class WriteBack : public DebugWindowsWriteBack
    {
    public:
        explicit WriteBack(TargetWindows &test) : t(test) { }
        Status writeOnboardRam(std::uint32_t address, std::uint32_t count,
                               const std::uint8_t *data) override
        {
            return t.spaces.targetRam().WriteOnboardRam(count, std::uint8_t(address), data);
        }
        bool hasDirtyRam() const override { return t.spaces.HasDirtyRam(); }
        Status flushRam() override { return t.spaces.FlushRam(); }
        bool hasDirtyXdata() const override { return t.spaces.HasDirtyXdata(); }
        Status flushXdata() override { return t.spaces.FlushXdata(); }
        bool shadowDirty() const override { return false; }
        Status writeShadow() override { return 0; }
        bool hasDirtyPages() const override { return t.engine.HasDirtyPages(); }
        Status programFlash() override { return t.engine.DownloadAndVerifyFlash(); }
        bool hasDirtyScratch() const override { return t.spaces.scratchPad().dirty(); }
        Status syncScratch() override { return t.spaces.scratchPad().SyncFlashCache(); }
        Status flushRtcRam() override { return t.spaces.FlushRtcRam(); }
        Status readPsw(std::uint8_t &value) override
        {
            std::uint8_t copy[2] = {};
            const std::int32_t r = t.spaces.ReadTargetMemory(
                copy, t.device.state().haltMap.psw, 2, debug::space::Direct);
            value = copy[0];
            return r;
        }

    private:
        TargetWindows &t;
    };

    devices::DeviceSession device{devices::DebugInterface::C2};
    debug::CodeImage image{device};
    debug::test::QuietFlashHost flashHost;
    debug::FlashEngine engine{proto, link.state, device, image, flashHost};
    debug::MemorySpaces spaces{proto, link.state, device, image, engine, flashHost};
    objfiles::CDisassembly dis;
    QMainWindow frame;
    DebugWindows windows{frame};
};

std::string hex2(std::uint8_t v)
{
    char s[3];
    std::snprintf(s, sizeof s, "%02X", unsigned(v));
    return s;
}


TEST_F(TargetWindows, RamAndCodeWindowsShowTheTargetsBytesAndTypedCellsReachIt)
{
    const std::uint8_t ram[8] = {0x11, 0x22, 0x33, 0x44, 0xA5, 0x5A, 0xC3, 0x3C};
    ASSERT_EQ(proto.WriteRam(8, 0x30, ram), Ok);
    downloadBlink();
    const std::vector<std::uint8_t> code = simCode(0x40);

    MemWnd *ramWnd = open(61875, {560, 260});
    MemWnd *codeWnd = open(61871, {760, 260});
    const MemGridModel &r = ramWnd->grid()->model();
    const MemGridModel &c = codeWnd->grid()->model();
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(qm::test::cellText(r, 0x30 + i), hex2(ram[i])) << "RAM " << 0x30 + i;
    for (std::uint32_t a = 0; a < std::uint32_t(c.cellsPerRow()) * 2; ++a)
        EXPECT_EQ(qm::test::cellText(c, a), hex2(code[a])) << "code " << a;
    EXPECT_NE(code[0], 0xFF);
    qm::test::grabbed(*ramWnd, "target-ram-window");
    qm::test::grabbed(*codeWnd, "target-code-window");

    // A typed RAM cell goes into the engine's image at once and reaches the chip with the
    // write-back before the target runs; the cell keeps it through the next refresh.
    qm::test::typeInto(*ramWnd->grid(), 0x32, "e7");
    EXPECT_EQ(spaces.ramImage()[0x32], 0xE7);
    EXPECT_EQ(ramOnTarget(0x32), 0x33);
    spaces.CommitTargetWrite(spaces.ramImage().data() + 0x30, 0x30, 8,
                             debug::space::InternalRam + 1);
    EXPECT_EQ(ramOnTarget(0x32), 0xE7);
    EXPECT_EQ(ramOnTarget(0x33), 0x44);
    ASSERT_EQ(windows.refreshVisible(), 0);
    EXPECT_EQ(qm::test::cellText(r, 0x32), "E7");

    // A typed code byte lands in the code image, dirty, and the flash programming of the
    // write-back puts it into the chip.
    const std::uint32_t at = std::uint32_t(c.cellsPerRow()) + 3;
    qm::test::typeInto(*codeWnd->grid(), at, "5c");
    EXPECT_EQ(image.at(at), 0x5C);
    EXPECT_TRUE(image.HasDirtyPages());
    EXPECT_EQ(simCode(at + 1)[at], code[at]);
    ASSERT_EQ(engine.DownloadAndVerifyFlash(), 1);
    std::uint8_t back = 0;
    ASSERT_EQ(engine.ReadFlashBlock(1, at, &back, false, false), Ok);
    EXPECT_EQ(back, 0x5C);
    windows.RefreshCodeMemoryWindows();
    EXPECT_EQ(qm::test::cellText(c, at), "5C");
    EXPECT_EQ(codeWnd->layoutFlag(), 1);
}

TEST_F(TargetWindows, DisassemblyShowsTheDownloadedInstructionsAroundThePc)
{
    downloadBlink();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(proto.C2Step(), Ok);
    const std::uint32_t pc = simPc();
    ASSERT_NE(pc, 0u);

    DissMemWnd *wnd = windows.disassemblyWindow();
    wnd->SetReadOnly(false);
    wnd->setFloating(true);
    wnd->resize(460, 300);
    wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd));
    ASSERT_EQ(windows.refreshVisible(), 0);

    const DisGridModel &m = wnd->disGrid()->disModel();
    ASSERT_GE(m.pcRow(), 0);
    EXPECT_EQ(m.lines()[std::size_t(m.viewOffset() + m.pcRow())].address, pc);
    const std::vector<std::uint8_t> code = simCode(0x400);
    const int rows = std::min(m.visibleRows(), int(m.lines().size()) - m.viewOffset());
    ASSERT_GT(rows, 4);
    for (int row = 0; row < rows; ++row) {
        const objfiles::DisassemblyLine &line = m.lines()[std::size_t(m.viewOffset() + row)];
        std::size_t pos = line.address;
        std::string text = dis.DisassembleOne(code.data(), code.size(), pos);
        EXPECT_EQ(pos - line.address, line.length) << "row " << row;
        for (char &ch : text)
            ch = ch == '\t' ? ' ' : ch;
        text.resize(DisGridModel::kTextWidth, ' ');
        const std::string shown = qm::test::lineOf(m, row);
        SCOPED_TRACE(shown);
        const std::size_t width = std::size_t(m.columnWidth());
        EXPECT_EQ(std::stoul(shown.substr(0, width), nullptr, 16), line.address);
        EXPECT_EQ(shown.substr(shown.size() - text.size()), text);
        for (int b = 0; b < line.length && b < 3; ++b)
            EXPECT_EQ(shown.substr(width + 3 * std::size_t(b), 2), hex2(code[line.address + b]));
    }
    const QImage shot = qm::test::grabbed(*wnd, "target-disassembly-window");
    CDisMask &grid = *wnd->disGrid();
    const QRect pcRow = grid.cellRect(m.lineStart(m.pcRow()))
                            .united(grid.cellRect(m.lineStart(m.pcRow()) + 20))
                            .translated(grid.viewport()->mapTo(wnd, QPoint(0, 0)));
    EXPECT_GT(qm::test::bluePixels(shot, pcRow), 0);
}

// A code fill changes flash behind both code windows: each reads it again, the Disassembly
// window decoding the new bytes; a hidden window only forgets what it read.
TEST_F(TargetWindows, CodeFillReadsTheCodeAndDisassemblyWindowsAgain)
{
    downloadBlink();
    MemWnd *codeWnd = open(61871, {760, 200});
    DissMemWnd *dis = windows.disassemblyWindow();
    open(61905, {460, 200});
    CCacheMem &hiddenRam = windows.memoryWindow(61875)->grid()->model().cache();
    std::uint8_t byte = 0;
    ASSERT_EQ(hiddenRam.Read(&byte, 0x50, 1), 0);
    ASSERT_TRUE(hiddenRam.IsValid(hiddenRam.FindPage(0x50)));
    server.with([](sim::AdapterSim &a) {
        for (std::uint32_t i = 0; i < 3; ++i)
            a.target().setCodeByte(i, 0x00); // NOP NOP NOP over the first jump
        a.target().writeIndirectDebug(0x50, 0x77);
    });
    windows.refreshMemoryWindow(61871);
    EXPECT_EQ(qm::test::cellText(codeWnd->grid()->model(), 0), "00");
    EXPECT_EQ(dis->disGrid()->disModel().lines().front().text, "NOP");
    EXPECT_EQ(codeWnd->layoutFlag(), 1);

    windows.refreshMemoryWindow(61875);
    EXPECT_FALSE(hiddenRam.IsValid(hiddenRam.FindPage(0x50)));
}

TEST_F(TargetWindows, RegisterWindowShowsTheBankPswSelects)
{
    const std::uint8_t psw = device.state().haltMap.psw;
    server.with([psw](sim::AdapterSim &a) {
        a.target().writeDirectDebug(psw, 0x10); // bank 2
        for (std::uint8_t i = 0; i < 8; ++i) {
            a.target().writeIndirectDebug(std::uint8_t(0x08 + i), 0xB0);
            a.target().writeIndirectDebug(std::uint8_t(0x10 + i), std::uint8_t(0x60 + i));
        }
    });
    auto *wnd = qobject_cast<RnRegWnd *>(windows.viewers()[7]);
    ASSERT_NE(wnd, nullptr);
    wnd->SetReadOnly(true);
    wnd->setFloating(true);
    wnd->resize(200, 260);
    wnd->show();
    ASSERT_EQ(windows.refreshVisible(), 0);
    EXPECT_FALSE(wnd->isReadOnly());
    const MaskBuffer &m = wnd->edit()->buffer();
    for (int r = 0; r < 8; ++r) {
        const std::string n = std::to_string(r);
        EXPECT_EQ(qm::test::lineOf(m, r), "R" + n + " = 6" + n);
    }
    qm::test::grabbed(*wnd, "target-r0-r7-window");
}

// Memory changed behind the windows shows after the halt's refresh, red, in the visible
// windows only; hidden ones read nothing. A failed pass keeps the contents and says why.
TEST_F(TargetWindows, HaltRefreshReadsVisibleWindowsAndMarksWhatChanged)
{
    MemWnd *ramWnd = open(61875, {560, 200});
    const MemGridModel &r = ramWnd->grid()->model();
    server.with([](sim::AdapterSim &a) { a.target().writeIndirectDebug(0x41, 0x99); });
    ramWnd->SetReadOnly(true); // as before a run
    int before = frames();
    ASSERT_EQ(windows.refreshVisible(), 0);
    const int pass = frames() - before;
    EXPECT_FALSE(ramWnd->isReadOnly());
    EXPECT_EQ(qm::test::cellText(r, 0x41), "99");
    EXPECT_EQ(r.changedCells(), (std::set<std::uint32_t>{0x41}));
    const QImage shot = qm::test::grabbed(*ramWnd, "target-ram-window-changed");
    CMemEdit &grid = *ramWnd->grid();
    const int cell = r.lineStart(int(0x41 / std::uint32_t(r.cellsPerRow())))
                     + r.firstCellColumn() + int(0x41 % std::uint32_t(r.cellsPerRow())) * 3;
    const QPoint origin = grid.viewport()->mapTo(ramWnd, QPoint(0, 0));
    auto digits = [&](int at) {
        return grid.cellRect(at).united(grid.cellRect(at + 1)).translated(origin);
    };
    EXPECT_GT(qm::test::redPixels(shot, digits(cell)), 0);
    EXPECT_EQ(qm::test::redPixels(shot, digits(cell + 3)), 0);
    // The pass cost what the RAM window's own refresh costs: the hidden windows read nothing.
    before = frames();
    ASSERT_TRUE(ramWnd->Refresh());
    EXPECT_EQ(pass, frames() - before);

    link.state.connected = 0;
    EXPECT_EQ(windows.refreshVisible(), adapter::status::NotConnected);
    EXPECT_EQ(qm::test::cellText(r, 0x41), "??");
    qm::test::grabbed(*ramWnd, "target-ram-window-unconnected");
}

// The write-back before a run sends what was typed in each window and nothing else: the RAM
// byte itself (not the host image, whose neighbours may be stale), the dirty external block,
// the code image's page and R3 at the bank PSW selects; a second pass has nothing to send.
TEST_F(TargetWindows, WriteBackSendsEachWindowsEditsOnce)
{
    const std::uint8_t psw = device.state().haltMap.psw;
    server.with([psw](sim::AdapterSim &a) {
        a.target().writeDirectDebug(psw, 0x10); // bank 2
        for (std::uint8_t i = 0; i < 8; ++i) {
            a.target().writeIndirectDebug(std::uint8_t(0x10 + i), std::uint8_t(0x60 + i));
            a.target().writeIndirectDebug(std::uint8_t(0x30 + i), std::uint8_t(0x20 + i));
            a.target().xdata()[0x10 + i] = std::uint8_t(0x40 + i);
        }
    });
    downloadBlink();
    MemWnd *ramWnd = open(61875, {560, 200});
    MemWnd *xramWnd = open(61956, {760, 200});
    MemWnd *codeWnd = open(61871, {760, 200});
    auto *regs = windows.registerWindow();
    regs->setFloating(true);
    regs->resize(200, 260);
    regs->show();
    ASSERT_EQ(windows.refreshVisible(), 0);
    EXPECT_EQ(qm::test::cellText(xramWnd->grid()->model(), 0x12), "42");

    qm::test::typeInto(*ramWnd->grid(), 0x32, "e7");
    qm::test::typeInto(*xramWnd->grid(), 0x12, "5a");
    const std::uint32_t at = std::uint32_t(codeWnd->grid()->model().cellsPerRow()) + 3;
    qm::test::typeInto(*codeWnd->grid(), at, "5c");
    CGenRegEdit &edit = *regs->edit();
    edit.buffer().setCaret(edit.buffer().lineStart(3) + 5);
    QTest::keyClicks(&edit, "a5");
    ASSERT_EQ(regs->GetModifiedFlags(), 1u << 3);
    // The program changes a RAM byte beside the typed one behind the windows.
    server.with([](sim::AdapterSim &a) { a.target().writeIndirectDebug(0x33, 0x99); });
    const std::uint8_t bank0R3 = ramOnTarget(0x0B);

    debug::DebugWindowPass pass;
    pass.setWriteBackOrder(windows.writeBackSlots(std::make_shared<WriteBack>(*this)));
    ASSERT_GE(pass.WriteBackDebugWindows(), 0);
    EXPECT_TRUE(ramWnd->isReadOnly());
    EXPECT_TRUE(regs->isReadOnly());
    EXPECT_EQ(ramOnTarget(0x32), 0xE7);
    EXPECT_EQ(ramOnTarget(0x33), 0x99);
    EXPECT_EQ(ramOnTarget(0x13), 0xA5);
    EXPECT_EQ(ramOnTarget(0x0B), bank0R3);
    EXPECT_EQ(server.with([](sim::AdapterSim &a) { return a.target().xdata()[0x12]; }), 0x5A);
    EXPECT_EQ(simCode(at + 1)[at], 0x5C);
    EXPECT_FALSE(engine.HasDirtyPages());

    const int before = frames();
    ASSERT_GE(pass.WriteBackDebugWindows(), 0);
    EXPECT_EQ(frames(), before);

    ASSERT_EQ(windows.refreshVisible(), 0);
    EXPECT_EQ(qm::test::cellText(ramWnd->grid()->model(), 0x32), "E7");
    EXPECT_EQ(qm::test::cellText(xramWnd->grid()->model(), 0x12), "5A");
    EXPECT_EQ(qm::test::lineOf(edit.buffer(), 3), "R3 = A5");
}

// Sound: a typed RAM byte waits in the engine's image until the write-back sends it, shown or
// not: hidden and shown again, the window reads the target afresh and still shows the edit, and
// a write-back with the window closed sends it. Faulty: the read overwrote the edit, or a closed
// window's edit waited unsent while the program ran.
TEST_F(TargetWindows, ATypedRamByteStaysOnScreenUntilItIsSent)
{
    MemWnd *ramWnd = open(61875, {560, 200});
    qm::test::typeInto(*ramWnd->grid(), 0x32, "e7");
    ASSERT_TRUE(spaces.HasDirtyRam());
    windows.toggleMemoryWindow(61875, true);
    ASSERT_FALSE(ramWnd->isVisible());
    windows.toggleMemoryWindow(61875, true);
    EXPECT_EQ(qm::test::cellText(ramWnd->grid()->model(), 0x32), "E7");
    EXPECT_NE(ramOnTarget(0x32), 0xE7);

    windows.toggleMemoryWindow(61875, true);
    ASSERT_FALSE(ramWnd->isVisible());
    debug::DebugWindowPass pass;
    pass.setWriteBackOrder(windows.writeBackSlots(std::make_shared<WriteBack>(*this)));
    ASSERT_GE(pass.WriteBackDebugWindows(), 0);
    EXPECT_FALSE(spaces.HasDirtyRam());
    EXPECT_EQ(ramOnTarget(0x32), 0xE7);
}

} // namespace
} // namespace qm::views
