/*
 * Runs a simulated adapter behind the master end of a pseudo-terminal, on one background thread.
 * Each round waits briefly for input, hands what arrived to the adapter, queues the replies with a
 * due time, sends those that are due and lets a running target execute a slice of instructions.
 * The mutex covers the adapter and the reply queue and is released around the wait, which is when
 * with() and setDtr() get their turn. The path is known only after start() has succeeded.
 */
#include "sim/pty_server.h"

#include "platform/log.h"
#include "platform/system_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace qm::sim {

namespace {
const char *kLog = "sim";
constexpr int kIdlePollMs = 5;
constexpr int kRunBudget = 2000; // instructions per loop while the target runs
} // namespace

PtyServer::PtyServer(uint8_t familyCode) : m_adapter(Personality::Serial, familyCode) {}

PtyServer::~PtyServer()
{
    stop();
}

Status PtyServer::start()
{
    // Starting a running server changes nothing and succeeds. After stop() the thread is no longer
    // joinable, so a new start() opens a fresh terminal.
    if (m_thread.joinable())
        return Ok{};
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return makeError("cannot open a pseudo-terminal: " + platform::systemErrorText(errno));
    // Raw both ways: every byte value is data, nothing is echoed or translated.
    termios tio{};
    if (::tcgetattr(master, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(master, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // The descriptors and the stop flag are set before the thread exists, because serve() reads
    // them without taking the mutex.
    m_master = master;
    m_slaveKeep = slave;
    m_slavePath = name;
    m_stop = false;
    m_thread = std::thread([this] { serve(); });
    log::info(kLog, "serial adapter on " + m_slavePath);
    return Ok{};
}

void PtyServer::stop()
{
    // The thread is joined before the descriptors are closed, since it polls and writes the
    // master. Setting them to -1 lets the destructor call this again after an explicit stop.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
    m_master = m_slaveKeep = -1;
}

void PtyServer::setDtr(bool high)
{
    std::lock_guard lock(m_mutex);
    // Only the change from low to high counts; repeated high reports do nothing. Replies still
    // queued from before the restart are discarded.
    if (high && !m_dtr) {
        m_adapter.resetToBootloader();
        m_pending.clear();
    }
    m_dtr = high;
}

// Runs with the mutex held by serve(). The master is non-blocking, so a full line gives short
// writes or EAGAIN; it retries in 10 ms waits and gives up on the rest after two seconds.
void PtyServer::writeAll(const std::vector<uint8_t> &bytes)
{
    size_t done = 0;
    auto deadline = Clock::now() + std::chrono::seconds(2);
    while (done < bytes.size() && Clock::now() < deadline) {
        ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            log::warning(kLog, "pty write failed: " + platform::systemErrorText(errno));
            return;
        }
        pollfd p{m_master, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    m_bytesSent += done;
}

void PtyServer::serve()
{
    std::vector<uint8_t> buffer(4096);
    bool dead = false;
    while (!m_stop) {
        bool running;
        int timeout = kIdlePollMs;
        {
            std::lock_guard lock(m_mutex);
            running = m_adapter.mode() == AdapterMode::Firmware && !m_adapter.target().halted();
            if (!m_pending.empty()) {
                auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                    m_pending.front().due - Clock::now());
                // Waits no longer than the first queued reply allows: due in 2 ms gives 2, overdue
                // gives 0, due in 50 ms stays at the idle 5.
                timeout = std::max(0, std::min<int>(timeout, int(wait.count())));
            }
        }
        if (running)
            timeout = std::min(timeout, 1); // run the core, but leave the host a processor
        pollfd p{m_master, POLLIN, 0};
        int ready = ::poll(&p, 1, dead ? kIdlePollMs : timeout);
        std::lock_guard lock(m_mutex);
        if (!dead && ready > 0 && (p.revents & POLLIN)) {
            ssize_t n = ::read(m_master, buffer.data(), buffer.size());
            if (n > 0) {
                m_lastInput = Clock::now();
                for (Reply &r : m_adapter.receive(buffer.data(), size_t(n))) {
                    // A reply delayed by 50 ms followed by one without delay leaves both due at
                    // the same moment.
                    Clock::time_point due = Clock::now() + std::chrono::milliseconds(r.delayMs);
                    // Answers keep their order even when one of them is late.
                    if (!m_pending.empty() && m_pending.back().due > due)
                        due = m_pending.back().due;
                    m_pending.push_back({due, std::move(r.bytes)});
                }
            }
        }
        while (!dead && !m_pending.empty() && m_pending.front().due <= Clock::now()) {
            writeAll(m_pending.front().bytes);
            m_pending.pop_front();
        }
        if (m_adapter.hasPartialInput()) {
            // The limit measures silence, as every read renews m_lastInput. With the default of
            // 500 ms, block data may pause for 5000 ms.
            int limit = m_partialTimeoutMs * (m_adapter.awaitingData() ? 10 : 1);
            if (Clock::now() - m_lastInput > std::chrono::milliseconds(limit))
                m_adapter.dropPartialInput();
        }
        if (running)
            m_adapter.tick(kRunBudget);
        // Tested after the queue was served, so replies already due have gone out and only later
        // ones are dropped.
        if (!dead && m_adapter.linkDead()) {
            // A dead link: nothing more goes out and nothing is read.
            dead = true;
            m_pending.clear();
            log::info(kLog, "serial link dropped");
        }
    }
}

} // namespace qm::sim
