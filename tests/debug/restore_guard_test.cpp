#include "debug/restore_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::debug {
namespace {

constexpr adapter::AdapterStatus A = adapter::statusCode(0x81000011);
constexpr adapter::AdapterStatus B = adapter::statusCode(0x8100001C);

TEST(RestoreGuard, RestoresNewestFirstEvenAfterFailuresAndKeepsTheFirst)
{
    struct Case
    {
        const char *name;
        adapter::AdapterStatus body;
        adapter::AdapterStatus inner, outer; // what the two restores answer
        adapter::AdapterStatus result;
    };
    const Case cases[] = {
        {"all well", 3, 0, 0, 3},
        {"body failure wins over a restore's", A, B, 0, A},
        {"first restore failure of a good body", 0, A, B, A},
        {"a failed restore does not stop the next", 0, 0, B, B},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> order;
        RestoreGuard guard;
        guard.onExit([&] { order.push_back("outer"); return c.outer; });
        guard.onExit([&] { order.push_back("inner"); return c.inner; });
        EXPECT_EQ(guard.finish(c.body), c.result);
        EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
        EXPECT_EQ(guard.finish(0), 0) << "each restore runs once";
        EXPECT_EQ(order.size(), 2u);
    }
}

// Sound: a sequence that returns early still puts back what it saved; faulty: the saved
// value stays changed on the target.
TEST(RestoreGuard, EarlyReturnStillRestoresWithTheLatestValue)
{
    int target = 7;
    {
        RestoreGuard guard;
        int saved = target;
        guard.onExit([&] { target = saved; return adapter::status::Ok; });
        target = 1;
        saved = 9; // the body chose a new value to leave behind
    }
    EXPECT_EQ(target, 9);
}

} // namespace
} // namespace qm::debug
