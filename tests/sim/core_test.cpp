#include "objfiles/isa8051/opcode_table.h"
#include "platform/log.h"
#include "sim/family_table.h"
#include "sim/target_model.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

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

// Random code in every family row: the core runs it through interrupts, stack wrap-around, SFR
// pages and xdata ports without an assertion or a sanitizer report.
TEST(Core, RandomCodeRunsWithoutFaults)
{
    int asserts = 0;
    log::Sink previous =
        log::setSink([&](log::Level level, const std::string &, const std::string &) {
            if (level == log::Level::Error)
                ++asserts;
        });
    std::mt19937 rng(7);
    for (const FamilyRow &row : families()) {
        SCOPED_TRACE(row.name);
        for (int image = 0; image < 4; ++image) {
            TargetModel model(row);
            for (uint32_t a = 0; a < 0x2000; ++a)
                model.setCodeByte(a, uint8_t(rng()));
            for (int i = 0; i < 20000; ++i)
                model.core().step();
        }
    }
    EXPECT_EQ(asserts, 0);
    log::setSink(previous);
}

// Two facts of the chip the reference simulator does not model, so they are checked here: the
// bank follows RS1/RS0 however PSW is written, and P always mirrors the accumulator.
TEST(Core, BankAndParityFollowPswWhateverWritesIt)
{
    struct Case
    {
        const char *name;
        std::vector<uint8_t> program;
        uint8_t iramAddress;
        uint8_t iramValue;
        uint8_t psw;
    };
    const Case cases[] = {
        // SETB RS0; MOV R0,#0x55: bank 1's R0.
        {"bit write selects bank 1", {0xD2, 0xD3, 0x78, 0x55}, 0x08, 0x55, 0x08},
        // MOV A,#0x01; MOV PSW,#0x00: P comes back at once.
        {"psw write keeps parity", {0x74, 0x01, 0x75, 0xD0, 0x00}, 0x00, 0x00, 0x01},
        // MOV A,#0x03; MOV PSW,#0x01: an even accumulator clears a written P.
        {"written parity is overruled", {0x74, 0x03, 0x75, 0xD0, 0x01}, 0x00, 0x00, 0x00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TargetModel model(*findFamily(0));
        for (size_t i = 0; i < c.program.size(); ++i)
            model.setCodeByte(uint32_t(i), c.program[i]);
        for (int i = 0; i < 100 && model.core().pc < c.program.size(); ++i)
            model.core().step();
        EXPECT_EQ(model.core().iram[c.iramAddress], c.iramValue);
        EXPECT_EQ(model.readSfr(0xD0), c.psw);
    }
}

} // namespace
} // namespace qm::sim
