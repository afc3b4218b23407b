#pragma once

#include "debug/download_road.h"
#include "adapter/connect_road.h"
#include "adapter/status_codes.h"
#include "debug/register_bank_view.h"
#include "debug/run_state.h"
#include "debug/source_position.h"
#include "devices/peripheral_windows.h"
#include "devices/target_device_record.h"
#include "debug/debug_window_pass.h"
#include "debug/dsr_download.h"
#include "debug/memory_upload.h"
#include "debug/peripheral_bus.h"
#include "debug/sfr_if.h"
#include "debug/stack_window.h"
#include "debug/watchpoints.h"
#include "objfiles/object_context.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace qm::adapter {
class AdapterConnection;
class TargetLink;
class CBoardProtocol;
struct LinkState;
} // namespace qm::adapter
namespace qm::devices {
class DeviceSession;
} // namespace qm::devices
namespace qm::platform {
class TimerService;
} // namespace qm::platform
namespace qm::objfiles {
class CBrowseInfo;
class CDisassembly;
class CSymFile;
} // namespace qm::objfiles

namespace qm::debug {

class CBPIF;
class CHexFile;
class CPellumMemFile;
class CSFRIF;
class DspAccess;
class ProgramCounter;
class SessionDisplay;
class ProtocolBreakpointHardware;
class RawConsole;
class BreakpointViews;
class RunControl;
class RunControlHost;
class SourceBreakpoints;
class WatchpointList;
class WatchpointContext;

// The debug engine's options that are not program settings, and the hidden debugging switches.
struct DebugOptions
{
    bool suspendCan0OnHalt = false;
    bool canSuspendPending = false;   ///< the byte waits for the next Connect
    bool allowModifiedDebug = false;  ///< the run commands work on a modified file
    bool showStrobeOption = false;    ///< Connection Options shows its strobe button
    bool runToMain = false;           ///< "Run to main() on code download."
};

// Multiple Step's settings: the steps of one command and what each step refreshes.
struct MultipleStepSettings
{
    int increment = 1;
    bool refreshAll = false;
    bool refreshPc = true;
};

// What the command rules read of the debug session.
struct DebugSnapshot
{
    bool downloaded = false;
    bool running = false;
    int stepping = 0; ///< 1 while a Multiple Step or a Step Over runs
    bool hasDevice = false;
    bool writeOnce = false;
    int maxBreakpoints = 0;
    int familyCode = -1; ///< the device record's family, whether connected or not
    int derivativeId = -1;
    int breakpointCount = 0;
    bool browseLoaded = false; ///< the last load of browse information succeeded
    bool symbolsLoaded = false; ///< the last download loaded the object's symbols
    bool hexLoaded = false;
    DebugOptions options;
};

// The frame's part of Connect: the identified chip's windows and menus.
class ConnectHost
{
public:
    virtual ~ConnectHost() = default;
    /// After the chip is identified (and family 14's SFR 0xCE is set), before the session shows
    /// the part's name, writes the pending CAN-suspend byte and reads the PC.
    virtual void deviceIdentified(const devices::TargetDeviceRecord &record) = 0;
};

// What Connect did, for the frame's messages.
struct ConnectResult
{
    adapter::AdapterStatus status = adapter::status::NotConnected;
    bool pcUnreadable = false; ///< connected and identified, but the PC read failed (status)
};

// The debug session: the device record, the target's memory images, the symbol file and the
// browse records, the breakpoint and SFR interfaces and the run state. One per program; the
// session reset of a new project starts its state afresh.
class DebugSession
{
public:
    /// `symbolContext` serves the symbol file's messages.
    explicit DebugSession(objfiles::ObjectContext symbolContext);
    ~DebugSession();
    DebugSession(const DebugSession &) = delete;
    DebugSession &operator=(const DebugSession &) = delete;

    // The code and external-RAM images and the register shadow, each allocated and filled
    // before the next; false when one could not be had.
    bool allocateImages();

    void createDevice(devices::DebugInterface debugInterface);
    const devices::DeviceSession *device() const { return m_device.get(); }
    /// The project's chip chosen without a target: its record and part name. A load that fails
    /// part-way puts the old record back whole and answers false, as it does without a device.
    bool LoadDeviceFor(std::uint16_t familyCode, std::uint8_t derivativeId,
                       const std::string &partName, devices::DebugInterface debugInterface);
    const CBPIF *bpif() const { return m_bpif.get(); }
    const objfiles::CSymFile *symFile() const { return m_symFile.get(); }
    /// The symbol file's vendor and module-source search follow the open project; -1 and no
    /// search unbind them.
    void bindSymbolProject(int vendorCode,
                           std::function<std::string(const std::string &module)> findSourceFile);
    /// Forgets the object files the symbol cache holds.
    void clearSymbolCache();
    const objfiles::CDisassembly *disassembler() const { return m_disassembler.get(); }
    const objfiles::CBrowseInfo *browseInfo() const { return m_browseInfo.get(); }

    // The browse records of the linker's absolute output.
    void loadBrowseInfo(const std::string &outputFile);
    /// Forgets the browse records and the load result, as when a project closes.
    void clearBrowseInfo();

    // A new project's session: run state, breakpoints and browse result start afresh, and the
    // write-once flag follows the device record's family; the link takes the record's family,
    // address width and write-once flag. Returns that flag.
    bool resetSession();
    /// A closed project takes its symbol cache, line context and breakpoints along, leaves no
    /// watchpoint armed in the chip and no browse records; the session starts afresh.
    void closeProject();
    // Frees the objects of the debug engine (images first); the teardown's order.
    void releaseAll();

    DebugSnapshot snapshot() const;

    // ---- Download road
    /// Builds the code image, flash engine and target memory spaces over the image buffers and
    /// the link, with the program around the road (frame, windows, project); all of them must
    /// outlive the session's use of them. After allocateImages and createDevice; a new device
    /// record builds them again, keeping options and flags.
    void attachTarget(adapter::TargetLink &link, const DownloadServices &services);
    /// The program's services given at attachTarget (progress, busy hold, the active document,
    /// the project's folder); null before.
    const DownloadServices *downloadServices() const;

    void DownloadOmfFile(const std::string &path);
    /// The project's output file, as after a build (nothing before attachTarget).
    void DownloadProjectFile();
    /// Download's first steps, the project's file or the active assembly document; false when
    /// the dialog must choose the file. True, doing nothing, before attachTarget.
    bool DownloadWithoutDialog();
    /// The folder the download's file dialogs start in, which the fill's results log shares
    /// (empty before attachTarget).
    std::string downloadFolder() const;
    void rememberDownloadFolder(const std::string &folder);
    void DownloadHexFile(const std::string &sourcePath, const std::string &hexPath, int bankType);
    void DownloadMemFile(const std::string &path);
    /// The Download dialog's choice: `path` becomes the download file and its type is told
    /// (Unsupported before attachTarget). DownloadFile then takes the procedure of that type.
    DownloadFileType chooseDownloadFile(const std::string &path);
    void DownloadFile(const std::string &path, int bankType);
    int VerifyFlash();
    void OnVerifyDeviceContent();
    /// A write-once part holds its program already: verified when connected, it counts as
    /// downloaded with the debug information of the project's object file. Nothing on other
    /// parts.
    void VerifyWriteOnceDevice();
    /// Erase Code Space's erase through the flash engine, the program held busy (nothing
    /// before attachTarget).
    void EraseCodeSpace();
    /// Download DSP Code: the source's three word files into the code image, then programmed
    /// and verified. The message to show when not connected or a file is refused (the image
    /// as it was); empty otherwise.
    std::optional<std::string> DownloadDspCode(const std::string &dspSourcePath);
    /// The fill's results log of the flash engine.
    void OpenFillResultsLog(const std::string &path);
    void CloseFillResultsLog();
    /// The DSR download over the connection; null without a device and flash engine.
    std::unique_ptr<DsrDownload> dsrDownload();
    /// The firmware command console over the connection; null without a device and flash
    /// engine.
    std::unique_ptr<RawConsole> rawConsole();
    void FillMemory(int kind, std::uint32_t start, std::uint32_t end, std::int32_t value);
    /// R0-R7 of the register bank that the halted core's PSW selects (its halt copy).
    adapter::AdapterStatus ReadCurrentRegisterBank(std::uint8_t values[8]);
    adapter::AdapterStatus ReadTargetMemory(std::uint8_t *buffer, std::uint32_t address,
                                            std::uint32_t length, std::uint8_t code);
    adapter::AdapterStatus WriteTargetMemory(const std::uint8_t *buffer, std::uint32_t address,
                                             std::uint32_t length, std::uint8_t code);
    adapter::AdapterStatus CommitTargetWrite(const std::uint8_t *buffer, std::uint32_t address,
                                             std::uint32_t length, std::uint8_t code);

    /// What the memory windows edit in the session's images; the edits wait there for the
    /// write-back before a run.
    enum class MemoryEdits {
        Ram,
        Xdata,
        PrivateRam, ///< the private RAM window's direct-space shadow
        CodePages,
        ScratchPad,
        RtcRam,
        DspX,
        DspY,
        VelkMtp,
        VelkNvm,
        DurnetFlash,
    };
    /// False before attachTarget.
    bool memoryEdited(MemoryEdits edits) const;
    /// Sends the edits to the target: code pages answer 1 on success, RTC RAM 0 before
    /// attachTarget, the private RAM -1 when its shadow stays dirty; the others NotConnected
    /// without the parts they need.
    adapter::AdapterStatus WriteBackMemoryEdits(MemoryEdits edits);
    /// The Durnet windows' buffers go with the windows.
    void FreeDurnetBuffers();
    /// The DSP core's registers from `first` on (register r at buffer[r - first]);
    /// NotConnected before a connection is attached.
    adapter::AdapterStatus ReadDspRegisters(std::uint8_t *buffer, std::uint8_t first,
                                            std::uint32_t count);
    adapter::AdapterStatus WriteDspRegisters(const std::uint8_t *data, std::uint8_t first,
                                             std::uint32_t count);
    /// Word w of the DSP's X or Y memory from `wordAddress` on goes to buffer bytes 2w and
    /// 2w + 1; NotConnected before a connection is attached.
    adapter::AdapterStatus ReadDspMemory(DspMemory memory, std::uint8_t *buffer,
                                         std::uint32_t wordAddress, std::uint32_t wordCount);
    /// The watch window's pass: on, external RAM blocks are read once until it goes off.
    void setXdataPassCache(bool on);
    /// The USB FIFO window of `endpoint` shows its endpoint's state through the FIFO host;
    /// NotConnected before attachTarget.
    adapter::AdapterStatus UpdateUsbFifoWindow(std::uint8_t endpoint);
    /// The FIFO contents read so far go stale: the next read of a FIFO asks the target.
    void invalidateUsbFifoImages();
    /// The last download loaded the object's symbols; the code image's flags hold the fact.
    bool symbolsLoaded() const;
    std::string downloadFilePath() const;

    /// The watch window's read of SFR-typed symbols: `length` bytes from `sfr` of the page's
    /// halt snapshot. Inside a refresh pass a page already read is not read again. The
    /// snapshot's status: below 0 when it could not be had.
    adapter::AdapterStatus ReadSfrSnapshot(std::uint8_t *destination, std::uint8_t sfr,
                                           std::uint32_t length, std::uint16_t page);
    /// The R0-R7 window, given by the views at creation; null until then.
    void setRegisterBankView(RegisterBankView *view) { m_registerBank = view; }
    /// The project's JTAG chain, which every JTAG reset sets up; kept for each new device.
    void SetMultiDeviceJtag(const adapter::JtagChain &chain);
    const adapter::JtagChain &multiDeviceJtag() const { return m_jtagChain; }
    /// Upload Memory to File's choices, kept for the program's run.
    UploadSettings &uploadSettings() { return m_uploadSettings; }

    // --- connection, run state and status bar ---

    // Binds the session to the adapter connection and the frame's display, once at creation:
    // the connect road's and the RAM helpers' hooks come from here (breakpoints, SFR access, lock
    // bytes, run state, target failure), and each new device binds them again.
    void attachConnection(adapter::AdapterConnection &connection, SessionDisplay &display);
    /// The run state as run control writes it, for readers.
    const RunStateCell &runStateCell() const { return m_runState; }
    /// The frame's display goes before the session: no run-state change reaches it from now
    /// on.
    void detachDisplay();
    RunState runState() const { return m_runState.state(); }
    /// Connected and the cell halted: what the debug windows need to be read and edited.
    bool targetHalted() const;
    // The PC last read from or written to the target.
    std::uint16_t pc() const;
    // A new PC for the halted core; with an object file loaded and no line at the value, the
    // user is asked first (No changes nothing).
    adapter::AdapterStatus SetProgramCounter(std::uint16_t value);

    void UpdateConnectAndRunCommands();
    // The common recovery after a target stopped answering: message (none for an empty text),
    // PC mark off, commands in the stopped and disconnected state, link closed.
    void OnTargetFailure(const std::string &text);
    // Reads the PC and shows its source line when the download has one, then refreshes every
    // visible debug window and the status bar. A negative status is the failed read or the
    // refresh's failure.
    adapter::AdapterStatus ReadPcAndShowSource();
    // Connect: the connect road with the stored debug-mode setting, then, once connected, the
    // commands of a connected target, family 14's SFR 0xCE, the host's windows and menus, the
    // part's name, the pending CAN-suspend byte and the PC's source line; the small USB
    // adapter's UART bridge learns the target is there.
    ConnectResult Connect(bool debugMode, ConnectHost &host);
    // Family 14's debug mode bit in SFR 0xB9, read and written through the C2 SFR commands:
    // the plan applied, or none when not connected to family 14 or the read failed.
    std::optional<devices::DebugModePlan> ApplyDeviceDebugMode(bool debugModeOn);
    // After Disconnect: Connect offered again, the panes of a disconnected target, and a new
    // download needed before Go.
    void OnDisconnected();
    // The lookups ReadPcAndShowSource uses; the download fills them.
    const SourceLookup &sourceLookup() const { return m_sourceLookup; }

    // The adapter link and the frame's services, wired once at the frame's creation; the run
    // commands, the programmed breakpoints and the watchpoints exist from then on.
    void attachRunControl(adapter::CBoardProtocol &protocol, adapter::LinkState &link,
                          platform::TimerService &timers, RunControlHost &host);
    const RunControl *runControl() const { return m_run.get(); }
    // Multiple Step's settings; before attachRunControl the defaults, and a change is lost.
    MultipleStepSettings multipleStepSettings() const;
    void setMultipleStepSettings(const MultipleStepSettings &settings);
    // Family 14's standard or online debug mode, as its commands choose it.
    void SetDebugMode(bool online);
    // After the halt's watchpoint dialog has shown the match.
    void watchpointMatchShown();
    // The run state as the connect road's hooks read and write it (0xFF before attachRunControl).
    uint8_t runStateByte() const;
    const WatchpointList *watchpoints() const { return m_watchpoints.get(); }
    /// The watchpoint dialog's OK: the list becomes `requests`, on or off as `enabled` says;
    /// nothing before the list exists.
    void ReplaceWatchpoints(std::span<const WatchpointRequest> requests, bool enabled);

    // "Run to main() on code download.": the download reads it, and the run commands use it to
    // drop the breakpoint at main when the target halts.
    void setRunToMainOption(bool on);
    /// The hidden switch that lets the run commands work on a modified file; the next Connect
    /// or build turns it off.
    void setAllowModifiedDebug(bool on) { m_options.allowModifiedDebug = on; }
    /// The hidden switch that shows Connection Options' strobe button for the program's run.
    void offerStrobeOption() { m_options.showStrobeOption = true; }
    // The code no longer matches the downloaded source: run commands need a new download.
    void clearDownloaded();
    // Reconnect without Download: the program the chip holds is taken as the one loaded.
    void takeProgramAsDownloaded();
    // Suspend CAN0 on Halt: the option flips bit 1 of the shadow's CAN-suspend byte, written at
    // once when connected and idle, else at the next Connect.
    void OnToggleCanSuspend();
    // The symbol reader's two log switches; each says its new state in `say`.
    void OnToggleOmfLog(const std::function<void(const std::string &)> &say);
    void OnToggleOmfTypeLog(const std::function<void(const std::string &)> &say);

    // The refresh and write-back passes; the debug windows fill their slots.
    DebugWindowPass &windowPass() { return m_windowPass; }
    // What the windows' slots read and write. Each answers NotConnected without the connection,
    // device or SFR interface it needs, as these come and go with each device record.
    /// Internal data RAM bytes through the connection's RAM helper (the debug logic's copies of
    /// bytes 0-2 included).
    adapter::AdapterStatus WriteOnboardRam(std::uint32_t address, std::uint32_t count,
                                           const std::uint8_t *data);
    /// PSW as the halted core holds it (its halt copy).
    adapter::AdapterStatus ReadHaltedPsw(std::uint8_t &psw);
    /// The halt snapshot of `page` (256: unpaged), read from the target at most once in a
    /// refresh pass and anew outside one; `image` points at it on success.
    adapter::AdapterStatus ReadSfrPageOnce(std::uint16_t page, const SfrSnapshot *&image);
    /// The stack window's read: the unpaged snapshot (once in a refresh), the stack monitor's
    /// registers, the stack pointer and the stack bytes up to it.
    adapter::AdapterStatus ReadStackWindow(StackWindowRead &out);
    /// The stack window's edits: limit and checks into the monitor's limit register, the stack
    /// pointer into SFR 0x81. The count is the monitor's and is not written.
    adapter::AdapterStatus WriteStackWindow(const StackState &edited, std::uint32_t editedMask);
    /// The peripheral windows' edited registers, sent as the connected chip takes them.
    adapter::AdapterStatus WriteBackRegisterFields(std::span<RegisterFieldWrite> items);

    /// The target access of the peripheral register windows, over the roads of the moment
    /// (NotConnected where one is missing). The object lives as long as the session.
    PeripheralBus &peripheralBus();
    /// Where the memory spaces report the USB FIFOs' flags and counts (null: nowhere); it
    /// must outlive the session's use of it.
    void setUsbFifoHost(UsbFifoHost *host);

    // The editor side of the breakpoints, wired once at the frame's creation; the breakpoint
    // commands drive the list it returns, which lives until releaseAll. The project's files
    // that the source lookup finds are the views' too.
    SourceBreakpoints &attachViews(BreakpointViews &views);
    // A Connect or Disconnect by its toggle ends alike: the breakpoints go into the chip's
    // slots again with their marks, and no stepping sequence is left.
    void AfterConnectToggle();

    // The run commands (nothing happens before attachRunControl).
    void OnGo();
    void OnStop();
    void OnStep();
    void OnStepInto();
    void OnStepN(int count);
    void OnRunToCursor(int line, int32_t address);
    void OnStepOver();
    void OnMultipleStep();
    void OnStopStepping();
    void OnReset();
    void OnRefresh();

private:
    // The buffers of allocateImages (empty spans without them).
    void releaseImages();
    std::span<uint8_t> codeImage() const { return span(m_codeImage, CodeImageSize); }
    std::span<uint8_t> xdataImage() const { return span(m_xdataImage, XdataImageSize); }
    std::span<uint8_t> regShadow() const { return span(m_regShadow, RegShadowSize); }
    DownloadFlags downloadFlags() const;
    /// Shows the current bank in the R0-R7 window when it is visible; 0 when hidden.
    adapter::AdapterStatus RefreshRegisterBankWindow();
    // Family 14's hidden debug mode: SFR 0xCE (page 0) is saved, then written with bit 5 set
    // and bit 4 clear; Ok without a road or with the mode off. WriteSavedSfrCE puts the saved
    // byte back when Go's switch to the standard mode ends.
    adapter::AdapterStatus ForceSfrCEBits();
    adapter::AdapterStatus WriteSavedSfrCE();
    // After a connect: the CAN-suspend byte chosen while disconnected goes to the target.
    adapter::AdapterStatus WritePendingCanSuspend();

    // What a download and a reset ask of the connect road; without a connection each answers
    // success and does nothing.
    /// Resets the target and leaves it halted, without the DTR pulse.
    adapter::AdapterStatus ResetTarget();
    adapter::AdapterStatus RestoreLowRamBytes();
    /// The line of address 0 becomes the PC line (of `sourcePath` when given).
    void ShowResetLine(const std::string &sourcePath);
    // Reads the PC the status bar shows, and nothing else.
    adapter::AdapterStatus ReadProgramCounter();
    /// The private RAM window's bytes (direct 0x20-0x3F of the shadow) committed to the
    /// target; -1 when the shadow stays dirty.
    adapter::AdapterStatus WritePrivateRamShadow();

    class DownloadSide;
    class WatchSide;
    class RamSide;
    class LockSide;
    class StatusSide;
    class RunSide;
    // Panes 5, 3, 4, 6 and 1 from the connection, the PC and the run state: after every change
    // of the cell, and where the PC or the connection changed. readSfrPage reads the page for
    // pane 1 where the family shows one. Returns the page read's status, else 0.
    adapter::AdapterStatus showStatus(bool readSfrPage = false);
    class RoadSide;
    void buildDownloadRoad();
    /// Null until attachTarget.
    MemorySpaces *memorySpaces() const { return m_download ? &m_download->memory() : nullptr; }
    // Edits waiting in the memory images go to the target before it runs.
    void installMemoryWriteBack();
    // The memory spaces read and write the connection's internal-RAM image.
    void linkTargetRam();
    void bindConnection();
    // The breakpoint list, its hardware and the watchpoints follow the device record.
    void rebuildTargetObjects();
    void bindRunControlRoad();
    void bindPeripheralBus();
    /// The run-to-main breakpoint at "main" (or "MAIN") and Go; nothing when there is none.
    void SetBreakpointAtMainAndGo();
    // Status-bar pane 2 after a connect (the part) and a disconnect (the generic text).
    void ShowTargetName();
    void ResetTargetName();
    // The symbol cache serves only the parts whose peripheral setup asks for it.
    void followPartSymbolCache();

    static constexpr int CodeImageSize = 0x20000;
    static constexpr int XdataImageSize = 0x10000;
    static constexpr int RegShadowSize = 65;
    static std::span<uint8_t> span(const std::unique_ptr<uint8_t[]> &p, int size)
    {
        return p ? std::span<uint8_t>(p.get(), static_cast<size_t>(size)) : std::span<uint8_t>();
    }

    std::unique_ptr<uint8_t[]> m_codeImage, m_xdataImage, m_regShadow;
    std::unique_ptr<devices::DeviceSession> m_device;
    std::unique_ptr<CHexFile> m_hexFile;
    std::unique_ptr<CPellumMemFile> m_memFile;
    std::unique_ptr<objfiles::CSymFile> m_symFile;
    std::unique_ptr<objfiles::CDisassembly> m_disassembler;
    std::unique_ptr<objfiles::CBrowseInfo> m_browseInfo;
    std::unique_ptr<CSFRIF> m_sfrif;
    std::unique_ptr<DspAccess> m_dsp;
    std::unique_ptr<DownloadSide> m_downloadSide;
    std::unique_ptr<RamSide> m_ramSide;
    std::unique_ptr<LockSide> m_lockSide;
    std::unique_ptr<StatusSide> m_statusSide;
    std::unique_ptr<RunSide> m_runSide;
    std::unique_ptr<RoadSide> m_roadSide;
    std::optional<DownloadServices> m_services;
    adapter::TargetLink *m_link = nullptr;
    std::unique_ptr<DownloadRoad> m_download;

    adapter::AdapterConnection *m_connection = nullptr;
    SessionDisplay *m_display = nullptr;
    std::unique_ptr<ProgramCounter> m_pc;
    RunStateCell m_runState;
    SourceLookup m_sourceLookup;
    adapter::CBoardProtocol *m_protocol = nullptr;
    adapter::LinkState *m_linkState = nullptr;
    std::unique_ptr<ProtocolBreakpointHardware> m_bpHardware;
    std::unique_ptr<CBPIF> m_bpif;
    std::unique_ptr<WatchpointContext> m_watchContext;
    std::unique_ptr<WatchpointList> m_watchpoints;
    std::unique_ptr<RunControl> m_run;
    std::unique_ptr<SourceBreakpoints> m_sourceBreakpoints;
    DebugWindowPass m_windowPass;
    TargetPeripheralBus m_peripheralBus;
    UsbFifoHost *m_usbFifoHost = nullptr;
    RegisterBankView *m_registerBank = nullptr;
    adapter::JtagChain m_jtagChain;
    UploadSettings m_uploadSettings;
    DebugOptions m_options;

    std::uint8_t m_savedSfrCE = 0;
    int m_browseResult = 0;

    friend struct DebugSessionTestAccess;
};

} // namespace qm::debug
