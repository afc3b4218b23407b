#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qm::adapter {

// What the UART terminal keeps of the received bytes: the text form (the bytes as received)
// and the hex form ("%02X " each). A form feed empties the text form up to the last one.
class TerminalReceive
{
public:
    struct Update
    {
        bool clearDisplay = false; ///< text mode after a form feed
        std::string display;       ///< to append to the display
        std::string capture;       ///< the chosen form of the chunk, for the capture file
    };
    /// The hex display breaks its line after every HexBytesPerLine bytes: one line of
    /// megabytes would be laid out anew with every chunk. The hex text itself has no breaks.
    static constexpr std::size_t HexBytesPerLine = 16;

    Update receive(std::string_view chunk, bool hexMode);
    /// The whole display of a form, as after a switch of the format buttons.
    std::string display(bool hexMode) const;
    void clear();

    const std::string &text() const { return m_text; }
    const std::string &hex() const { return m_hex; }

private:
    std::string m_text;
    std::string m_hex;
    bool m_lastWasCr = false; // the display's last chunk ended in CR: a leading LF joins it
};

/// The display form of received text: CR LF, a lone CR and a lone LF each end one line ("\n").
/// `lastWasCr` carries a CR at the end of one chunk into the next.
std::string displayLines(std::string_view text, bool &lastWasCr);

/// The terminal's hex send: upper-cased, every "0X" removed, ',' and ';' as blanks; each piece
/// must be one or two hexadecimal digits. `badPiece` names the first that is not.
struct HexSend
{
    bool ok = false;
    std::vector<std::uint8_t> bytes;
    std::string badPiece;
};
HexSend parseHexSend(const std::string &text);
inline constexpr const char *InvalidHexByteText = "Invalid hex byte: %s";

// The bridge's UART configuration as the settings dialog edits it.
struct UartSettings
{
    std::uint32_t baud = 115200;
    int parity = 0;    ///< 0 None, 1 Even, 2 Odd, 3 Mark, 4 Space
    int flow = 0;      ///< 0 None, 1 RTS/CTS
    int dataBits = 8;  ///< 5 to 8
    int stopBits = 0;  ///< 0 one; 1 one and a half (5 data bits) or two
};
inline constexpr std::array<int, 15> UartBaudRates = {
    300, 600, 1200, 2400, 4800, 7200, 9600, 14400, 19200, 38400, 56000, 57600, 115200,
    128000, 230400};
UartSettings uartSettingsOf(const std::array<std::uint8_t, 8> &record);
std::array<std::uint8_t, 8> uartRecordOf(const UartSettings &settings);
/// The stop-bits choices for a data-bits index (bits - 5): "1.5" only for 5 data bits.
std::vector<std::string> stopBitChoices(int dataBitsIndex);

/// A default file name of the terminal ("receive_data.txt"): in the remembered download and
/// log folder, else in the home folder, never in the working folder.
std::string terminalFilePath(const std::string &name, const std::string &rememberedFolder);

// Where the file sender's bytes go: the bridge's buffered transmit.
class UartTransmitQueue
{
public:
    virtual ~UartTransmitQueue() = default;
    /// Appends to the transmit ring; 0 when it has no room. Any thread.
    virtual int queueBuffered(const std::uint8_t *data, std::size_t length) = 0;
    /// Waits until `length` bytes would be taken or timeoutMs passed; true when they would.
    virtual bool waitForRoom(std::size_t length, int timeoutMs) = 0;
};

// The terminal's file sender: a thread that queues the file one byte at a time and counts each
// byte taken. A full ring is waited on, never spun on; stop() ends the thread and joins it.
class FileSender
{
public:
    static constexpr int RoomWaitMs = 50;

    explicit FileSender(UartTransmitQueue &queue);
    ~FileSender();
    FileSender(const FileSender &) = delete;
    FileSender &operator=(const FileSender &) = delete;

    /// Starts sending; false when the thread could not be started (nothing is sent then).
    bool start(std::vector<std::uint8_t> bytes);
    /// Ends the thread (at once when it still sends) and joins it.
    void stop();
    /// Joins a thread that has sent everything or was stopped.
    void join();
    std::uint64_t sent() const { return m_sent.load(); }
    bool running() const { return m_thread.joinable(); }

private:
    void run();

    UartTransmitQueue &m_queue;
    std::vector<std::uint8_t> m_bytes;
    std::atomic<std::uint64_t> m_sent{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace qm::adapter
