/*
 * Holds one debug session together: it owns the device record, memory images, breakpoint and
 * watchpoint lists, SFR interface and download road, and borrows the adapter connection, the link
 * and the display. The nested Side classes carry calls from those parts back into the session.
 * Parts may arrive in different orders, so the build steps check for what they need and run again
 * when something they point to is replaced. Commands go to the run control; changes of the
 * run-state cell come back through an observer to the status bar, and a stop ends in a PC read, a
 * source line and a window refresh.
 */
#include "debug_session.h"

#include "adapter/adapter_connection.h"
#include "adapter/board_protocol.h"
#include "adapter/link_state.h"
#include "adapter/target_link.h"
#include "adapter/protocol_reads.h"
#include "debug/bp_if.h"
#include "debug/debug_transport.h"
#include "debug/dsp_access.h"
#include "debug/dsp_code.h"
#include "debug/run_control.h"
#include "debug/source_breakpoints.h"
#include "debug/watchpoints.h"
#include "debug/hex_file.h"
#include "debug/pellum_mem_file.h"
#include "debug/program_counter.h"
#include "debug/raw_console.h"
#include "debug/session_display.h"
#include "debug/sfr_if.h"
#include "debug/status_panes.h"
#include "devices/device_session.h"
#include "devices/family_tables.h"
#include "objfiles/browse_info.h"
#include "objfiles/disassembly.h"
#include "objfiles/sym_file.h"
#include "platform/message_box.h"
#include "platform/qm_assert.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace qm::debug {

// The watchpoints' view of the target: the register shadow for the debug registers, the
// protocol for the rest. SFR pages go through the paged write where the frame wired one.
class DebugSession::WatchSide final : public WatchpointContext
{
public:
    WatchSide(DebugSession &session, adapter::CBoardProtocol &protocol, adapter::LinkState &link)
        : m_session(session)
        , m_protocol(protocol)
        , m_link(link)
    { }

    // An address past the end gives back one spare byte shared by such calls, so the caller still
    // holds a reference it can write through without touching the shadow. The spare keeps what was
    // last written to it, so its value means nothing.
    uint8_t &shadow(uint8_t address) override
    {
        std::span<uint8_t> s = m_session.regShadow();
        static uint8_t spare = 0;
        QM_ASSERT(address < s.size(), return spare);
        return s[address];
    }
    // Sends bytes that the caller has already placed in the shadow. The sum of address and count
    // may equal the size: with a 256-byte shadow, 16 bytes from 0xF0 fit and 17 are refused.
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

// The road's calls into the session; each works without the controller it reaches.
class DebugSession::DownloadSide : public DownloadSession
{
public:
    explicit DownloadSide(DebugSession &session)
        : m_s(session)
    { }

    adapter::AdapterStatus resetTarget() override { return m_s.ResetTarget(); }
    adapter::AdapterStatus restoreLowRamBytes() override { return m_s.RestoreLowRamBytes(); }
    // A missing program counter object counts as success, so a download is not failed merely
    // because there is no PC to show.
    adapter::AdapterStatus readPcAndShowSource() override
    {
        return m_s.m_pc ? m_s.ReadPcAndShowSource() : adapter::AdapterStatus(adapter::status::Ok);
    }
    adapter::AdapterStatus refreshRegisterBankWindow() override
    {
        return m_s.RefreshRegisterBankWindow();
    }
    // A connected target is used as it is: connecting again would load the defaults over the
    // identified part in the middle of a download.
    adapter::AdapterStatus connectTarget() override
    {
        if (m_s.m_link && m_s.m_link->state.connected)
            return adapter::status::Ok;
        adapter::ConnectRoad *road = m_s.m_connection ? m_s.m_connection->road() : nullptr;
        if (!road)
            return adapter::status::NotConnected;
        return road->ConnectTarget();
    }
    void onTargetFailure(int) override
    {
        m_s.OnTargetFailure(adapter::TargetFailedText);
    }
    std::uint8_t runState() const override { return toByte(m_s.m_runState.state()); }
    // Flash Erased is a report: the status bar, following the cell, shows it once in the run
    // pane and the Build pane, and the state reads Halted after it, as the reconnect left the
    // core.
    void setRunState(std::uint8_t state) override { m_s.m_runState.notifyRunState(state); }
    void removeAllBreakpoints() override
    {
        if (m_s.m_sourceBreakpoints)
            m_s.m_sourceBreakpoints->RemoveAllBreakpoints();
    }
    void clearPcMark() override
    {
        if (m_s.m_display)
            m_s.m_display->clearPcMark();
    }
    void showResetLine(const std::string &sourcePath) override { m_s.ShowResetLine(sourcePath); }
    bool runToMain() const override { return m_s.m_options.runToMain; }
    void breakAtMainAndGo() override { m_s.SetBreakpointAtMainAndGo(); }

private:
    DebugSession &m_s;
};

// The connection's RAM helpers read through the session's memory spaces.
class DebugSession::RamSide : public adapter::TargetRam::Session
{
public:
    explicit RamSide(DebugSession &session)
        : m_s(session)
    { }
    uint8_t runState() const override { return toByte(m_s.m_runState.state()); }
    adapter::AdapterStatus readTargetMemory(uint8_t space, uint32_t address, uint32_t count,
                                            uint8_t *buffer) override
    {
        return m_s.ReadTargetMemory(buffer, address, count, space);
    }

private:
    DebugSession &m_s;
};

// The SFR interface asks the flash engine of the moment whether the part is locked.
class DebugSession::LockSide final : public LockCheck
{
public:
    explicit LockSide(DebugSession &session)
        : m_s(session)
    { }
    // The answer is yes only when the flash engine could be asked and said so. No download road,
    // or a query that fails, reads as not locked, whatever the call left in the variable.
    bool deviceLocked() override
    {
        bool locked = false;
        return m_s.m_download && m_s.m_download->flash().IsDeviceLocked(locked) >= 0 && locked;
    }

private:
    DebugSession &m_s;
};

// The status bar and the run commands' swaps follow the run-state cell.
class DebugSession::StatusSide final : public RunStateObserver
{
public:
    explicit StatusSide(DebugSession &session)
        : m_s(session)
    { }
    // The status panes are set before the display hears of the change. showStatus may itself move
    // the cell on from a Flash Erased report, and the display is handed the cell rather than a
    // value, so it reads the state as it stands by then.
    void runStateChanged(const RunStateCell &cell) override
    {
        m_s.showStatus();
        if (m_s.m_display)
            m_s.m_display->runStateChanged(cell);
    }

private:
    DebugSession &m_s;
};

// The run commands' calls into the session.
class DebugSession::RunSide final : public RunSessionServices
{
public:
    explicit RunSide(DebugSession &session)
        : m_s(session)
    { }

    adapter::AdapterStatus writeBackDebugWindows() override
    {
        return m_s.m_windowPass.WriteBackDebugWindows();
    }
    // Without a connection there is no PC to read or show.
    adapter::AdapterStatus readPcAndShowSource() override
    {
        return m_s.m_pc ? m_s.ReadPcAndShowSource() : adapter::AdapterStatus(adapter::status::Ok);
    }
    adapter::AdapterStatus readProgramCounter() override
    {
        return m_s.m_pc ? m_s.ReadProgramCounter() : adapter::AdapterStatus(adapter::status::Ok);
    }
    // Answers -1 when there is no symbol file. The file name that the search fills in is dropped,
    // because the caller gets the line number alone.
    int lineForAddress(uint32_t address) override
    {
        std::string file;
        return m_s.m_symFile ? m_s.m_symFile->FindSourceLine(int32_t(address), file) : -1;
    }
    adapter::AdapterStatus forceSfrCEBits() override { return m_s.ForceSfrCEBits(); }
    adapter::AdapterStatus writeSavedSfrCE() override { return m_s.WriteSavedSfrCE(); }
    adapter::AdapterStatus restoreLowRamBytes() override { return m_s.RestoreLowRamBytes(); }
    void refreshBreakpoints() override
    {
        if (m_s.m_sourceBreakpoints)
            m_s.m_sourceBreakpoints->RefreshBreakpoints();
    }
    // A reset leaves the core at address 0: its line takes the PC mark.
    void showLineOfAddress(uint32_t address) override
    {
        if (address == 0)
            m_s.ShowResetLine(std::string());
    }

private:
    DebugSession &m_s;
};

// The side objects take a reference to a session still under construction, which works because
// their constructors just store it. The breakpoint list and the SFR interface made here are given
// no target; rebuildTargetObjects and bindConnection replace them once there is a device. The
// observer is set last, when the objects its calls reach are in place.
DebugSession::DebugSession(objfiles::ObjectContext symbolContext)
    : m_hexFile(std::make_unique<CHexFile>())
    , m_memFile(std::make_unique<CPellumMemFile>())
    , m_symFile(std::make_unique<objfiles::CSymFile>(std::move(symbolContext)))
    , m_disassembler(std::make_unique<objfiles::CDisassembly>())
    , m_browseInfo(std::make_unique<objfiles::CBrowseInfo>())
    , m_sfrif(std::make_unique<CSFRIF>())
    , m_downloadSide(std::make_unique<DownloadSide>(*this))
    , m_ramSide(std::make_unique<RamSide>(*this))
    , m_lockSide(std::make_unique<LockSide>(*this))
    , m_statusSide(std::make_unique<StatusSide>(*this))
    , m_runSide(std::make_unique<RunSide>(*this))
    , m_bpif(std::make_unique<CBPIF>())
{
    installMemoryWriteBack();
    m_runState.setObserver(m_statusSide.get());
}

DebugSession::~DebugSession()
{
    // The parts going down may still change the cell; the display may be gone already.
    m_runState.setObserver(nullptr);
}

// After this call a change of the run-state cell no longer drives the status bar or the display's
// run commands, so a display that is going down gets no calls from there.
void DebugSession::detachDisplay()
{
    m_runState.setObserver(nullptr);
}

// The allocations do not throw, so a shortage shows as a null buffer and a false result, while the
// buffers that did succeed are kept. The download road is rebuilt afterwards because the previous
// one was built on the buffers just replaced; with the code or XDATA image missing, that step
// drops the road instead.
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
    m_xdataImage = make(XdataImageSize, 0xFF);
    m_regShadow = make(RegShadowSize, 0xFF);
    // The first 64 bytes of the shadow start at 0 and the rest at 0xFF: index 0x3F reads 0 and
    // index 0x40 reads 0xFF.
    if (m_regShadow)
        std::memset(m_regShadow.get(), 0, 64);
    if (m_link)
        buildDownloadRoad();
    return m_codeImage && m_xdataImage && m_regShadow;
}

// The road goes first because it works on the two images freed after it. The bus then loses its
// pointer into the road's memory spaces; taking its present roads and changing one field keeps the
// others as they were bound.
void DebugSession::releaseImages()
{
    m_download.reset();
    m_codeImage.reset();
    m_xdataImage.reset();
    m_regShadow.reset();
    // Teardown comes here too, when the connection may be gone: only the memory road goes.
    TargetPeripheralBus::Roads roads = m_peripheralBus.roads();
    roads.memory = nullptr;
    m_peripheralBus.bind(roads);
}

// The order follows who refers to whom. The program counter object was built on the old device
// record, so it goes before the record is replaced. The download road is then built on the new
// record, bindConnection makes a new SFR interface, DSP access and program counter, and the
// breakpoint and watchpoint objects come last. Without a link or a connection the matching step
// does nothing.
void DebugSession::createDevice(devices::DebugInterface debugInterface)
{
    m_pc.reset();
    m_device = std::make_unique<devices::DeviceSession>(debugInterface);
    if (m_link)
        buildDownloadRoad();
    bindConnection();
    rebuildTargetObjects();
}

// Replaces the objects that depend on the device record or the protocol, then tells the run
// control about them. It runs for a new device, a newly attached run control and a session reset,
// and copes with either the protocol or the device still being absent.
void DebugSession::rebuildTargetObjects()
{
    const int maximum = m_device ? m_device->record().maxHardwareBreakpoints : CBPIF::SlotCount;
    if (m_protocol && m_device) {
        ProtocolBreakpointHardware::PagedWrite write;
        // The SFR interface switches the family's own page register and puts it back.
        if (m_connection) {
            // The lambda looks up m_sfrif when a write happens, so it still reaches the right
            // object after bindConnection has replaced the interface. With no connection the
            // function stays empty, and the breakpoint hardware is built without a paged write.
            write = [this](uint8_t sfr, uint8_t value, uint16_t page) {
                return m_sfrif->WriteSfr(sfr, value, page);
            };
        }
        m_bpHardware = std::make_unique<ProtocolBreakpointHardware>(
            *m_protocol, *m_device, write,
            [this] { return m_linkState && m_linkState->connected != 0; });
    } else {
        m_bpHardware.reset();
    }
    // The list takes a plain pointer to the hardware object, so that object has to be made first;
    // the pointer is null without a protocol or a device. The limit comes from the device record,
    // or is SlotCount while there is no device.
    m_bpif = std::make_unique<CBPIF>(m_bpHardware.get(), maximum);
    if (m_protocol && m_device) {
        // The context asks the session for the shadow at each call, so it can stay while images
        // and devices change. The list on top of it depends on the device record and is made
        // again.
        if (!m_watchContext)
            m_watchContext = std::make_unique<WatchSide>(*this, *m_protocol, *m_linkState);
        m_watchpoints = std::make_unique<WatchpointList>(*m_watchContext, m_device->record(),
                                                         m_device->state());
    }
    // The run control is handed plain pointers to the device and the two lists, and a view of the
    // shadow. They were just rebuilt, so it has to be told again or it would go on using the freed
    // ones.
    if (m_run) {
        m_run->setDevice(m_device.get());
        m_run->setBreakpoints(m_bpif.get());
        m_run->setWatchpoints(m_watchpoints.get());
        m_run->setShadow(regShadow());
        m_run->setSymbols(m_symFile.get(), codeImage());
        m_run->setRunToMainOption(m_options.runToMain);
    }
    bindRunControlRoad();
}

// Each device binds a new connect road; the run commands halt and reset through it. Without a
// connection the run commands keep the road they were given.
void DebugSession::bindRunControlRoad()
{
    if (m_run && m_connection)
        m_run->setConnectRoad(m_connection->road());
}

// Sets bit 0x20 and clears bit 0x10 of SFR 0xCE on page 0, after saving the byte for
// WriteSavedSfrCE. A value of 0x1F becomes 0x3F and then 0x2F. Without a road in debug mode
// nothing is read or saved and the result is Ok; a failed read returns before the saved byte is
// changed.
adapter::AdapterStatus DebugSession::ForceSfrCEBits()
{
    adapter::ConnectRoad *road = m_connection ? m_connection->road() : nullptr;
    if (!road || !road->debugMode || !m_sfrif)
        return adapter::status::Ok;
    uint8_t value = 0;
    const adapter::AdapterStatus r = m_sfrif->ReadSfr(0xCE, value, 0);
    if (r < 0)
        return r;
    m_savedSfrCE = value;
    return m_sfrif->WriteSfr(0xCE, uint8_t((value | 0x20) & ~0x10), 0);
}

// Counterpart of ForceSfrCEBits: it writes the byte saved there, so it belongs after a call that
// really read the register.
adapter::AdapterStatus DebugSession::WriteSavedSfrCE()
{
    if (!m_sfrif)
        return adapter::status::NotConnected;
    return m_sfrif->WriteSfr(0xCE, m_savedSfrCE, 0);
}

// The protocol and the link state are kept by address and must outlive the session's use of them.
// The run control is created before rebuildTargetObjects, which hands it the device, the lists,
// the shadow and the symbols.
void DebugSession::attachRunControl(adapter::CBoardProtocol &protocol,
                                    adapter::LinkState &link, platform::TimerService &timers,
                                    RunControlHost &host)
{
    m_protocol = &protocol;
    m_linkState = &link;
    m_run = std::make_unique<RunControl>(protocol, link, timers, host, *m_runSide, m_runState);
    rebuildTargetObjects();
    bindPeripheralBus();
}

PeripheralBus &DebugSession::peripheralBus()
{
    bindPeripheralBus();
    return m_peripheralBus;
}

// The bus holds plain pointers: it is bound again whenever one of its roads is rebuilt or freed.
void DebugSession::bindPeripheralBus()
{
    TargetPeripheralBus::Roads roads;
    // A bound connection takes precedence: its link and connect road are used. Otherwise the bus
    // gets the protocol and link state from attachRunControl, and no connect road.
    if (m_connection) {
        adapter::TargetLink &link = m_connection->link();
        roads.protocol = &link.protocol;
        roads.link = &link.state;
        roads.connectRoad = m_connection->road();
    } else {
        roads.protocol = m_protocol;
        roads.link = m_linkState;
    }
    roads.device = m_device.get();
    roads.sfrif = m_sfrif.get();
    roads.memory = m_download ? &m_download->memory() : nullptr;
    m_peripheralBus.bind(roads);
    // The tie runs both ways: the bus points to the road's memory spaces, and they point back to
    // the bus. A newly built road knows neither the bus nor the USB host, so both are set here at
    // each binding.
    if (m_download) {
        m_download->memory().setPeripheralBus(&m_peripheralBus);
        m_download->memory().setUsbFifoHost(m_usbFifoHost);
    }
}

void DebugSession::setUsbFifoHost(UsbFifoHost *host)
{
    m_usbFifoHost = host;
    bindPeripheralBus();
}

// Bit 0x02 of the debug control byte carries the option: a shadow byte of 0x41 becomes 0x43 when
// it is switched on and 0x41 again when it is switched off. The shadow changes at once, but the
// target is written only while it is connected and idle. Otherwise the change is marked pending
// and waits for WritePendingCanSuspend.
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
    if (m_protocol && m_linkState && m_linkState->connected && m_run && m_runState.idle())
        writeDirectBytes(*m_protocol, at, &shadow[at], 1);
    else
        m_options.canSuspendPending = true;
}

// Delivers a change that could not be written when it was chosen. With no connection, or a byte
// address outside the shadow, it returns Ok and leaves the flag set, so a later call can still
// send it.
adapter::AdapterStatus DebugSession::WritePendingCanSuspend()
{
    if (!m_options.canSuspendPending || !m_protocol || !m_linkState || !m_linkState->connected)
        return adapter::status::Ok;
    std::span<uint8_t> shadow = regShadow();
    const uint8_t at = m_device ? m_device->state().haltMap.debugControl : 0;
    if (at >= shadow.size())
        return adapter::status::Ok;
    // The connected chip may keep the byte elsewhere than the one the option was chosen for.
    shadow[at] = uint8_t(m_options.suspendCan0OnHalt ? shadow[at] | 0x02 : shadow[at] & ~0x02);
    const adapter::AdapterStatus r = writeDirectBytes(*m_protocol, at, &shadow[at], 1);
    // A failed write stays pending for the next Connect.
    if (r >= 0)
        m_options.canSuspendPending = false;
    return r;
}

// The context is taken as a copy, changed and handed back, so its other settings survive the
// toggle. The symbol file is used without a check, which rules out a call after releaseAll.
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

// Changes two fields of the symbol file's context and keeps the rest, such as the log switches.
// closeProject passes -1 and an empty function to cut the tie to the project that is going away.
void DebugSession::bindSymbolProject(
    int vendorCode, std::function<std::string(const std::string &module)> findSourceFile)
{
    if (!m_symFile)
        return;
    objfiles::ObjectContext c = m_symFile->context();
    c.vendorCode = vendorCode;
    c.findSourceFile = std::move(findSourceFile);
    m_symFile->setContext(std::move(c));
}

void DebugSession::clearSymbolCache()
{
    if (m_symFile)
        m_symFile->ClearCache();
}

SourceBreakpoints &DebugSession::attachViews(BreakpointViews &views)
{
    // The views are captured by reference and must live as long as the source lookup can be used.
    // They report a file that is not found as an empty path, which becomes nullopt here so the
    // lookup does not take it for a real name.
    m_sourceLookup.findProjectFile
        = [&views](const std::string &name) -> std::optional<std::string> {
        std::string path = views.findProjectFile(name);
        if (path.empty())
            return std::nullopt;
        return path;
    };
    // The list is asked for at each use: a session reset replaces it.
    m_sourceBreakpoints
        = std::make_unique<SourceBreakpoints>(views, [this] { return m_bpif.get(); });
    return *m_sourceBreakpoints;
}

// The marks are refreshed after the connection has changed, and stepping left over from before the
// change is cleared so that it does not carry over.
void DebugSession::AfterConnectToggle()
{
    if (m_sourceBreakpoints)
        m_sourceBreakpoints->RefreshBreakpoints();
    if (m_run)
        m_run->clearStepping();
}

// The run control is where these three settings are kept. Until it is attached this returns
// default values, and setMultipleStepSettings drops what it is given.
MultipleStepSettings DebugSession::multipleStepSettings() const
{
    if (!m_run)
        return {};
    return {m_run->stepIncrement, m_run->stepRefreshAll, m_run->stepRefreshPc};
}

void DebugSession::setMultipleStepSettings(const MultipleStepSettings &settings)
{
    if (!m_run)
        return;
    m_run->stepIncrement = settings.increment;
    m_run->stepRefreshAll = settings.refreshAll;
    m_run->stepRefreshPc = settings.refreshPc;
}

void DebugSession::SetDebugMode(bool online)
{
    if (!m_run)
        return;
    if (online)
        m_run->SetOnlineDebugMode();
    else
        m_run->SetStandardDebugMode();
}

void DebugSession::ReplaceWatchpoints(std::span<const WatchpointRequest> requests,
                                      bool enabled)
{
    if (m_watchpoints)
        m_watchpoints->ReplaceWatchpoints(requests, enabled);
}

// showStatus passes on the run control's match flag at each update while watchpoints are enabled,
// so the match keeps being reported until this clears it.
void DebugSession::watchpointMatchShown()
{
    if (m_run)
        m_run->clearWatchpointMatch();
}

// Reads Unknown until the run control is attached, even if the session's own cell already holds
// another state.
uint8_t DebugSession::runStateByte() const
{
    return m_run ? toByte(m_run->runState()) : toByte(RunState::Unknown);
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
    // Step Over walks source lines only after a download that loaded the object's symbols.
    if (m_run)
        m_run->OnStepOver(symbolsLoaded());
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

void DebugSession::clearBrowseInfo()
{
    m_browseInfo = std::make_unique<objfiles::CBrowseInfo>();
    m_browseResult = 0;
}

// Starts the session afresh on the same device and connection. The write-once mark is worked out
// again from the family code and stored in the device state, the link state is synced, and the
// target objects are rebuilt. The download flags are cleared but the road itself stays. The result
// tells whether the part is write-once, and is false without a device.
bool DebugSession::resetSession()
{
    bool writeOnce = false;
    if (m_device) {
        writeOnce = devices::isWriteOnceFamily(m_device->record().familyCode);
        m_device->state().writeOnce = writeOnce;
    }
    if (adapter::ConnectRoad *road = m_connection ? m_connection->road() : nullptr)
        road->syncLinkState();
    rebuildTargetObjects();
    m_browseResult = 0;
    if (m_download)
        m_download->clearFlags();
    return writeOnce;
}

// Breakpoints are removed through the present list first, because resetSession replaces that list
// and the source marks have to go with the entries. The symbol file is kept, but its cache and its
// ties to the project are dropped.
void DebugSession::closeProject()
{
    clearSymbolCache();
    if (m_sourceBreakpoints)
        m_sourceBreakpoints->RemoveAllBreakpoints();
    if (m_watchpoints)
        m_watchpoints->ClearWatchpointSlots();
    bindSymbolProject(-1, nullptr);
    resetSession();
    clearBrowseInfo();
}

void DebugSession::releaseAll()
{
    // The road works on the images and the device record: it goes before them.
    m_download.reset();
    // With the link pointer gone, neither allocateImages nor createDevice builds a new road on the
    // parts freed below.
    m_link = nullptr;
    m_pc.reset();
    m_sourceBreakpoints.reset();
    m_run.reset();
    m_watchpoints.reset();
    releaseImages();
    m_hexFile.reset();
    m_memFile.reset();
    m_symFile.reset();
    m_device.reset();
    m_bpif.reset();
    if (m_download)
        m_download->memory().setDsp(nullptr);
    m_dsp.reset();
    m_sfrif.reset();
    // The bus keeps plain pointers to parts that were just freed, so it is left with none.
    m_peripheralBus.bind({});
}

// Gathers the state into one value, so the reader holds no pointers into the session. Without a
// device the device fields keep their defaults. The hex and symbol marks count only together with
// the downloaded flag: after clearDownloaded both read false, though the flags behind them may
// still be set.
DebugSnapshot DebugSession::snapshot() const
{
    DebugSnapshot s;
    s.running = m_runState.running();
    s.stepping = m_runState.stepping() ? 1 : 0;
    if (m_device) {
        s.hasDevice = true;
        s.writeOnce = m_device->state().writeOnce;
        s.maxBreakpoints = m_device->record().maxHardwareBreakpoints;
        s.familyCode = m_device->record().familyCode;
        s.derivativeId = m_device->record().derivativeId;
    }
    s.breakpointCount = m_bpif ? m_bpif->count() : 0;
    s.browseLoaded = m_browseResult != 0;
    if (m_download) {
        const DownloadFlags &flags = m_download->flags();
        s.downloaded = flags.downloaded;
        s.hexLoaded = flags.downloaded && flags.hexLoaded;
    }
    s.symbolsLoaded = symbolsLoaded();
    s.options = m_options;
    return s;
}

// Drops just the downloaded flag. The symbol and hex flags stay as they are, and symbolsLoaded
// turns false because it needs both flags.
void DebugSession::clearDownloaded()
{
    if (m_download)
        m_download->image().flags().downloaded = false;
}

void DebugSession::takeProgramAsDownloaded()
{
    if (m_download)
        m_download->image().flags().downloaded = true;
}

// ---- Download road

void DebugSession::attachTarget(adapter::TargetLink &link, const DownloadServices &services)
{
    // The link is kept by address and must stay alive while the session uses it; the services are
    // copied, so the caller's structure may go after the call.
    m_link = &link;
    m_services.emplace(services);
    buildDownloadRoad();
}

const DownloadServices *DebugSession::downloadServices() const
{
    return m_services ? &*m_services : nullptr;
}

// The road needs the link, the services, the device, both images and the three file objects.
// attachTarget, allocateImages and createDevice all come here, so their order does not matter: the
// call that completes the set builds the road. If a part is missing, an existing road is dropped,
// and the bus is bound again so that it does not keep a pointer into it.
void DebugSession::buildDownloadRoad()
{
    if (!m_link || !m_services || !m_device || !m_codeImage || !m_xdataImage || !m_symFile
        || !m_hexFile || !m_memFile) {
        m_download.reset();
        bindPeripheralBus();
        return;
    }
    // A new device record: the image bytes are in the session's buffer; options, flags and
    // the download file carry over.
    std::optional<DownloadFlags> flags;
    bool persist = false, smart = false;
    std::string file;
    if (m_download) {
        flags = m_download->flags();
        persist = m_download->image().flashPersist();
        smart = m_download->image().smartDownload();
        file = m_download->downloadFilePath();
    }
    // The old road is destroyed before the new one is made, so there are never two working on the
    // same images. What has to survive was copied out above.
    m_download.reset();
    m_download = std::make_unique<DownloadRoad>(*m_link, *m_device, *m_symFile, *m_hexFile,
                                                *m_memFile, codeImage(), xdataImage(),
                                                *m_downloadSide, *m_services);
    if (flags)
        m_download->image().flags() = *flags;
    m_download->image().setFlashPersist(persist);
    m_download->image().setSmartDownload(smart);
    m_download->setDownloadFilePath(file);
    linkTargetRam();
    bindPeripheralBus();
}

// The memory spaces get plain pointers to the connection's RAM helper and the DSP access, or null
// where one is missing. This must run after a new road is built and after either of those two is
// replaced.
void DebugSession::linkTargetRam()
{
    if (m_download) {
        m_download->memory().setTargetRam(m_connection ? m_connection->ram() : nullptr);
        m_download->memory().setDsp(m_dsp.get());
        m_download->memory().setWindowPass(&m_windowPass);
    }
}

// The memory windows' part of the write-back, in the pass's order. The windows that show
// these images may set a fuller order; each step writes only what an edit left waiting.
void DebugSession::installMemoryWriteBack()
{
    using Flush = adapter::AdapterStatus (MemorySpaces::*)();
    // Turns a MemorySpaces method into a step that looks up the spaces when the pass runs, not
    // now. The constructor installs the steps before a download road exists, and missing memory
    // spaces count as nothing to write.
    auto flush = [this](Flush f) {
        return [this, f]() -> adapter::AdapterStatus {
            MemorySpaces *m = memorySpaces();
            return m ? (m->*f)() : adapter::AdapterStatus(adapter::status::Ok);
        };
    };
    std::vector<WindowSlot> order;
    order.push_back({"RAM", {}, {}, flush(&MemorySpaces::FlushRam)});
    order.push_back({"External RAM", {}, {}, [this]() -> adapter::AdapterStatus {
                         MemorySpaces *m = memorySpaces();
                         // The dirty check comes before the flush, so a pass without XDATA edits
                         // ends this step with 0 and no call into the target write.
                         return m && m->HasDirtyXdata() ? m->FlushXdata() : 0;
                     }});
    order.push_back({"Private RAM", {}, {}, flush(&MemorySpaces::FlushShadowRam)});
    order.push_back({"Code", {}, {}, [this]() -> adapter::AdapterStatus {
                         // takeFlashTurn is tested last on purpose: the turn is asked for only
                         // when there is an image with dirty pages. Put first, it would be asked
                         // for in passes that have nothing to program.
                         if (!m_download || !m_download->image().HasDirtyPages()
                             || !m_windowPass.takeFlashTurn())
                             return 0;
                         // The options are synced before programming, so that it works with the
                         // present settings. The flash call reports success as 1, while the pass
                         // expects a status: 1 becomes 0, and any other result becomes -1.
                         m_download->syncOptions();
                         return m_download->flash().DownloadAndVerifyFlash() == 1 ? 0 : -1;
                     }});
    m_windowPass.setWriteBackOrder(std::move(order));
}

// Without a live connection there is nothing to reset and the result is Ok, so a download can call
// this in either case.
adapter::AdapterStatus DebugSession::ResetTarget()
{
    adapter::ConnectRoad *road = m_connection ? m_connection->road() : nullptr;
    if (!road || !m_connection->link().state.connected)
        return adapter::status::Ok;
    return road->ResetTarget(false, true, 1);
}

adapter::AdapterStatus DebugSession::RestoreLowRamBytes()
{
    adapter::TargetRam *ram = m_connection ? m_connection->ram() : nullptr;
    return ram ? ram->RestoreLowRamBytes() : adapter::AdapterStatus(adapter::status::Ok);
}

// Looks up address 0, where the core stands after a reset. The lookup's flags and object path are
// refreshed first, since the last download may have changed them. The given path is the starting
// value of the file name passed to the search, and a line of 0 or less leaves the display as it
// was.
void DebugSession::ShowResetLine(const std::string &sourcePath)
{
    if (!m_display || !m_symFile)
        return;
    const DownloadFlags flags = downloadFlags();
    m_sourceLookup.omfLoaded = flags.symbolsLoaded;
    m_sourceLookup.hexLoaded = flags.hexLoaded;
    m_sourceLookup.downloadedObjectPath = downloadFilePath();
    std::string file = sourcePath;
    const int line = LineForAddress(*m_symFile, m_sourceLookup, 0, file);
    if (line > 0)
        m_display->showPcLine(ResolvePcSourceFile(m_sourceLookup, file), line);
}

// Copies part of a page's SFR snapshot. Index 0 of the slot is SFR 0x80, so a request at 0x96
// starts at index 0x16; an address below 0x80 is refused. The length is cut at the end of the slot
// and the result is still Ok, so with a 128-byte slot, 8 bytes from 0xFE give just 2. The
// destination is untouched when the read fails.
adapter::AdapterStatus DebugSession::ReadSfrSnapshot(std::uint8_t *destination, std::uint8_t sfr,
                                                     std::uint32_t length, std::uint16_t page)
{
    if (!m_sfrif || sfr < 0x80)
        return adapter::status::NotConnected;
    SfrSnapshot &slot = m_sfrif->cacheSlot(page);
    const auto read = [&] { return m_sfrif->ReadRegisterSnapshot(slot, page); };
    // Inside a refresh the SFR windows and the watches share one snapshot of a page.
    const adapter::AdapterStatus status =
        m_windowPass.inRefresh() ? m_windowPass.readPageOnce(page, read) : read();
    if (adapter::failed(status))
        return status;
    const std::uint32_t from = sfr - 0x80u;
    const std::uint32_t n = std::min<std::uint32_t>(length, std::uint32_t(slot.size()) - from);
    std::copy_n(slot.begin() + from, n, destination);
    return adapter::status::Ok;
}

// The chain is kept in the session as well as given to the present road, because bindConnection
// makes a new road for each device and has to pass the chain on to it.
void DebugSession::SetMultiDeviceJtag(const adapter::JtagChain &chain)
{
    m_jtagChain = chain;
    if (adapter::ConnectRoad *road = m_connection ? m_connection->road() : nullptr)
        road->jtagChain = chain;
}

// Reads the eight registers only while the window shows the bank. A failed read returns its status
// and leaves the values already on show.
adapter::AdapterStatus DebugSession::RefreshRegisterBankWindow()
{
    if (!m_registerBank || !m_registerBank->bankShown())
        return adapter::status::Ok;
    m_registerBank->setBankWritable(true);
    std::uint8_t values[8] = {};
    const adapter::AdapterStatus r = ReadCurrentRegisterBank(values);
    if (r >= 0)
        m_registerBank->showBank(values);
    return r;
}

void DebugSession::setRunToMainOption(bool on)
{
    m_options.runToMain = on;
    if (m_run)
        m_run->setRunToMainOption(on);
}

// The run control gets the option again just before it is used. The target is started only if the
// breakpoint could be set; otherwise it would run past main with nothing to stop it there.
void DebugSession::SetBreakpointAtMainAndGo()
{
    if (!m_sourceBreakpoints || !m_run || !m_symFile)
        return;
    m_run->setRunToMainOption(m_options.runToMain);
    if (m_sourceBreakpoints->SetBreakpointAtMain(*m_symFile, m_run.get()))
        OnGo();
}

void DebugSession::DownloadOmfFile(const std::string &path)
{
    if (m_download)
        m_download->DownloadOmfFile(path);
}

void DebugSession::DownloadHexFile(const std::string &sourcePath, const std::string &hexPath,
                                   int bankType)
{
    if (m_download)
        m_download->DownloadHexFile(sourcePath, hexPath, bankType);
}

void DebugSession::DownloadMemFile(const std::string &path)
{
    if (m_download)
        m_download->DownloadMemFile(path);
}

// The path is stored before its type is known, so it becomes the current download file whatever
// type is returned. Without a road nothing is stored and the answer is Unsupported.
DownloadFileType DebugSession::chooseDownloadFile(const std::string &path)
{
    if (!m_download)
        return DownloadFileType::Unsupported;
    m_download->setDownloadFilePath(path);
    return m_download->fileTypeOf(path);
}

void DebugSession::DownloadFile(const std::string &path, int bankType)
{
    if (m_download)
        m_download->DownloadFile(path, bankType);
}

void DebugSession::DownloadProjectFile()
{
    if (m_download)
        m_download->DownloadProjectFile();
}

// Answers true when there is no road, so the caller does not put up a dialog for a download that
// cannot take place.
bool DebugSession::DownloadWithoutDialog()
{
    return !m_download || m_download->downloadWithoutDialog();
}

std::string DebugSession::downloadFolder() const
{
    return m_download ? m_download->services().project.downloadFolder() : std::string();
}

void DebugSession::rememberDownloadFolder(const std::string &folder)
{
    if (m_download)
        m_download->services().project.rememberDownloadFolder(folder);
}

int DebugSession::VerifyFlash()
{
    return m_download ? m_download->VerifyFlash() : 0;
}

void DebugSession::OnVerifyDeviceContent()
{
    if (m_download)
        m_download->OnVerifyDeviceContent();
}

// Applies to write-once parts alone. Setting the downloaded and symbol flags makes symbolsLoaded
// true, so Step Over is told it has symbols; the hex flag is cleared so the program counts as an
// object file download.
void DebugSession::VerifyWriteOnceDevice()
{
    if (!m_device || !m_device->state().writeOnce || !m_download)
        return;
    if (m_connection && m_connection->isConnected())
        VerifyFlash();
    DownloadFlags &flags = m_download->image().flags();
    flags.downloaded = true;
    flags.symbolsLoaded = true;
    flags.hexLoaded = false;
}

void DebugSession::EraseCodeSpace()
{
    if (!m_download)
        return;
    // The returned pointer has to stay in a named variable: it keeps the busy state until the
    // function ends, whereas an unnamed result would be released before the erase began.
    const std::shared_ptr<void> busy = m_download->services().frame.holdBusy();
    m_download->flash().EraseAllCodeMemory();
}

// Loads the DSP files into the code image first and programs the flash from there. If the files
// cannot be loaded, the failure text goes back before the flash engine is called.
std::optional<std::string> DebugSession::DownloadDspCode(const std::string &dspSourcePath)
{
    if (!m_download)
        return kNotConnectedMessage;
    if (std::optional<std::string> failure
        = loadDspCode(dspFilesOf(dspSourcePath), m_download->image()))
        return failure;
    m_download->flash().DownloadAndVerifyFlash();
    return std::nullopt;
}

void DebugSession::OpenFillResultsLog(const std::string &path)
{
    if (m_download)
        m_download->flash().OpenResultsLog(path);
}

void DebugSession::CloseFillResultsLog()
{
    if (m_download)
        m_download->flash().CloseResultsLog();
}

// The caller owns the result, but it is made from the session's own protocol, device record and
// flash engine. Treat it as short-lived: createDevice and buildDownloadRoad replace the last two.
// A null result means that one of those parts is missing.
std::unique_ptr<DsrDownload> DebugSession::dsrDownload()
{
    if (!m_download || !m_device || !m_connection)
        return nullptr;
    return std::make_unique<DsrDownload>(m_connection->link().protocol, *m_device,
                                         m_download->flash(), m_runState);
}

// Needs the SFR interface on top of what dsrDownload asks for, and is made from session parts in
// the same way, so it should not be kept across a change of device or connection.
std::unique_ptr<RawConsole> DebugSession::rawConsole()
{
    if (!m_download || !m_device || !m_connection || !m_sfrif)
        return nullptr;
    adapter::TargetLink &link = m_connection->link();
    return std::make_unique<RawConsole>(link.board, link.protocol, *m_sfrif, *m_device,
                                        m_download->flash());
}

void DebugSession::FillMemory(int kind, std::uint32_t start, std::uint32_t end,
                              std::int32_t value)
{
    if (m_download)
        m_download->FillMemory(kind, start, end, value);
}

// The PSW tells which bank is current, so it has to be read first; if that fails, the register
// read is not tried and the values stay untouched.
adapter::AdapterStatus DebugSession::ReadCurrentRegisterBank(std::uint8_t values[8])
{
    std::uint8_t psw = 0;
    const adapter::AdapterStatus r = ReadHaltedPsw(psw);
    if (r < 0)
        return r;
    return ReadTargetMemory(values, registerBankBase(psw), 8, space::InternalRam);
}

adapter::AdapterStatus DebugSession::ReadTargetMemory(std::uint8_t *buffer, std::uint32_t address,
                                                      std::uint32_t length, std::uint8_t code)
{
    return m_download ? m_download->memory().ReadTargetMemory(buffer, address, length, code)
                      : adapter::status::NotConnected;
}

// The road's options are synced before the write, so the memory spaces work with the present
// settings. The same holds for CommitTargetWrite, while plain reads go without it.
adapter::AdapterStatus DebugSession::WriteTargetMemory(const std::uint8_t *buffer,
                                                       std::uint32_t address,
                                                       std::uint32_t length, std::uint8_t code)
{
    if (!m_download)
        return adapter::status::NotConnected;
    m_download->syncOptions();
    return m_download->memory().WriteTargetMemory(buffer, address, length, code);
}

adapter::AdapterStatus DebugSession::CommitTargetWrite(const std::uint8_t *buffer,
                                                       std::uint32_t address,
                                                       std::uint32_t length, std::uint8_t code)
{
    if (!m_download)
        return adapter::status::NotConnected;
    m_download->syncOptions();
    return m_download->memory().CommitTargetWrite(buffer, address, length, code);
}

// Asks the owner of each image whether it holds edits not yet written. Code pages belong to the
// flash engine, the other kinds to the memory spaces. Without a download road the answer is false.
bool DebugSession::memoryEdited(MemoryEdits edits) const
{
    if (!m_download)
        return false;
    MemorySpaces &spaces = m_download->memory();
    switch (edits) {
    case MemoryEdits::Ram: return spaces.HasDirtyRam();
    case MemoryEdits::Xdata: return spaces.HasDirtyXdata();
    case MemoryEdits::PrivateRam: return spaces.shadowDirty();
    case MemoryEdits::CodePages: return m_download->flash().HasDirtyPages();
    case MemoryEdits::ScratchPad: return spaces.scratchPad().dirty();
    case MemoryEdits::RtcRam: return spaces.rtcRam().dirty();
    case MemoryEdits::DspX: return spaces.dspImage(DspMemory::X).modified();
    case MemoryEdits::DspY: return spaces.dspImage(DspMemory::Y).modified();
    case MemoryEdits::VelkMtp: return spaces.velkMtp().modified();
    case MemoryEdits::VelkNvm: return spaces.velkNvm().modified();
    case MemoryEdits::DurnetFlash: return spaces.durnet().flashModified();
    }
    return false;
}

// Writes back one kind of edit. Private RAM is handled before the road is checked, because its own
// method takes over. With no road, RTC RAM reports Ok and the remaining kinds NotConnected, so a
// caller must not read Ok for RTC RAM as proof of a write.
adapter::AdapterStatus DebugSession::WriteBackMemoryEdits(MemoryEdits edits)
{
    if (edits == MemoryEdits::PrivateRam)
        return WritePrivateRamShadow();
    if (!m_download)
        return edits == MemoryEdits::RtcRam ? adapter::status::Ok : adapter::status::NotConnected;
    MemorySpaces &spaces = m_download->memory();
    switch (edits) {
    case MemoryEdits::Ram: return spaces.FlushRam();
    case MemoryEdits::Xdata: return spaces.FlushXdata();
    case MemoryEdits::CodePages: return m_download->flash().DownloadAndVerifyFlash();
    case MemoryEdits::ScratchPad: return spaces.scratchPad().SyncFlashCache();
    case MemoryEdits::RtcRam: return spaces.FlushRtcRam();
    case MemoryEdits::DspX:
    // Both DSP memories share one path that differs in the image and the error text. It needs the
    // DSP access object, which exists only after bindConnection.
    case MemoryEdits::DspY: {
        if (!m_dsp)
            return adapter::status::NotConnected;
        const bool x = edits == MemoryEdits::DspX;
        return spaces.dspImage(x ? DspMemory::X : DspMemory::Y)
            .writeBack(*m_dsp, x ? "Error updating Dorran XMEM" : "Error updating Dorran YMEM");
    }
    case MemoryEdits::VelkMtp:
        return spaces.velkMtp().writeBack(spaces, "Error updating Velk MTP Array");
    case MemoryEdits::VelkNvm:
        return spaces.velkNvm().writeBack(spaces, "Error updating Velk NVM Array");
    case MemoryEdits::DurnetFlash: return spaces.durnet().ProgramDurnetFlash(peripheralBus());
    // The early return above has already dealt with this kind; the case is listed so that the
    // switch names it too.
    case MemoryEdits::PrivateRam: break;
    }
    return adapter::status::NotConnected;
}

void DebugSession::FreeDurnetBuffers()
{
    if (m_download)
        m_download->memory().durnet().FreeDurnetBuffers();
}

void DebugSession::setXdataPassCache(bool on)
{
    if (!m_download)
        return;
    m_download->memory().setXdataReadCacheSwitch(on);
}

adapter::AdapterStatus DebugSession::ReadDspRegisters(std::uint8_t *buffer, std::uint8_t first,
                                                      std::uint32_t count)
{
    return m_dsp ? m_dsp->ReadDspRegisters(buffer, first, count) : adapter::status::NotConnected;
}

adapter::AdapterStatus DebugSession::WriteDspRegisters(const std::uint8_t *data,
                                                       std::uint8_t first, std::uint32_t count)
{
    return m_dsp ? m_dsp->WriteDspRegisters(data, first, count) : adapter::status::NotConnected;
}

adapter::AdapterStatus DebugSession::ReadDspMemory(DspMemory memory, std::uint8_t *buffer,
                                                   std::uint32_t wordAddress,
                                                   std::uint32_t wordCount)
{
    return m_dsp ? m_dsp->ReadDspMemory(buffer, wordAddress, wordCount, memory)
                 : adapter::status::NotConnected;
}

adapter::AdapterStatus DebugSession::UpdateUsbFifoWindow(std::uint8_t endpoint)
{
    return m_download ? m_download->memory().UpdateUsbFifoWindow(endpoint)
                      : adapter::status::NotConnected;
}

void DebugSession::invalidateUsbFifoImages()
{
    if (m_download)
        m_download->memory().invalidateUsbFifoImages();
}

DownloadFlags DebugSession::downloadFlags() const
{
    return m_download ? m_download->flags() : DownloadFlags{};
}

// Both flags are needed: symbols left from a download that no longer counts, for example after a
// lost target, must not make Step Over walk source lines.
bool DebugSession::symbolsLoaded() const
{
    const DownloadFlags flags = downloadFlags();
    return flags.downloaded && flags.symbolsLoaded;
}

std::string DebugSession::downloadFilePath() const
{
    return m_download ? m_download->downloadFilePath() : std::string();
}

} // namespace qm::debug

namespace qm::debug {

// The connect road's view of the session: SFRs through the SFR interface, the breakpoints,
// the code image and the run-state cell.
class DebugSession::RoadSide final : public adapter::ConnectRoadSession
{
public:
    explicit RoadSide(DebugSession &session) : m_s(session) { }

    // The breakpoint list outlives the connection: the connect ends by programming it into
    // the chip, so the road only clears what the chip may still hold of an older list.
    void clearBreakpoints() override
    {
        if (m_s.m_bpif)
            m_s.m_bpif->ClearTargetIfChangedOffline();
    }
    // The SFR interface is looked up at each call, since bindConnection replaces it while this
    // object stays the same. Between release and rebuild the answer is NotConnected.
    AdapterStatus writeSfr(uint8_t sfr, uint8_t value, uint16_t page) override
    {
        return m_s.m_sfrif ? m_s.m_sfrif->WriteSfr(sfr, value, page)
                           : adapter::status::NotConnected;
    }
    AdapterStatus readSfr(uint8_t sfr, uint8_t *value, uint16_t page) override
    {
        return m_s.m_sfrif ? m_s.m_sfrif->ReadSfr(sfr, *value, page)
                           : adapter::status::NotConnected;
    }
    void clearXdataCache() override
    {
        if (MemorySpaces *spaces = m_s.memorySpaces())
            spaces->clearXdataReadCache();
    }
    // A one-byte code read into the code image, until the flash code reads the lock bytes.
    AdapterStatus readLockByte(uint32_t address, uint8_t *dest) override
    {
        if (!m_s.m_connection)
            return adapter::status::NotConnected;
        // The byte goes to the caller and, when the read worked and the address lies inside the
        // code image, also into the image. A lock byte above the image is returned without being
        // stored. The code status is not used.
        uint8_t codeStatus = 0;
        const AdapterStatus r
            = m_s.m_connection->link().protocol.ReadCode(1, dest, address, &codeStatus);
        if (r >= 0 && address < uint32_t(CodeImageSize) && m_s.m_codeImage)
            m_s.m_codeImage[address] = *dest;
        return r;
    }
    AdapterStatus forceSfrCEBits() override { return m_s.ForceSfrCEBits(); }
    void targetFailure(const std::string &text) override { m_s.OnTargetFailure(text); }
    void setRunState(uint8_t state) override { m_s.m_runState.notifyRunState(state); }
    uint8_t runState() const override { return toByte(m_s.m_runState.state()); }

private:
    DebugSession &m_s;
};

// Both objects are kept by address and must outlive their use here. If no device exists yet,
// bindConnection returns at once and createDevice calls it again later.
void DebugSession::attachConnection(adapter::AdapterConnection &connection,
                                    SessionDisplay &display)
{
    m_connection = &connection;
    m_display = &display;
    bindConnection();
}

// Rebuilds what depends on both the connection and the device. The DSP access refers to the SFR
// interface, so it is dropped before that is replaced and made again after it. bindDevice has to
// come before the lines that fetch the road or the RAM helper. The memory spaces, the run control
// and the bus hold plain pointers to these parts and are given the new ones here.
void DebugSession::bindConnection()
{
    if (!m_connection || !m_device)
        return;
    adapter::TargetLink &link = m_connection->link();
    m_dsp.reset();
    m_sfrif = std::make_unique<CSFRIF>(link.protocol, link.state, *m_device, link.host,
                                       *m_lockSide);
    m_dsp = std::make_unique<DspAccess>(*m_sfrif, link.protocol, link.host);

    if (!m_roadSide)
        m_roadSide = std::make_unique<RoadSide>(*this);
    m_connection->bindDevice(*m_device, *m_roadSide, *m_ramSide);
    // The road was just bound for this device, so the chain chosen earlier through
    // SetMultiDeviceJtag has to be set on it again.
    m_connection->road()->jtagChain = m_jtagChain;
    linkTargetRam();
    m_pc = std::make_unique<ProgramCounter>(*m_connection->ram(), *m_device, nullptr);
    bindRunControlRoad();
    bindPeripheralBus();
}

bool DebugSession::targetHalted() const
{
    return m_connection && m_connection->isConnected() && m_runState.halted();
}

// Returns 0 without a program counter object, which cannot be told from a core that really stands
// at address 0.
std::uint16_t DebugSession::pc() const
{
    return m_pc ? m_pc->value() : 0;
}

// The question is asked through a callback, so the program counter code can let the user decide
// without knowing the message box. Whether the value changed is not passed on; callers get the
// status alone.
adapter::AdapterStatus DebugSession::SetProgramCounter(std::uint16_t value)
{
    if (!m_pc || !m_symFile)
        return adapter::status::NotConnected;
    bool changed = false;
    return m_pc->SetProgramCounter(
        value, *m_symFile, m_sourceLookup,
        [](const std::string &text) {
            return platform::AskQuestion(text) == platform::Answer::Yes;
        },
        changed);
}

// Collects the session's state into one structure, lets statusPanes turn it into texts and sets
// the panes. The target is accessed only when the SFR page is asked for, so the plain call can be
// made at each state change. Without a display or a connection it returns 0 and does nothing.
adapter::AdapterStatus DebugSession::showStatus(bool readSfrPage)
{
    if (!m_display || !m_connection)
        return 0;
    const adapter::LinkState &link = m_connection->link().state;
    StatusInputs in;
    in.connected = m_connection->snapshot().connected;
    in.targetRunning = m_runState.running();
    in.multipleStep = m_runState.stepping();
    in.stepOver = m_runState.sequence() == StepSequence::StepOver;
    in.runState = m_runState.state();
    in.pc = pc();
    in.usbAdapter = link.isUsb();
    in.adapterSerial = link.adapterSerial;
    in.serialPort = link.serialPort;
    in.family = m_device ? m_device->record().familyCode : 0;
    in.readSfrPage = readSfrPage;
    in.watchpointsEnabled = m_watchpoints && m_watchpoints->enabled();
    // A match is passed on only while watchpoints are enabled, so one left over from before they
    // were switched off is not shown.
    in.watchpointMatch = in.watchpointsEnabled && m_run && m_run->watchpointMatched();
    adapter::AdapterStatus pageStatus = 0;
    if (readSfrPage && in.connected && m_sfrif) {
        std::uint16_t page = 0;
        // The family decides where the page is found: in the live register, in the copy saved at
        // the halt, whose address comes from the device's halt map, or nowhere on parts without
        // pages.
        switch (sfrPageSourceFor(in.family)) {
        case SfrPageSource::LiveRegister:
            pageStatus = m_sfrif->GetSfrPage(page);
            break;
        case SfrPageSource::HaltCopy: {
            uint8_t byte = 0;
            pageStatus = m_connection->link().protocol.ReadDirect(
                1, &byte, m_device->state().haltMap.sfrPage);
            page = byte;
            break;
        }
        case SfrPageSource::None:
            break;
        }
        // A failed read leaves the page unset, yet the other panes are still updated and the
        // failure is returned at the end. The page is cut to its low byte, so 0x0110 would show as
        // 0x10.
        if (pageStatus >= 0)
            in.sfrPage = static_cast<std::uint8_t>(page);
    }
    const StatusPanes panes = statusPanes(in);
    // The report goes to the build output once, because the cell is moved on here and the next
    // call finds another state. The panes below still show the text worked out before that move.
    if (panes.reportFlashErased) {
        m_display->appendBuildOutput(panes.runText + "\n");
        m_runState.notifyRunState(panes.nextRunState);
    }
    m_display->setStatusPane(SessionDisplay::RunPane, panes.runText);
    m_display->setStatusPane(SessionDisplay::PcPane, panes.pcText);
    m_display->setStatusPane(SessionDisplay::WatchPane, panes.watchText);
    m_display->setStatusPane(SessionDisplay::AdapterPane, panes.adapterText);
    // An absent text leaves the page pane as it was; it does not clear it.
    if (panes.sfrPageText)
        m_display->setStatusPane(SessionDisplay::SfrPagePane, *panes.sfrPageText);
    return pageStatus;
}

void DebugSession::UpdateConnectAndRunCommands()
{
    if (!m_display || !m_connection)
        return;
    // Go/Stop and Multiple Step/Stop Stepping follow the run-state cell's observer.
    m_display->showDisconnectCommand(m_connection->snapshot().connected);
}

// The message comes first, and an empty text skips it. The cell and the connection are changed
// before the display is told, so the final showStatus finds the target lost and disconnected. The
// target name and the downloaded flag are reset last, as neither holds for whatever is connected
// next.
void DebugSession::OnTargetFailure(const std::string &text)
{
    if (!text.empty())
        platform::ShowMessage(text, platform::Icon::None, platform::Buttons::Ok);
    if (m_display)
        m_display->clearPcMark();
    m_runState.notifyTargetLost();
    // Whatever stopped answering, nothing stays connected to it; a failure while disconnected
    // only resets the state (connecting then would reset a target nobody asked for).
    if (m_connection)
        m_connection->dropTarget();
    if (m_display) {
        m_display->showTargetLost();
        m_display->showDisconnectCommand(false);
    }
    showStatus();
    ResetTargetName();
    clearDownloaded();
}

// The status bar is updated even after a failed read, and the caller still gets the status of the
// read.
adapter::AdapterStatus DebugSession::ReadProgramCounter()
{
    if (!m_pc)
        return adapter::status::NotConnected;
    const adapter::AdapterStatus r = m_pc->ReadProgramCounter();
    showStatus();
    return r;
}

// The common end of a stop: read the PC, mark its source line, then refresh the windows. A failed
// PC read returns before the display is touched. A line of 0 or less means no source is known for
// the address; the mark is then not moved, but the windows are still refreshed.
adapter::AdapterStatus DebugSession::ReadPcAndShowSource()
{
    if (!m_pc || !m_symFile)
        return adapter::status::NotConnected;
    // What the last download left decides how the line table is searched.
    const DownloadFlags flags = downloadFlags();
    m_sourceLookup.omfLoaded = flags.symbolsLoaded;
    m_sourceLookup.hexLoaded = flags.hexLoaded;
    m_sourceLookup.downloadedObjectPath = downloadFilePath();
    int line = -1;
    std::string file;
    const adapter::AdapterStatus r = m_pc->ReadPcLine(
        *m_symFile, m_sourceLookup, line, file,
        [](const std::string &text) { platform::ShowWarning(text); });
    if (r < 0)
        return r;
    if (line > 0 && m_display)
        m_display->showPcLine(ResolvePcSourceFile(m_sourceLookup, file), line);
    // Whatever stopped the target (a halt, a reset, a connect, a download, an erase), the
    // status bar and every visible window show it: the panes first, as a window's refresh may
    // wait on the user (the watchpoint match), and again after what the refresh changed.
    showStatus();
    const adapter::AdapterStatus shown = m_windowPass.RefreshAllDebugWindows();
    if (shown < 0) {
        showStatus();
        return shown;
    }
    // The last update also reads the SFR page the halted core was on, on a paged part.
    const adapter::AdapterStatus page = showStatus(true);
    // A failed page read outweighs a refresh that worked; otherwise the status of the refresh is
    // returned.
    return page < 0 ? page : shown;
}

// The display is switched to the lost-target view only if the connection really is down. The
// status panes, the target name and the downloaded flag are brought up to date in both cases.
void DebugSession::OnDisconnected()
{
    if (m_connection && !m_connection->isConnected()) {
        UpdateConnectAndRunCommands();
        // The windows show what a forced disconnect leaves: nothing read is current now.
        if (m_display)
            m_display->showTargetLost();
    }
    showStatus();
    ResetTargetName();
    clearDownloaded();
}

// The device object first gets its name, part name and SFR name table from the family and
// derivative; the pane text is fetched after that, because it is built from what was just set.
void DebugSession::ShowTargetName()
{
    if (!m_device || !m_display)
        return;
    const devices::TargetDeviceRecord &record = m_device->record();
    m_device->showTargetName(record.familyCode, record.derivativeId);
    m_device->setPartName(record.familyCode, record.derivativeId);
    m_device->selectSfrNameTable(record.familyCode, record.derivativeId);
    m_display->setStatusPane(SessionDisplay::TargetPane, m_device->targetText());
}

// Same order as ShowTargetName: the name is reset in the device object before its text is fetched
// for the pane.
void DebugSession::ResetTargetName()
{
    if (!m_device || !m_display)
        return;
    m_device->resetTargetName();
    m_display->setStatusPane(SessionDisplay::TargetPane, m_device->targetText());
}

} // namespace qm::debug
