#pragma once

#include "platform/result.h"
#include "sim/adapter.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace qm::sim {

// The serial adapter on the master side of a pseudo-terminal. The host opens slavePath() with
// its real serial layer. One thread serves the line; stop() sets a flag and joins it.
class PtyServer
{
public:
    explicit PtyServer(uint8_t familyCode = 20);
    ~PtyServer();
    PtyServer(const PtyServer &) = delete;
    PtyServer &operator=(const PtyServer &) = delete;

    Status start();
    void stop();
    const std::string &slavePath() const { return m_slavePath; }

    // Runs `fn` on the adapter while the server thread is held off.
    template<typename Fn>
    auto with(Fn fn)
    {
        std::lock_guard lock(m_mutex);
        return fn(m_adapter);
    }

    // The host's serial layer reports DTR here (a pty carries none); a rising edge restarts the
    // adapter into its bootloader.
    void setDtr(bool high);

    // A frame left incomplete this long is dropped (block data after its header: 10 times as
    // long), so a host that gave up on a frame is understood again.
    void setPartialFrameTimeout(int ms) { m_partialTimeoutMs = ms; }

    // Bytes answered so far; a test waits on it instead of sleeping.
    size_t bytesSent() const { return m_bytesSent.load(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Pending
    {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
    };

    void serve();
    void writeAll(const std::vector<uint8_t> &bytes);

    std::mutex m_mutex;
    AdapterSim m_adapter;
    std::deque<Pending> m_pending;
    int m_master = -1;
    int m_slaveKeep = -1; // held open so a host close/reopen never hangs up the master
    std::string m_slavePath;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_bytesSent{0};
    bool m_dtr = false;
    std::atomic<int> m_partialTimeoutMs{500};
    Clock::time_point m_lastInput{};
};

} // namespace qm::sim
