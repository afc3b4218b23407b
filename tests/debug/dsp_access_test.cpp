#include "debug/dsp_access.h"
#include "debug/dsp_memory_image.h"
#include "fake_sfr_adapter.h"

#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

namespace qm::debug::test {
namespace {

constexpr char kStuck[] = "DSPMSTAT SFR never read back 0 after writing DSPMSTAT = 01";
constexpr char kStuckWrite[] = "DSPMSTAT SFR never read back 0 after writing DSPDATA";

// The DSP mailbox on page 2 of the fake: DSPMSTAT := 1 runs a memory access, a write of
// DSPRSTAT (or DSPRDATA with a register address) runs a register access.
class DspAccessTest : public FakeSfrAdapter
{
protected:
    void SetUp() override
    {
        FakeSfrAdapter::SetUp();
        useFamily(15, true);
        page = 0x0F;
        for (int i = 0; i < 2048; ++i) {
            x[i] = std::uint8_t(i);
            y[i] = std::uint8_t(0xFF - i);
        }
        for (int r = 0; r < 128; ++r)
            regs[r] = std::uint8_t(0x80 + r);
        stored = [this](std::uint8_t sfr, std::uint8_t value) {
            if (page == dspsfr::Page)
                mailbox(sfr, value);
        };
    }
    void mailbox(std::uint8_t sfr, std::uint8_t value)
    {
        auto &mem = [&]() -> std::array<std::uint8_t, 2048> & {
            return cell(2, dspsfr::RAddr) & 0x40 ? y : x;
        }();
        const unsigned word = (cell(2, dspsfr::RAddr) & 0x3F) << 8 | cell(2, dspsfr::MAddr);
        if (sfr == dspsfr::MStat && value == 1) {
            raddrSeen.push_back(cell(2, dspsfr::RAddr));
            cell(2, dspsfr::RData) = mem[2 * word];
            cell(2, dspsfr::MData) = mem[2 * word + 1];
            cell(2, dspsfr::MStat) = stuckMStat ? 1 : 0;
        } else if (sfr == dspsfr::MData && (cell(2, dspsfr::RAddr) & 0x80)) {
            raddrSeen.push_back(cell(2, dspsfr::RAddr));
            maddrSeen.push_back(cell(2, dspsfr::MAddr));
            mem[2 * word] = cell(2, dspsfr::RData);
            mem[2 * word + 1] = value;
        } else if (sfr == dspsfr::RStat) {
            cell(2, dspsfr::RData) = regs[cell(2, dspsfr::RAddr) & 0x7F];
            cell(2, dspsfr::RStat) = stuckRStat ? 1 : 0;
        } else if (sfr == dspsfr::RData) {
            regWrites.push_back({cell(2, dspsfr::RAddr), value});
            cell(2, dspsfr::RStat) = stuckRStat ? 1 : 0;
        }
    }
    std::array<std::uint8_t, 2048> x{}, y{};
    std::array<std::uint8_t, 128> regs{};
    std::vector<std::uint8_t> raddrSeen, maddrSeen;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> regWrites;
    bool stuckMStat = false;
    bool stuckRStat = false;
    DspAccess dsp{sfrif, proto, host};
};

TEST_F(DspAccessTest, WordAddressingSelectsTheMemoryAndDirection)
{
    std::uint8_t data[2] = {0xAB, 0xCD};
    ASSERT_GE(dsp.WriteDspMemory(data, 2 * 0x123, 1, DspMemory::X), 0);
    ASSERT_GE(dsp.WriteDspMemory(data, 2 * 0x123, 1, DspMemory::Y), 0);
    EXPECT_EQ(maddrSeen, (std::vector<std::uint8_t>{0x23, 0x23}));
    EXPECT_EQ(raddrSeen, (std::vector<std::uint8_t>{0x81, 0xC1}));
    EXPECT_EQ(x[2 * 0x123], 0xAB);
    EXPECT_EQ(y[2 * 0x123 + 1], 0xCD);

    raddrSeen.clear();
    std::uint8_t bx[2] = {}, by[2] = {};
    ASSERT_GE(dsp.ReadDspMemoryX(bx, 0x123, 1), 0);
    ASSERT_GE(dsp.ReadDspMemoryY(by, 0x123, 1), 0);
    EXPECT_EQ(raddrSeen, (std::vector<std::uint8_t>{0x01, 0x41}));
    EXPECT_EQ(bx[0], 0xAB);
    EXPECT_EQ(by[1], 0xCD);
    EXPECT_EQ(page, 0x0F);
}

TEST_F(DspAccessTest, ReadsWordsInOrderIntoByteHalves)
{
    std::uint8_t buffer[6] = {};
    ASSERT_GE(dsp.ReadDspMemoryX(buffer, 4, 3), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 6),
              (std::vector<std::uint8_t>{8, 9, 10, 11, 12, 13}));
}

TEST_F(DspAccessTest, StuckMemoryStatusEndsAtTheBoundWithItsMessage)
{
    // Sound: the read gives up at the first stuck word with one message. Faulty: every word
    // of the read polled to the bound, each with its own box.
    stuckMStat = true;
    std::uint8_t buffer[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    EXPECT_EQ(dsp.ReadDspMemoryX(buffer, 0, 3), adapter::status::NoResponse);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 6),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}))
        << "a skipped word keeps its bytes";
    EXPECT_EQ(raddrSeen.size(), 1u) << "the words after it are not tried";
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0], "DSPMSTAT SFR never read back 0 after writing DSPMSTAT = 01");
    EXPECT_EQ(page, 0x0F);
}

TEST_F(DspAccessTest, SkippedWordReturnsTheFirstFailureNotTheLastAccess)
{
    // Sound: a word skipped in the middle fails the read; the old form gave the last word's
    // success, so stale bytes showed as current.
    int mstatReads = 0;
    fail = [&](const Bytes &f) {
        return f[0] == wire::c2::ReadDirectBlock && f[1] == dspsfr::MStat && ++mstatReads == 1;
    };
    std::uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_LT(dsp.ReadDspMemoryX(buffer, 0, 2), 0);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(buffer[2], 2) << "the next word is still read";
    EXPECT_EQ(host.warnings, std::vector<std::string>{"Error occurred reading SFR DSPMSTAT!"});
}

TEST_F(DspAccessTest, RegistersReadAndWriteInOrder)
{
    std::uint8_t buffer[3] = {};
    ASSERT_GE(dsp.ReadDspRegisters(buffer, 5, 3), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 3),
              (std::vector<std::uint8_t>{0x85, 0x86, 0x87}));
    const std::uint8_t data[2] = {0x12, 0x34};
    ASSERT_GE(dsp.WriteDspRegisters(data, 6, 1), 0);
    ASSERT_GE(dsp.WriteDspRegisters(data + 1, 5, 1), 0);
    EXPECT_EQ(regWrites, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{6, 0x12},
                                                                            {5, 0x34}}));
}

// Sound: a register status that never clears is told at the bound and the register is read
// (or the write goes on) all the same; the result is the last access's, so the refresh pass
// goes on. Faulty: the operation failed with 0x81000011 and ended the pass.
TEST_F(DspAccessTest, StuckRegisterStatusIsToldAndTheAccessGoesOn)
{
    stuckRStat = true;
    std::uint8_t buffer[2] = {};
    EXPECT_GE(dsp.ReadDspRegisters(buffer, 5, 2), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 2),
              (std::vector<std::uint8_t>{0x85, 0x86}));
    const std::uint8_t data[2] = {0x12, 0x34};
    EXPECT_GE(dsp.WriteDspRegisters(data, 6, 2), 0);
    EXPECT_EQ(regWrites, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{6, 0x12},
                                                                            {7, 0x34}}));
    EXPECT_EQ(host.warnings,
              (std::vector<std::string>{kStuck, kStuck, kStuckWrite, kStuckWrite}));
    EXPECT_EQ(page, 0x0F);
}

TEST_F(DspAccessTest, ProgramPageIsBackAfterAFailureAtEveryAccess)
{
    // Each SFR frame of a read and of a write fails once in turn (the page read itself
    // excepted): whatever failed, the program's page 0x0F is back.
    auto isDspFrame = [](const Bytes &f) {
        return (f[0] == wire::c2::ReadDirectBlock || f[0] == wire::c2::WriteDirectBlock)
               && f[1] != 0xBF;
    };
    for (int op = 0; op < 3; ++op) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "op " << op << " frame " << n);
            int seen = 0;
            bool hit = false;
            fail = [&](const Bytes &f) {
                if (isDspFrame(f) && ++seen == n)
                    return hit = true;
                return false;
            };
            page = 0x0F;
            std::uint8_t buffer[4] = {};
            adapter::AdapterStatus s = 0;
            if (op == 0)
                s = dsp.ReadDspMemoryX(buffer, 0, 2);
            else if (op == 1)
                s = dsp.WriteDspMemory(buffer, 0, 2, DspMemory::Y);
            else
                s = dsp.ReadDspRegisters(buffer, 0, 2);
            EXPECT_EQ(page, 0x0F);
            if (!hit)
                break;
            EXPECT_LT(s, 0);
        }
    }
}

TEST_F(DspAccessTest, ImageKeepsAnEditAcrossReadsAndWritesOnlyEditedWords)
{
    // Sound: a read before Go shows the typed word and keeps it; it used to put the target's
    // word over the edit, and the write-back then wrote the old value.
    DspMemoryImage image(DspMemory::X);
    const std::uint8_t typed[2] = {0xAB, 0xCD};
    EXPECT_EQ(image.write(typed, 0x10, 2), 1);
    std::uint8_t buffer[4] = {};
    ASSERT_GE(image.read(&dsp, buffer, 0x20, 4), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 4),
              (std::vector<std::uint8_t>{0xAB, 0xCD, 0x22, 0x23}));
    EXPECT_TRUE(image.modified());

    qm::test::ScriptedMessageBox boxes;
    ASSERT_GE(image.writeBack(dsp, "Error updating Dorran XMEM"), 0);
    EXPECT_EQ(maddrSeen, std::vector<std::uint8_t>{0x10});
    EXPECT_EQ(x[0x20], 0xAB);
    EXPECT_EQ(x[0x21], 0xCD);
    EXPECT_FALSE(image.modified());
    ASSERT_GE(image.writeBack(dsp, "Error updating Dorran XMEM"), 0);
    EXPECT_EQ(maddrSeen.size(), 1u);
}

TEST_F(DspAccessTest, FailedWordWriteShowsItsTextAndKeepsTheMark)
{
    DspMemoryImage image(DspMemory::Y);
    const std::uint8_t typed[2] = {1, 2};
    image.write(typed, 3, 2);
    fail = [](const Bytes &f) { return f[0] == wire::c2::WriteDirectBlock && f[1] == 0xA3; };
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Error updating Dorran YMEM");
    EXPECT_LT(image.writeBack(dsp, "Error updating Dorran YMEM"), 0);
    EXPECT_TRUE(image.modified());
    EXPECT_EQ(page, 0x0F);
}

} // namespace
} // namespace qm::debug::test
