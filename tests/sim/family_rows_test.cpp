#include "devices/family_tables.h"
#include "sim/family_table.h"

#include <gtest/gtest.h>

// The simulator keeps its own family rows (it never links the host's tables, so a wrong table
// on one side is not mirrored on the other); the two must still describe the same chips, or a
// test against the simulator checks a part that does not exist.
TEST(FamilyRows, SimulatedFamiliesMatchTheDeviceTables)
{
    ASSERT_EQ(qm::sim::families().size(), 5u);
    for (const qm::sim::FamilyRow &sim : qm::sim::families()) {
        SCOPED_TRACE(sim.name);
        const auto *map = qm::devices::findMemoryMapRow(sim.code, sim.derivative);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(sim.codeSize, map->codeSize);
        EXPECT_EQ(sim.pageSize, map->flashPageSize);
        // The device tables give the reserved area's last byte, the simulator one past it.
        EXPECT_EQ(sim.reservedStart, map->reservedStart);
        EXPECT_EQ(sim.reservedEnd, map->reservedEnd + 1);
        EXPECT_EQ(sim.lockRead, map->readLockAddress);
        EXPECT_EQ(sim.lockWrite, map->writeLockAddress);
        EXPECT_EQ(sim.scratchSize, map->scratchSize);
        EXPECT_EQ(sim.addressWidth, map->addressWidth);

        const auto *breakpoints = qm::devices::findBreakpointRegisterRow(sim.code);
        if (sim.iface == qm::sim::DebugInterface::C2) {
            ASSERT_NE(breakpoints, nullptr);
            EXPECT_EQ(sim.breakpointLowSfrs, breakpoints->lowRegisters);
        } else {
            // JTAG parts keep their breakpoints in indirect registers, not in SFRs.
            EXPECT_EQ(breakpoints, nullptr);
        }
    }
}
