#pragma once

#include "devices/target_device_record.h"

#include <set>

namespace qm::commands {

using devices::DebugInterface;

// Tool-chain vendor codes as the project build record stores them.
enum class Vendor {
    Keil = 0,
    Raisonance = 1,
    Tasking = 2,
    Dunfield = 3,
    HiTech = 4,
    Sdcc = 5,
    Iar = 6
};

// What the connected device's family offers, as the device tables answer it. All clear while no
// device is connected, so that no rule sees a previous session's part.
struct DeviceCapabilities
{
    bool watchpoints = false;
    bool memoryFiles = false;       ///< loaded from memory files, with symbols loaded by hand
    bool noCodeSpaceErase = false;  ///< Erase Code Space cannot erase it (write-once aside)
    bool debugModeSwitch = false;   ///< has the standard and the online debug mode
    bool adc0DpwmRegisters = false; ///< has the ADC0 and DPWM register sets (family 14)
    bool e2promMemory = false;      ///< has the E2PROM
};

// A snapshot of what the update rules read. The main frame fills one whenever the hub asks, so
// no rule ever sees a cached answer. Plain data: tests build these by hand.
struct FrameState
{
    // Connection and target.
    bool connected = false;
    bool connectionBusy = false;    ///< Connect or Disconnect is in progress
    bool downloaded = false;        ///< the target holds the project's downloaded code
    bool writeOnce = false;         ///< one-time-programmable part: counts as downloaded
    bool running = false;
    int stepping = 0;               ///< 1 while a Multiple Step or a Step Over runs
    DebugInterface debugInterface = DebugInterface::Jtag;
    DeviceCapabilities device;
    int maxBreakpoints = 0;         ///< hardware breakpoints of the device
    int breakpointCount = 0;        ///< breakpoints held now
    int peripheralWindowCount = 0;  ///< peripheral windows of the identified chip
    int usbFifoWindowCount = 0;
    int adapterUsbProductId = 0;    ///< 0 for the serial adapter

    // A long operation (run-control wait, step sequence, build, download, erase) is waiting by
    // pumping messages; commands that would tear down the state it uses must stay out.
    bool busy = false;

    // Build.
    bool building = false;          ///< a tool of the build is running
    bool buildAbort = false;
    bool hasBuildRecord = false;    ///< the project build record exists
    Vendor vendor = Vendor::Keil;   ///< read only when hasBuildRecord
    bool buildDefined = false;      ///< the project defines a build

    // Project, documents, symbols, navigation.
    bool projectOpen = false;       ///< a workspace is open
    int openDocuments = 0;
    bool symbolsLoaded = false;     ///< the last download loaded symbols with types
    bool browseLoaded = false;
    bool canGoBack = false;
    bool canGoForward = false;
    bool hasReferences = false;     ///< the current symbol has references
    bool updateCheckRunning = false; ///< an update check awaits its reply
    int userToolCount = 0;
    bool userToolRunning = false;   ///< one user tool runs at a time
    int recentProjectCount = 0;
    int currentRecentProject = -1;  ///< entry of the open workspace in the recent list

    // Options with a mark.
    bool flashPersist = false;
    bool smartDownload = false;
    bool connectBeforeOpen = false;
    bool loadRecentProject = false;
    bool showAscii = false;
    bool disassemblyAutoOpen = false;
    bool suspendCan0OnHalt = false;
    bool watchBaseHex = true;       ///< the current watch page shows hexadecimal
    bool externalViewHex = false;   ///< a visible external register view shows hexadecimal
    bool externalViewDecimal = false;
    bool terminalClearSentData = false;     ///< options of the UART terminal's own menu
    bool terminalAutoSend = false;
    bool terminalBufferedSend = false;

    // Command ids whose window or bar is visible now (window toggles are checked by these).
    std::set<int> visibleWindows;

    bool idle() const { return !running && stepping == 0; }
    bool codeLoaded() const { return downloaded || writeOnce; }
    bool windowVisible(int id) const { return visibleWindows.count(id) != 0; }
};

} // namespace qm::commands
