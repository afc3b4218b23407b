#pragma once

#include <QObject>

#include <functional>
#include <map>

namespace qm::platform {

// Timer ids the program has always used: 103 ends a wait that pumps messages, 104 polls a
// running target for a halt every 250 ms.
inline constexpr int kWaitTimerId = 103;
inline constexpr int kHaltPollTimerId = 104;
inline constexpr int kHaltPollIntervalMs = 250;

/// Handles the events that are waiting now, then returns; for long loops that must keep the
/// interface alive. User-interface thread only.
void PumpMessages();

/// Waits `ms` milliseconds while handling events (a nested event loop ended by a timer; never a
/// sleep). Returns at once for ms <= 0. Anything the events run may re-enter the caller.
void WaitTicks(int ms);

/// Pumps until `done` holds or `timeoutMs` passed; true when `done` held. `done` is checked after
/// every event batch and at least every `pollMs`.
bool WaitUntil(const std::function<bool()> &done, int timeoutMs, int pollMs = 10);

/// Timers by id, as a window's SetTimer/KillTimer: starting an id that runs restarts it with the
/// new interval and callback. Callbacks run on the thread that owns the service, from its event
/// loop; a callback may kill or restart its own timer.
class TimerService : public QObject
{
public:
    explicit TimerService(QObject *parent = nullptr);
    ~TimerService() override;

    void start(int id, int intervalMs, std::function<void()> callback);
    void kill(int id);
    bool isActive(int id) const;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    struct Entry
    {
        int qtId = 0;
        std::function<void()> callback;
    };
    std::map<int, Entry> m_timers;
};

} // namespace qm::platform
