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

namespace {

// The fill dialog's side of the frame: the fill itself and the flash engine's results log.
class FrameMemoryFiller final : public views::MemoryFiller
{
public:
    FrameMemoryFiller(CMainFrame &frame, debug::DebugSession &session)
        : m_frame(frame), m_session(session)
    {}
    void FillMemory(int kind, std::uint32_t start, std::uint32_t end,
                    std::uint32_t value) override
    {
        m_frame.FillMemory(kind, start, end, std::int32_t(value));
    }
    void OpenResultsLog(const std::string &path) override
    {
        if (debug::FlashEngine *flash = m_session.flashEngine())
            flash->OpenResultsLog(path);
    }
    void CloseResultsLog() override
    {
        if (debug::FlashEngine *flash = m_session.flashEngine())
            flash->CloseResultsLog();
    }

private:
    CMainFrame &m_frame;
    debug::DebugSession &m_session;
};

} // namespace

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

    namespace cmd = resources::cmd;
    m_hub->setHandler(cmd::FillRam, this, [this] { OnFillMemory(views::FillRam); });
    m_hub->setHandler(cmd::FillCode, this, [this] { OnFillMemory(views::FillCode); });
    m_hub->setHandler(cmd::FillExternal, this, [this] { OnFillMemory(views::FillExternal); });
}

void CMainFrame::OnFillMemory(int kind)
{
    const devices::DeviceSession *device = m_debug->device();
    if (!device)
        return;
    const devices::TargetDeviceRecord &record = device->record();
    std::uint32_t end = 0;
    if (kind == views::FillRam) {
        end = std::uint32_t(std::max(record.internalRamSize, 1)) - 1;
    } else if (kind == views::FillExternal) {
        end = std::max<std::uint32_t>(record.externalRamSize, 1) - 1;
    } else {
        // The code below the lock byte's page (family 50 keeps 64 bytes there).
        const std::uint32_t below = record.familyCode == 50 ? 64 : record.flashPageSize;
        end = record.writeLockAddress > below ? record.writeLockAddress - below : 0;
    }
    FrameMemoryFiller filler(*this, *m_debug);
    views::CFillDlg dialog(filler, record, this);
    dialog.SetAddressRange(kind, 0, end);
    platform::execModal(dialog, "CFillDlg");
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
