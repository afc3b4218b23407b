#include "objfiles/isa8051/opcode_table.h"
#include "platform/log.h"
#include "sim/family_table.h"
#include "sim/target_model.h"

#include <gtest/gtest.h>

namespace qm::sim {
namespace {

// Every handler must take exactly the operand bytes the opcode table gives its opcode, and a
// straight-line instruction must leave PC just past itself.
TEST(Core, EveryOpcodeConsumesItsTableLength)
{
    int asserts = 0;
    log::Sink previous =
        log::setSink([&](log::Level level, const std::string &, const std::string &) {
            if (level == log::Level::Error)
                ++asserts;
        });
    for (int op = 0; op < 256; ++op) {
        SCOPED_TRACE(op);
        TargetModel model(*findFamily(0));
        model.setCodeByte(0x100, uint8_t(op));
        model.setCodeByte(0x101, 0x00);
        model.setCodeByte(0x102, 0x00);
        model.core().pc = 0x100;
        int before = asserts;
        int cycles = model.core().step();
        EXPECT_EQ(asserts, before);
        const isa8051::OpcodeInfo &info = isa8051::opcodeInfo(uint8_t(op));
        EXPECT_EQ(cycles, info.cycles);
        if (info.flow == isa8051::Flow::None) {
            EXPECT_EQ(model.core().pc, 0x100 + info.length);
        }
    }
    log::setSink(previous);
}

} // namespace
} // namespace qm::sim
