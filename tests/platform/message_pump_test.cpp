/*
 * Exercises the waiting helpers and the id-keyed timers against the real Qt event loop. Callbacks
 * run only while WaitTicks, PumpMessages or WaitUntil is handling events, so the tests first arm
 * work, then pump, then compare counters. Time limits are loose on the upper side to tolerate a
 * busy machine.
 */
#include "platform/message_pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace qm::platform;

TEST(MessagePump, WaitTicksHandlesEventsWhileWaiting)
{
    bool fired = false;
    QTimer::singleShot(5, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    WaitTicks(40);
    EXPECT_TRUE(fired);
    EXPECT_GE(clock.elapsed(), 35);
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(MessagePump, PumpMessagesRunsQueuedWork)
{
    int runs = 0;
    // A queued connection posts the call instead of running it, so the count stays 0 until
    // PumpMessages delivers it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ++runs; }, Qt::QueuedConnection);
    PumpMessages();
    EXPECT_EQ(runs, 1);
}

TEST(MessagePump, WaitUntilEndsOnConditionOrTimeout)
{
    bool flag = false;
    QTimer::singleShot(10, [&] { flag = true; });
    EXPECT_TRUE(WaitUntil([&] { return flag; }, 2000));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(WaitUntil([] { return false; }, 30));
    EXPECT_GE(clock.elapsed(), 25);
}

TEST(TimerService, FiresByIdAndStopsWhenKilledEvenFromItsOwnCallback)
{
    TimerService timers;
    int polls = 0;
    int waits = 0;
    timers.start(kHaltPollTimerId, 5, [&] {
        if (++polls == 3)
            timers.kill(kHaltPollTimerId);
    });
    timers.start(kWaitTimerId, 5, [&] { ++waits; });
    ASSERT_TRUE(WaitUntil([&] { return polls == 3 && waits >= 3; }, 3000));
    timers.kill(kWaitTimerId);
    EXPECT_FALSE(timers.isActive(kHaltPollTimerId));
    EXPECT_FALSE(timers.isActive(kWaitTimerId));
    const int waitsAtKill = waits;
    // Thirty milliseconds leave room for about six more 5 ms ticks, so a timer that outlived its
    // kill would move a counter.
    WaitTicks(30);
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(waits, waitsAtKill);
}

TEST(TimerService, RestartingAnIdReplacesItsCallback)
{
    TimerService timers;
    int first = 0;
    int second = 0;
    timers.start(kHaltPollTimerId, 5, [&] { ++first; });
    timers.start(kHaltPollTimerId, 5, [&] { ++second; });
    ASSERT_TRUE(WaitUntil([&] { return second >= 2; }, 3000));
    // No events are handled between the two starts, so any count here would mean the replaced
    // callback was still armed.
    EXPECT_EQ(first, 0);
}

} // namespace
