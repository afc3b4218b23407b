#include "sim/family_table.h"
#include "sim/target_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm::sim {
namespace {

// Records every access and answers reads with a fixed value, so a test sees which path reached
// the hook and that plain storage was bypassed.
struct RecordingSfr : SfrHook
{
    uint8_t readSfr(uint8_t address, uint8_t page) override
    {
        reads.push_back({address, page});
        return 0xA5;
    }
    void writeSfr(uint8_t address, uint8_t page, uint8_t value) override
    {
        writes.push_back({address, page, value});
    }
    struct Access
    {
        uint8_t address, page, value = 0;
        bool operator==(const Access &) const = default;
    };
    std::vector<Access> reads, writes;
};

struct RecordingXdata : XdataHook
{
    uint8_t readXdata(uint16_t address) override { return uint8_t(address ^ 0xFF); }
    void writeXdata(uint16_t address, uint8_t value) override
    {
        writes.push_back({address, value});
    }
    std::vector<std::pair<uint16_t, uint8_t>> writes;
};

void run(TargetModel &model, const std::vector<uint8_t> &program)
{
    for (size_t i = 0; i < program.size(); ++i)
        model.setCodeByte(uint32_t(i), program[i]);
    for (int i = 0; i < 50 && model.core().pc < program.size(); ++i)
        model.core().step();
}

TEST(PeripheralHooks, SfrHookServesCoreAndDebuggerOnItsPageOnly)
{
    const FamilyRow &row = *findFamily(15); // paged through 0xBF
    TargetModel model(row);
    RecordingSfr usb, everywhere;
    model.attachSfrHook(0x97, 0, usb);
    model.attachSfrHook(0xE6, TargetModel::kEveryPage, everywhere);

    // MOV 0x97,#0x11; MOV A,0x97; MOV 0xBF,#0x0F; MOV 0x97,#0x22; MOV 0xE6,#0x33
    run(model, {0x75, 0x97, 0x11, 0xE5, 0x97, 0x75, 0xBF, 0x0F, 0x75, 0x97, 0x22,
                0x75, 0xE6, 0x33});
    EXPECT_EQ(model.core().acc(), 0xA5);
    using A = RecordingSfr::Access;
    EXPECT_EQ(usb.writes, (std::vector<A>{{0x97, 0, 0x11}}));
    EXPECT_EQ(usb.reads, (std::vector<A>{{0x97, 0}}));
    // Page 15's 0x97 is plain storage again.
    EXPECT_EQ(model.readDirectDebug(0x97), 0x22);
    EXPECT_EQ(everywhere.writes, (std::vector<A>{{0xE6, 15, 0x33}}));

    model.writeSfr(0xBF, 0);
    model.writeDirectDebug(0x97, 0x44);
    EXPECT_EQ(model.readDirectDebug(0x97), 0xA5);
    EXPECT_EQ(usb.writes.back(), (A{0x97, 0, 0x44}));
}

TEST(PeripheralHooks, XdataHookServesMovxDebuggerAndDataPort)
{
    const FamilyRow &row = *findFamily(15); // xdata port 0xC5, pointer 0xC7:0xC6
    TargetModel model(row);
    RecordingXdata fifo;
    model.attachXdataHook(0x0400, 0x40, fifo);

    // MOV DPTR,#0x0410; MOVX A,@DPTR; MOV R7,A; MOV A,#0x5A; MOVX @DPTR,A
    run(model, {0x90, 0x04, 0x10, 0xE0, 0xFF, 0x74, 0x5A, 0xF0});
    EXPECT_EQ(model.core().iram[7], 0x10 ^ 0xFF);
    ASSERT_EQ(fifo.writes.size(), 1u);
    EXPECT_EQ(fifo.writes[0], (std::pair<uint16_t, uint8_t>{0x0410, 0x5A}));

    model.writeSfr(row.xadrh, 0x04);
    model.writeSfr(row.xadrl, 0x3F);
    EXPECT_EQ(model.readSfr(row.xdataPort), 0x3F ^ 0xFF);
    // The pointer moved past the range: storage again.
    model.xdata()[0x0440] = 0x77;
    EXPECT_EQ(model.readSfr(row.xdataPort), 0x77);
    model.writeXdata(0x03FF, 0x12);
    EXPECT_EQ(model.xdata()[0x03FF], 0x12);
    EXPECT_EQ(fifo.writes.size(), 1u);

    // A second range below the first: each takes its own bytes, those between are storage.
    RecordingXdata low;
    model.attachXdataHook(0x0100, 0x10, low);
    model.writeXdata(0x0105, 0x21);
    model.writeXdata(0x0200, 0x22);
    model.writeXdata(0x0420, 0x23);
    EXPECT_EQ(low.writes, (std::vector<std::pair<uint16_t, uint8_t>>{{0x0105, 0x21}}));
    EXPECT_EQ(model.xdata()[0x0200], 0x22);
    EXPECT_EQ(fifo.writes.back(), (std::pair<uint16_t, uint8_t>{0x0420, 0x23}));
    EXPECT_EQ(model.readXdata(0x0110), model.xdata()[0x0110]);
}

} // namespace
} // namespace qm::sim
