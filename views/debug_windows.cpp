#include "debug_windows.h"

#include "adapter/status_codes.h"
#include "views/debug_bars.h"
#include "views/mem_edit.h"

#include <QMainWindow>

namespace qm::views {

DebugWindows::DebugWindows(QMainWindow &frame)
    : m_frame(frame)
{ }

void DebugWindows::createBars()
{
    m_watch = new WatchControlBar(&m_frame);
    m_frame.addDockWidget(Qt::RightDockWidgetArea, m_watch);
    m_watch->hide();
    for (size_t i = 0; i < m_externalRegViews.size(); ++i) {
        m_externalRegViews[i]
            = new CExternalRegViewWnd(QObject::tr("External Registers %1").arg(i + 1), &m_frame);
        m_externalRegViews[i]->hide();
    }
}

// Bar ids of the memory windows.
static constexpr int CodeId = 61871;
static constexpr int RamId = 61875;
static constexpr int PrivateRamId = 61939;
static constexpr int ExternalRamId = 61956;
static constexpr int ScratchPadId = 62014;
static constexpr int DisassemblyId = 61905;

void DebugWindows::createViewers()
{
    struct MemorySpec
    {
        int barId;
        const char *caption, *title;
        int digits;
        uint32_t end;
        uint8_t readSpace, writeSpace;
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
        wnd->setTargetMemory(&m_memory);
        m_viewers.push_back(wnd);
        if (m.barId != DisassemblyId)
            m_memWnds.push_back(wnd);
        else
            m_disassembly = static_cast<DissMemWnd *>(wnd);
    }
    // The code window and the Disassembly window show the same space: a byte typed in one
    // goes into the other's cache as it stands, since a read of code space would bring back
    // the flash value while the edit still waits in the code image.
    MemWnd *code = memoryWindow(CodeId);
    auto patch = [](MemWnd *to) {
        return [to](std::uint8_t, std::uint32_t address, const QByteArray &bytes) {
            to->PatchCache(address, reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                           int(bytes.size()));
        };
    };
    QObject::connect(code, &MemWnd::bytesWritten, m_disassembly, patch(m_disassembly));
    QObject::connect(m_disassembly, &MemWnd::bytesWritten, code, patch(code));
    auto *stack = new StackRegWnd(61891, QObject::tr("Stack Viewer"), 150, &m_frame);
    stack->SetShowContents(false);
    m_viewers.push_back(stack);
    m_registers = new RnRegWnd(62007, QObject::tr("Register Viewer"), 150, &m_frame);
    m_viewers.push_back(m_registers);
    m_viewers.push_back(new CANRegWnd(62062, QObject::tr("CAN SFR's"), 150, &m_frame));
    m_viewers.push_back(
        new CANMsgRegWnd(62063, QObject::tr("CAN Message Registers"), 150, &m_frame));
    m_viewers.push_back(new TracRecWnd(62089, QObject::tr("Trace Record"), 150, &m_frame));
    m_viewers.push_back(
        new DMA0InstrWnd(62077, QObject::tr("DMA0 Instruction RAM"), 150, &m_frame));
    m_viewers.push_back(new ADC0CptWnd(62083, QObject::tr("ADC Calibration"), 150, &m_frame));
    m_viewers.push_back(new Cache0DataWnd(62088, QObject::tr("Cache Data"), 150, &m_frame));
    for (DebugBar *bar : m_viewers) {
        if (!qobject_cast<MemWnd *>(bar))
            bar->SetReadOnly(true);
        m_frame.addDockWidget(Qt::RightDockWidgetArea, bar);
        bar->hide();
    }
}

void DebugWindows::bind(DebugWindowsBinding binding)
{
    m_memory = std::move(binding.memory);
    m_pc = std::move(binding.pc);
    m_readRegisterBank = std::move(binding.readRegisterBank);
    if (!m_disassembly)
        return;
    m_disassembly->setDisassembler(binding.disassembler);
    m_disassembly->setPcSource(m_pc);
}

// A window whose refresh failed: its read status, or "not connected" when nothing was read.
static std::int32_t refreshFailure(const MemWnd &w)
{
    const std::int32_t status = w.grid()->model().lastReadStatus();
    return status < 0 ? status : adapter::status::NotConnected;
}

MemWnd *DebugWindows::memoryWindow(int barId) const
{
    for (DebugBar *bar : m_viewers) {
        if (bar->barId() == barId)
            return qobject_cast<MemWnd *>(bar);
    }
    return nullptr;
}

std::int32_t DebugWindows::refreshVisible()
{
    for (int id : {RamId, ExternalRamId, PrivateRamId, CodeId, ScratchPadId}) {
        MemWnd *w = memoryWindow(id);
        if (!w || !w->isVisible())
            continue;
        w->SetReadOnly(false);
        if (!w->Refresh())
            return refreshFailure(*w);
    }
    if (m_disassembly && m_disassembly->isVisible()) {
        m_disassembly->SetReadOnly(false);
        const bool ok = m_disassembly->Refresh();
        m_disassembly->Relayout();
        if (!ok)
            return refreshFailure(*m_disassembly);
    }
    if (m_registers && m_registers->isVisible()) {
        m_registers->SetReadOnly(false);
        std::uint8_t values[8] = {};
        const std::int32_t status =
            m_readRegisterBank ? m_readRegisterBank(values) : adapter::status::NotConnected;
        if (status < 0)
            return status;
        m_registers->SetRegisters(values);
    }
    return 0;
}

// A window whose memory another operation changed reads it again; the Disassembly window
// stays at the program counter.
void DebugWindows::readAgain(MemWnd &w)
{
    w.Refresh();
    if (&w == m_disassembly)
        m_disassembly->Relayout();
    w.SetLayoutFlag(1);
}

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

void DebugWindows::refreshMemoryWindow(int barId)
{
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
    for (MemWnd *w : m_memWnds)
        w->SetShowAscii(showAscii);
}

void DebugWindows::clearExternalRegisters()
{
    for (CExternalRegViewWnd *w : m_externalRegViews) {
        if (w)
            w->Clear();
    }
}

void DebugWindows::clearForClose()
{
    if (m_watch)
        m_watch->ClearAll();
    clearExternalRegisters();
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
    window->SetReadOnly(!halted);
    window->show();
    window->Refresh();
}

void DebugWindows::toggleRegisterWindow(bool halted)
{
    if (!m_registers)
        return;
    if (m_registers->isVisible()) {
        m_registers->hide();
        return;
    }
    m_registers->SetReadOnly(!halted);
    m_registers->show();
    std::uint8_t values[8] = {};
    if (halted && m_readRegisterBank && m_readRegisterBank(values) >= 0)
        m_registers->SetRegisters(values);
}

DebugWindowsSnapshot DebugWindows::snapshot() const
{
    DebugWindowsSnapshot s;
    s.watchVisible = m_watch && m_watch->isVisible();
    s.registersVisible = m_registers && m_registers->isVisible();
    for (DebugBar *bar : m_viewers) {
        auto *memory = qobject_cast<MemWnd *>(bar);
        if (memory && memory->isVisible())
            s.visibleMemoryWindows.push_back(memory->barId());
    }
    return s;
}

} // namespace qm::views
