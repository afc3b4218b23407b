#include "debug_test_support.h"

#include "tests/adapter/sim_link_support.h"
#include "tests/support/scripted_message_box.h"

#include "debug/code_image.h"
#include "debug/flash_engine.h"
#include "debug/memory_spaces.h"

#include <gtest/gtest.h>

namespace qm::debug {
namespace {

using adapter::AdapterStatus;

// Family 20 over a pty: on-chip XRAM behind the XRAM address and data SFRs.
class SpacesOverPty : public adapter::test::SerialSim
{
protected:
    SpacesOverPty()
        : SerialSim(20)
    { }
    void SetUp() override
    {
        SerialSim::SetUp();
        toFirmware();
        link.state.debugInterface = 1;
        link.state.familyCode = 20;
        ASSERT_EQ(device.loadDeviceInfoFor(20, 0, devices::DebugInterface::C2, nullptr), 0u);
        ASSERT_EQ(proto.C2Connect(), adapter::status::Ok);
    }
    int frames()
    {
        return server.with([](sim::AdapterSim &a) { return a.stats().frames; });
    }

    devices::DeviceSession device{devices::DebugInterface::C2};
    CodeImage image{device};
    test::QuietFlashHost flashHost;
    FlashEngine engine{proto, link.state, device, image, flashHost};
    MemorySpaces spaces{proto, link.state, device, image, engine, flashHost};
};

TEST_F(SpacesOverPty, InternalRamLowBytesComeFromTheDebugCopies)
{
    server.with([](sim::AdapterSim &a) {
        for (std::uint8_t i = 0; i < 8; ++i)
            a.target().writeIndirectDebug(i, std::uint8_t(0x10 + i));
        a.target().writeDirectDebug(0x25, 0xA1); // the program's byte 1
        a.target().writeDirectDebug(0x26, 0xA2); // and byte 2
    });
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(spaces.ReadTargetMemory(buffer, 1, 4, space::InternalRam), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 4),
              (std::vector<std::uint8_t>{0xA1, 0xA2, 0x13, 0x14}));
    EXPECT_EQ(spaces.ramImage()[3], 0x13);
}

TEST_F(SpacesOverPty, WatchRefreshReadsEachXdataBlockOnce)
{
    server.with([](sim::AdapterSim &a) { a.target().xdata()[0x45] = 0x77; });
    spaces.setXdataReadCacheSwitch(true);
    std::uint8_t v = 0;
    const int before = frames();
    EXPECT_EQ(spaces.ReadTargetMemory(&v, 0x45, 1, space::Xdata), 0);
    EXPECT_EQ(v, 0x77);
    const int afterFirst = frames();
    EXPECT_EQ(spaces.ReadTargetMemory(&v, 0x50, 1, space::Xdata), 0);
    EXPECT_GT(afterFirst, before);
    EXPECT_EQ(frames(), afterFirst);
}

TEST_F(SpacesOverPty, XdataEditLoadsCleanBlocksAndMarksOnlyItsOwn)
{
    server.with([](sim::AdapterSim &a) {
        for (std::uint32_t i = 0; i < 512; ++i)
            a.target().xdata()[i] = std::uint8_t(i);
    });
    const std::uint8_t first[1] = {0xEE};
    ASSERT_EQ(spaces.WriteTargetMemory(first, 10, 1, space::Xdata + 1), 1); // block 0 dirty
    std::vector<std::uint8_t> edit(11, 0xC0);
    ASSERT_EQ(spaces.WriteTargetMemory(edit.data(), 60, 11, space::Xdata + 1), 1);
    EXPECT_EQ(spaces.xdataImage()[10], 0xEE); // block 0's pending byte kept
    EXPECT_EQ(spaces.xdataImage()[71], 71); // block 1 came from the target
    EXPECT_EQ(spaces.xdataImage()[127], 127);
    EXPECT_TRUE(spaces.isXdataBlockDirty(0));
    EXPECT_TRUE(spaces.isXdataBlockDirty(1));
    EXPECT_FALSE(spaces.isXdataBlockDirty(2));
    EXPECT_TRUE(spaces.HasDirtyXdata());
    ASSERT_EQ(spaces.FlushXdata(), 0);
    EXPECT_FALSE(spaces.HasDirtyXdata());
    server.with([](sim::AdapterSim &a) {
        EXPECT_EQ(a.target().xdata()[10], 0xEE);
        EXPECT_EQ(a.target().xdata()[65], 0xC0);
        EXPECT_EQ(a.target().xdata()[71], 71);
    });
}

// A block whose read-before-write failed used to be marked anyway, so its neighbours were
// written back stale; the edit is now refused and nothing is marked.
TEST_F(SpacesOverPty, XdataEditWhoseBlockCannotBeReadIsRefused)
{
    flashHost.state = 0; // running: external memory cannot be read
    const std::uint8_t v = 1;
    EXPECT_EQ(spaces.WriteTargetMemory(&v, 200, 1, space::Xdata + 1), 0);
    EXPECT_FALSE(spaces.HasDirtyXdata());
    EXPECT_EQ(spaces.xdataImage()[200], 0xFF);
}

TEST_F(SpacesOverPty, UnknownCodesReadNothingAndWriteNothing)
{
    for (std::uint8_t code : {0, 24, 40, 48, 54, 56, 200}) {
        SCOPED_TRACE(int(code));
        std::uint8_t buffer[2] = {0x5A, 0x5A};
        EXPECT_EQ(spaces.ReadTargetMemory(buffer, 0, 2, code), 0);
        EXPECT_EQ(buffer[0], 0x5A);
        EXPECT_EQ(spaces.WriteTargetMemory(buffer, 0, 2, std::uint8_t(code + 1)), 1);
    }
}

class FakeUsb : public UsbFifoHost
{
public:
    AdapterStatus readUsbRegisters(std::uint8_t, std::uint8_t first, std::uint8_t last,
                                   std::array<std::uint8_t, 0x40> &out) override
    {
        for (int r = first; r <= last; ++r)
            out[std::size_t(r)] = regs[std::size_t(r)];
        return 0;
    }
    void setInCount(std::uint8_t, int c) override { inCount = c; }
    void setOutCount(std::uint8_t, int c) override { outCount = c; }
    std::array<std::uint8_t, 0x40> regs{};
    int inCount = -1, outCount = -1;
};

TEST_F(SpacesOverPty, UsbFifoOfSplitEndpointOneAndAnOversizedCount)
{
    server.with([](sim::AdapterSim &a) {
        for (std::uint32_t i = 0; i < 512; ++i)
            a.target().xdata()[i] = std::uint8_t(i ^ 0x5A);
    });
    FakeUsb usb;
    spaces.setUsbFifoHost(&usb);
    usb.regs[0x12] = 0x04; // split
    usb.regs[0x14] = 0x01; // OUT packet ready
    usb.regs[0x3A] = 4; // four bytes below the OUT top 0x77F
    std::uint8_t out[4] = {};
    EXPECT_EQ(spaces.ReadTargetMemory(out, 0, 4, 35), 0);
    EXPECT_EQ(usb.outCount, 4);
    // The simulated XRAM repeats every 512 bytes, so 0x77F reads cell 0x17F.
    EXPECT_EQ(out[0], std::uint8_t(0x17F ^ 0x5A));
    EXPECT_EQ(out[3], std::uint8_t(0x17C ^ 0x5A));

    spaces.invalidateUsbFifoImages();
    usb.regs[0x3A] = 0x00;
    usb.regs[0x3B] = 0x01; // 256 bytes: more than endpoint 1's 128
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("USB Buffer size exceeded: 256,\nCommand aborted");
    EXPECT_EQ(spaces.ReadTargetMemory(out, 0, 4, 35), -1);
    EXPECT_EQ(usb.outCount, 256);
}

TEST(EndpointState, FlagsFromTheRegisterImage)
{
    std::array<std::uint8_t, 0x40> regs{};
    regs[0x11] = 0x03;
    regs[0x12] = 0xA4;
    regs[0x14] = 0x00;
    regs[0x15] = 0x80;
    EXPECT_EQ(endpointStateFrom(regs, 0, 0),
              (EndpointState{false, false, false, true, true, true}));
    EXPECT_EQ(endpointStateFrom(regs, 2, 0), (EndpointState{true, true, true, true, false, true}));
    regs[0x12] = 0;
    EXPECT_TRUE(endpointStateFrom(regs, 1, 13).split);
    EXPECT_FALSE(endpointStateFrom(regs, 2, 13).split);
    EXPECT_EQ(MemorySpaces::BankEnd(1), 0xFFFFu);
    EXPECT_EQ(MemorySpaces::BankStart(3), 0x18000u);
    EXPECT_EQ(MemorySpaces::BankEnd(9), 0x7FFFu);
}

} // namespace
} // namespace qm::debug
