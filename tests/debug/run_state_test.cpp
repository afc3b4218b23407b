#include "debug/run_state.h"

#include "platform/log.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qm::debug;
using S = RunState;

TEST(RunState, LifecyclePathsAreListed)
{
    // Each row is one road through the states, as the debugger walks it.
    const std::vector<std::vector<S>> roads = {
        {S::Unknown, S::Reset, S::Halted},                  // JTAG connect
        {S::Unknown, S::Halted, S::Running, S::Halted},     // C2 connect, Go, halt
        {S::Halted, S::Watching, S::Halted},                // Go with watchpoints
        {S::Halted, S::Running, S::Reset, S::Halted},       // Reset while running
        {S::Halted, S::CoreSuspend, S::Halted},             // flash access bracket
        {S::Halted, S::Reset, S::CoreReset, S::Halted},     // family 7 erase
        {S::Halted, S::Reset, S::CoreSuspend, S::Reset},    // family 7 left in Reset
        {S::Unknown, S::Halted, S::FlashErased, S::Halted}, // Erase Code Space and its report
        {S::Watching, S::Running},                          // Disconnect
        {S::Running, S::Unknown},                           // target failure
    };
    for (const auto &road : roads) {
        for (std::size_t i = 1; i < road.size(); ++i) {
            SCOPED_TRACE(std::to_string(int(road[i - 1])) + " -> " + std::to_string(int(road[i])));
            EXPECT_TRUE(isAllowedTransition(road[i - 1], road[i]));
        }
    }
    const std::pair<S, S> unlisted[] = {{S::Running, S::Watching},
                                        {S::FlashErased, S::Running},
                                        {S::Running, S::FlashErased},
                                        {S::Watching, S::CoreReset}};
    for (auto [from, to] : unlisted) {
        SCOPED_TRACE(std::to_string(int(from)) + " -> " + std::to_string(int(to)));
        EXPECT_FALSE(isAllowedTransition(from, to));
    }
}

TEST(RunState, UnlistedChangesAreLoggedAndStillMade)
{
    std::vector<std::string> logged;
    auto old = qm::log::setSink([&](qm::log::Level, const std::string &, const std::string &t) {
        logged.push_back(t);
    });
    RunStateCell cell;
    cell.notifyRunState(S::Halted);
    cell.notifyRunState(S::Running);
    EXPECT_TRUE(logged.empty());
    cell.notifyRunState(S::Watching);
    qm::log::setSink(old);
    EXPECT_EQ(cell.state(), S::Watching);
    EXPECT_EQ(cell.unlistedChanges(), 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "unlisted run-state change 0x00 -> 0x81");
}

TEST(RunState, BytesAndTexts)
{
    EXPECT_EQ(runStateFromByte(0x81), S::Watching);
    EXPECT_EQ(runStateFromByte(0x7F), S::Unknown);
    EXPECT_EQ(runStateText(runStateFromByte(0x7F)), "Connected");
    EXPECT_EQ(runStateText(S::FlashErased), "Flash Erased\n");
    EXPECT_EQ(runStateText(S::CoreSuspend), "Core Suspend");
    EXPECT_EQ(toByte(S::Unknown), 0xFF);
}
