#include "bound_memory_window.h"

#include "adapter/status_codes.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"

namespace qm::views {

void toggleBoundMemoryWindow(MemWnd &w, TargetMemory &memory, bool busy)
{
    w.SetReadOnly(busy);
    if (w.isVisible()) {
        w.hide();
        w.setTargetMemory(nullptr);
        return;
    }
    // Bound after showing, so the window reads the target once, not at its layout too.
    w.show();
    w.setTargetMemory(&memory);
    w.Refresh();
    w.SetLayoutFlag(1);
}

std::int32_t refreshShownMemoryWindow(MemWnd &w)
{
    if (!w.isVisible())
        return 0;
    w.SetReadOnly(false);
    if (w.Refresh())
        return 0;
    const std::int32_t s = w.grid()->model().lastReadStatus();
    return s < 0 ? s : adapter::status::NotConnected;
}

} // namespace qm::views
