/*
 * Checks the logger through a replaced sink, then the value-or-message result type on its own.
 * Both log tests install a lambda that records into locals, set the level to Info, log, and put
 * the old sink back before comparing what was recorded. The sink holds references to those locals,
 * so it must be gone before they are.
 */
#include "platform/log.h"
#include "platform/qm_assert.h"
#include "platform/result.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace {

struct Captured
{
    qm::log::Level level;
    std::string text;
};

TEST(Log, LevelFiltersAndAssertRecovers)
{
    std::vector<Captured> seen;
    auto old = qm::log::setSink([&](qm::log::Level l, const std::string &, const std::string &t) {
        seen.push_back({l, t});
    });
    qm::log::setLevel(qm::log::Level::Info);
    // Debug traffic ranks below Info, so this message must not reach the sink; two entries are
    // expected later, not three.
    qm::log::debugIo("wire", "55");
    qm::log::warning("link", "slow reply");

    auto guarded = [](int *p) {
        QM_ASSERT(p, return -1);
        // With a null pointer the macro logs an Error naming the expression and runs its second
        // argument, so this dereference is skipped.
        return *p;
    };
    EXPECT_EQ(guarded(nullptr), -1);
    qm::log::setSink(old);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "slow reply");
    EXPECT_EQ(seen[1].level, qm::log::Level::Error);
    EXPECT_NE(seen[1].text.find("\"p\""), std::string::npos);
}

// Sound: the sink runs outside the log's lock; faulty: a sink that waits for another thread's
// message blocked that thread (and a sink that logged deadlocked).
TEST(Log, SinkRunsOutsideTheLogLock)
{
    std::mutex mutex;
    std::vector<std::string> seen;
    bool otherThreadLogged = false;
    auto old = qm::log::setSink([&](qm::log::Level, const std::string &, const std::string &t) {
        {
            // Held only for the push: the inner message enters this same sink on another thread
            // and needs the mutex too.
            std::lock_guard lock(mutex);
            seen.push_back(t);
        }
        if (t != "outer")
            return;
        auto other = std::async(std::launch::async, [] { qm::log::info("test", "inner"); });
        // The future's destructor waits for the task, so "inner" is recorded before the old sink
        // returns.
        otherThreadLogged = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    });
    qm::log::setLevel(qm::log::Level::Info);
    qm::log::info("test", "outer");
    qm::log::setSink(old);
    EXPECT_TRUE(otherThreadLogged);
    EXPECT_EQ(seen, (std::vector<std::string>{"outer", "inner"}));
}

TEST(Result, CarriesValueOrMessage)
{
    qm::Result<int> good = 7;
    qm::Result<int> bad = qm::makeError("a.omf: record 3 at offset 0x12: length past end");
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 7);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "a.omf: record 3 at offset 0x12: length past end");
}

} // namespace
