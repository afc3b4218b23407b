#include "debug_windows.h"

#include "views/debug_bars.h"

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

void DebugWindows::createViewers()
{
    constexpr int DisassemblyId = 61905;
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
        {61871, "Memory Viewer", "Code Address:", 5, 0x20000, 16, 17, 512, 256, false},
        {61875, "Ram Viewer", "Ram:", 3, 0x200, 18, 19, 64, 1024, true},
        {61956, "External Ram Viewer", "External Ram:", 5, 0x10000, 22, 23, 512, 256, true},
        {61939, "Private Ram Viewer", "Private Ram:", 3, 0x40, 20, 21, 64, 1024, true},
        {62014, "Scratch Pad Viewer", "Scratch Pad Memory:", 5, 0x400, 24, 25, 512, 256, true},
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
        m_viewers.push_back(wnd);
        if (m.barId != DisassemblyId)
            m_memWnds.push_back(wnd);
    }
    auto *stack = new StackRegWnd(61891, QObject::tr("Stack Viewer"), 150, &m_frame);
    stack->SetShowContents(false);
    m_viewers.push_back(stack);
    m_viewers.push_back(new RnRegWnd(62007, QObject::tr("Register Viewer"), 150, &m_frame));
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

DebugWindowsSnapshot DebugWindows::snapshot() const
{
    DebugWindowsSnapshot s;
    s.watchVisible = m_watch && m_watch->isVisible();
    return s;
}

} // namespace qm::views
