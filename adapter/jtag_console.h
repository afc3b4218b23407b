#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::adapter {

class ConnectRoad;
class TargetLink;

// The JTAG console: IR and DR scans typed by hand, the IDCODE read, XSFR access through the
// port scan and a fixed startup sequence. Failures are message boxes; user-interface thread
// only.
class JtagConsole
{
public:
    enum class Radix { Hex, Decimal, Binary };

    struct Choice
    {
        const char *text;
        std::uint8_t code;
    };
    static constexpr std::array<Choice, 20> DrAddresses = {{
        {"EXTest", 0x00},        {"Sample/Preload", 0x02}, {"IDCode", 0x04},
        {"ByPass", 0xFF},        {"XSFR", 0x01},           {"StateMUX", 0x07},
        {"DSRFlag", 0x81},       {"DSRPort", 0x80},        {"Flash Scale", 0x85},
        {"Flash Control", 0x82}, {"Flash Address", 0x84},  {"Flash Data", 0x83},
        {"Stack Record1", 0xA0}, {"Stack Record2", 0xA1},  {"SARTestReg", 0xC0},
        {"Brwprodtst", 0x08},    {"XSFR Port", 0xC1},      {"Cache Address", 0xC2},
        {"Cache Data", 0xC3},    {"Scan Test", 0x09},
    }};
    static constexpr std::array<Choice, 3> ClockControls = {{
        {"Normal", 0}, {"Reserved", 1}, {"JTAG TCK input", 2},
    }};
    static constexpr std::array<Choice, 6> StateControls = {{
        {"Normal", 0},       {"Halt", 1},         {"System Reset", 2},
        {"Core Reset", 3},   {"Core Suspend", 4}, {"JTAG Interrupt", 5},
    }};
    static constexpr std::uint8_t StartupStateClock = 0x30;

    struct DeviceId
    {
        std::uint32_t raw = 0;
        std::uint16_t manufacturer = 0; ///< bits 1-11
        std::uint16_t partNumber = 0;   ///< bits 12-27
        std::uint8_t version = 0;       ///< bits 28-31
    };

    JtagConsole(TargetLink &link, ConnectRoad &road);

    /// The second IR byte: state control in the high nibble, clock control in the low one.
    static std::uint8_t stateClockByte(std::uint8_t state, std::uint8_t clock)
    {
        return std::uint8_t(state << 4 | clock);
    }

    std::optional<DeviceId> readDeviceId(std::uint8_t stateClock);
    std::optional<std::uint8_t> readXsfr(const std::string &address, Radix addressRadix);
    bool writeXsfr(const std::string &address, Radix addressRadix, const std::string &value,
                   Radix valueRadix);
    bool irScan(std::uint8_t instruction, std::uint8_t stateClock);
    /// The captured bits, or nothing when refused or failed.
    std::optional<std::uint32_t> drScan(const std::string &bits, const std::string &data,
                                        Radix dataRadix);
    /// The four reads of SFR 0xFF in order, or nothing when a step failed.
    std::optional<std::vector<std::uint8_t>> runStartupMacro();
    /// Disconnects when connected, then connects again.
    void resetJtag();

    bool deviceIdRead() const { return m_deviceIdRead; }

private:
    bool macroRead(std::uint8_t address, std::uint8_t *value);
    bool macroWrite(std::uint8_t address, std::uint8_t value);
    bool scan19(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t *out);
    std::optional<std::uint8_t> xsfrAddress(const std::string &text, Radix radix);

    TargetLink &m_link;
    ConnectRoad &m_road;
    bool m_deviceIdRead = false;
};

/// Text in the given radix, blanks around it ignored; nothing for an empty, bad or too large
/// number.
std::optional<std::uint32_t> parseConsoleNumber(const std::string &text, JtagConsole::Radix radix,
                                                std::uint32_t maximum);
std::string formatConsoleNumber(std::uint32_t value, JtagConsole::Radix radix);

} // namespace qm::adapter
