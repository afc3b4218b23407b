#include "app/main_frame.h"

#include "adapter/adapter_connection.h"
#include "adapter/target_link.h"
#include "adapter/target_ram.h"
#include "app/command_hub.h"
#include "app/project_workspace_wnd.h"
#include "debug/debug_session.h"
#include "debug/flash_engine.h"
#include "debug/memory_spaces.h"
#include "debug/sfr_if.h"
#include "devices/device_session.h"
#include "objfiles/sym_file.h"
#include "platform/gui/modal_dialog.h"
#include "resources/command_ids.h"
#include "resources/command_table.h"
#include "views/debug_windows.h"
#include "views/device_windows.h"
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
    views::PeripheralPassTarget sfrs;
    sfrs.pc = [this] { return std::uint32_t(m_debug->pc()); };
    sfrs.readPage = [this](std::uint16_t page,
                           const views::PeripheralPassTarget::PageImage *&image) {
        debug::CSFRIF *sfr = m_debug->sfrif();
        if (!sfr)
            return adapter::status::NotConnected;
        debug::SfrSnapshot &slot = sfr->cacheSlot(page);
        const AdapterStatus r = m_debug->windowPass().readPageOnce(page, [sfr, &slot, page] {
            const AdapterStatus read = sfr->ReadRegisterSnapshot(slot, page);
            if (read >= 0)
                sfr->markPageRead(page);
            return read;
        });
        if (r >= 0)
            image = &slot;
        return r;
    };
    sfrs.writeFields = [this](std::span<debug::RegisterFieldWrite> items) {
        return WriteBackRegisterFields(items);
    };
    // The chip's windows come and go with each identification: the slots look them up.
    views::PeripheralSlots periph = views::peripheralSlots(
        [this] { return m_deviceWindows.get(); }, std::move(sfrs));
    pass.setRefreshOrder(m_windows->refreshSlots(std::move(periph.refresh)));
    pass.setWriteBackOrder(
        m_windows->writeBackSlots(std::move(target), std::move(periph.writeBack)));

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

std::int32_t CMainFrame::WriteBackRegisterFields(std::span<debug::RegisterFieldWrite> items)
{
    debug::CSFRIF *sfr = m_debug->sfrif();
    adapter::TargetLink *target = link();
    adapter::TargetRam *ram = m_adapter ? m_adapter->ram() : nullptr;
    const devices::DeviceSession *device = m_debug->device();
    if (!sfr || !target || !ram || !device)
        return adapter::status::NotConnected;
    debug::RegisterFieldTarget t;
    t.family = device->record().familyCode;
    t.derivative = device->record().derivativeId;
    t.c2 = target->state.isC2();
    t.writeOnce = device->state().writeOnce;
    t.haltMap = device->state().haltMap;
    t.c2WriteSfr = [target](std::uint8_t address, std::uint8_t value) {
        return target->protocol.C2WriteSfr(address, value);
    };
    t.writeDirectByte = [ram](std::uint8_t address, std::uint8_t value) {
        return ram->WriteDirectByte(address, value);
    };
    t.writeSfr = [sfr](std::uint8_t address, std::uint8_t value, std::uint16_t page) {
        return sfr->WriteSfr(address, value, page);
    };
    t.setProgramCounter = [this](std::uint16_t value) { return m_debug->SetProgramCounter(value); };
    return debug::WriteBackRegisterFields(items, t);
}

void CMainFrame::UpdateSymbolView(const std::string &rootText)
{
    if (const objfiles::CSymFile *symbols = m_debug->symFile())
        m_windows->UpdateSymbolView(rootText, *symbols);
}

} // namespace qm::app
