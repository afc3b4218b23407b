/*
 * Drives a serial line through non-blocking termios calls and maps COM port numbers to device
 * paths. open() locks the line and records its settings, configure() then makes it raw, and the
 * restore calls must come before close(), which discards the saved settings. Received bytes pass
 * from the kernel through pull() into m_rx, where queued() and waitQueued() count them and take()
 * removes them. DTR and RTS requests share setModemLine(), which tells the process-wide observer
 * before the device. The COM port mapping is process-wide as well and guarded by a mutex.
 */
#include "serial_port.h"

#include "platform/log.h"
#include "platform/profile_store.h"
#include "platform/system_error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace qm::platform {

namespace {

struct SpeedEntry
{
    uint32_t baud;
    speed_t speed;
};

constexpr SpeedEntry kSpeeds[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// On false, out is left unset, so the result must be checked before out is used.
bool toSpeed(uint32_t baud, speed_t &out)
{
    for (const auto &e : kSpeeds) {
        if (e.baud == baud) {
            out = e.speed;
            return true;
        }
    }
    return false;
}

uint32_t fromSpeed(speed_t speed)
{
    for (const auto &e : kSpeeds) {
        if (e.speed == speed)
            return e.baud;
    }
    return 0;
}

int64_t nowMs()
{
    using namespace std::chrono;
    // The steady clock keeps deadlines right when the system time is changed.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Reads errno when called, so it has to run before any cleanup that may overwrite it.
std::string errnoText(const std::string &what)
{
    return what + ": " + systemErrorText(errno);
}

std::atomic<ModemLineObserver *> s_modemLineObserver{nullptr};

} // namespace

ModemLineObserver *installModemLineObserver(ModemLineObserver *observer)
{
    return s_modemLineObserver.exchange(observer);
}

SerialPort::SerialPort() = default;

SerialPort::~SerialPort()
{
    close();
}

Status SerialPort::open(const std::string &path)
{
    close();
    m_openError = OpenError::None;
    // O_NOCTTY keeps the line from becoming the controlling terminal, O_NONBLOCK keeps the open
    // from waiting for carrier, and O_CLOEXEC closes the descriptor in programs started by exec.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A refused permission counts as InUse, just as isAvailable() takes it for an existing
        // port.
        m_openError = errno == ENOENT || errno == ENXIO || errno == ENODEV
                          ? OpenError::NotFound
                          : (errno == EACCES || errno == EBUSY ? OpenError::InUse
                                                               : OpenError::Other);
        return makeError(errnoText("cannot open " + path));
    }
    // Serial ports are not shared: a second program on the same line would steal replies.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_openError = OpenError::InUse;
        ::close(fd);
        return makeError(path + " is in use");
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        m_openError = OpenError::Other;
        Error e = makeError(errnoText(path + " is not a terminal"));
        ::close(fd);
        return e;
    }
    // m_fd is set only after the lock and the terminal check succeed, so a failed open leaves the
    // port closed.
    m_fd = fd;
    m_path = path;
    m_savedSettings = std::make_unique<termios>(tio);
    m_openBaud = fromSpeed(cfgetospeed(&tio));
    m_savedVmin = tio.c_cc[VMIN];
    m_savedVtime = tio.c_cc[VTIME];
    m_dtrSupported = true;
    m_rx.clear();
    // Opening raises DTR on most drivers; drop it at once so the adapter is not reset.
    (void)setDtr(false);
    return Ok{};
}

void SerialPort::close()
{
    // A repeated call does nothing, which lets open() and the destructor call this
    // unconditionally.
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    m_savedSettings.reset();
    m_rx.clear();
}

uint32_t SerialPort::currentBaudRate() const
{
    return m_openBaud;
}

Status SerialPort::configure(uint32_t baud, bool handshake)
{
    if (m_fd < 0)
        return makeError("port is not open");
    speed_t speed;
    if (!toSpeed(baud, speed))
        return makeError("unsupported baud rate " + std::to_string(baud));
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return makeError(errnoText("tcgetattr"));
    // Raw: no CR/LF translation, no echo, no signals, no XON/XOFF, 8 bits, no parity.
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CRTSCTS is cleared first so that handshake off also undoes an earlier on. Without HUPCL the
    // last close does not drop the modem lines.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    // CLOCAL ignores the carrier line, so a device that does not drive it can still be used.
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    if (handshake)
        tio.c_cflag |= CRTSCTS;
    // With both at 0 a read never waits for bytes; waiting is done by poll() in waitQueued().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return makeError(errnoText("tcsetattr"));
    m_baud = baud;
    return Ok{};
}

size_t SerialPort::write(const uint8_t *data, size_t length, int timeoutMs)
{
    if (m_fd < 0)
        return 0;
    size_t done = 0;
    // One deadline covers the whole transfer: with 250 ms allowed and 100 already spent, the next
    // poll() waits at most 150.
    const int64_t end = nowMs() + timeoutMs;
    while (done < length) {
        ssize_t w = ::write(m_fd, data + done, length - done);
        if (w > 0) {
            done += size_t(w);
            continue;
        }
        // A full output queue or an interrupted call goes on to the wait below; other errors end
        // the write with the count reached so far.
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            log::debug("serial", errnoText("write"));
            break;
        }
        const int64_t left = end - nowMs();
        if (left <= 0)
            break;
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, int(left));
    }
    return done;
}

void SerialPort::pull()
{
    uint8_t buf[4096];
    for (;;) {
        ssize_t r = ::read(m_fd, buf, sizeof buf);
        if (r > 0) {
            m_rx.insert(m_rx.end(), buf, buf + r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        // After configure() an empty queue may also read as 0, because VMIN and VTIME are 0.
        break; // EAGAIN: nothing more; 0 or EIO: the other side is gone
    }
}

size_t SerialPort::queued()
{
    if (m_fd < 0)
        return 0;
    pull();
    return m_rx.size();
}

size_t SerialPort::waitQueued(size_t count, int timeoutMs)
{
    if (m_fd < 0)
        return 0;
    const int64_t end = nowMs() + timeoutMs;
    // Draining before the first wait lets bytes that are already there count even with a time-out
    // of 0.
    pull();
    while (m_rx.size() < count) {
        const int64_t left = end - nowMs();
        if (left <= 0)
            break;
        pollfd p{m_fd, POLLIN, 0};
        int r = ::poll(&p, 1, int(left));
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL)))
            break;
        // POLLIN beside POLLHUP means there are still bytes to read, so the pause is skipped. With
        // 3 ms left the pause lasts 3 ms, with 100 left it lasts 5.
        if (r > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN)) {
            // A pty whose other side is closed reports a hang-up for ever; do not spin on it.
            ::poll(nullptr, 0, int(std::min<int64_t>(left, 5)));
        }
        pull();
    }
    return m_rx.size();
}

size_t SerialPort::take(uint8_t *buffer, size_t n)
{
    // Works on m_rx alone, without reading the device: asked for 8 with 5 queued, it takes 5.
    const size_t k = std::min(n, m_rx.size());
    std::memcpy(buffer, m_rx.data(), k);
    m_rx.erase(m_rx.begin(), m_rx.begin() + ptrdiff_t(k));
    return k;
}

Status SerialPort::purge(bool receive, bool transmit)
{
    if (m_fd < 0)
        return makeError("port is not open");
    if (receive) {
        m_rx.clear();
        pull(); // bytes already in the kernel's queue are stale too
        m_rx.clear();
    }
    int which = receive && transmit ? TCIOFLUSH : (receive ? TCIFLUSH : TCOFLUSH);
    // With neither direction asked for, the choice above falls to TCOFLUSH, so this return must
    // come before tcflush().
    if (!receive && !transmit)
        return Ok{};
    if (::tcflush(m_fd, which) != 0)
        return makeError(errnoText("tcflush"));
    return Ok{};
}

Status SerialPort::restoreTimeouts()
{
    if (m_fd < 0)
        return makeError("port is not open");
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return makeError(errnoText("tcgetattr"));
    // Only these two fields change in the settings just read, so the speed and framing set by
    // configure() stay.
    tio.c_cc[VMIN] = m_savedVmin;
    tio.c_cc[VTIME] = m_savedVtime;
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return makeError(errnoText("tcsetattr"));
    return Ok{};
}

Status SerialPort::restoreSettings()
{
    if (m_fd < 0 || !m_savedSettings)
        return makeError("port is not open");
    if (::tcsetattr(m_fd, TCSANOW, m_savedSettings.get()) != 0)
        return makeError(errnoText("tcsetattr"));
    return Ok{};
}

Status SerialPort::setModemLine(ModemLine line, bool high)
{
    if (m_fd < 0)
        return makeError("port is not open");
    // Loaded once into a local, so an observer removed between the test and the call cannot turn
    // the pointer null.
    if (ModemLineObserver *observer = s_modemLineObserver.load())
        observer->lineRequested(m_path, line, high);
    int bits = line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
    // TIOCMBIS and TIOCMBIC touch only the given bit, so changing DTR leaves RTS alone.
    if (::ioctl(m_fd, high ? TIOCMBIS : TIOCMBIC, &bits) == 0)
        return Ok{};
    if (errno == EINVAL || errno == ENOTTY) {
        // A refused RTS request clears this too; it stays false until the next open().
        m_dtrSupported = false; // a pseudo-terminal: no modem lines
        return Ok{};
    }
    return makeError(errnoText(line == ModemLine::Dtr ? "DTR" : "RTS"));
}

Status SerialPort::setDtr(bool high)
{
    return setModemLine(ModemLine::Dtr, high);
}

Status SerialPort::setRts(bool high)
{
    return setModemLine(ModemLine::Rts, high);
}

// Does not try the flock() lock, so a port locked by a SerialPort still opens here and counts as
// present.
bool SerialPort::isAvailable(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EBUSY;
    ::close(fd);
    return true;
}

static std::mutex s_mapMutex;

// Callers must hold s_mapMutex while they use the returned reference.
static ComPortMapping &mapping()
{
    static ComPortMapping m;
    return m;
}

ComPortMapping setComPortMapping(ComPortMapping m)
{
    std::lock_guard lock(s_mapMutex);
    // After the swap m holds the previous mapping, which is what the caller gets back.
    std::swap(mapping(), m);
    return m;
}

std::string defaultComPortDevicePath(int port)
{
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::string comPortDevicePath(int port)
{
    // Copied under the lock but called outside it, so a mapping that itself calls back into these
    // functions does not deadlock.
    ComPortMapping m;
    {
        std::lock_guard lock(s_mapMutex);
        m = mapping();
    }
    if (m) {
        std::string path = m(port);
        if (!path.empty())
            return path;
    }
    return defaultComPortDevicePath(port);
}

ComPortMapping profileComPortMapping(std::shared_ptr<const ProfileStore> store)
{
    // The lambda shares ownership of the store, keeping it alive as long as any copy of the
    // mapping exists. Port 3 looks up "COM3" and falls back to /dev/ttyS2.
    return [store = std::move(store)](int port) {
        const std::string path
            = store->GetProfileString("COM Ports", "COM" + std::to_string(port), {});
        return path.empty() ? defaultComPortDevicePath(port) : path;
    };
}

} // namespace qm::platform
