#pragma once

#include "devices/sfr_names.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::devices {

// The single windows some chips add beside their peripheral set.
enum FurtherWindow : std::uint8_t {
    UsbWindows = 1 << 0,        // USB register windows and one FIFO window per endpoint
    RtcInterface = 1 << 1,
    RtcRamViewer = 1 << 2,
    Adc0Calibration = 1 << 3,
    Adc0DpwmRegisters = 1 << 4, // the ADC0 and DPWM register windows
    LinRegisters = 1 << 5,
    E2promMemory = 1 << 6,
    DmaIndirect = 1 << 7,       // the first and second DMA indirect windows
};

/// One register line of a peripheral window, as the register window copies it.
struct RegisterDescriptor
{
    enum class Access : std::uint8_t { Sfr, ProgramCounter };

    std::uint8_t address = 0;        // SFR address (unused for the PC)
    std::uint16_t page = kEveryPage; // SFR page; kEveryPage where the register is unpaged
    std::string label;               // "name           = "
    std::uint8_t width = 8;          // bits shown
    Access access = Access::Sfr;
    std::uint8_t mask = 0xFF;        // bits that exist
    char format = 'x';               // hexadecimal

    bool operator==(const RegisterDescriptor &) const = default;
};

// The further windows whose lines the device data lists.
enum class FurtherKind : std::uint8_t {
    Rtc,             ///< the RTC window's 33-byte buffer
    Rtc42,           ///< family 42's RTC window: registers 0-19
    Adc0Calibration, ///< 22 bytes
    DmaIndirect,     ///< 56 bytes, eight per channel
    PulseCounter,    ///< its lines name their SFRs; values come as one stream
    E2prom,          ///< 32 bytes
    Lin,             ///< 18 bytes: index, data and control SFR, then registers 0-14
    Dpwm,            ///< 45 registers
    Adc0,            ///< 65 registers
};

// A line of a further window. `bytes` are the buffer bytes of value bits 0-7, 8-15, 16-23 and
// 24-31, as far as the width needs; the pulse counter's are its SFRs.
struct FurtherItem
{
    std::array<std::uint8_t, 4> bytes{};
    std::uint8_t width = 8;
    bool decimal = false;
    bool editable = true;  ///< false where the window's write-back takes no value
    std::string_view label;
};
std::span<const FurtherItem> furtherItems(FurtherKind kind);

/// The FurtherWindow bits of a chip (0 for one the table does not list).
std::uint8_t furtherWindowsOf(std::uint16_t family, std::uint8_t derivative);

struct PeripheralWindowDef
{
    std::string_view title;
    std::string_view menuText;
    int command = 0; // the View command, 0 for a window beyond the 25th
    std::vector<RegisterDescriptor> registers;
};

struct PeripheralWindowSet
{
    int set = 0; // 1-94
    int row = 0; // the chip row of the table
    std::vector<PeripheralWindowDef> windows;
    std::uint8_t further = 0; // FurtherWindow bits
    int usbFifoCount = 0;     // FIFO windows of a chip with USB windows
};

// The peripheral windows of a chip; empty for a chip the table does not list.
std::optional<PeripheralWindowSet> peripheralWindowsFor(std::uint16_t family,
                                                        std::uint8_t derivative);

// The View commands of the definitions 0 to 24 of a set.
std::span<const int> peripheralCommands();
// The command of definition `index`, 0 from the 26th on.
int peripheralCommand(std::size_t index);

// FIFO windows (endpoints) of the USB families; 0 for the others.
int usbFifoCount(std::uint16_t family);

// The label a register line shows for an SFR name.
std::string registerLabel(std::string_view name);
inline constexpr std::string_view kPcLabel = "pc     = ";

// Set-up values of the windows every chip has, by chip.
struct PeripheralSetup
{
    bool bankedCode = false;     // code and disassembly windows show "b<bank>:<address>"
    int codeAddressColumn = 5;   // characters of their address column (8 when banked)
    bool symbolCache = false;    // the symbol file's per-path cache
    bool traceBanked = false;    // trace records carry banked addresses
    int traceRecords = 0;        // trace entries (0: the window's own default)
    bool cacheBanked = false;    // cache data window
    std::uint8_t cacheReadSfr = 0;      // 0: the cache is not read through an SFR
    std::uint16_t cacheReadPage = kEveryPage;
    bool can0Window = false;     // the CAN0 register window shows all fields
    // Indirect windows: index and data SFRs on their page (0 address: not used).
    std::uint8_t dmaIndexSfr = 0, dmaDataSfr = 0;
    std::uint16_t dmaPage = kEveryPage;
    std::uint8_t adcCalIndexSfr = 0, adcCalDataSfr = 0;
    std::uint16_t adcCalPage = kEveryPage;
};
PeripheralSetup peripheralSetupFor(std::uint16_t family, std::uint8_t derivative);

// The CAN0 window's 8-bit registers that live on SFR page 1.
inline constexpr std::string_view kCan0PageOneLabels[] = {
    "can0adr        = ", "can0cn         = ", "can0sta        = ", "can0tst        = "};

// Family 14's debug mode: which of the two tool-bar commands the button gets and the value
// written back to SFR 0xB9 (bit 1 cleared while the mode is on).
struct DebugModePlan
{
    int fromCommand = 0;
    int toCommand = 0;
    std::uint8_t value = 0;
};
DebugModePlan debugModePlan(bool debugModeOn, std::uint8_t sfrB9);

// The Windows-version class the edit controls read; this system reports the newest.
struct OsVersionKind
{
    std::uint8_t kind = 6;
    std::uint8_t servicePack = 0;
};
inline constexpr OsVersionKind GetOsVersionKind() { return {}; }

// Table sizes, for data checks.
std::size_t windowSetCount();
std::size_t windowTitleCount();
std::size_t chipWindowRowCount();
// How many chip rows list this family and derivative (the data keeps it at most 1).
int chipWindowRowMatches(std::uint16_t family, std::uint8_t derivative);
// The titles of set `set` (1-94), in creation order.
std::vector<std::string_view> windowSetTitles(int set);

} // namespace qm::devices
