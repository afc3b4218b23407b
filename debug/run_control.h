#pragma once

#include "adapter/status_codes.h"
#include "debug/run_state.h"
#include "debug/stack_state.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qm::adapter {
class CBoardProtocol;
class ConnectRoad;
struct LinkState;
} // namespace qm::adapter
namespace qm::devices {
class DeviceSession;
} // namespace qm::devices
namespace qm::objfiles {
class CSymFile;
} // namespace qm::objfiles
namespace qm::platform {
class TimerService;
} // namespace qm::platform

namespace qm::debug {

class CBPIF;
class DebugTransport;
class DebugTransports;
class WatchpointList;

using adapter::AdapterStatus;

// What the run commands need of the user interface: the source marks, the common recovery's
// visible part, the Reset's wait text, family 14's debug-mode button and the waits. The frame
// implements it; tests record it. The Go/Stop swaps and the status bar follow the run-state
// cell, not this host.
class RunControlHost
{
public:
    virtual ~RunControlHost() = default;

    virtual void clearPcMark() = 0;
    // False when the active source changed since the download (the host has said so).
    virtual bool checkSourceUnchanged() = 0;
    // The common recovery's visible part: its message, the Go and Connect commands, disconnect.
    virtual void onTargetFailure() = 0;
    // Family 14: the debug-mode button of bar 59401, and the mode the program's setting asks
    // of the device after a reset.
    virtual void showDebugMode(bool online) = 0;
    virtual void applyDeviceDebugMode() = 0;
    // The Reset's wait dialog text; empty closes it.
    virtual void showResetProgress(const std::string &text) = 0;

    // Handles the events that are waiting (busy while it runs).
    virtual void pumpMessages() = 0;
    // Waits `ms` in the event loop (busy while it runs).
    virtual void waitTicks(int ms) = 0;
    // Waits in the event loop until `done` holds or `timeoutMs` passed; true when it held.
    virtual bool waitUntil(const std::function<bool()> &done, int timeoutMs) = 0;
};

// What the run commands need of the debug session they belong to; the session implements it
// and shows what changed through its own display.
class RunSessionServices
{
public:
    virtual ~RunSessionServices() = default;

    virtual AdapterStatus writeBackDebugWindows() = 0;
    // Reads the PC, marks its line and refreshes the debug windows.
    virtual AdapterStatus readPcAndShowSource() = 0;
    // Reads the PC the status bar shows, and nothing else (Multiple Step's refresh-PC option).
    virtual AdapterStatus readProgramCounter() = 0;
    // The source line (1-based) of a linear code address, -1 for none.
    virtual int lineForAddress(uint32_t address) = 0;
    // Family 14's hidden debug mode: SFR 0xCE saved and forced, and the saved byte put back.
    virtual AdapterStatus forceSfrCEBits() = 0;
    virtual AdapterStatus writeSavedSfrCE() = 0;
    // Reset: the low data bytes the reset changed, the breakpoints programmed and marked
    // again, the source line of an address.
    virtual AdapterStatus restoreLowRamBytes() = 0;
    virtual void refreshBreakpoints() = 0;
    virtual void showLineOfAddress(uint32_t address) = 0;
};

// The run commands of the debug session: Go, Stop, Step, Step Into, Run to Cursor, the halt poll,
// Step Over and Multiple Step, with the run state and the flags they share. Each command picks
// the interface's transport when it starts. User-interface thread only; the waits re-enter it
// through the event loop (Stop, Stop Stepping, the poll).
class RunControl
{
public:
    static constexpr int PollTimerId = 104;
    static constexpr int PollIntervalMs = 250;
    /// While a poll's answer is on its way, the tick comes back this often to collect it.
    static constexpr int ReplyCheckMs = 5;

    /// `state` is the session's run state, which the connect road and the status bar share;
    /// the commands keep their running and stepping there too.
    RunControl(adapter::CBoardProtocol &protocol, adapter::LinkState &link,
               platform::TimerService &timers, RunControlHost &host, RunSessionServices &session,
               RunStateCell &state);
    ~RunControl();
    RunControl(const RunControl &) = delete;
    RunControl &operator=(const RunControl &) = delete;

    // What the session hands over; each may change (a new device, a reset, a download).
    void setDevice(devices::DeviceSession *device) { m_device = device; }
    void setBreakpoints(CBPIF *bpif) { m_bpif = bpif; }
    void setWatchpoints(WatchpointList *watchpoints) { m_watchpoints = watchpoints; }
    void setSymbols(const objfiles::CSymFile *symbols, std::span<const uint8_t> codeImage);
    void setShadow(std::span<uint8_t> shadow) { m_shadow = shadow; }
    void setRunToMainOption(bool on) { m_runToMainOption = on; }
    void setCanSuspendOption(bool on) { m_canSuspendOption = on; }
    /// The connect road of the current device, whose halt and reset the commands use; not
    /// owned. Without one, halt and reset answer "not connected".
    void setConnectRoad(adapter::ConnectRoad *road) { m_road = road; }

    // The commands.
    void OnGo();
    void OnStop();
    void OnStep();
    void OnStepInto();
    void OnStepN(int count);
    // `line` is 1-based, `address` -1 when the line has no code.
    void OnRunToCursor(int line, int32_t address);
    void OnTimer(int id);
    /// Walks source lines when the last download loaded the object's symbols, else steps over
    /// one instruction.
    void OnStepOver(bool symbolsLoaded);
    void OnMultipleStep();
    void OnStopStepping();
    void OnReset();
    // Writes the windows' edits back, then shows where the target stands.
    void OnRefresh();
    // Family 14's standard and online debug modes, as their commands set them.
    void SetStandardDebugMode();
    void SetOnlineDebugMode();
    int debugMode() const { return m_debugMode; }

    AdapterStatus JtagStep();
    AdapterStatus C2Step();
    bool RunToAddress(uint32_t address, int line);
    AdapterStatus StepOverInstruction();
    // The line record starting exactly at `address` and its code bytes from the image, bounded
    // by the next line above it, the code size and the image; false with no record or no bytes.
    bool GetLineCodeBytes(uint32_t address, std::vector<uint8_t> &bytes, std::string &file);
    AdapterStatus ReadDebugStatusRegisters(StackState &state);

    // The connect road's halt (argument 1), and its reset without the DTR pulse that leaves
    // the core halted.
    AdapterStatus HaltTarget();
    AdapterStatus ResetTarget();
    AdapterStatus readLinearPc(uint32_t &pc);
    // Run state 0xFF, running and stepping cleared, then the host's recovery.
    void OnTargetFailure();
    // The run-to-main breakpoint a download placed.
    void setRunToMainBreakpoint(uint32_t address);

    RunState runState() const { return m_runState.state(); }
    void setRunState(RunState s) { m_runState.notifyRunState(s); }
    bool running() const { return m_runState.running(); }
    int stepping() const { return m_runState.stepping() ? 1 : 0; }
    /// A connect or disconnect ends whatever stepping sequence was left behind.
    void clearStepping() { m_runState.notifySequence(StepSequence::None); }
    bool stepOver() const { return m_stepOver; }
    bool watchpointMatched() const { return m_watchpointMatched; }
    /// After the halt's watchpoint dialog has shown the match.
    void clearWatchpointMatch() { m_watchpointMatched = false; }
    bool temporaryPending() const { return m_tempPending; }
    bool runToMainSet() const { return m_runToMain; }
    bool watchpointsEnabled() const;
    // Erase Code Space is refused while the target runs, Watching included.
    bool targetRunning() const { return !m_runState.halted(); }

    // Multiple Step settings.
    int stepIncrement = 1;
    bool stepRefreshAll = false;
    bool stepRefreshPc = true;

private:
    DebugTransport &transport();
    uint16_t family() const;
    bool isFamily14() const { return family() == 14; }
    bool watchingRoad() const;
    AdapterStatus writeBack();
    // Where the target stopped, after the halt's refresh of the watchpoint slots.
    AdapterStatus showHalt();
    void startPoll();
    void checkPollAgain();
    // What a poll found; a failed poll is not halted.
    void pollJtag(DebugTransport &t, bool halted);
    void pollC2(DebugTransport &t, bool halted);
    void dropTemporaryBreakpoint();
    void dropRunToMain();
    AdapterStatus armWatchpoints(DebugTransport &t);
    AdapterStatus readPcLine(int &line);
    AdapterStatus stepWithStepOver();
    // The step loops; false when a refresh failed and the command has ended.
    bool multipleStepJtag(DebugTransport &t);
    bool multipleStepC2(DebugTransport &t);
    bool refreshAndPause();
    bool countStep(int &counter);
    void stepOverLines();
    bool haltedOrGone() const;
    // Connected with nothing running or stepping: the debug-mode bit may be written.
    bool idle() const;
    void warn(const std::string &text);

    adapter::CBoardProtocol &m_protocol;
    adapter::LinkState &m_link;
    platform::TimerService &m_timers;
    RunControlHost &m_host;
    RunSessionServices &m_session;
    std::unique_ptr<DebugTransports> m_transports;
    adapter::ConnectRoad *m_road = nullptr;
    devices::DeviceSession *m_device = nullptr;
    CBPIF *m_bpif = nullptr;
    WatchpointList *m_watchpoints = nullptr;
    const objfiles::CSymFile *m_symbols = nullptr;
    std::span<const uint8_t> m_code;
    std::span<uint8_t> m_shadow;
    bool m_runToMainOption = false;
    bool m_canSuspendOption = false;

    RunStateCell &m_runState;
    bool m_stepOver = false;
    bool m_stepInto = false;
    bool m_stopRequested = false;
    bool m_watchpointMatched = false;
    std::chrono::steady_clock::time_point m_pollSent;

    uint32_t m_tempAddress = 0;
    bool m_tempPending = false;
    bool m_tempAdded = false;
    bool m_tempReenabled = false;
    bool m_runToMain = false;
    uint32_t m_runToMainAddress = 0;

    // Family 14's debug modes.
    int m_debugMode = 0;
    bool m_modeJustChosen = false;
    bool m_goSwitchedToStandard = false;
};

} // namespace qm::debug
