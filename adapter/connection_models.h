#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::adapter {

// The rules of the connection dialogs, free of widgets: the dialogs only draw what these give.

// Whether COM port n is offered in the port list: its mapped device node exists and may be read
// and written. Nothing is opened, since opening a tty raises DTR and can reset an adapter.
bool isPortListed(int port);

inline constexpr const char *kOtherComPortText = "Other COM...";
inline constexpr int kProbedPorts = 12;

// "COM<n>" for each listed port of 1-12, the current port when it is missing, then
// "Other COM...".
std::vector<std::string> connectionPortList(int currentPort,
                                            const std::function<bool(int)> &listed = isPortListed);

// "COM<n> is working properly." / " is in use." / " is invalid.", after opening the port as the
// serial layer does (exclusively) and closing it again.
std::string checkPortStatusText(int port);

// The baud list: 38400 index 0, 57600 index 1, anything else index 2.
int baudIndex(std::uint32_t baud);
// 0 for no selection (the dialog then asks for one).
std::uint32_t baudForIndex(int index);
inline constexpr const char *kBaudRequiredText = "Requires baud rate selection!";

// What Connection Options edits, preset by the caller and read back after OK.
struct ConnectOptions
{
    std::uint32_t adapterKind = 2; // 2 serial, 3 USB
    int comPort = 1;
    std::uint32_t baud = 115200;
    std::uint8_t debugInterface = 1; // 0 JTAG, 1 C2
    bool powerAfterDisconnect = false;
    std::uint8_t strobeTime = 1;
    bool strobeButtonVisible = false;
    std::string selectedAdapter;
    std::vector<std::string> adapterSerials;
    std::vector<std::uint16_t> adapterProductIds;
    std::uint16_t selectedProductId = 0x8044;
    std::string libraryVersion;
};

// Enables and selections after a refresh.
struct ConnectOptionsView
{
    bool serialControls = false;   // baud and port lists
    bool usbControls = false;      // adapter list
    bool powerBox = false;
    bool jtagChainButton = false;  // only for JTAG
    bool strobeButtonShown = false;
    bool strobeButtonEnabled = false;
    int baudSelection = 2;
    std::string portSelection;     // "COM<n>"
    int adapterSelection = -1;     // index into adapterSerials
};

// The refresh rule; it may change the options (no USB adapter forces the serial adapter, a
// missing choice takes the first of several adapters).
ConnectOptionsView refreshConnectOptions(ConnectOptions &options);

// The multi-device JTAG chain's fields as typed.
inline constexpr std::uint32_t JtagChainDevicesMax = 255;
inline constexpr std::uint32_t JtagChainIrBitsMax = 65535;
/// A whole decimal number from 0 to max, blanks around it allowed; nothing for anything else.
std::optional<std::uint32_t> chainFieldValue(const std::string &text, std::uint32_t max);
/// "Please enter an integer between 0 and <max>."
std::string chainFieldMessage(std::uint32_t max);

// The strobe time the C2 strobe dialog shows for a value of 1-39: "0.250000 us" .. "5.000000 us".
std::string strobeTimeText(int value);

// The terminal's transfer progress.
struct TransferProgress
{
    std::string caption;
    int percent = 0;
    enum class End { Running, Done, DoneWithErrors } end = End::Running;
    std::string endText;
};
// A total of 0 counts as transferred (nothing to send is done, not a division by zero).
TransferProgress transferProgress(std::uint64_t sent, std::uint64_t total);

} // namespace qm::adapter
