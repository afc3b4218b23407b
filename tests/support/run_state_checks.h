#pragma once

#include "debug/run_state.h"

#include <gtest/gtest.h>

namespace qm::test {

// How every road test ends: each run-state change the road made is one the lifecycle lists.
// The log names the change that was not.
inline void expectListedRunStateChanges(const debug::RunStateCell &cell)
{
    EXPECT_EQ(cell.unlistedChanges(), 0)
        << "the run-state cell saw a change its lifecycle does not list";
}

} // namespace qm::test
