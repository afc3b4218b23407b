#include "app/main_frame.h"

#include "adapter/adapter_connection.h"
#include "adapter/target_ram.h"
#include "app/command_hub.h"
#include "app/project_workspace_wnd.h"
#include "debug/debug_session.h"
#include "debug/flash_engine.h"
#include "debug/memory_spaces.h"
#include "devices/device_session.h"
#include "objfiles/sym_file.h"
#include "platform/gui/modal_dialog.h"
#include "resources/command_ids.h"
#include "resources/command_table.h"
#include "views/debug_windows.h"
#include "views/fill_dlg.h"
#include "views/symbol_view.h"

#include <QMenu>

namespace qm::app {

using adapter::AdapterStatus;

// The session rebuilds its memory spaces and flash engine for each device record, so every
// call looks them up afresh.
void CMainFrame::bindDebugWindowPasses()
{
    views::DebugWindowsWriteBack target;
    target.writeOnboardRam = [this](std::uint32_t address, std::uint32_t count,
                                    const std::uint8_t *data) -> AdapterStatus {
        adapter::TargetRam *ram = m_adapter ? m_adapter->ram() : nullptr;
        if (!ram || address >= adapter::TargetRam::ImageSize)
            return adapter::status::NotConnected;
        return ram->WriteOnboardRam(count, std::uint8_t(address), data);
    };
    target.hasDirtyRam = [this] {
        const debug::MemorySpaces *spaces = m_debug->memorySpaces();
        return spaces && spaces->HasDirtyRam();
    };
    target.flushRam = [this] { return m_debug->memorySpaces()->FlushRam(); };
    target.hasDirtyXdata = [this] {
        const debug::MemorySpaces *spaces = m_debug->memorySpaces();
        return spaces && spaces->HasDirtyXdata();
    };
    target.flushXdata = [this] { return m_debug->memorySpaces()->FlushXdata(); };
    target.shadowDirty = [this] {
        const debug::MemorySpaces *spaces = m_debug->memorySpaces();
        return spaces && spaces->shadowDirty();
    };
    target.writeShadow = [this]() -> AdapterStatus {
        // The private RAM window's bytes sit from direct address 0x20 of the shadow.
        debug::MemorySpaces &spaces = *m_debug->memorySpaces();
        std::array<std::uint8_t, 32> bytes{};
        std::copy_n(spaces.shadowRam().begin() + 0x20, bytes.size(), bytes.begin());
        spaces.CommitTargetWrite(bytes.data(), 0x20, std::uint32_t(bytes.size()),
                                 debug::space::Direct + 1);
        return spaces.shadowDirty() ? -1 : 0;
    };
    target.hasDirtyPages = [this] {
        const debug::FlashEngine *flash = m_debug->flashEngine();
        return flash && flash->HasDirtyPages();
    };
    target.programFlash = [this] { return m_debug->flashEngine()->DownloadAndVerifyFlash(); };
    target.readPsw = [this](std::uint8_t &psw) -> AdapterStatus {
        if (!m_debug->device())
            return adapter::status::NotConnected;
        std::uint8_t copy[2] = {};
        const AdapterStatus r = ReadTargetMemory(copy, m_debug->device()->state().haltMap.psw,
                                                 2, debug::space::Direct);
        psw = copy[0];
        return r;
    };
    debug::DebugWindowPass &pass = m_debug->windowPass();
    pass.setRefreshOrder(m_windows->refreshSlots());
    pass.setWriteBackOrder(m_windows->writeBackSlots(std::move(target)));

    // The Symbol View follows each download and verify; a right click on one of its rows
    // keeps the symbol for the watch commands and offers them.
    if (m_wndProject) {
        views::SymbolView *symbols = m_wndProject->symbolView();
        m_windows->setSymbolView(symbols);
        symbols->setCandidateHandler(
            [this](const views::WatchCandidate &candidate, const QPoint &globalPos) {
                m_windows->setWatchCandidate(candidate);
                QMenu *menu = m_hub->buildContextMenu(resources::MenuId::SymbolContext, this);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(globalPos);
            });
    }
    m_debug->downloadHooks().rebuildSymbolViews = [this] {
        UpdateSymbolView(m_debug->downloadFilePath());
    };

}

std::int32_t CMainFrame::RefreshAllDebugWindows()
{
    return m_debug->windowPass().RefreshAllDebugWindows();
}

void CMainFrame::UpdateSymbolView(const std::string &rootText)
{
    if (const objfiles::CSymFile *symbols = m_debug->symFile())
        m_windows->UpdateSymbolView(rootText, *symbols);
}

} // namespace qm::app
