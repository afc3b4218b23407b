#include "debug_session.h"

#include "adapter/board_protocol.h"
#include "adapter/link_state.h"
#include "adapter/pellum_mem_file.h"
#include "debug/bp_if.h"
#include "debug/debug_transport.h"
#include "debug/run_control.h"
#include "debug/source_breakpoints.h"
#include "debug/watchpoints.h"
#include "debug/hex_file.h"
#include "debug/sfr_if.h"
#include "devices/device_session.h"
#include "devices/family_tables.h"
#include "objfiles/browse_info.h"
#include "objfiles/disassembly.h"
#include "objfiles/sym_file.h"
#include "platform/qm_assert.h"

#include <cstring>
#include <new>

namespace qm::debug {

namespace {

// The watchpoints' view of the target: the register shadow for the debug registers, the
// protocol for the rest. SFR pages go through the paged write where the frame wired one.
class SessionWatchContext final : public WatchpointContext
{
public:
    SessionWatchContext(DebugSession &session, adapter::CBoardProtocol &protocol,
                        adapter::LinkState &link)
        : m_session(session)
        , m_protocol(protocol)
        , m_link(link)
    { }

    uint8_t &shadow(uint8_t address) override
    {
        std::span<uint8_t> s = m_session.regShadow();
        static uint8_t spare = 0;
        QM_ASSERT(address < s.size(), return spare);
        return s[address];
    }
    AdapterStatus writeShadow(uint8_t address, uint32_t count) override
    {
        std::span<uint8_t> s = m_session.regShadow();
        QM_ASSERT(address + count <= s.size(), return adapter::status::InvalidArgument);
        return writeDirectBytes(m_protocol, address, s.data() + address, count);
    }
    bool connected() const override { return m_link.connected != 0; }
    AdapterStatus readSfr(uint8_t sfr, uint16_t, uint8_t &value) override
    {
        return m_protocol.ReadSfr(sfr, &value);
    }
    AdapterStatus writeSfr(uint8_t sfr, uint16_t, uint8_t value) override
    {
        return m_protocol.WriteSfr(sfr, value);
    }
    AdapterStatus snapshotSfr(uint8_t sfr, uint16_t page, uint8_t &value) override
    {
        return readSfr(sfr, page, value);
    }
    AdapterStatus readData(uint8_t address, uint32_t count, uint8_t *out) override
    {
        return m_protocol.ReadRam(count, out, address);
    }

private:
    DebugSession &m_session;
    adapter::CBoardProtocol &m_protocol;
    adapter::LinkState &m_link;
};

} // namespace

DebugSession::DebugSession(objfiles::ObjectContext symbolContext)
    : m_hexFile(std::make_unique<CHexFile>())
    , m_memFile(std::make_unique<adapter::CPellumMemFile>())
    , m_symFile(std::make_unique<objfiles::CSymFile>(std::move(symbolContext)))
    , m_disassembler(std::make_unique<objfiles::CDisassembly>())
    , m_browseInfo(std::make_unique<objfiles::CBrowseInfo>())
    , m_sfrif(std::make_unique<CSFRIF>())
    , m_bpif(std::make_unique<CBPIF>())
{ }

DebugSession::~DebugSession() = default;

bool DebugSession::allocateImages()
{
    // Each buffer is allocated and filled before the next, as the download expects them.
    auto make = [](int size, uint8_t fill) {
        std::unique_ptr<uint8_t[]> p(new (std::nothrow) uint8_t[size]);
        if (p)
            std::memset(p.get(), fill, static_cast<size_t>(size));
        return p;
    };
    m_codeImage = make(CodeImageSize, 0xFF);
    m_scratchImage = make(ScratchImageSize, 0x00);
    m_ramImage = make(RamImageSize, 0xFF);
    m_xdataImage = make(XdataImageSize, 0xFF);
    m_regShadow = make(RegShadowSize, 0xFF);
    if (m_regShadow)
        std::memset(m_regShadow.get(), 0, 64);
    return m_codeImage && m_scratchImage && m_ramImage && m_xdataImage && m_regShadow;
}

void DebugSession::releaseImages()
{
    m_codeImage.reset();
    m_scratchImage.reset();
    m_ramImage.reset();
    m_xdataImage.reset();
    m_regShadow.reset();
}

void DebugSession::createDevice(devices::DebugInterface debugInterface)
{
    m_device = std::make_unique<devices::DeviceSession>(debugInterface);
    rebuildTargetObjects();
}

void DebugSession::rebuildTargetObjects()
{
    const int maximum = m_device ? m_device->record().maxHardwareBreakpoints : CBPIF::SlotCount;
    if (m_protocol && m_device) {
        m_bpHardware = std::make_unique<ProtocolBreakpointHardware>(*m_protocol, *m_device,
                                                                    m_pagedSfrWrite);
    } else {
        m_bpHardware.reset();
    }
    m_bpif = std::make_unique<CBPIF>(m_bpHardware.get(), maximum);
    if (m_protocol && m_device) {
        if (!m_watchContext)
            m_watchContext
                = std::make_unique<SessionWatchContext>(*this, *m_protocol, *m_linkState);
        m_watchpoints = std::make_unique<WatchpointList>(*m_watchContext, m_device->record(),
                                                         m_device->state());
    }
    if (m_run) {
        m_run->setDevice(m_device.get());
        m_run->setBreakpoints(m_bpif.get());
        m_run->setWatchpoints(m_watchpoints.get());
        m_run->setShadow(regShadow());
        m_run->setSymbols(m_symFile.get(), codeImage());
    }
}

void DebugSession::attachRunControl(adapter::CBoardProtocol &protocol,
                                    adapter::LinkState &link, platform::TimerService &timers,
                                    RunControlHost &host)
{
    m_protocol = &protocol;
    m_linkState = &link;
    m_run = std::make_unique<RunControl>(protocol, link, timers, host);
    rebuildTargetObjects();
}

void DebugSession::OnToggleCanSuspend()
{
    m_options.suspendCan0OnHalt = !m_options.suspendCan0OnHalt;
    if (m_run)
        m_run->setCanSuspendOption(m_options.suspendCan0OnHalt);
    std::span<uint8_t> shadow = regShadow();
    const uint8_t at = m_device ? m_device->state().haltMap.debugControl : 0;
    if (at >= shadow.size())
        return;
    shadow[at] = uint8_t(m_options.suspendCan0OnHalt ? shadow[at] | 0x02 : shadow[at] & ~0x02);
    const bool idle = m_run && !m_run->running() && m_run->stepping() == 0;
    if (m_protocol && m_linkState && m_linkState->connected && idle)
        writeDirectBytes(*m_protocol, at, &shadow[at], 1);
    else
        m_options.canSuspendPending = true;
}

void DebugSession::OnToggleOmfLog(const std::function<void(const std::string &)> &say)
{
    objfiles::ObjectContext c = m_symFile->context();
    c.recordLog = !c.recordLog;
    say(c.recordLog ? "OMF Logfile ON\n" : "OMF Logfile OFF\n");
    m_symFile->setContext(std::move(c));
}

void DebugSession::OnToggleOmfTypeLog(const std::function<void(const std::string &)> &say)
{
    objfiles::ObjectContext c = m_symFile->context();
    c.typeLog = !c.typeLog;
    say(c.typeLog ? "OMF Logfile TYPES ON\n" : "OMF Logfile TYPES OFF\n");
    m_symFile->setContext(std::move(c));
}

void DebugSession::attachViews(BreakpointViews &views)
{
    // The list is asked for at each use: a session reset replaces it.
    m_sourceBreakpoints = std::make_unique<SourceBreakpoints>(views, [this] { return bpif(); });
}

uint8_t DebugSession::runStateByte() const
{
    return m_run ? toByte(m_run->runState()) : toByte(RunState::Unknown);
}

void DebugSession::setRunStateByte(uint8_t state)
{
    if (m_run)
        m_run->setRunState(runStateFromByte(state));
}

void DebugSession::setPagedSfrWrite(std::function<int32_t(uint8_t, uint8_t, uint16_t)> write)
{
    m_pagedSfrWrite = std::move(write);
    rebuildTargetObjects();
}

// Before the link is attached there is nothing to run.
void DebugSession::OnGo()
{
    if (m_run)
        m_run->OnGo();
}

void DebugSession::OnStop()
{
    if (m_run)
        m_run->OnStop();
}

void DebugSession::OnStep()
{
    if (m_run)
        m_run->OnStep();
}

void DebugSession::OnStepInto()
{
    if (m_run)
        m_run->OnStepInto();
}

void DebugSession::OnStepN(int count)
{
    if (m_run)
        m_run->OnStepN(count);
}

void DebugSession::OnRunToCursor(int line, int32_t address)
{
    if (m_run)
        m_run->OnRunToCursor(line, address);
}

void DebugSession::OnStepOver()
{
    if (m_run)
        m_run->OnStepOver();
}

void DebugSession::OnMultipleStep()
{
    if (m_run)
        m_run->OnMultipleStep();
}

void DebugSession::OnStopStepping()
{
    if (m_run)
        m_run->OnStopStepping();
}

void DebugSession::OnReset()
{
    if (m_run)
        m_run->OnReset();
}

void DebugSession::OnRefresh()
{
    if (m_run)
        m_run->OnRefresh();
}

void DebugSession::loadBrowseInfo(const std::string &outputFile)
{
    m_browseResult = m_browseInfo->Load(outputFile) ? 1 : 0;
}

bool DebugSession::resetSession()
{
    m_downloaded = m_running = m_stepping = false;
    bool writeOnce = false;
    if (m_device) {
        writeOnce = devices::isWriteOnceFamily(m_device->record().familyCode);
        m_device->state().writeOnce = writeOnce;
    }
    rebuildTargetObjects();
    m_browseResult = 0;
    return writeOnce;
}

void DebugSession::releaseAll()
{
    m_sourceBreakpoints.reset();
    m_run.reset();
    m_watchpoints.reset();
    releaseImages();
    m_hexFile.reset();
    m_memFile.reset();
    m_symFile.reset();
    m_device.reset();
    m_bpif.reset();
    m_sfrif.reset();
}

DebugSnapshot DebugSession::snapshot() const
{
    DebugSnapshot s;
    s.downloaded = m_downloaded;
    s.running = m_run ? m_run->running() : m_running;
    s.stepping = m_run ? m_run->stepping() : (m_stepping ? 1 : 0);
    if (m_device) {
        s.hasDevice = true;
        s.writeOnce = m_device->state().writeOnce;
        s.maxBreakpoints = m_device->record().maxHardwareBreakpoints;
        s.familyCode = m_device->record().familyCode;
    }
    s.breakpointCount = m_bpif ? m_bpif->count() : 0;
    s.browseLoaded = m_browseInfo && m_browseInfo->GetSymbolCount() > 0;
    s.options = m_options;
    return s;
}

} // namespace qm::debug
