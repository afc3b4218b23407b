#include "debug_window_pass.h"

namespace qm::debug {

AdapterStatus DebugWindowPass::run(const std::vector<WindowSlot> &order,
                                   std::function<AdapterStatus()> WindowSlot::*step)
{
    AdapterStatus last = adapter::status::Ok;
    for (const WindowSlot &slot : order) {
        const auto &fn = slot.*step;
        if (!fn || (slot.visible && !slot.visible()))
            continue;
        const AdapterStatus r = fn();
        if (slot.failure == SlotFailure::NotChecked)
            continue;
        if (r < 0 && !(slot.failure == SlotFailure::GoesOnIfNoClock && r == ClockOff))
            return r;
        last = r < 0 ? adapter::status::Ok : r;
    }
    return last;
}

AdapterStatus DebugWindowPass::RefreshAllDebugWindows()
{
    m_pageRead.fill(false);
    return run(m_refresh, &WindowSlot::refresh);
}

AdapterStatus DebugWindowPass::WriteBackDebugWindows()
{
    m_flashTaken = false;
    return run(m_writeBack, &WindowSlot::writeBack);
}

AdapterStatus DebugWindowPass::readPageOnce(uint16_t page,
                                            const std::function<AdapterStatus()> &read)
{
    if (page >= PageCount)
        return adapter::status::InvalidArgument;
    if (m_pageRead[page])
        return adapter::status::Ok;
    const AdapterStatus r = read();
    // A failed snapshot leaves the page unread, so the next reader tries again.
    if (r >= 0)
        m_pageRead[page] = true;
    return r;
}

bool DebugWindowPass::takeFlashTurn()
{
    if (m_flashTaken)
        return false;
    m_flashTaken = true;
    return true;
}

AdapterStatus writeBackRegisterBank(uint8_t psw, uint8_t edited, std::span<const uint8_t, 8> values,
                                    const std::function<AdapterStatus(uint8_t, uint8_t)> &write)
{
    const uint8_t base = registerBankBase(psw);
    for (int k = 0; k < 8; ++k) {
        if (!(edited & (1 << k)))
            continue;
        const AdapterStatus r = write(uint8_t(base + k), values[size_t(k)]);
        if (r < 0)
            return r;
    }
    return adapter::status::Ok;
}

} // namespace qm::debug
