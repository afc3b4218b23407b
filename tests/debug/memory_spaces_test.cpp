#include "debug_test_support.h"

#include "tests/adapter/sim_link_support.h"
#include "tests/support/scripted_message_box.h"

#include "debug/code_image.h"
#include "debug/debug_window_pass.h"
#include "debug/flash_engine.h"
#include "debug/memory_spaces.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qm::debug {
namespace {

using adapter::AdapterStatus;

// Family 20 over a pty: on-chip XRAM behind the XRAM address and data SFRs.
class SpacesOverPty : public adapter::test::SerialSim
{
protected:
    explicit SpacesOverPty(std::uint8_t family = 20)
        : SerialSim(family), m_family(family)
    { }
    void SetUp() override
    {
        SerialSim::SetUp();
        toFirmware();
        link.state.debugInterface = devices::DebugInterface::C2;
        link.state.familyCode = m_family;
        ASSERT_EQ(device.loadDeviceInfoFor(m_family, 0, devices::DebugInterface::C2, nullptr),
                  0u);
        ASSERT_EQ(proto.C2Connect(), adapter::status::Ok);
    }
    int frames()
    {
        return server.with([](sim::AdapterSim &a) { return a.stats().frames; });
    }

    std::uint8_t m_family;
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

// A typed RAM byte used to wait in the image with no mark, and the next read of internal RAM
// put the target's old value over it; it now stays, shown, until a write carries it.
TEST_F(SpacesOverPty, TypedRamByteOutlivesReadsUntilItIsWritten)
{
    server.with([](sim::AdapterSim &a) {
        for (std::uint8_t i = 0; i < 4; ++i)
            a.target().writeIndirectDebug(std::uint8_t(0x30 + i), std::uint8_t(0x40 + i));
    });
    auto onTarget = [&](std::uint8_t address) {
        return server.with(
            [address](sim::AdapterSim &a) { return a.target().readIndirectDebug(address); });
    };
    const std::uint8_t typed = 0xE7;
    EXPECT_EQ(spaces.WriteTargetMemory(&typed, 0x32, 1, space::InternalRam + 1), 1);
    EXPECT_TRUE(spaces.HasDirtyRam());
    std::uint8_t shown[4] = {};
    EXPECT_EQ(spaces.ReadTargetMemory(shown, 0x30, 4, space::InternalRam), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(shown, shown + 4),
              (std::vector<std::uint8_t>{0x40, 0x41, 0xE7, 0x43}));
    EXPECT_EQ(spaces.ramImage()[0x32], 0xE7);
    EXPECT_EQ(onTarget(0x32), 0x42);

    // Only the edit is written: a neighbour that changed on the target since the image was
    // filled keeps the target's value.
    server.with([](sim::AdapterSim &a) { a.target().writeIndirectDebug(0x33, 0x55); });
    EXPECT_EQ(spaces.FlushRam(), 0);
    EXPECT_FALSE(spaces.HasDirtyRam());
    EXPECT_EQ(onTarget(0x32), 0xE7);
    EXPECT_EQ(onTarget(0x33), 0x55);
    // Written, the byte is the target's again.
    server.with([](sim::AdapterSim &a) { a.target().writeIndirectDebug(0x32, 0x99); });
    EXPECT_EQ(spaces.ReadTargetMemory(shown, 0x32, 1, space::InternalRam), 0);
    EXPECT_EQ(shown[0], 0x99);
}

// Data bytes 0-2 as the program has them come into the image after a PC read and go back to
// the debug logic's copies after a reset.
TEST_F(SpacesOverPty, LowRamBytesAreRereadIntoTheImageAndRestored)
{
    const auto &map = device.state().haltMap;
    const std::uint8_t copies[3] = {map.r0, map.r1, map.r2};
    server.with([&](sim::AdapterSim &a) {
        for (int i = 0; i < 3; ++i)
            a.target().writeDirectDebug(copies[i], std::uint8_t(0xA0 + i));
    });
    adapter::TargetRam &ram = spaces.targetRam();
    EXPECT_EQ(ram.RereadLowRamBytes(), 0);
    EXPECT_EQ(ram.ramImage()[0], 0xA0);
    EXPECT_EQ(ram.ramImage()[2], 0xA2);
    server.with([&](sim::AdapterSim &a) {
        for (std::uint8_t c : copies)
            a.target().writeDirectDebug(c, 0);
    });
    EXPECT_EQ(ram.RestoreLowRamBytes(), 0);
    server.with([&](sim::AdapterSim &a) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(a.target().readDirectDebug(copies[i]), 0xA0 + i) << i;
    });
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
    // The next watch refresh outside a pass starts with no block: the target may have run.
    spaces.setXdataReadCacheSwitch(false);
    server.with([](sim::AdapterSim &a) { a.target().xdata()[0x45] = 0x78; });
    spaces.setXdataReadCacheSwitch(true);
    EXPECT_EQ(spaces.ReadTargetMemory(&v, 0x45, 1, space::Xdata), 0);
    EXPECT_EQ(v, 0x78);
}

// Sound: inside one refresh pass the windows, the stack and the watches share what the pass
// read of code, internal RAM, the bytes below the SFRs and external RAM; SFRs are read each
// time, a write drops what was kept, and the next pass reads the target again.
TEST_F(SpacesOverPty, ARefreshPassReadsEachByteOnce)
{
    DebugWindowPass pass;
    spaces.setWindowPass(&pass);
    const auto duringPass = [&](const std::function<void()> &reads) {
        pass.setRefreshOrder({{"reads", {}, [&] {
                                   reads();
                                   return AdapterStatus(0);
                               }, {}}});
        pass.RefreshAllDebugWindows();
    };
    const auto setRam = [&](std::uint8_t address, std::uint8_t value) {
        server.with([=](sim::AdapterSim &a) { a.target().writeIndirectDebug(address, value); });
    };
    setRam(0x31, 0x11);
    server.with([](sim::AdapterSim &a) { a.target().xdata()[0x42] = 0x22; });
    std::vector<std::uint8_t> buffer(512);
    std::uint8_t v = 0;
    struct Read
    {
        const char *what;
        std::uint32_t address, length;
        std::uint8_t code;
        bool again; // read from the target a second time
    };
    const Read reads[] = {
        {"RAM window", 0x00, 64, space::InternalRam, false},
        {"data watch", 0x31, 1, space::InternalRam, false},
        {"code window", 0x000, 512, space::Code, false},
        {"Disassembly", 0x100, 16, space::Code, false},
        {"private RAM", 0x20, 8, space::Direct, false},
        {"SP", 0x81, 1, space::Direct, true},
        {"external RAM window", 0x00, 128, space::Xdata, false},
        {"external watch", 0x42, 2, space::Xdata, false},
    };
    duringPass([&] {
        for (const Read &r : reads) {
            SCOPED_TRACE(r.what);
            EXPECT_EQ(spaces.ReadTargetMemory(buffer.data(), r.address, r.length, r.code), 0);
            const int before = frames();
            EXPECT_EQ(spaces.ReadTargetMemory(buffer.data(), r.address, r.length, r.code), 0);
            EXPECT_EQ(frames() > before, r.again);
        }
        EXPECT_EQ(spaces.ReadTargetMemory(&v, 0x31, 1, space::InternalRam), 0);
        EXPECT_EQ(v, 0x11);
        // A byte the stack reads past the RAM window's range comes from the target.
        int before = frames();
        spaces.ReadTargetMemory(buffer.data(), 0x07, 249, space::InternalRam);
        EXPECT_GT(frames(), before);
        // An edit drops what the pass kept.
        const std::uint8_t typed = 0x44;
        spaces.WriteTargetMemory(&typed, 0x30, 1, space::Direct + 1);
        before = frames();
        EXPECT_EQ(spaces.ReadTargetMemory(&v, 0x31, 1, space::InternalRam), 0);
        EXPECT_GT(frames(), before);
    });
    // The next pass, and any read outside a pass, ask the target.
    setRam(0x31, 0x55);
    duringPass([&] {
        EXPECT_EQ(spaces.ReadTargetMemory(&v, 0x31, 1, space::InternalRam), 0);
        EXPECT_EQ(v, 0x55);
    });
    setRam(0x31, 0x66);
    for (int i = 0; i < 2; ++i) {
        const int before = frames();
        EXPECT_EQ(spaces.ReadTargetMemory(&v, 0x31, 1, space::InternalRam), 0);
        EXPECT_GT(frames(), before);
        EXPECT_EQ(v, 0x66);
    }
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
    for (std::uint8_t code : {0, 26, 56, 200}) {
        SCOPED_TRACE(int(code));
        std::uint8_t buffer[2] = {0x5A, 0x5A};
        EXPECT_EQ(spaces.ReadTargetMemory(buffer, 0, 2, code), 0);
        EXPECT_EQ(buffer[0], 0x5A);
        EXPECT_EQ(spaces.WriteTargetMemory(buffer, 0, 2, std::uint8_t(code + 1)), 1);
    }
}

// Sound: typed MTP bytes stay pending across reads and exactly those bytes are written, one
// at a time; a hidden window's edits wait. Faulty: a read put the target's bytes over the
// edits, or a per-byte flag left uncleared wrote bytes nobody typed.
// Family 15 over a pty: external memory through the EMIF block commands.
class EmifSpacesOverPty : public SpacesOverPty
{
protected:
    EmifSpacesOverPty() : SpacesOverPty(15) { }
};

TEST_F(EmifSpacesOverPty, VelkArrayEditsOutliveReadsAndWriteOnlyTheirBytes)
{
    server.with([](sim::AdapterSim &a) {
        for (std::uint32_t i = 0; i < 16; ++i)
            a.target().xdata()[0x4040 + i] = std::uint8_t(0x60 + i);
    });
    std::uint8_t buffer[16] = {};
    ASSERT_GE(spaces.ReadTargetMemory(buffer, 0, 16, space::VelkMtp), 0);
    EXPECT_EQ(buffer[3], 0x63);
    EXPECT_FALSE(spaces.velkMtp().modified()) << "a read marks nothing";
    const std::uint8_t three = 0xA3, five = 0xA5;
    EXPECT_EQ(spaces.WriteTargetMemory(&three, 3, 1, space::VelkMtp + 1), 1);
    EXPECT_EQ(spaces.WriteTargetMemory(&five, 5, 1, space::VelkMtp + 1), 1);
    server.with([](sim::AdapterSim &a) { a.target().xdata()[0x4044] = 0x77; });
    ASSERT_GE(spaces.ReadTargetMemory(buffer, 0, 16, space::VelkMtp), 0);
    EXPECT_EQ(buffer[3], 0xA3);
    EXPECT_EQ(buffer[4], 0x77);
    EXPECT_EQ(buffer[5], 0xA5);

    server.with([](sim::AdapterSim &a) { a.target().xdata()[0x4044] = 0x78; });
    ASSERT_GE(spaces.velkMtp().writeBack(spaces, "Error updating Velk MTP Array"), 0);
    auto onTarget = [&](std::uint32_t a) {
        return server.with([a](sim::AdapterSim &s) { return s.target().xdata()[a]; });
    };
    EXPECT_EQ(onTarget(0x4043), 0xA3);
    EXPECT_EQ(onTarget(0x4045), 0xA5);
    EXPECT_EQ(onTarget(0x4044), 0x78) << "the byte between is not written";
    EXPECT_EQ(onTarget(0x4040), 0x60);
    EXPECT_FALSE(spaces.velkMtp().modified());

    // The NVM array keeps its own edits the same way.
    EXPECT_EQ(spaces.WriteTargetMemory(&three, 10, 1, space::VelkNvm + 1), 1);
    ASSERT_GE(spaces.ReadTargetMemory(buffer, 8, 3, space::VelkNvm), 0);
    EXPECT_EQ(buffer[2], 0xA3);
    EXPECT_TRUE(spaces.velkNvm().modified());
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
    void setEndpointState(std::uint8_t, const EndpointState &s) override { shown.push_back(s); }
    void setSingleFifoMode(std::uint8_t) override { single = true; }
    std::array<std::uint8_t, 0x40> regs{};
    int inCount = -1, outCount = -1;
    std::vector<EndpointState> shown;
    bool single = false;
};

// The window's flags: endpoint 0 is one FIFO and reads nothing; family 13's endpoint 1 shows
// SPLIT before its registers are read; the others show what their registers say.
TEST_F(SpacesOverPty, FifoWindowShowsTheEndpointFlags)
{
    struct Case
    {
        std::uint16_t family;
        std::uint8_t endpoint;
        std::uint8_t reg12;
        std::vector<EndpointState> shown;
        bool single;
    };
    const EndpointState none;
    const EndpointState split{true, false, false, false, false, false};
    const EndpointState doubleIn{false, true, false, false, false, false};
    const Case cases[] = {
        {20, 0, 0x80, {none}, true},
        {13, 1, 0x00, {split, split}, false},
        {20, 2, 0x80, {none, doubleIn}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.endpoint));
        FakeUsb usb;
        usb.regs[0x12] = c.reg12; // bit 7: IN double buffering
        spaces.setUsbFifoHost(&usb);
        device.record().familyCode = c.family;
        EXPECT_EQ(spaces.UpdateUsbFifoWindow(c.endpoint), 0);
        EXPECT_EQ(usb.shown, c.shown);
        EXPECT_EQ(usb.single, c.single);
    }
    device.record().familyCode = 20;
}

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
