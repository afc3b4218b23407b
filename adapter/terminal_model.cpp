/*
 * Holds the terminal's logic apart from its windows: received bytes become display and capture
 * text, typed hex becomes bytes, and UART settings are converted to and from an 8-byte record.
 * TerminalReceive keeps a text and a hex form side by side, so the display can be rebuilt in
 * either format. FileSender feeds a file into the transmit queue from its own thread, sharing a
 * stop flag and a sent counter with the caller.
 */
#include "terminal_model.h"

#include "adapter/console_text.h"
#include "platform/log.h"

#include <cstdlib>
#include <filesystem>
#include <span>
#include <system_error>

namespace qm::adapter {

namespace {

// A view without a copy, usable only while the text behind it lives.
std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Expects a character that isHexDigit accepts, hence upper case: 'B' gives 1 + 10 = 11.
int hexValue(char c)
{
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

constexpr std::size_t kHexCharsPerByte = 3; // "%02X "

// The hex display of `hex` ("%02X " per byte), whose first byte is received byte `before`.
std::string hexDisplay(std::string_view hex, std::size_t before)
{
    std::string out;
    out.reserve(hex.size() + hex.size() / (kHexCharsPerByte * TerminalReceive::HexBytesPerLine)
                + 1);
    for (std::size_t i = 0; i < hex.size(); i += kHexCharsPerByte) {
        out.append(hex.substr(i, kHexCharsPerByte));
        // Counting from the bytes already shown keeps the breaks in step across chunks: with 14
        // bytes before, a chunk of three gets its break after the second.
        if (++before % TerminalReceive::HexBytesPerLine == 0)
            out += '\n';
    }
    return out;
}

} // namespace

// A CR is written as a line end at once, without waiting to see whether an LF follows. The chunks
// "a\r" and "\nb" therefore give "a\n" and "b".
std::string displayLines(std::string_view text, bool &lastWasCr)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n' && lastWasCr) {
            // Clearing the flag makes a second LF count as a line of its own, so CR LF LF gives
            // two line ends.
            lastWasCr = false; // the LF of a CR LF: the CR already ended the line
            continue;
        }
        lastWasCr = c == '\r';
        out += c == '\r' ? '\n' : c;
    }
    return out;
}

TerminalReceive::Update TerminalReceive::receive(std::string_view chunk, bool hexMode)
{
    Update update;
    const std::string hex = receiveText(bytesOf(chunk));
    update.capture = hexMode ? hex : std::string(chunk);
    std::string_view text = chunk;
    // Only the text after the last form feed is kept: "old\fnew" leaves "new" in the text form,
    // while the capture and the hex form still get the whole chunk.
    if (const auto feed = chunk.rfind('\f'); feed != std::string_view::npos) {
        m_text.clear();
        text = chunk.substr(feed + 1);
        if (!hexMode) {
            update.clearDisplay = true;
            m_lastWasCr = false;
        }
    }
    m_text += text;
    update.display = hexMode ? hexDisplay(hex, m_hex.size() / kHexCharsPerByte)
                             : displayLines(text, m_lastWasCr);
    // Added after the display is made, because the size of m_hex there gives the number of bytes
    // before this chunk.
    m_hex += hex;
    return update;
}

std::string TerminalReceive::display(bool hexMode) const
{
    if (hexMode)
        return hexDisplay(m_hex, 0);
    // A local flag is enough, since the kept text is converted from its beginning.
    bool lastWasCr = false;
    return displayLines(m_text, lastWasCr);
}

void TerminalReceive::clear()
{
    m_text.clear();
    m_hex.clear();
    m_lastWasCr = false;
}

// "0x1f,2" becomes "1F 2" and then the bytes 1F and 02. Empty or blank text is accepted and gives
// no bytes.
HexSend parseHexSend(const std::string &text)
{
    std::string upper;
    upper.reserve(text.size());
    for (const char c : text)
        upper += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    std::string cleaned;
    for (size_t i = 0; i < upper.size(); ++i) {
        if (upper[i] == '0' && i + 1 < upper.size() && upper[i + 1] == 'X') {
            ++i;
            continue;
        }
        cleaned += (upper[i] == ',' || upper[i] == ';') ? ' ' : upper[i];
    }
    HexSend out;
    size_t at = 0;
    while (at < cleaned.size()) {
        const size_t begin = cleaned.find_first_not_of(" \t\r\n", at);
        if (begin == std::string::npos)
            break;
        size_t end = cleaned.find_first_of(" \t\r\n", begin);
        if (end == std::string::npos)
            end = cleaned.size();
        const std::string piece = cleaned.substr(begin, end - begin);
        at = end;
        // A piece starts at a character that is not blank, so piece[0] exists.
        if (piece.size() > 2 || !isHexDigit(piece[0])
            || (piece.size() == 2 && !isHexDigit(piece[1]))) {
            out.badPiece = piece;
            // One bad piece discards the bytes before it too, so a partial send cannot slip
            // through. The piece is reported in its upper-cased form.
            out.bytes.clear();
            return out;
        }
        int value = hexValue(piece[0]);
        if (piece.size() == 2)
            value = value * 16 + hexValue(piece[1]);
        out.bytes.push_back(std::uint8_t(value));
    }
    out.ok = true;
    return out;
}

UartSettings uartSettingsOf(const std::array<std::uint8_t, 8> &r)
{
    UartSettings s;
    // The baud rate is stored low byte first: 115200 is 0x0001C200, so r starts 00 C2 01 00.
    // Widening before the shift keeps the top byte out of int's sign bit.
    s.baud = std::uint32_t(r[0]) | std::uint32_t(r[1]) << 8 | std::uint32_t(r[2]) << 16
             | std::uint32_t(r[3]) << 24;
    s.parity = r[4];
    s.flow = r[5];
    s.dataBits = r[6];
    s.stopBits = r[7];
    return s;
}

// The inverse of uartSettingsOf. The int fields keep only their low byte, which is enough for the
// ranges documented in UartSettings.
std::array<std::uint8_t, 8> uartRecordOf(const UartSettings &s)
{
    return {std::uint8_t(s.baud), std::uint8_t(s.baud >> 8), std::uint8_t(s.baud >> 16),
            std::uint8_t(s.baud >> 24), std::uint8_t(s.parity), std::uint8_t(s.flow),
            std::uint8_t(s.dataBits), std::uint8_t(s.stopBits)};
}

std::vector<std::string> stopBitChoices(int dataBitsIndex)
{
    return {"1", dataBitsIndex == 0 ? "1.5" : "2"};
}

std::string terminalFilePath(const std::string &name, const std::string &rememberedFolder)
{
    std::filesystem::path folder = rememberedFolder;
    if (folder.empty()) {
        const char *home = std::getenv("HOME");
        // An unset and an empty HOME both fall back to the root, which keeps the folder from being
        // relative.
        folder = home && *home ? std::filesystem::path(home) : std::filesystem::path("/");
    }
    return (folder / name).string();
}

// The queue is held by reference and used by the thread, so it must outlive the sender.
FileSender::FileSender(UartTransmitQueue &queue)
    : m_queue(queue)
{ }

FileSender::~FileSender()
{
    stop();
}

bool FileSender::start(std::vector<std::uint8_t> bytes)
{
    // The old thread must end first: it reads m_bytes, and assigning over a joinable std::thread
    // would terminate the program. It also sets m_stop, so the flag is cleared afterwards.
    stop();
    m_bytes = std::move(bytes);
    m_sent = 0;
    m_stop = false;
    try {
        m_thread = std::thread(&FileSender::run, this);
    } catch (const std::system_error &e) {
        log::error("uart", std::string("cannot start the file sender: ") + e.what());
        return false;
    }
    return true;
}

// A thread waiting for room notices the flag when its wait returns, normally within RoomWaitMs.
void FileSender::stop()
{
    m_stop = true;
    join();
}

// Without a stop request this blocks until the whole file is queued. A finished thread stays
// joinable, so running() remains true until this has been called.
void FileSender::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void FileSender::run()
{
    size_t next = 0;
    while (next < m_bytes.size() && !m_stop.load()) {
        // Moves on only when the queue took the byte, so a full ring delays a byte but does not
        // lose it. The result of the wait below is not needed, as the loop simply tries again.
        if (m_queue.queueBuffered(&m_bytes[next], 1)) {
            ++next;
            m_sent = next;
            continue;
        }
        // A full ring: the transmit thread says when it has freed room.
        m_queue.waitForRoom(1, RoomWaitMs);
    }
}

} // namespace qm::adapter
