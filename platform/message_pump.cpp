/*
 * Lets code wait without freezing the interface, and runs timers known by the caller's own ids.
 * WaitUntil() repeats short WaitTicks() calls, each a nested event loop, and asks its condition
 * between them. TimerService maps each caller's id to the id Qt gave the timer, and finds its way
 * back from a timer event to the callback.
 */
#include "message_pump.h"

#include "platform/qm_assert.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>

namespace qm::platform {

void PumpMessages()
{
    QM_ASSERT(QCoreApplication::instance(), return);
    // Deferred deletes stay queued: objects the callers up the stack still use may be among them.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitTicks(int ms)
{
    QM_ASSERT(QCoreApplication::instance(), return);
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}

bool WaitUntil(const std::function<bool()> &done, int timeoutMs, int pollMs)
{
    QM_ASSERT(QCoreApplication::instance(), return done());
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = timeoutMs - clock.elapsed();
        // Asked once more at the limit, so a condition that has just come true still counts.
        if (left <= 0)
            return done();
        // Not past the time left, and at least 1 ms, since WaitTicks(0) returns without handling
        // events. With a limit of 25 and a poll of 10, the waits are about 10, 10 and 5 ms.
        WaitTicks(static_cast<int>(std::min<qint64>(left, std::max(pollMs, 1))));
    }
    return true;
}

TimerService::TimerService(QObject *parent) : QObject(parent) {}

TimerService::~TimerService()
{
    for (const auto &[id, entry] : m_timers)
        killTimer(entry.qtId);
}

void TimerService::start(int id, int intervalMs, std::function<void()> callback)
{
    QM_ASSERT(callback, return);
    // Overwriting the map entry alone would leave the old Qt timer ticking with no entry to match
    // it.
    kill(id);
    const int qtId = startTimer(std::max(intervalMs, 0), Qt::PreciseTimer);
    QM_ASSERT(qtId != 0, return);
    m_timers[id] = Entry{qtId, std::move(callback)};
}

void TimerService::kill(int id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    killTimer(it->second.qtId);
    m_timers.erase(it);
}

bool TimerService::isActive(int id) const
{
    return m_timers.count(id) != 0;
}

void TimerService::timerEvent(QTimerEvent *event)
{
    for (const auto &[id, entry] : m_timers) {
        if (entry.qtId == event->timerId()) {
            // A copy: the callback may kill or restart this very timer.
            const std::function<void()> callback = entry.callback;
            callback();
            // Leaves the loop at once: the callback may have changed m_timers, and the iterator
            // may no longer be valid.
            return;
        }
    }
    QObject::timerEvent(event);
}

} // namespace qm::platform
