/*
 * Turns typed text and one fixed sequence into JTAG instruction and data scans. Instruction scans
 * are built here as raw frames and sent through m_link.board, while data scans and SFR access go
 * through m_link.protocol. A data scan works on the register chosen by the instruction loaded
 * before it, so irScan has to come first. Typed XSFR access also needs one successful
 * readDeviceId, remembered in m_deviceIdRead. A refused input or failed scan shows a message box
 * and gives the caller an empty or false result.
 */
#include "jtag_console.h"

#include "adapter/connect_road.h"
#include "adapter/frames.h"
#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "platform/message_box.h"

#include <charconv>

namespace qm::adapter {

namespace j = wire::jtag;

constexpr uint8_t kIrIdCode = 0x04;
constexpr uint8_t kIrXsfr = 0x01;

namespace {

void box(const std::string &text)
{
    platform::ShowMessage(text);
}

int baseOf(JtagConsole::Radix radix)
{
    switch (radix) {
    case JtagConsole::Radix::Hex:
        return 16;
    case JtagConsole::Radix::Decimal:
        return 10;
    case JtagConsole::Radix::Binary:
        return 2;
    }
    // Reached only by a value outside the three enumerators; such a value counts as hex.
    return 16;
}

// The first byte is the lowest: {0x34, 0x12} with count 2 gives 0x1234. Bytes past the fourth are
// ignored, which keeps the shift below 32.
uint32_t littleEndian(const uint8_t *bytes, unsigned count)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < count && i < 4; ++i)
        v |= uint32_t(bytes[i]) << (8 * i);
    return v;
}

} // namespace

std::optional<uint32_t> parseConsoleNumber(const std::string &text, JtagConsole::Radix radix,
                                           uint32_t maximum)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = text.find_last_not_of(" \t");
    const char *begin = text.data() + first;
    const char *end = text.data() + last + 1;
    uint64_t value = 0;
    // from_chars skips no blanks, hence the trimming above, and takes no 0x prefix: "0x10" stops
    // at the x, so ptr differs from end and the text is refused. Parsing into 64 bits lets a
    // number just over 32 bits fail the maximum test instead of wrapping.
    const auto [ptr, ec] = std::from_chars(begin, end, value, baseOf(radix));
    if (ec != std::errc() || ptr != end || value > maximum)
        return std::nullopt;
    return uint32_t(value);
}

std::string formatConsoleNumber(uint32_t value, JtagConsole::Radix radix)
{
    // The longest result is 32 binary digits, so the conversion can't run out of room and its
    // error code needs no check.
    char text[40] = {};
    const auto [ptr, ec] = std::to_chars(text, text + sizeof text - 1, value, baseOf(radix));
    (void)ec;
    std::string out(text, ptr);
    // to_chars writes hex letters in lower case.
    if (radix == JtagConsole::Radix::Hex) {
        for (char &c : out)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Both references are borrowed, so the link and the road must outlive the console.
JtagConsole::JtagConsole(TargetLink &link, ConnectRoad &road)
    : m_link(link)
    , m_road(road)
{ }

// Makes two exchanges, a setup frame answered by one byte and then the instruction and state/clock
// bytes answered by two. Each starts with a purge, so that a stale byte isn't taken for its reply.
bool JtagConsole::irScan(uint8_t instruction, uint8_t stateClock)
{
    CBoardIF &board = m_link.board;
    const Frame setup = frames::counted(j::IrScanSetup, {16, 0});
    uint8_t ignored = 0;
    if (board.PurgeReceive() < 0 || board.Write(setup.size(), setup.data()) < 0
        || board.ReadReply(&ignored, 1) != status::Ok) {
        box("IRSCAN setup command failed");
        return false;
    }
    const uint8_t data[2] = {instruction, stateClock};
    const Frame scan = frames::jtagScanData(data, 2);
    uint8_t out[2] = {};
    if (board.PurgeReceive() < 0 || board.Write(scan.size(), scan.data()) < 0
        || board.ReadReply(out, 2) != status::Ok) {
        box("IRSCAN data command failed");
        return false;
    }
    return true;
}

std::optional<JtagConsole::DeviceId> JtagConsole::readDeviceId(uint8_t stateClock)
{
    if (!irScan(kIrIdCode, stateClock))
        return std::nullopt;
    // Zeros are shifted in only to push the 32 ID bits out.
    const uint8_t in[4] = {};
    uint8_t out[4] = {};
    if (m_link.protocol.JtagDrScan(32, in, out) != status::Ok) {
        box("DRSCAN data command failed");
        return std::nullopt;
    }
    DeviceId id;
    // Bytes 67 45 23 31 give raw 0x31234567, which splits into manufacturer 0x2B3, part number
    // 0x1234 and version 3.
    id.raw = littleEndian(out, 4);
    id.manufacturer = uint16_t(id.raw >> 1 & 0x7FF);
    id.partNumber = uint16_t(id.raw >> 12 & 0xFFFF);
    id.version = uint8_t(id.raw >> 28);
    // Set only after both scans succeeded; this is what lets xsfrAddress accept addresses.
    m_deviceIdRead = true;
    return id;
}

// Blank text is tested apart from the parse, which gives nothing for blank and bad input alike, so
// that each case gets its own message.
std::optional<uint8_t> JtagConsole::xsfrAddress(const std::string &text, Radix radix)
{
    if (!m_deviceIdRead) {
        box("Please perform 'Read Device ID' for correct XSFR operation!\n");
        return std::nullopt;
    }
    if (text.find_first_not_of(" \t") == std::string::npos) {
        box("SFR address required!\n");
        return std::nullopt;
    }
    const auto address = parseConsoleNumber(text, radix, 0xFF);
    if (!address)
        box("SFR address must be a number from 0 to 255!");
    return address ? std::optional<uint8_t>(uint8_t(*address)) : std::nullopt;
}

std::optional<uint8_t> JtagConsole::readXsfr(const std::string &address, Radix addressRadix)
{
    const auto sfr = xsfrAddress(address, addressRadix);
    if (!sfr)
        return std::nullopt;
    uint8_t value = 0;
    if (m_link.protocol.JtagReadSfrByScan(*sfr, &value) != status::Ok) {
        box("XSFR read failed!");
        return std::nullopt;
    }
    return value;
}

bool JtagConsole::writeXsfr(const std::string &address, Radix addressRadix,
                            const std::string &value, Radix valueRadix)
{
    const auto sfr = xsfrAddress(address, addressRadix);
    if (!sfr)
        return false;
    // Address and value are both checked before anything is written to the target.
    if (value.find_first_not_of(" \t") == std::string::npos) {
        box("SFR value required!\n");
        return false;
    }
    const auto v = parseConsoleNumber(value, valueRadix, 0xFF);
    if (!v) {
        box("SFR value must be a number from 0 to 255!");
        return false;
    }
    if (m_link.protocol.JtagWriteSfrByScan(*sfr, uint8_t(*v)) != status::Ok) {
        box("XSFR write failed!");
        return false;
    }
    return true;
}

std::optional<uint32_t> JtagConsole::drScan(const std::string &bits, const std::string &data,
                                            Radix dataRadix)
{
    if (bits.find_first_not_of(" \t") == std::string::npos) {
        box("Scanbits required!\n");
        return std::nullopt;
    }
    // The shift holds 32 bits; a longer count would run past it.
    const auto count = parseConsoleNumber(bits, Radix::Decimal, 0xFFFFFFFFu);
    // The count is read as decimal whatever dataRadix says. Zero is refused here as well as
    // anything above 32.
    if (!count || *count < 1 || *count > 32) {
        box("Scanbits must be 1 to 32!");
        return std::nullopt;
    }
    if (data.find_first_not_of(" \t") == std::string::npos) {
        box("DRSCAN data required!\n");
        return std::nullopt;
    }
    // The largest value of count bits, used both as the input limit and as the result mask: 5 bits
    // give 31. A count of 32 is handled apart because shifting a 32-bit value by 32 is undefined.
    const uint32_t top = *count == 32 ? 0xFFFFFFFFu : (1u << *count) - 1;
    const auto value = parseConsoleNumber(data, dataRadix, top);
    if (!value) {
        box("DRSCAN data must be a number that fits in " + std::to_string(*count) + " bits!");
        return std::nullopt;
    }
    // Lowest byte first, matching littleEndian on the way back: 0x1234 is sent as 34 12 00 00.
    const uint8_t in[4] = {uint8_t(*value), uint8_t(*value >> 8), uint8_t(*value >> 16),
                           uint8_t(*value >> 24)};
    uint8_t out[4] = {};
    if (m_link.protocol.JtagDrScan(uint8_t(*count), in, out) != status::Ok) {
        box("DRSCAN data command failed");
        return std::nullopt;
    }
    // Clears whatever lies above the scanned bits.
    return littleEndian(out, 4) & top;
}

// Nineteen bits span three bytes, with only three bits left for b2. The caller's buffer needs room
// for at least three bytes.
bool JtagConsole::scan19(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t *out)
{
    const uint8_t in[3] = {b0, b1, b2};
    if (m_link.protocol.JtagDrScan(19, in, out) == status::Ok)
        return true;
    box("DRSCAN data command failed");
    return false;
}

// The first scan sends the address with 2 in the third byte; the second sends zeros to bring the
// answer out, overwriting the first capture. The value sits one bit up, in bits 1 to 8: out bytes
// 4B 01 give 0x80 | 0x25 = 0xA5. On failure *value is left alone.
bool JtagConsole::macroRead(uint8_t address, uint8_t *value)
{
    uint8_t out[4] = {};
    if (!irScan(kIrXsfr, StartupStateClock) || !scan19(address, 0, 2, out)
        || !scan19(0, 0, 0, out))
        return false;
    *value = uint8_t(out[1] << 7 | out[0] >> 1);
    return true;
}

bool JtagConsole::macroWrite(uint8_t address, uint8_t value)
{
    uint8_t out[4] = {};
    if (!irScan(kIrXsfr, StartupStateClock))
        return false;
    // Address and value stay the same over three scans while the lowest bit of the third byte goes
    // 0, 1, 0.
    for (uint8_t strobe : {0, 1, 0}) {
        if (!scan19(address, value, strobe, out))
            return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> JtagConsole::runStartupMacro()
{
    constexpr uint8_t sfr = 0xFF;
    std::vector<uint8_t> reads(4);
    // The || chain runs the steps strictly left to right and stops at the first failure, in which
    // case no partial reads are returned. It bypasses xsfrAddress, so no device ID has to be read
    // beforehand.
    if (!irScan(kIrIdCode, StartupStateClock) || !macroRead(sfr, &reads[0])
        || !macroRead(sfr, &reads[1]) || !macroWrite(sfr, 0xDE) || !macroWrite(sfr, 0xAD)
        || !macroRead(sfr, &reads[2]) || !macroRead(sfr, &reads[3])
        || !irScan(kIrIdCode, StartupStateClock))
        return std::nullopt;
    return reads;
}

void JtagConsole::resetJtag()
{
    if (m_link.state.connected)
        m_road.SetConnected(false);
    m_road.SetConnected(true);
}

} // namespace qm::adapter
