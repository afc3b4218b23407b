#pragma once

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace qm::sim::test {

using Bytes = std::vector<uint8_t>;

// The host end of the pty, opened raw as a real serial layer would.
class HostLine
{
public:
    explicit HostLine(const std::string &path)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd >= 0) {
            termios tio{};
            ::tcgetattr(m_fd, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~HostLine()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

    void send(const Bytes &b) { (void)!::write(m_fd, b.data(), b.size()); }

    // Reads until `count` bytes came or `timeoutMs` passed; then anything further that arrives
    // within `settleMs`, so an extra byte shows up.
    Bytes read(size_t count, int timeoutMs = 2000, int settleMs = 20)
    {
        Bytes out;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < count) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return out;
            readSome(out, int(left.count()));
        }
        readSome(out, settleMs);
        return out;
    }

    Bytes exchange(const Bytes &frame, size_t replySize, int timeoutMs = 2000)
    {
        send(frame);
        return read(replySize, timeoutMs);
    }

private:
    void readSome(Bytes &out, int waitMs)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return;
        uint8_t buf[512];
        ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n > 0)
            out.insert(out.end(), buf, buf + n);
    }

    int m_fd = -1;
};

} // namespace qm::sim::test
