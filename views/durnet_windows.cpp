/*
 * Puts three memories of an Ethernet controller into dock windows and moves their contents around
 * halts and runs. CreateDurnetWindows has to come before the toggle, visibility, refresh,
 * write-back, font and ASCII calls, since those go through the pointers it stores in m_memory.
 * Toggling supplies the target memory to a window that was created unbound. Write-back makes the
 * shown windows read-only and programs modified flash through the target.
 */
#include "durnet_windows.h"

#include "adapter/status_codes.h"
#include "views/bound_memory_window.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"

#include <QMainWindow>

namespace qm::views {

namespace {

// The rows are indexed like the Memory enum, so m_memory[Flash] is the window of row 0; the two
// orders have to change together.
struct MemorySpec
{
    int barId;
    const char *caption, *title;
    std::uint32_t size;
    std::uint8_t readSpace;
};

// In the commands' order: Flash, Transmit Buffer, Receive Buffer.
const MemorySpec kMemories[DurnetWindows::kMemoryCount] = {
    {DurnetWindows::kFlashBarId, "Durnet Flash", "Durnet Flash:", 8192, 42},
    {DurnetWindows::kTransmitBarId, "Durnet TX Buffer", "Durnet TX Buffer:", 2048, 46},
    {DurnetWindows::kReceiveBarId, "Durnet RX Buffer", "Durnet RX Buffer:", 4096, 44},
};

} // namespace

DurnetWindows::DurnetWindows(QMainWindow &frame, TargetMemory &memory)
    : m_frame(frame), m_targetMemory(memory)
{ }

DurnetWindows::~DurnetWindows() = default;

int DurnetWindows::CreateDurnetWindows()
{
    for (int i = 0; i < kMemoryCount; ++i) {
        const MemorySpec &m = kMemories[i];
        auto *w = new MemWnd(m.barId, QObject::tr(m.caption), &m_frame);
        w->SetTitle(m.title);
        w->SetAddressDigits(5);
        w->SetCellWidth(1);
        w->SetDigitsPerCell(2);
        w->SetStartAddress(0);
        w->SetEndAddress(m.size);
        w->SetReadSpace(m.readSpace);
        // The write space is the one after the read space: flash reads 42 and writes 43, transmit
        // 46 and 47, receive 44 and 45.
        w->SetWriteSpace(std::uint8_t(m.readSpace + 1));
        w->SetPageCache(64, 1024);
        w->SetWindowId(m.barId);
        w->SetReadOnly(true);
        w->SetDockable(true);
        // Bound only while shown: a hidden grid that lays itself out must not reach the
        // controller.
        w->setTargetMemory(nullptr);
        // The frame owns the window from here on; m_memory keeps plain pointers and deletes
        // nothing.
        m_frame.addDockWidget(Qt::BottomDockWidgetArea, w);
        w->hide();
        m_memory[std::size_t(i)] = w;
    }
    return 0;
}

void DurnetWindows::FreeDurnetBuffers()
{
    // The windows let go of the memory before the images are reset, so no grid fetches through
    // them afterwards. Null entries are skipped, which lets this run before the windows exist.
    for (MemWnd *w : m_memory) {
        if (w)
            w->setTargetMemory(nullptr);
    }
    if (m_target)
        m_target->freeBuffers();
}

void DurnetWindows::toggleMemoryWindow(int memory, bool busy)
{
    toggleBoundMemoryWindow(*m_memory[std::size_t(memory)], m_targetMemory, busy);
}

std::vector<int> DurnetWindows::visibleMemoryWindows() const
{
    std::vector<int> shown;
    for (int i = 0; i < kMemoryCount; ++i) {
        if (m_memory[std::size_t(i)]->isVisible())
            shown.push_back(i);
    }
    return shown;
}

std::int32_t DurnetWindows::RefreshDurnetWindows()
{
    // The first failure ends the pass, leaving the windows later in this order unrefreshed.
    for (int memory : {Flash, Receive, Transmit}) {
        if (const std::int32_t s = refreshShownMemoryWindow(*m_memory[std::size_t(memory)]);
            s < 0)
            return s;
    }
    return 0;
}

std::int32_t DurnetWindows::WriteBackDurnetWindows()
{
    std::int32_t status = 0;
    MemWnd *flash = m_memory[Flash];
    // Flash edits are programmed only while the flash window is shown. A programming failure does
    // not stop the pass: the buffer windows still become read-only and the status is returned at
    // the end.
    if (flash->isVisible()) {
        flash->SetReadOnly(true);
        if (!m_target)
            return adapter::status::NotConnected;
        if (m_target->flashModified())
            status = m_target->programFlash();
    }
    // The buffers' edits went to the controller as they were typed.
    for (int memory : {Transmit, Receive}) {
        if (m_memory[std::size_t(memory)]->isVisible())
            m_memory[std::size_t(memory)]->SetReadOnly(true);
    }
    return status;
}

void DurnetWindows::SetDurnetWindowsFont(const QFont &font)
{
    for (MemWnd *w : m_memory)
        w->SetFont(font);
}

void DurnetWindows::SetDurnetWindowsShowAscii(bool show)
{
    for (MemWnd *w : m_memory)
        w->SetShowAscii(show);
}

} // namespace qm::views
