// The Velk register windows over a recording external-data target: what they show and the
// order in which an edit's bytes go back.

#include "tests/views/grab_support.h"

#include "views/gen_reg_edit.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"
#include "views/periph_wnd.h"
#include "views/velk_windows.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QtTest/QTest>

#include <array>
#include <vector>

namespace qm::views {
namespace {

// One target object plays two parts: the register windows read and write their blocks through its
// external-data calls, and the memory windows fill their grids through its TargetMemory side.
class VelkWindowsTest : public ::testing::Test
{
protected:
    class Target : public VelkTarget, public TargetMemory
    {
    public:
        // Reads come from `xdata`, which writeXdata does not change, so a write shows up in
        // `writes` alone.
        Status readXdata(std::uint8_t *buffer, std::uint32_t address,
                         std::uint32_t count) override
        {
            for (std::uint32_t i = 0; i < count; ++i)
                buffer[i] = xdata[address + i];
            return 0;
        }
        // The failure is checked before anything is logged, so a refused write leaves no trace. A
        // block is logged byte by byte, which lets a test check address order without depending on
        // how many calls carried it.
        Status writeXdata(const std::uint8_t *data, std::uint32_t address,
                          std::uint32_t count) override
        {
            if (failWrites)
                return -1;
            for (std::uint32_t i = 0; i < count; ++i)
                writes.push_back({address + i, data[i]});
            return 0;
        }
        bool memoryModified(int) const override { return false; }
        Status writeBackMemory(int) override { return 0; }
        // Each byte follows from its address, 0x40 + address, cut to eight bits: address 3 gives
        // 43.
        std::int32_t read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
                          std::uint8_t) override
        {
            for (std::uint32_t i = 0; i < length; ++i)
                buffer[i] = std::uint8_t(0x40 + address + i);
            return 0;
        }
        std::int32_t write(const std::uint8_t *, std::uint32_t, std::uint32_t,
                           std::uint8_t) override
        {
            return 1;
        }
        bool connected() const override { return true; }

        // Covers addresses 0 to 0xFFFF and is indexed directly, so a block that is read must end
        // within it.
        std::vector<std::uint8_t> xdata = std::vector<std::uint8_t>(0x10000, 0);
        std::vector<std::pair<std::uint32_t, std::uint8_t>> writes;
        bool failWrites = false;
    };

    void SetUp() override
    {
        frame.resize(900, 700);
        frame.show();
        velk.setTarget(target);
        // lfc_Count, most significant byte first at 0x4008.
        for (std::uint8_t i = 0; i < 4; ++i)
            target->xdata[0x4008 + i] = std::uint8_t(0x11 * (i + 1));
        target->xdata[0x11F2 + 0x0D] = 0x5C;
    }
    static std::string line(PeriphWnd *w, int n) { return test::lineOf(w->edit()->buffer(), n); }

    std::shared_ptr<Target> target = std::make_shared<Target>();
    QMainWindow frame;
    // Declared last because it is built from both `frame` and `*target`; it is also destroyed
    // first, while they still exist.
    VelkWindows velk{frame, *target};
};

TEST_F(VelkWindowsTest, RegisterWindowsShowTheirBlocks)
{
    velk.toggleRegisterWindow(0, false);
    velk.toggleRegisterWindow(1, false);
    // The four bytes 11 22 33 44 from 0x4008 upward read as one number with the first byte
    // highest.
    EXPECT_EQ(line(velk.registerWindow(0), 1), "LFC_COUNT        = 11223344");
    EXPECT_EQ(line(velk.registerWindow(1), 3), "BBOOT_BOOTSTAT     = 5C");
    EXPECT_EQ(velk.visibleWindows(), (std::vector<int>{0, 1}));
    test::grabbed(*velk.registerWindow(0), "velk-xreg-registers");
}

TEST_F(VelkWindowsTest, ThirtyTwoBitEditWritesMostSignificantByteFirst)
{
    velk.toggleRegisterWindow(0, false);
    PeriphWnd *w = velk.registerWindow(0);
    MaskBuffer &m = w->edit()->buffer();
    // The name is padded to 17 characters here and "= " follows, so column 19 is the first of the
    // eight digits.
    m.setCaret(m.lineStart(1) + 19);
    QTest::keyClicks(w->edit(), "A1B2C3D4");
    ASSERT_TRUE(w->IsModified());
    EXPECT_EQ(velk.WriteBackVelkWindows(), 0);
    EXPECT_EQ(target->writes, (std::vector<std::pair<std::uint32_t, std::uint8_t>>{
                                  {0x4008, 0xA1}, {0x4009, 0xB2}, {0x400A, 0xC3},
                                  {0x400B, 0xD4}}));
    target->writes.clear();
    // A successful write-back drops the edit's mark, so a second one has nothing to send.
    EXPECT_EQ(velk.WriteBackVelkWindows(), 0);
    EXPECT_TRUE(target->writes.empty()) << "written once";
}

// Sound: an edit whose write-back failed is sent by the next write-back. Faulty: its mark was
// dropped before the write's result was known, so the next write-back sent nothing.
TEST_F(VelkWindowsTest, AFailedWriteBackKeepsTheEditForTheNext)
{
    velk.toggleRegisterWindow(0, false);
    PeriphWnd *w = velk.registerWindow(0);
    MaskBuffer &m = w->edit()->buffer();
    m.setCaret(m.lineStart(1) + 19);
    QTest::keyClicks(w->edit(), "A1B2C3D4");
    target->failWrites = true;
    // The refused write must reach the caller as a negative status, and the window must still
    // count as modified, or the retry would find no edit.
    EXPECT_LT(velk.WriteBackVelkWindows(), 0);
    EXPECT_TRUE(w->IsModified());
    target->failWrites = false;
    EXPECT_EQ(velk.WriteBackVelkWindows(), 0);
    // Only the second attempt was logged, so the list holds the four bytes once, the full value
    // and not a remainder.
    EXPECT_EQ(target->writes, (std::vector<std::pair<std::uint32_t, std::uint8_t>>{
                                  {0x4008, 0xA1}, {0x4009, 0xB2}, {0x400A, 0xC3},
                                  {0x400B, 0xD4}}));
}

TEST_F(VelkWindowsTest, MemoryWindowsReadOnlyWhileShown)
{
    MemWnd *mtp = velk.memoryWindow(0);
    mtp->setFloating(true);
    mtp->resize(480, 200);
    // With no Velk window shown yet, a refresh still has to succeed.
    EXPECT_EQ(velk.RefreshVelkWindows(), 0);
    velk.toggleMemoryWindow(0, false);
    ASSERT_TRUE(mtp->isVisible());
    EXPECT_EQ(test::cellText(mtp->grid()->model(), 3), "43");
    // Memory windows are numbered after the two register windows, so memory window 0 is reported
    // as 2.
    EXPECT_EQ(velk.visibleWindows(), std::vector<int>{2});
    test::grabbed(*mtp, "velk-mtp");
    QFont font("Monospace", 13);
    velk.SetVelkWindowsFont(font);
    velk.SetVelkShowAscii(true);
    // Memory window 1 and both register windows have not been shown in this test, so the font, and
    // for the memory window the ASCII setting, must reach hidden windows too.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(velk.memoryWindow(k)->grid()->font().pointSize(), 13);
        EXPECT_TRUE(velk.memoryWindow(k)->grid()->model().showAscii());
        EXPECT_EQ(velk.registerWindow(k)->edit()->font().pointSize(), 13);
    }
}

} // namespace
} // namespace qm::views
