/*
 * Runs, halts, steps and resets the target for the debugger, over JTAG or C2. A run starts in OnGo
 * and ends either in a poll tick (OnTimer, then pollJtag or pollC2) or in OnStop, while steps
 * complete inside their own call. Step over is built from these parts: it plants a temporary
 * breakpoint, calls OnGo and waits with messages pumped until the poll or Stop clears
 * m_tempPending. The shared run state decides what each command may do, and m_stepOver makes the
 * inner runs and steps skip the write-back and the refresh, which then happen once for the whole
 * command. Edits are written back before the target moves, and communication failures mostly end
 * in OnTargetFailure.
 */
#include "run_control.h"

#include "adapter/board_if.h"
#include "adapter/board_protocol.h"
#include "adapter/connect_road.h"
#include "adapter/link_state.h"
#include "debug/bp_if.h"
#include "debug/debug_transport.h"
#include "debug/line_code_scan.h"
#include "debug/watchpoints.h"
#include "devices/banked_address.h"
#include "devices/device_session.h"
#include "objfiles/isa8051/opcode_table.h"
#include "objfiles/sym_file.h"
#include "platform/message_box.h"
#include "platform/message_pump.h"
#include "platform/qm_assert.h"

#include <algorithm>
#include <chrono>

namespace qm::debug {

namespace st = adapter::status;

static constexpr const char *NoBreakpointHardware
    = "Breakpoint Hardware is not available to implement this feature.";
static constexpr const char *FlagClearFailed = "Failure clearing Flag register.";
static constexpr const char *TimerFailed = "Could not start status check timer!";
// How long a run to an address waits in one stretch before it looks at the state again.
static constexpr int RunWaitSliceMs = 250;

RunControl::RunControl(adapter::CBoardProtocol &protocol, adapter::LinkState &link,
                       platform::TimerService &timers, RunControlHost &host,
                       RunSessionServices &session, RunStateCell &state)
    : m_protocol(protocol)
    , m_link(link)
    , m_timers(timers)
    , m_host(host)
    , m_session(session)
    , m_transports(std::make_unique<DebugTransports>(protocol, link))
    , m_runState(state)
{ }

RunControl::~RunControl()
{
    // The timer's callback captures `this`, so it must not fire after the object is gone.
    m_timers.kill(PollTimerId);
}

// Neither argument is copied: the symbol tables and the code image must stay alive until they are
// replaced by another call.
void RunControl::setSymbols(const objfiles::CSymFile *symbols,
                            std::span<const uint8_t> codeImage)
{
    m_symbols = symbols;
    m_code = codeImage;
}

DebugTransport &RunControl::transport()
{
    // Chosen anew on each call, so a link that changes between JTAG and C2 takes effect with the
    // next operation.
    return m_transports->select(m_link);
}

uint16_t RunControl::family() const
{
    // Without a device session the code reported by the link is used.
    return m_device ? m_device->record().familyCode : m_link.familyCode;
}

bool RunControl::watchpointsEnabled() const
{
    return m_watchpoints && m_watchpoints->enabled();
}

// The watchpoints run only over JTAG: C2 has no run under armed comparators, and its halt copies
// sit where the comparator bytes would be written.
bool RunControl::watchingRoad() const
{
    return watchpointsEnabled() && !m_link.isC2();
}

void RunControl::warn(const std::string &text)
{
    platform::ShowMessage(text);
}

// Polling stops first, so no later tick talks to a target that is gone, and the run state learns
// of the loss before the host reacts to it.
void RunControl::OnTargetFailure()
{
    m_timers.kill(PollTimerId);
    m_runState.notifyTargetLost();
    m_host.onTargetFailure();
}

// Only remembers the address; the breakpoint is set elsewhere and taken away by dropRunToMain at a
// halt or Stop.
void RunControl::setRunToMainBreakpoint(uint32_t address)
{
    m_runToMain = true;
    m_runToMainAddress = address;
}

// Only the windows' write-back decides the result. Callers treat a failure as a lost target and do
// not start the run or step.
AdapterStatus RunControl::writeBack()
{
    const AdapterStatus r = m_session.writeBackDebugWindows();
    if (r < 0)
        return r;
    // The watchpoint write-back is not checked: a failure has warned already. The debug
    // registers are written only while halted.
    if (watchingRoad() && m_runState.state() == RunState::Halted)
        m_watchpoints->ProgramWatchpointsOrWarn();
    return r;
}

// Used at the end of a run, step or reset. The comparators are cleared even when watchpoints are
// switched off, since the test is for the object and not for enabled().
AdapterStatus RunControl::showHalt()
{
    // The halt's refresh clears the comparators and disarms them; Go arms them again.
    if (!m_link.isC2() && m_watchpoints)
        m_watchpoints->ClearWatchpointSlots();
    return m_session.readPcAndShowSource();
}

// The PC is read as two bytes, low first, so 34 12 gives 0x1234. With a device, the bank mapping
// turns this into the linear address that breakpoints and line lookups use; without one the 16-bit
// value stands as it is.
AdapterStatus RunControl::readLinearPc(uint32_t &pc)
{
    const uint8_t at = m_device ? m_device->state().haltMap.pc : 0x20;
    uint8_t b[2] = {};
    const AdapterStatus r = m_protocol.ReadDirect(2, b, at);
    if (r < 0)
        return r;
    const uint16_t pc16 = uint16_t(b[1] << 8 | b[0]);
    pc = pc16;
    if (m_device)
        return AdapterStatus(devices::toLinearCodeAddress(
            m_device->record(), m_device->state().haltMap, nullptr, pc16, pc));
    return st::Ok;
}

// A line of -1 with status Ok means that the code has no line information; a negative status means
// that the PC could not be read. The stepping loops go on in the first case and stop in the
// second.
AdapterStatus RunControl::readPcLine(int &line)
{
    line = -1;
    uint32_t pc = 0;
    const AdapterStatus r = readLinearPc(pc);
    if (r < 0)
        return r;
    line = m_session.lineForAddress(pc);
    return st::Ok;
}

AdapterStatus RunControl::HaltTarget()
{
    QM_ASSERT(m_road, return st::NotConnected);
    // Success alone does not prove a halt to the callers: JtagStep and OnMultipleStep look at the
    // run state again before they step.
    return m_road->HaltTarget(1);
}

AdapterStatus RunControl::ReadDebugStatusRegisters(StackState &state)
{
    state = StackState{};
    return transport().readDebugStatusRegisters(state);
}

// OnTimer kills the timer on each tick, so every further poll needs a new call here. If the timer
// cannot start, only Stop can end the run, hence the warning.
void RunControl::startPoll()
{
    m_timers.start(PollTimerId, PollIntervalMs, [this] { OnTimer(PollTimerId); });
    if (!m_timers.isActive(PollTimerId))
        warn(TimerFailed);
}

// Called only from a halted target, after writeBack has programmed the comparators. Watching is
// armed first and the halt left afterwards, so no instruction runs unwatched.
AdapterStatus RunControl::armWatchpoints(DebugTransport &t)
{
    const uint8_t wc = m_device ? m_device->state().haltMap.watchEnable1 : 0x2C;
    uint8_t two[2] = {};
    AdapterStatus r = m_protocol.ReadDirect(2, two, wc);
    if (r < 0)
        return r;
    // Bit 7 arms and the other bits stay as read: 0x05 becomes 0x85. The shadow copy is updated
    // too, if the register's address lies inside it.
    const uint8_t armed = uint8_t(two[0] | 0x80);
    if (wc < m_shadow.size())
        m_shadow[wc] = armed;
    r = writeDirectBytes(m_protocol, wc, &armed, 1);
    if (r < 0)
        return r;
    r = t.leaveHalt();
    if (r < 0)
        return r;
    m_runState.notifyRunStarted(RunState::Watching);
    return t.runControl(uint8_t(RunState::Watching), 0);
}

void RunControl::OnGo()
{
    // In family 14 a Go in online mode switches to standard mode first, unless online was chosen
    // just now. The flag tells pollC2 to switch back, either at the halt or at the first poll that
    // finds the target still running.
    if (isFamily14() && m_debugMode == 1 && !m_modeJustChosen) {
        SetStandardDebugMode();
        m_goSwitchedToStandard = true;
    }
    m_host.clearPcMark();
    // The body is a lambda so that its early returns still reach the m_modeJustChosen update
    // below. That mark protects one Go only; the next one switches modes again.
    [&] {
        if (!m_host.checkSourceUnchanged())
            return;
        // During a step over the edits were already written by OnStepOver, so the inner runs skip
        // this.
        if (!m_stepOver && writeBack() < 0)
            return OnTargetFailure();
        DebugTransport &t = transport();
        if (isRunningState(m_runState.state()))
            return;
        m_timers.kill(PollTimerId);
        // Taken before notifyRunStarted changes the state; the JTAG exit from halt below depends
        // on what it was.
        const RunState before = m_runState.state();
        AdapterStatus r = st::Ok;
        if (!watchingRoad()) {
            m_runState.notifyRunStarted(RunState::Running);
            r = t.run();
            if (r >= 0 && !t.isC2() && before == RunState::Halted)
                r = t.leaveHalt();
        } else if (before == RunState::Halted) {
            r = armWatchpoints(t);
        } else {
            // Nothing runs, so nothing is read and no poll starts either.
            return;
        }
        if (r < 0)
            return OnTargetFailure();
        StackState stack;
        if (ReadDebugStatusRegisters(stack) < 0)
            return OnTargetFailure();
        // Only something that can stop the target by itself makes polling worthwhile: an enabled
        // breakpoint, a watchpoint or a stack check. Otherwise the run lasts until Stop.
        const bool breakpoints = m_bpif && m_bpif->AnyEnabled();
        if (breakpoints || watchingRoad() || stack.anyCheckArmed())
            startPoll();
    }();
    if (m_debugMode == 1)
        m_modeJustChosen = false;
}

// Undoes only what the run set up: an added breakpoint is removed, a re-enabled one is disabled
// again, and one that was already enabled is left alone. Clearing m_tempPending also ends the wait
// in RunToAddress, so this must run at every halt.
void RunControl::dropTemporaryBreakpoint()
{
    if (!m_tempPending)
        return;
    if (m_bpif) {
        if (BreakpointRecord *r = m_bpif->FindBreakpoint(m_tempAddress)) {
            if (m_tempAdded)
                m_bpif->RemoveBreakpoint(m_tempAddress);
            else if (m_tempReenabled)
                m_bpif->Disable(r);
        }
    }
    m_tempAdded = m_tempReenabled = false;
    m_tempPending = false;
}

// Works once per setRunToMainBreakpoint: after the first halt the flag is off and later calls do
// nothing.
void RunControl::dropRunToMain()
{
    if (!m_runToMainOption || !m_runToMain)
        return;
    if (m_bpif)
        m_bpif->RemoveBreakpoint(m_runToMainAddress);
    m_runToMain = false;
}

// A poll tick sends the poll and comes back every ReplyCheckMs until the answer is there or
// the reply time-out has passed, so no tick waits for the adapter; after a lost answer the
// next poll goes out once the line has settled.
void RunControl::OnTimer(int id)
{
    if (id != PollTimerId)
        return;
    // A tick in any state but Running or Watching ends the poll.
    m_timers.kill(PollTimerId);
    adapter::CBoardIF &link = m_protocol.link();
    if (!isRunningState(m_runState.state())) {
        // Gives up an outstanding poll answer, so that it cannot be taken for the reply to a later
        // command.
        link.AbandonDeferredReply();
        return;
    }
    DebugTransport &t = transport();
    // A tick with a reply outstanding skips the sending and only looks for the answer, so at most
    // one poll is on its way.
    if (!link.DeferredReplyPending()) {
        if (!link.LinkSettled())
            return checkPollAgain();
        // A poll that cannot go out counts as still running, as a failed one does.
        if (t.beginPoll() < 0)
            return startPoll();
        m_pollSent = std::chrono::steady_clock::now();
    }
    bool halted = false;
    if (link.DeferredReplyArrived()) {
        t.finishPoll(halted); // a failed poll counts as still running
    } else if (std::chrono::steady_clock::now() - m_pollSent
               < std::chrono::milliseconds(link.ReplyTimeout())) {
        return checkPollAgain();
    } else {
        // The reply time-out has passed. `halted` is still false, so the code below schedules a
        // new poll, just as after an answer that says running.
        link.AbandonDeferredReply();
    }
    if (t.isC2())
        pollC2(t, halted);
    else
        pollJtag(t, halted);
}

// Uses the same timer and handler as startPoll, only with the shorter interval, so the two can
// never be active side by side.
void RunControl::checkPollAgain()
{
    m_timers.start(PollTimerId, ReplyCheckMs, [this] { OnTimer(PollTimerId); });
}

// The state becomes Halted before the breakpoints are dropped, so a waiting RunToAddress wakes up
// to a halted target. A step over skips the refresh, as OnStepOver does it once at the end.
void RunControl::pollJtag(DebugTransport &t, bool halted)
{
    if (!halted)
        return startPoll();
    m_runState.notifyRunState(RunState::Halted);
    const AdapterStatus r = t.runControl(uint8_t(RunState::Halted), 0);
    if (r < 0) {
        warn("Failed Setting Board State.\r\n" + adapter::GetErrorText(r));
        m_runState.notifyRunState(RunState::Unknown);
    }
    dropTemporaryBreakpoint();
    dropRunToMain();
    // The flags tell why the target stopped and must be read before they are cleared below. Bit
    // 0x10 marks a watchpoint match; 0x08 counts as a stack error only if a stack check is armed.
    uint8_t flags = 0;
    const bool flagsRead = t.readDebugFlags(flags);
    if (flagsRead && (flags & 0x10))
        m_watchpointMatched = true;
    if (t.writeDebugFlags(0) < 0)
        warn(FlagClearFailed);
    StackState stack;
    if (ReadDebugStatusRegisters(stack) >= 0 && stack.anyCheckArmed() && flagsRead
        && (flags & 0x08))
        warn("Stack error has occurred!");
    if (!m_stepOver && showHalt() < 0)
        OnTargetFailure();
}

void RunControl::pollC2(DebugTransport &t, bool halted)
{
    if (halted) {
        m_runState.notifyRunState(RunState::Halted);
        if (isFamily14()) {
            AdapterStatus r = st::Ok;
            // Standard mode here was only Go's temporary switch, so the saved SFR value and online
            // mode return at the halt.
            if (m_debugMode == 0 && !m_modeJustChosen && m_goSwitchedToStandard) {
                r = m_session.writeSavedSfrCE();
                SetOnlineDebugMode();
                // SetOnlineDebugMode marks the mode as just chosen. Without this reset the next Go
                // would take it for the user's choice and not switch to standard.
                m_modeJustChosen = false;
            } else {
                r = m_session.forceSfrCEBits();
            }
            if (r < 0)
                return OnTargetFailure();
        }
        if (m_tempPending) {
            dropTemporaryBreakpoint();
            dropRunToMain();
        }
        if (!m_stepOver && showHalt() < 0)
            OnTargetFailure();
        return;
    }
    if (isFamily14() && m_goSwitchedToStandard) {
        // The halt ends the run for the mode's write; the run goes on after it.
        if (m_debugMode == 0 && !m_modeJustChosen && HaltTarget() >= 0) {
            if (m_session.writeSavedSfrCE() < 0)
                return OnTargetFailure();
            SetOnlineDebugMode();
            m_modeJustChosen = false;
            // HaltTarget ended the run only for the register write, so the target is started again
            // and the run state told that it is running.
            t.run();
            m_runState.notifyRunStarted(RunState::Running);
        }
        // Cleared even when the switch back was not made, so it is tried at one poll per Go only.
        m_goSwitchedToStandard = false;
    }
    startPoll();
}

// May arrive while another command of this class is pumping messages, so it has to end that
// command as well as the run.
void RunControl::OnStop()
{
    if (m_link.isUsb())
        m_protocol.link().SetReplyTimeout(2000);
    // The step-into and step-over loops test these flags after pumping messages; clearing them is
    // what ends the loops.
    m_stepOver = false;
    m_stepInto = false;
    // An already halted target is not halted again, but a temporary breakpoint and a run-to-main
    // breakpoint are still cleaned up below.
    const bool haltAttempt = m_runState.state() == RunState::Running
        || m_runState.state() == RunState::Unknown || m_runState.state() == RunState::Watching;
    if (haltAttempt) {
        m_timers.kill(PollTimerId);
        if (HaltTarget() < 0) {
            OnTargetFailure();
        } else {
            if (showHalt() < 0)
                OnTargetFailure();
            if (isFamily14() && m_session.forceSfrCEBits() < 0)
                return OnTargetFailure();
            // Tells OnStepOver that the halt has been shown already and needs no second refresh.
            m_stopRequested = true;
        }
    }
    dropTemporaryBreakpoint();
    // Must be read before dropRunToMain, which clears the flag.
    const bool hadRunToMain = m_runToMainOption && m_runToMain;
    dropRunToMain();
    if (m_link.isUsb() && (hadRunToMain || !haltAttempt))
        m_protocol.link().SetReplyTimeout(5000);
}

// Makes one step, or with m_stepInto as many as it takes to reach code that has a line. A target
// that is not halted is halted first, and a changed source file ends the call with Ok and no step.
AdapterStatus RunControl::JtagStep()
{
    if (!m_host.checkSourceUnchanged())
        return st::Ok;
    if (!m_stepOver && writeBack() < 0) {
        OnTargetFailure();
        return st::GenericFailure;
    }
    if (m_runState.state() != RunState::Halted) {
        const AdapterStatus r = HaltTarget();
        if (r < 0) {
            OnTargetFailure();
            return r;
        }
        if (m_runState.state() != RunState::Halted)
            return st::Ok;
    }
    if (isFamily14() && m_session.forceSfrCEBits() < 0) {
        OnTargetFailure();
        return st::GenericFailure;
    }
    DebugTransport &t = transport();
    // Only step into comes round again; an ordinary step leaves in its first pass, whether or not
    // the new PC has a line.
    while (m_runState.state() == RunState::Halted) {
        AdapterStatus r = t.step();
        if (r < 0) {
            warn("Failed Exiting Halt State.\r\n" + adapter::GetErrorText(r));
            OnTargetFailure();
            return r;
        }
        bool halted = false;
        {
            const StepInFlight moving(m_runState);
            t.pollHalted(halted);
        }
        int line = -1;
        if (halted)
            r = readPcLine(line);
        // A step that does not end in a halt counts as a lost target, even if the poll itself
        // reported no error.
        if (!halted || r < 0) {
            OnTargetFailure();
            return r < 0 ? r : st::TargetNotHalted;
        }
        if (line == -1 && m_stepInto) {
            // Code without lines: keep the interface alive and Stop on, and let Stop end it.
            {
                const StepInFlight pausing(m_runState);
                m_host.pumpMessages();
            }
            // Stop may have cleared the flag while messages were pumped.
            if (!m_stepInto)
                break;
            continue;
        }
        // Clears the cause of this halt, so that the next reading of the flags reports only new
        // events.
        if (t.writeDebugFlags(0) < 0)
            warn(FlagClearFailed);
        if (!m_stepOver && showHalt() < 0)
            OnTargetFailure();
        return st::Ok;
    }
    return st::Ok;
}

// The C2 counterpart of JtagStep. It does not halt a running target first and has no separate halt
// poll: success from t.step() is taken as a finished step.
AdapterStatus RunControl::C2Step()
{
    if (!m_host.checkSourceUnchanged())
        return st::Ok;
    if (!m_stepOver) {
        const AdapterStatus r = writeBack();
        if (r < 0) {
            OnTargetFailure();
            return r;
        }
    }
    DebugTransport &t = transport();
    AdapterStatus r = st::Ok;
    {
        const StepInFlight moving(m_runState);
        r = t.step();
        // The first step is already done; for step into, more follow until the PC has a line, Stop
        // clears the flag or a call fails.
        while (m_stepInto && r >= 0) {
            int line = -1;
            r = readPcLine(line);
            if (r < 0 || line != -1)
                break;
            m_host.pumpMessages();
            if (!m_stepInto)
                break;
            r = t.step();
        }
    }
    if (r < 0) {
        OnTargetFailure();
        return r;
    }
    // The value is not used; the read checks that the target still answers before the windows are
    // refreshed.
    uint32_t pc = 0;
    if (readLinearPc(pc) < 0) {
        OnTargetFailure();
        return st::GenericFailure;
    }
    if (!m_stepOver && showHalt() < 0)
        OnTargetFailure();
    return st::Ok;
}

void RunControl::OnStep()
{
    if (m_link.isC2())
        C2Step();
    else
        JtagStep();
}

// The flag holds for this one call only, and Stop may clear it earlier to end the loop.
void RunControl::OnStepInto()
{
    m_stepInto = true;
    OnStep();
    m_stepInto = false;
}

// Each round is a full step with its own write-back and refresh. A lost target ends the series,
// and a count of 0 or less does nothing.
void RunControl::OnStepN(int count)
{
    for (int i = 0; i < count; ++i) {
        if (m_runState.state() == RunState::Unknown)
            return;
        OnStep();
    }
}

// Starts the run and returns without waiting, unlike RunToAddress; the poll or Stop takes the
// temporary breakpoint away later. A negative address means that the line has no code.
void RunControl::OnRunToCursor(int line, int32_t address)
{
    m_tempAdded = m_tempReenabled = false;
    if (!m_host.checkSourceUnchanged())
        return;
    if (address < 0) {
        warn("Cannot perform requested operation!\nNo address correlation for line number "
             + std::to_string(line));
        return;
    }
    QM_ASSERT(m_bpif, return);
    if (m_bpif->count() >= m_bpif->maximum()) {
        warn(NoBreakpointHardware);
        return;
    }
    m_host.clearPcMark();
    const uint32_t a = uint32_t(address);
    if (BreakpointRecord *r = m_bpif->FindBreakpoint(a)) {
        if (!r->enabled) {
            if (m_bpif->Enable(r) < 0)
                return OnTargetFailure();
            m_host.pumpMessages();
            // Notes that the breakpoint was the user's but disabled, so that it is disabled again
            // afterwards and not removed.
            m_tempReenabled = true;
        }
    } else if (m_bpif->AddBreakpoint(a, line - 1, std::string()) < 0) {
        warn("Failed setting breakpoint at line number " + std::to_string(line));
        return;
    } else {
        m_tempAdded = true;
    }
    m_tempAddress = a;
    // Must be set before OnGo, because dropTemporaryBreakpoint does nothing unless a run is
    // pending.
    m_tempPending = true;
    OnGo();
}

bool RunControl::idle() const
{
    return m_link.connected && m_runState.idle();
}

// The condition that ends RunToAddress's wait: the halt was handled, the target was lost or the
// link went down.
bool RunControl::haltedOrGone() const
{
    return !m_tempPending || m_runState.state() == RunState::Unknown || m_link.connected == 0;
}

// Runs to `address` and waits for the halt. True means that the target halted, not that it got
// there: another breakpoint or Stop gives true too, so stepOverLines reads the PC again. If the PC
// is already at the address, nothing runs.
bool RunControl::RunToAddress(uint32_t address, int line)
{
    m_tempAdded = m_tempReenabled = false;
    uint32_t pc = 0;
    if (readLinearPc(pc) < 0)
        return false;
    if (address == pc)
        return true;
    QM_ASSERT(m_bpif, return false);
    if (m_bpif->count() >= m_bpif->maximum()) {
        warn(NoBreakpointHardware);
        return false;
    }
    // A breakpoint that is already enabled serves as it is; neither flag is set, so it survives
    // the cleanup.
    if (BreakpointRecord *r = m_bpif->FindBreakpoint(address)) {
        if (!r->enabled) {
            if (m_bpif->Enable(r) < 0)
                return false;
            m_tempReenabled = true;
        }
    } else {
        if (m_bpif->AddBreakpoint(address, line, std::string()) < 0)
            return false;
        m_tempAdded = true;
    }
    m_tempAddress = address;
    m_tempPending = true;
    OnGo();
    // The poll or Stop clears the pending flag; a failed run or a lost link ends the wait too.
    while (!haltedOrGone())
        m_host.waitUntil([this] { return haltedOrGone(); }, RunWaitSliceMs);
    // Has to be taken before the cleanup, which clears the pending flag. If the target was lost,
    // the flag is still set here and the cleanup is what takes the breakpoint away.
    const bool halted = !m_tempPending;
    dropTemporaryBreakpoint();
    m_tempAdded = m_tempReenabled = false;
    return halted;
}

// With m_stepOver set, the step neither writes edits back nor refreshes the windows. OnStep
// returns nothing, so failure is judged by the run state.
AdapterStatus RunControl::stepWithStepOver()
{
    const bool was = m_stepOver;
    m_stepOver = true;
    OnStep();
    m_stepOver = was;
    return m_runState.state() == RunState::Unknown ? st::GenericFailure : st::Ok;
}

// A call is passed by running to the instruction behind it: an LCALL (opcode 0x12, three bytes) at
// 0x0100 stops at 0x0103. Anything else is a single step. The result covers only the reads of PC
// and opcode; OnStepOver finds a failed run through the run state.
AdapterStatus RunControl::StepOverInstruction()
{
    uint32_t pc = 0;
    AdapterStatus r = readLinearPc(pc);
    if (r < 0)
        return r;
    uint8_t opcode = 0;
    uint8_t status = 0;
    r = m_protocol.ReadCode(1, &opcode, pc, &status);
    if (r < 0)
        return r;
    if (isa8051::opcodeInfo(opcode).flow == isa8051::Flow::Call)
        RunToAddress(pc + isa8051::instructionLength(opcode), -1);
    else
        stepWithStepOver();
    return r;
}

// Fills `bytes` with the machine code of the source line at `address`, taken from the loaded image
// and not from the target. False, when there are no symbols, no line or no bytes, makes
// stepOverLines fall back to a single instruction.
bool RunControl::GetLineCodeBytes(uint32_t address, std::vector<uint8_t> &bytes,
                                  std::string &file)
{
    bytes.clear();
    if (!m_symbols)
        return false;
    objfiles::OmfLineRecord rec;
    if (!m_symbols->GetLineRecordAt(int32_t(address), rec))
        return false;
    const objfiles::SymbolTables &tables = m_symbols->tables();
    // The start of the following line limits this one; 0 remains if no later line exists. Stopping
    // at the first higher address relies on the index being sorted by address.
    uint32_t next = 0;
    for (uint32_t i : tables.addressIndex) {
        const int32_t a = tables.lines[i].address;
        if (a > int32_t(address)) {
            next = uint32_t(a);
            break;
        }
    }
    const uint32_t codeSize = m_device ? m_device->record().codeSize : uint32_t(m_code.size());
    // The size is also limited by the device's code space and by the image, since the copy below
    // does no range check of its own.
    const uint32_t n = boundedLineSize(address, rec.size, next, codeSize,
                                       uint32_t(std::min<size_t>(m_code.size(), 0x20000)));
    if (n == 0)
        return false;
    bytes.assign(m_code.begin() + address, m_code.begin() + address + n);
    file = rec.module;
    return true;
}

// Leaves the current source line in one of three ways, depending on its code: jumps are walked one
// stop at a time, a line that only returns is run to its return, and straight code is run to its
// end.
void RunControl::stepOverLines()
{
    uint32_t pc = 0;
    if (readLinearPc(pc) < 0)
        return OnTargetFailure();
    std::vector<uint8_t> bytes;
    std::string file;
    if (!GetLineCodeBytes(pc, bytes, file)) {
        StepOverInstruction();
        return;
    }
    const uint32_t start = pc;
    // The end is exclusive: ten bytes at 0x0200 give 0x020A, and a PC of 0x020A has left the line.
    const uint32_t end = start + uint32_t(bytes.size());
    const LineCodeScan scan = LineCodeScan::scan(start, bytes);
    // A breakpoint is put behind the line only if a line starts there; otherwise a single step is
    // made.
    auto runToEndOrStep = [&] {
        const int endLine = m_session.lineForAddress(end);
        if (endLine >= 0)
            RunToAddress(end, endLine);
        else
            stepWithStepOver();
    };
    if (!scan.jumps.empty()) {
        // A jump can leave the line or go back inside it, so the PC is read again after each
        // round. Stop ends the walk by clearing m_stepOver.
        while (start <= pc && pc < end && m_stepOver) {
            uint32_t target = 0;
            if (scan.nextStop(pc, target)) {
                if (!RunToAddress(target, -1))
                    break;
                // The run stopped in front of the instruction that may change the flow; this step
                // executes it.
                stepWithStepOver();
            } else {
                const int endLine = m_session.lineForAddress(end);
                if (endLine >= 0) {
                    RunToAddress(end, endLine);
                    break;
                }
                stepWithStepOver();
            }
            if (m_runState.state() == RunState::Unknown)
                return;
            {
                // Stop stays live between the runs, and ends the walk.
                const StepInFlight pausing(m_runState);
                m_host.pumpMessages();
            }
            if (readLinearPc(pc) < 0)
                return OnTargetFailure();
        }
    } else if (!scan.returns.empty()) {
        if (readLinearPc(pc) < 0)
            return OnTargetFailure();
        uint32_t target = 0;
        // Runs up to the return instruction and then steps it, which ends in the caller.
        if (scan.nextReturn(pc, target) && RunToAddress(target, -1))
            stepWithStepOver();
    } else {
        runToEndOrStep();
    }
}

// Brackets the whole command: one write-back before, one refresh after, and m_stepOver set in
// between so that the inner runs and steps do neither.
void RunControl::OnStepOver(bool symbolsLoaded)
{
    if (!m_host.checkSourceUnchanged())
        return;
    m_host.clearPcMark();
    if (writeBack() < 0)
        return OnTargetFailure();
    m_stepOver = true;
    m_runState.notifySequence(StepSequence::StepOver);
    // Cleared first, so that only a Stop during this step over suppresses the final refresh.
    m_stopRequested = false;
    if (!symbolsLoaded)
        StepOverInstruction();
    else
        stepOverLines();
    // The failure has been reported where it happened, so only the flags are reset and nothing
    // more is read from the target.
    if (m_runState.state() == RunState::Unknown) {
        m_stepOver = false;
        m_runState.notifySequence(StepSequence::None);
        return;
    }
    if (!m_stopRequested && showHalt() < 0) {
        m_stepOver = false;
        return OnTargetFailure();
    }
    m_stepOver = false;
    m_stopRequested = false;
    m_runState.notifySequence(StepSequence::None);
}

// Steps until the count is reached, Stop Stepping is chosen or, over JTAG, a debug flag ends it.
// Both loops watch the step sequence state, which must therefore be set before they start.
void RunControl::OnMultipleStep()
{
    m_host.clearPcMark();
    if (!m_host.checkSourceUnchanged())
        return;
    if (writeBack() < 0)
        return OnTargetFailure();
    const bool c2 = m_link.isC2();
    if (m_runState.state() != RunState::Halted) {
        // C2 leaves a running target alone; JTAG halts it first.
        if (c2)
            return;
        if (HaltTarget() < 0)
            return OnTargetFailure();
        if (m_runState.state() != RunState::Halted)
            return;
        if (isFamily14() && m_session.forceSfrCEBits() < 0)
            return OnTargetFailure();
    }
    m_runState.notifySequence(StepSequence::MultipleStep);
    DebugTransport &t = transport();
    const bool refreshed = c2 ? multipleStepC2(t) : multipleStepJtag(t);
    // With stepRefreshAll each step has been shown already. A false result means that a refresh
    // failed and was reported, so nothing more is tried.
    if (refreshed && !stepRefreshAll && m_runState.state() != RunState::Unknown
        && showHalt() < 0)
        OnTargetFailure();
}

// The pause happens even when no refresh option is on, as it is the chance for Stop Stepping to
// get through.
bool RunControl::refreshAndPause()
{
    if (stepRefreshAll) {
        if (showHalt() < 0) {
            OnTargetFailure();
            return false;
        }
    } else if (stepRefreshPc) {
        // The option names the PC: the session reads it, and the PC pane shows it.
        if (m_session.readProgramCounter() < 0) {
            OnTargetFailure();
            return false;
        }
    }
    // Stop Stepping arrives during this pause.
    m_host.waitTicks(100);
    return true;
}

// An increment of 0 sets no limit. With 5, the fifth call ends the sequence and returns false, so
// exactly five steps are made; `counter` must start at 0.
bool RunControl::countStep(int &counter)
{
    if (stepIncrement != 0 && ++counter == stepIncrement && m_runState.stepping())
        m_runState.notifySequence(StepSequence::None);
    return m_runState.stepping();
}

bool RunControl::multipleStepJtag(DebugTransport &t)
{
    int counter = 0;
    while (m_runState.state() == RunState::Halted) {
        if (stepRefreshAll || stepRefreshPc)
            m_host.clearPcMark();
        if (t.step() < 0) {
            warn("Step cancelled due to communications failure.\r\nPlease check hardware "
                 "connection and try again.");
            OnTargetFailure();
        } else {
            bool halted = false;
            AdapterStatus polled = st::Ok;
            {
                const StepInFlight moving(m_runState);
                polled = t.pollHalted(halted);
            }
            if (polled < 0 || !halted) {
                OnTargetFailure();
                break;
            }
            uint8_t flags = 0;
            // Bit 0x04, or a watchpoint match while watchpoints are on, ends the sequence. The
            // loop is not left here, so this last step is still refreshed before countStep returns
            // false.
            if (t.readDebugFlags(flags)
                && ((flags & 0x04) || ((flags & 0x10) && watchpointsEnabled())))
                m_runState.notifySequence(StepSequence::None);
            if (t.writeDebugFlags(0) < 0)
                warn(FlagClearFailed);
            if (!refreshAndPause())
                return false;
        }
        if (!countStep(counter))
            break;
    }
    return true;
}

// Unlike the JTAG loop it reads no debug flags, so it goes on until the count, Stop Stepping, a
// failure or a state other than Halted ends it.
bool RunControl::multipleStepC2(DebugTransport &t)
{
    int counter = 0;
    while (m_runState.state() == RunState::Halted) {
        if (stepRefreshAll || stepRefreshPc)
            m_host.clearPcMark();
        AdapterStatus stepped = st::Ok;
        {
            const StepInFlight moving(m_runState);
            stepped = t.step();
        }
        if (stepped < 0) {
            OnTargetFailure();
        } else {
            if (!refreshAndPause())
                return false;
        }
        if (!countStep(counter))
            break;
    }
    return true;
}

AdapterStatus RunControl::ResetTarget()
{
    QM_ASSERT(m_road, return st::NotConnected);
    return m_road->ResetTarget(false, true, 1);
}

// After the reset the low RAM bytes are restored before the halt is shown, so the windows display
// the restored values. Breakpoints and the saved debug control byte are written again only if all
// this worked; the display steps at the end run in either case.
void RunControl::OnReset()
{
    m_host.showResetProgress("Resetting the hardware......");
    AdapterStatus r = ResetTarget();
    if (r < 0) {
        warn("Target could not be reset.\r\nConfirm cable and power connections and retry.\r\n");
        OnTargetFailure();
    } else {
        r = m_session.restoreLowRamBytes();
        if (r >= 0 && (r = showHalt()) < 0)
            OnTargetFailure();
    }
    m_host.showResetProgress("Resetting the debugger......");
    if (r >= 0) {
        m_session.refreshBreakpoints();
        const uint8_t can = m_device ? m_device->state().haltMap.debugControl : 0;
        if (m_canSuspendOption && can < m_shadow.size())
            writeDirectBytes(m_protocol, can, &m_shadow[can], 1);
    }
    m_host.clearPcMark();
    m_session.showLineOfAddress(0);
    m_host.applyDeviceDebugMode();
    m_host.showResetProgress({});
}

void RunControl::OnRefresh()
{
    // Edits go out before the read, which would otherwise replace them with the target's old
    // values; if they cannot be written, nothing is read.
    if (writeBack() < 0 || showHalt() < 0)
        OnTargetFailure();
}

// Bit 1 of SFR 0xB9 follows the mode, written only while the target is connected and idle.
static void writeModeBit(adapter::CBoardProtocol &p, bool set)
{
    uint8_t v = 0;
    if (p.C2ReadSfr(0xB9, &v) < 0)
        return;
    // The other bits stay as read: setting turns 0x41 into 0x43 and clearing turns it back. If the
    // read fails, nothing is written.
    p.C2WriteSfr(0xB9, uint8_t(set ? v | 0x02 : v & ~0x02));
}

// The mode and its display change at once, but the target's bit is written only when idle. OnGo
// therefore calls this before it starts the run.
void RunControl::SetStandardDebugMode()
{
    m_debugMode = 0;
    m_host.showDebugMode(false);
    if (idle())
        writeModeBit(m_protocol, true);
}

void RunControl::SetOnlineDebugMode()
{
    m_debugMode = 1;
    // Makes the next OnGo stay in online mode; pollC2 clears the mark again when it only puts the
    // mode back after a run.
    m_modeJustChosen = true;
    m_host.showDebugMode(true);
    if (idle())
        writeModeBit(m_protocol, false);
}

void RunControl::OnStopStepping()
{
    // Only changes the sequence state; the stepping loop notices it in countStep and finishes the
    // step in progress first.
    m_runState.notifySequence(StepSequence::None);
}

} // namespace qm::debug
