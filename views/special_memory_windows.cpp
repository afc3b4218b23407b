/*
 * Builds and runs the windows of a special memory: two memory grids and a list of register
 * windows. A derived class first adds its windows and docks them hidden; from then on the toggles,
 * refreshShown() and writeBackShown() work on them by index. Reads and writes of registers go
 * through the derived class's virtual methods, while grid edits go through the SpecialMemoryTarget
 * passed in. Statuses below zero are failures and end a pass at once.
 */
#include "special_memory_windows.h"

#include "adapter/status_codes.h"
#include "views/bound_memory_window.h"
#include "views/mem_wnd.h"
#include "views/periph_wnd.h"

#include <QMainWindow>

namespace qm::views {

// The windows aren't deleted here: they are created with the frame as parent, and Qt destroys them
// with it.
SpecialMemoryWindows::~SpecialMemoryWindows() = default;

void SpecialMemoryWindows::addMemoryWindow(QMainWindow &frame, int memory,
                                           const MemorySpec &spec)
{
    auto *w = new MemWnd(spec.barId, QObject::tr(spec.caption), &frame);
    w->SetTitle(spec.title);
    w->SetAddressDigits(spec.addressDigits);
    w->SetCellWidth(spec.cellWidth);
    w->SetDigitsPerCell(spec.digitsPerCell);
    w->SetStartAddress(0);
    w->SetEndAddress(spec.end);
    w->SetReadSpace(spec.readSpace);
    w->SetWriteSpace(std::uint8_t(spec.readSpace + 1));
    w->SetPageCache(64, 1024);
    w->SetWindowId(spec.barId);
    w->SetReadOnly(true);
    w->SetDockable(true);
    // Bound only while shown, so a hidden grid that lays itself out never reads the target.
    w->setTargetMemory(nullptr);
    // `memory` must be 0 or 1, and both slots need a window before dockHidden() or a later loop
    // runs, since those use the pointers without a null check.
    m_memory[std::size_t(memory)] = w;
}

void SpecialMemoryWindows::addRegisterWindow(QMainWindow &frame, int barId, const char *caption,
                                             const std::vector<RegisterDescriptor> &items)
{
    auto *w = new PeriphWnd(barId, QObject::tr(caption), 150, &frame);
    for (const RegisterDescriptor &d : items)
        w->AddRegisterItem(d);
    // Both calls follow the loop so that they work on the full item list.
    w->CollectSfrPages();
    w->RecalcLayout();
    w->SetReadOnly(true);
    // The order of these calls fixes each window's index, the one readRegisterWindow() and
    // writeRegisterItems() receive.
    m_registers.push_back(w);
}

void SpecialMemoryWindows::dockHidden(QMainWindow &frame)
{
    for (MemWnd *w : m_memory) {
        frame.addDockWidget(Qt::RightDockWidgetArea, w);
        w->hide();
    }
    for (PeriphWnd *w : m_registers) {
        frame.addDockWidget(Qt::RightDockWidgetArea, w);
        w->hide();
    }
}

void SpecialMemoryWindows::toggleMemoryWindow(int memory, bool busy)
{
    // The grid was created unbound, so the target memory is handed over here along with the
    // toggle.
    toggleBoundMemoryWindow(*m_memory[std::size_t(memory)], m_targetMemory, busy);
}

void SpecialMemoryWindows::toggleRegisterWindow(int index, bool busy)
{
    PeriphWnd *w = m_registers[std::size_t(index)];
    // Only opening reads; hiding doesn't. The status is dropped, so the window still opens when
    // the read fails.
    if (!busy && !w->isVisible())
        readRegisterWindow(index);
    w->setVisible(!w->isVisible());
}

void SpecialMemoryWindows::showTargetLost()
{
    for (PeriphWnd *w : m_registers)
        w->SetReadOnly(true);
}

std::vector<int> SpecialMemoryWindows::shownMemories() const
{
    std::vector<int> shown;
    for (std::size_t k = 0; k < m_memory.size(); ++k) {
        if (m_memory[k]->isVisible())
            shown.push_back(int(k));
    }
    return shown;
}

std::vector<int> SpecialMemoryWindows::shownRegisters() const
{
    std::vector<int> shown;
    for (std::size_t i = 0; i < m_registers.size(); ++i) {
        if (m_registers[i]->isVisible())
            shown.push_back(int(i));
    }
    return shown;
}

std::int32_t SpecialMemoryWindows::refreshShown()
{
    std::int32_t s = 0;
    for (MemWnd *w : m_memory) {
        // A failure leaves the remaining grids and all register windows unread in this pass.
        if ((s = refreshShownMemoryWindow(*w)) < 0)
            return s;
    }
    for (int i : shownRegisters()) {
        if ((s = readRegisterWindow(i)) < 0)
            return s;
    }
    return s;
}

std::int32_t SpecialMemoryWindows::writeBackShown(SpecialMemoryTarget *target,
                                                  MarksOnFailure marks)
{
    if (!target)
        return adapter::status::NotConnected;
    for (int k : shownMemories()) {
        MemWnd *w = m_memory[std::size_t(k)];
        // An unedited grid is skipped before its read-only state is touched.
        if (!target->memoryModified(k))
            continue;
        // A failure leaves the window read-only until the next refresh.
        w->SetReadOnly(true);
        if (const std::int32_t s = target->writeBackMemory(k); s < 0)
            return s;
        w->SetReadOnly(false);
    }
    for (int i : shownRegisters()) {
        PeriphWnd *w = m_registers[std::size_t(i)];
        // Locked before the write so that the early return below leaves it locked; only a window
        // that gets through is opened for editing again.
        w->SetReadOnly(true);
        if (w->IsModified()) {
            const std::int32_t s = writeRegisterItems(i);
            // With a status of -1, Cleared drops the edit marks and Kept leaves them in the
            // window; a status of 0 or more drops them in both cases.
            if (s >= 0 || marks == MarksOnFailure::Cleared)
                w->ClearModified();
            if (s < 0)
                return s;
        }
        w->SetReadOnly(false);
    }
    return 0;
}

void SpecialMemoryWindows::applyFont(const QFont &font)
{
    for (MemWnd *w : m_memory)
        w->SetFont(font);
    for (PeriphWnd *w : m_registers)
        w->SetFont(font);
}

void SpecialMemoryWindows::applyShowAscii(bool on)
{
    for (MemWnd *w : m_memory)
        w->SetShowAscii(on);
}

} // namespace qm::views
