#include "session_passes.h"

#include "debug/debug_session.h"
#include "debug/flash_engine.h"
#include "debug/memory_spaces.h"
#include "views/debug_windows.h"
#include "views/device_windows.h"

namespace qm::views {

static DebugWindowsWriteBack memoryTarget(debug::DebugSession &session)
{
    DebugWindowsWriteBack target;
    target.writeOnboardRam = [&session](std::uint32_t address, std::uint32_t count,
                                        const std::uint8_t *data) {
        return session.WriteOnboardRam(address, count, data);
    };
    target.hasDirtyRam = [&session] {
        const debug::MemorySpaces *spaces = session.memorySpaces();
        return spaces && spaces->HasDirtyRam();
    };
    target.flushRam = [&session] { return session.memorySpaces()->FlushRam(); };
    target.hasDirtyXdata = [&session] {
        const debug::MemorySpaces *spaces = session.memorySpaces();
        return spaces && spaces->HasDirtyXdata();
    };
    target.flushXdata = [&session] { return session.memorySpaces()->FlushXdata(); };
    target.shadowDirty = [&session] {
        const debug::MemorySpaces *spaces = session.memorySpaces();
        return spaces && spaces->shadowDirty();
    };
    target.writeShadow = [&session] { return session.WritePrivateRamShadow(); };
    target.hasDirtyPages = [&session] {
        const debug::FlashEngine *flash = session.flashEngine();
        return flash && flash->HasDirtyPages();
    };
    target.programFlash = [&session] { return session.flashEngine()->DownloadAndVerifyFlash(); };
    target.readPsw = [&session](std::uint8_t &psw) { return session.ReadHaltedPsw(psw); };
    return target;
}

namespace {

// The peripheral windows' reads and writes through the session's halt snapshots.
class SessionSfrTarget final : public PeripheralPassTarget
{
public:
    explicit SessionSfrTarget(debug::DebugSession &session) : m_session(session) { }
    std::uint32_t pc() const override { return std::uint32_t(m_session.pc()); }
    Status readPage(std::uint16_t page, const PageImage *&image) override
    {
        return m_session.ReadSfrPageOnce(page, image);
    }
    Status writeFields(std::span<debug::RegisterFieldWrite> items) override
    {
        return m_session.WriteBackRegisterFields(items);
    }

private:
    debug::DebugSession &m_session;
};

} // namespace

void bindSessionPasses(DebugWindows &windows, std::function<DeviceWindows *()> chip,
                       debug::DebugSession &session)
{
    PeripheralSlots periph = peripheralSlots(std::move(chip),
                                                   std::make_shared<SessionSfrTarget>(session));
    debug::DebugWindowPass &pass = session.windowPass();
    pass.setRefreshOrder(windows.refreshSlots(std::move(periph.refresh)));
    pass.setWriteBackOrder(
        windows.writeBackSlots(memoryTarget(session), std::move(periph.writeBack)));
}

} // namespace qm::views
