#pragma once

#include <cstdint>

namespace qm::resources {

// The update rule a command row names. The rule functions themselves live in the commands
// library, so this data never needs the frame.
enum class Rule : std::uint8_t {
    AlwaysEnabled,      ///< enabled whenever a handler is live for the command
    AlwaysDisabled,
    NotBusy,            ///< always enabled, except while a long operation pumps messages
    Run,                ///< connected, downloaded or write-once, idle
    Stop,
    RunToCursor,
    StopStepping,
    ConnectedIdle,
    Download,           ///< connected and idle, not while a build or a long operation runs
    WatchType,
    Build,
    StopBuild,
    BreakpointCommand,
    NotConnected,
    Connect,
    Disconnect,
    DebugWindow,        ///< connected and idle
    StackWindow,        ///< connected, idle and JTAG
    PeripheralWindow,   ///< connected and idle (peripheral-window rule)
    PeriphIndexed,      ///< as PeripheralWindow, and the index is below the chip's window count
    UsbFifo,            ///< as PeripheralWindow, and the FIFO index is below the chip's count
    Adc0DpwmWindow,     ///< as PeripheralWindow, and the chip has the ADC0 and DPWM sets
    E2promWindow,       ///< as PeripheralWindow, and the chip has the E2PROM
    ConnectedNotBusy,
    Watchpoints,
    AllowModifiedDebug,
    LoadSymbols,
    EraseCodeSpace,
    CloseAll,
    CloseProject,
    Idle,
    WatchDefault,
    DebugModeSwitch,
    VerifyDevice,
    BrowseLoaded,
    GoBack,
    GoForward,
    References,
    DaisytabTerminal,
    UpdateCheck,        ///< no update check awaits its reply
    UserTool,           ///< range: the index is below the number of defined user tools
    RecentProject,      ///< range: the index is below the number of stored workspaces
};

enum class Mark : std::uint8_t { None, Check, Radio };

// What a check or radio mark follows.
enum class MarkRule : std::uint8_t {
    None,
    WindowVisible,      ///< the command's own window or bar is visible
    PeriphVisible,      ///< visible, and the peripheral index is below the chip's window count
    FlashPersist,
    SmartDownload,
    ConnectBeforeOpen,
    LoadRecentProject,
    ShowAscii,
    AutoOpenOn,
    AutoOpenOff,
    SuspendCan0,
    WatchHex,
    WatchDecimal,
    ExternalHex,
    ExternalDecimal,
    CurrentRecent,      ///< the entry is the open workspace
    TerminalClearSent,
    TerminalAutoSend,
    TerminalBufferedSend,
};

} // namespace qm::resources
