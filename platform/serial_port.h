#pragma once

#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct termios;

namespace qm::platform {

class ProfileStore;

enum class ModemLine { Dtr, Rts };

// Told of every DTR and RTS request made on an open port, whether or not the device honours it.
// A pseudo-terminal carries no modem lines, so a test installs one to hand the simulated adapter
// its DTR. Called on the thread that made the request, before the device is asked.
class ModemLineObserver
{
public:
    virtual ~ModemLineObserver() = default;
    virtual void lineRequested(const std::string &path, ModemLine line, bool high) = 0;
};

/// Installs the observer (not owned; nullptr removes it) and returns the previous one.
ModemLineObserver *installModemLineObserver(ModemLineObserver *observer);

// A serial line opened raw through termios: 8N1, no CR/LF translation, no echo, no software flow
// control, optional RTS/CTS. Works on ttys, USB serial converters and pseudo-terminals.
// Not thread-safe; one owner uses it.
class SerialPort
{
public:
    enum class OpenError { None, NotFound, InUse, Other };

    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    /// Opens exclusively (a second opener gets InUse) and clears DTR at once, so that opening
    /// does not reset an adapter that resets on DTR. The line settings are untouched until
    /// configure(); the whole set found here is kept for restoreSettings().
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
    // Puts every line setting (speed, framing, flow control, time-outs) back as open() found it.
    Status restoreSettings();

    /// Sets or clears DTR. A pseudo-terminal has no modem lines and refuses the request; that is
    /// not a failure, and dtrSupported() then reads false.
    Status setDtr(bool high);
    bool dtrSupported() const { return m_dtrSupported; }
    /// Sets or clears RTS; a pseudo-terminal's refusal is no failure, as with setDtr().
    Status setRts(bool high);
    const std::string &path() const { return m_path; }

    // Whether a port exists at path: it opens, or it exists but another program holds it.
    static bool isAvailable(const std::string &path);

private:
    void pull();
    Status setModemLine(ModemLine line, bool high);

    int m_fd = -1;
    std::string m_path;
    uint32_t m_openBaud = 0;
    uint32_t m_baud = 0;
    bool m_dtrSupported = true;
    uint8_t m_savedVmin = 0; // read time-outs as open() found them
    uint8_t m_savedVtime = 0;
    std::unique_ptr<::termios> m_savedSettings; // every setting as open() found it
    OpenError m_openError = OpenError::None;
    std::vector<uint8_t> m_rx; // bytes read from the line but not yet taken
};

// COM port n maps to a device path; the profile can hold a path per port, and the default is
// /dev/ttyS<n-1>. The owner of the profile installs the mapping; returns the previous one.
using ComPortMapping = std::function<std::string(int port)>;
ComPortMapping setComPortMapping(ComPortMapping mapping);
std::string comPortDevicePath(int port);
std::string defaultComPortDevicePath(int port);
/// The mapping a program's settings file holds: its section "COM Ports" names a path per port
/// ("COM1=/dev/pts/7"); a port without an entry keeps the default path.
ComPortMapping profileComPortMapping(std::shared_ptr<const ProfileStore> store);

} // namespace qm::platform
