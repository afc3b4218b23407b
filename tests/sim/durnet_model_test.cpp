#include "sim/family_table.h"
#include "sim/target_model.h"
#include "tests/support/peripherals/durnet_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

namespace qm::sim {
namespace {

using peripherals::DurnetController;

// The controller as the debugger's xdata accesses reach it through the model.
struct DurnetModel : ::testing::Test
{
    void write(std::uint16_t address, std::initializer_list<std::uint8_t> bytes)
    {
        for (std::uint8_t b : bytes)
            model.writeXdata(address++, b);
    }
    std::uint8_t read(std::uint16_t address) { return model.readXdata(address); }
    void unlock() { key(DurnetController::Key1, DurnetController::Key2); }
    void key(std::uint8_t first, std::uint8_t second)
    {
        write(DurnetController::FlashKey, {first});
        write(DurnetController::FlashKey, {second});
    }
    void setFlashAddress(std::uint16_t a)
    {
        write(DurnetController::FlashAddressLow, {std::uint8_t(a), std::uint8_t(a >> 8)});
    }

    TargetModel model{*findFamily(15)};
    DurnetController durnet{model};
};

// Sound: the flash changes only after both key bytes, once per key; a byte write clears bits
// only; an erase sets its whole page to 0xFF and nothing else. Faulty: a write without the key
// changes the flash, or an erase reaches a neighbour page.
TEST_F(DurnetModel, FlashTakesKeyedErasesAndByteWritesOnly)
{
    durnet.flash[0x210] = 0x0F;
    durnet.flash[0x400] = 0x00;
    setFlashAddress(0x210);
    write(DurnetController::FlashData, {0, 0x3C});
    EXPECT_EQ(durnet.flash[0x210], 0x0F) << "no key";
    EXPECT_EQ(durnet.refusedOperations, 1);

    unlock();
    write(DurnetController::FlashData, {0, 0x3C});
    EXPECT_EQ(durnet.flash[0x210], 0x0C) << "programming clears bits only";
    write(DurnetController::FlashData, {0, 0x00});
    EXPECT_EQ(durnet.flash[0x210], 0x0C) << "one operation per key";

    key(DurnetController::Key2, DurnetController::Key1);
    write(DurnetController::FlashAddressHigh, {0x02, 1});
    EXPECT_TRUE(durnet.erasedPages.empty()) << "keys in the wrong order";

    unlock();
    setFlashAddress(0x3FF);
    write(DurnetController::FlashAddressHigh, {read(DurnetController::FlashAddressHigh), 1});
    ASSERT_EQ(durnet.erasedPages, std::vector<int>{1});
    EXPECT_EQ(durnet.flash[0x210], 0xFF);
    EXPECT_EQ(durnet.flash[0x400], 0x00) << "the next page is kept";
    EXPECT_EQ(read(DurnetController::Status) & 3, 3);
}

// Sound: reads of the data port move the flash address on; the status bit of an operation
// clears at its start and comes back after `busyReads` polls, or never when stuck.
TEST_F(DurnetModel, FlashReadsAdvanceAndStatusFollowsTheOperation)
{
    durnet.flash[0x1234] = 0x11;
    durnet.flash[0x1235] = 0x22;
    setFlashAddress(0x1234);
    EXPECT_EQ(read(DurnetController::FlashData), 0x11);
    EXPECT_EQ(read(DurnetController::FlashData), 0x22);
    EXPECT_EQ(read(DurnetController::FlashAddressLow), 0x36);
    EXPECT_EQ(read(DurnetController::FlashAddressHigh), 0x12);
    EXPECT_EQ(durnet.flash[0x1FFB], 0x0B) << "the MAC address sits on the last page";

    durnet.busyReads = 2;
    unlock();
    write(DurnetController::FlashData, {0, 0x00});
    EXPECT_EQ(read(DurnetController::Status) & DurnetController::WriteDone, 0);
    EXPECT_EQ(read(DurnetController::Status) & DurnetController::WriteDone,
              DurnetController::WriteDone);

    durnet.busyReads = -1;
    unlock();
    write(DurnetController::EraseStart, {1});
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(read(DurnetController::Status) & DurnetController::EraseDone, 0);
}

// Sound: the buffers are reached at the buffer address (high byte first) through their own
// ports, and the MAC registers through number, data pair and strobe.
TEST_F(DurnetModel, BuffersAndMacRegistersGoThroughTheirPorts)
{
    write(DurnetController::BufferAddressHigh, {0x07, 0xFF});
    write(DurnetController::TxPort, {0x5A});
    write(DurnetController::RxPort, {0xA5});
    EXPECT_EQ(durnet.tx[0x7FF], 0x5A);
    EXPECT_EQ(durnet.rx[0x7FF], 0xA5);
    write(DurnetController::BufferAddressHigh, {0x0F, 0xFF});
    EXPECT_EQ(read(DurnetController::TxPort), 0x5A) << "2 KB: the address wraps";
    EXPECT_EQ(read(DurnetController::RxPort), 0xFF);

    write(DurnetController::MacAddress, {0x03});
    write(DurnetController::MacDataHigh, {0x12, 0x34, 1});
    EXPECT_EQ(durnet.mac[3], 0x1234);
    durnet.mac[4] = 0xBEEF;
    write(DurnetController::MacAddress, {0x04});
    read(DurnetController::MacStrobe);
    EXPECT_EQ(read(DurnetController::MacDataHigh), 0xBE);
    EXPECT_EQ(read(DurnetController::MacDataLow), 0xEF);
    write(0x2011, {0x42});
    EXPECT_EQ(read(0x2011), 0x42) << "other registers are plain storage";
}

} // namespace
} // namespace qm::sim
