#pragma once

#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qm::platform {

// A serial line opened raw through termios: 8N1, no CR/LF translation, no echo, no software flow
// control, optional RTS/CTS. Works on ttys, USB serial converters and pseudo-terminals.
// Not thread-safe; one owner uses it.
class SerialPort
{
public:
    enum class OpenError { None, NotFound, InUse, Other };

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    /// Opens exclusively (a second opener gets InUse) and clears DTR at once, so that opening
    /// does not reset an adapter that resets on DTR. The line settings are untouched until
    /// configure().
    Status open(const std::string &path);
    OpenError lastOpenError() const { return m_openError; }
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // The speed the line had when it was opened (0 when it is not a standard rate).
    uint32_t currentBaudRate() const;
    // Raw 8N1 at baud; handshake turns RTS/CTS flow control on.
    Status configure(uint32_t baud, bool handshake);
    uint32_t baudRate() const { return m_baud; }

    /// Writes all bytes, waiting at most timeoutMs for the line to take them. Returns the number
    /// written, which is short only on a time-out or an error.
    size_t write(const uint8_t *data, size_t length, int timeoutMs);

    // Bytes received and not yet taken, without waiting.
    size_t queued();
    /// Waits until at least count bytes are queued or timeoutMs has passed, blocking in poll()
    /// rather than spinning; returns the number queued then.
    size_t waitQueued(size_t count, int timeoutMs);
    // Takes up to n queued bytes; returns how many were taken.
    size_t take(uint8_t *buffer, size_t n);

    // Drops received (and, when asked, unsent) bytes.
    Status purge(bool receive, bool transmit);

    // Puts the read time-outs (VMIN, VTIME) back as open() found them; the owner calls it before
    // close() so that the next program gets the line as it was.
    Status restoreTimeouts();

    /// Sets or clears DTR. A pseudo-terminal has no modem lines and refuses the request; that is
    /// not a failure, and dtrSupported() then reads false.
    Status setDtr(bool high);
    bool dtrSupported() const { return m_dtrSupported; }

    // Whether a port exists at path: it opens, or it exists but another program holds it.
    static bool isAvailable(const std::string &path);

private:
    void pull();

    int m_fd = -1;
    uint32_t m_openBaud = 0;
    uint32_t m_baud = 0;
    bool m_dtrSupported = true;
    uint8_t m_savedVmin = 0; // read time-outs as open() found them
    uint8_t m_savedVtime = 0;
    OpenError m_openError = OpenError::None;
    std::vector<uint8_t> m_rx; // bytes read from the line but not yet taken
};

// COM port n maps to a device path; the profile can hold a path per port, and the default is
// /dev/ttyS<n-1>. The owner of the profile installs the mapping; returns the previous one.
using ComPortMapping = std::function<std::string(int port)>;
ComPortMapping setComPortMapping(ComPortMapping mapping);
std::string comPortDevicePath(int port);
std::string defaultComPortDevicePath(int port);

} // namespace qm::platform
