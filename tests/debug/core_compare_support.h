#pragma once

#include "sim/target_model.h"
#include "tests/support/s51_runner.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace qm::debug::test {

// The simulated core against s51's dump: ACC, PSW, SP, DPTR and internal RAM (the PC is the
// caller's, read the way its debugger reads it).
inline void expectCoreMatches(sim::TargetModel &t, const qm::test::S51State &ref)
{
    EXPECT_EQ(t.core().acc(), ref.acc);
    EXPECT_EQ(t.core().psw(), ref.psw);
    EXPECT_EQ(t.readSfr(0x81), ref.sp);
    EXPECT_EQ(t.readSfr(0x82) | t.readSfr(0x83) << 8, ref.dptr);
    for (size_t i = 0; i < ref.iram.size(); ++i)
        EXPECT_EQ(t.core().iram[i], ref.iram[i]) << "iram " << i;
}

} // namespace qm::debug::test
