#include "fake_sfr_adapter.h"

#include "debug/peripheral_bus.h"
#include "debug/usb_registers.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace qm::debug::test {
namespace {

namespace c2 = qm::wire::c2;

// Family 15's USB0 controller behind 0x96/0x97, as the C2 SFR commands reach it: a select
// (bit 7) latches the register, a data write goes to the selected one, INDEX is register 14,
// and the interrupt flags (registers 2-10) clear when read unless register 11 bit 7 is set.
class UsbRegisterWindows : public FakeSfrAdapter
{
protected:
    void SetUp() override
    {
        FakeSfrAdapter::SetUp();
        useFamily(15, true);
        bus.bind({&proto, &state, &device, &sfrif, nullptr, nullptr});
        c2Read = [this](std::uint8_t sfr) -> std::uint8_t {
            switch (sfr) {
            case 0x96:
                return address;
            case 0x97:
                return latch;
            case 0xA9:
                return 0; // the clock runs
            default:
                return live(sfr);
            }
        };
        c2Write = [this](std::uint8_t sfr, std::uint8_t v) {
            if (sfr == 0x96) {
                address = v & 0x3F;
                if (v & 0x80) {
                    std::uint8_t &cell = reg(address);
                    latch = cell;
                    if (address >= 2 && address <= 10 && !(common[11] & 0x80))
                        cell = 0;
                }
                return true;
            }
            if (sfr == 0x97) {
                reg(address) = v;
                return true;
            }
            return sfr == 0xA9;
        };
    }
    std::uint8_t &reg(std::uint8_t n)
    {
        return n >= 16 && n < 32 ? endpoint[common[14] & 3][n] : common[n & 63];
    }

    TargetPeripheralBus bus;
    std::array<std::uint8_t, 64> common{};
    std::array<std::array<std::uint8_t, 64>, 4> endpoint{};
    std::uint8_t address = 0, latch = 0;
};

// Sound: the interrupt window freezes the flags for its read, so it shows them and they stay
// set, and bit 7 of register 11 is clear afterwards whatever step failed; faulty: a failure
// returns with the flags frozen, and the program's interrupts stop being flagged.
TEST_F(UsbRegisterWindows, InterruptWindowLeavesTheFreezeBitClearAfterAnyFailure)
{
    auto reset = [this] {
        common.fill(0);
        common[3] = 0x21;
        common[11] = 0x04;
        common[14] = 2;
        address = 5;
    };
    reset();
    UsbRegisterImage image{};
    const size_t before = frames.size();
    ASSERT_EQ(ReadUsbRegisterWindow(bus, 0, image), adapter::status::Ok);
    EXPECT_EQ(image[3], 0x21);
    EXPECT_EQ(image[11], 0x04);
    EXPECT_EQ(common[3], 0x21) << "frozen flags are not cleared by the read";
    EXPECT_EQ(common[11], 0x04);
    EXPECT_EQ(common[14], 2);
    const std::vector<Bytes> clean(frames.begin() + long(before), frames.end());
    // The unfreezing write is the last register access: it starts with the clock check
    // (read 0xA9, write it, read it again).
    size_t unfreezeFrom = 0;
    for (size_t i = 1; i < clean.size(); ++i) {
        if (clean[i][0] == c2::WriteIndDataRegister && clean[i][1] == 0xA9)
            unfreezeFrom = i - 1;
    }
    ASSERT_GT(unfreezeFrom, 0u);

    for (size_t k = 0; k < clean.size(); ++k) {
        SCOPED_TRACE(k);
        reset();
        const size_t at = frames.size() + k + 1;
        fail = [this, at](const Bytes &) { return frames.size() == at; };
        EXPECT_LT(ReadUsbRegisterWindow(bus, 0, image), 0);
        fail = nullptr;
        // Only a failure of the unfreezing write itself may leave the bit set.
        if (k < unfreezeFrom) {
            EXPECT_FALSE(common[11] & 0x80);
        }
    }
}

TEST_F(UsbRegisterWindows, WindowsReadTheirSetsAndWriteBackKeepsTheFreezeBitOff)
{
    common[0] = 0x10;
    common[13] = 0x13;
    endpoint[3][17] = 0x71;
    endpoint[3][23] = 0x77;
    std::array<UsbRegisterImage, kUsbRegisterWindows> images{};
    ASSERT_EQ(RefreshUsbWindows(bus, 0b100010, images), adapter::status::Ok);
    EXPECT_EQ(images[1][0], 0x10);
    EXPECT_EQ(images[1][13], 0x13);
    EXPECT_EQ(images[5][17], 0x71);
    EXPECT_EQ(images[5][23], 0x77);
    EXPECT_EQ(images[0], UsbRegisterImage{}) << "a hidden window is not read";

    std::vector<PeripheralItem> items = {{11, 0, 0x85, true}, {17, 1, 0x1234, true}};
    ASSERT_EQ(WriteBackUsbRegisters(bus, items, 3, images[5]), adapter::status::Ok);
    EXPECT_EQ(common[11], 0x05) << "register 11 loses bit 7 first";
    EXPECT_EQ(endpoint[3][17], 0x34);
    EXPECT_EQ(endpoint[3][18], 0x12);
    EXPECT_FALSE(items[0].edited);
    EXPECT_FALSE(items[1].edited);
}

} // namespace
} // namespace qm::debug::test
