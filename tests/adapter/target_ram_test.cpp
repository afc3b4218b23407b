/*
 * Drives the RAM helpers against an in-process byte link and checks both the frames they send and
 * the status, warning and image they leave behind. A call goes from TargetRam through the protocol
 * and board objects to the lambda in SetUp, which stores the frame and makes up the reply. The run
 * state and the image's target reads come in through the nested Session, which leads back into the
 * same TargetRam. Tests share the frame log and the failure index, so clearing the log also
 * restarts the frame numbering.
 */
#include "adapter_test_support.h"

#include "adapter/connect_road.h"
#include "adapter/target_ram.h"
#include "adapter/wire/adapter_wire.h"

using namespace qm;
using namespace qm::adapter;
using namespace qm::adapter::test;

namespace c2 = qm::wire::c2;

// The RAM helpers over a recording C2 adapter: every frame is kept, reads answer their count
// of bytes 0x11, 0x12, ..., and the frame numbered `failAt` answers a failure status.
class Ram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.connected = 1;
        board.OpenWithLink(std::make_unique<InProcessByteLink>([this](const Bytes &f) {
            writes.push_back(f);
            // The frame is already in the log at this point, so failAt counts from 1, starting at
            // the last writes.clear(). The default of -1 matches no frame.
            const bool fail = int(writes.size()) == failAt;
            const uint8_t status = fail ? 0x02 : 0x0D;
            if (f[0] == c2::ReadDirectBlock || f[0] == c2::ReadIndirectBlock) {
                if (fail)
                    return Bytes{}; // a read fails by not answering
                Bytes data;
                // Byte 2 of a read frame is its count, so a read of 3 is answered with 0x11, 0x12,
                // 0x13 followed by the status.
                for (uint8_t i = 0; i < f[2]; ++i)
                    data.push_back(uint8_t(0x11 + i));
                return withStatus(data, status);
            }
            return Bytes{status};
        }));
        // With 256 bytes the last valid address is 0xFF, which the end-of-RAM cases below rely on.
        device.record().internalRamSize = 256;
    }

    // The session above the helpers: its run state, and reads straight from the on-board RAM.
    struct Session : TargetRam::Session
    {
        explicit Session(Ram &r)
            : r(r)
        { }
        uint8_t runState() const override { return r.runState; }
        AdapterStatus readTargetMemory(uint8_t, uint32_t address, uint32_t count,
                                       uint8_t *buffer) override
        {
            // The memory type is ignored and the address is cut to 8 bits, enough for the 256
            // bytes of on-board RAM. The fill of the image thus shows up in the log as indirect
            // block reads.
            return r.ram.ReadOnboardRam(count, uint8_t(address), buffer);
        }
        // Only a reference is bound when the session is built. That matters because session is
        // declared before ram and runState, which do not exist yet at that moment.
        Ram &r;
    } session{*this};

    RecordingHost host;
    LinkState state;
    HidChannel channel;
    CBoardIF board{host, state, channel};
    CBoardProtocol proto{board, state, host};
    devices::DeviceSession device{devices::DebugInterface::C2};
    TargetRam ram{proto, host, device, &session};
    std::vector<Bytes> writes;
    int failAt = -1;
    uint8_t runState = runstate::Halted;
};

TEST_F(Ram, NothingReachesATargetThatIsNotHalted)
{
    runState = runstate::Running;
    uint8_t buf[8] = {};
    EXPECT_EQ(ram.ReadRAM(2, 0x30, buf), status::NotHaltedState);
    EXPECT_EQ(host.warnings.back(), "Could not read RAM since board\nwas not in the HALT state.");
    EXPECT_EQ(ram.WriteRAM(2, 0x30, buf), status::NotHaltedState);
    EXPECT_EQ(host.warnings.back(), "Could not write RAM since board\nwas not in the HALT state.");
    // The on-board pair gives the same status but stays silent, so the number of warnings is taken
    // before those calls and compared after them.
    const size_t warned = host.warnings.size();
    EXPECT_EQ(ram.ReadOnboardRam(2, 0x30, buf), status::NotHaltedState);
    EXPECT_EQ(ram.WriteOnboardRam(2, 0x30, buf), status::NotHaltedState);
    EXPECT_EQ(host.warnings.size(), warned) << "the on-board helpers fail without a message";
    EXPECT_TRUE(writes.empty());
}

TEST_F(Ram, OnboardWritesSendLowBytesToTheHaltCopiesAndTheRestAsPairs)
{
    const auto &map = device.state().haltMap;
    const uint8_t data[5] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
    struct Case
    {
        const char *name;
        uint32_t count;
        uint8_t address;
        std::vector<Bytes> want;
    };
    // Addresses 0 to 2 go as single direct writes to the places the halt map names; from 3 on,
    // bytes travel in indirect blocks of up to two. Three bytes at 0xFD leave one byte for 0xFF,
    // so the last block starts at 0xFE and sends 0xA1 a second time. Of five bytes at 0xFE only
    // those for 0xFE and 0xFF fit, and the call still returns Ok.
    const Case cases[] = {
        {"five bytes at 0", 5, 0,
         {{c2::WriteDirectBlock, map.r0, 1, 0xA0},
          {c2::WriteDirectBlock, map.r1, 1, 0xA1},
          {c2::WriteDirectBlock, map.r2, 1, 0xA2},
          {c2::WriteIndirectBlock, 3, 2, 0xA3, 0xA4}}},
        {"four bytes at 0: the lone last byte is sent alone", 4, 0,
         {{c2::WriteDirectBlock, map.r0, 1, 0xA0},
          {c2::WriteDirectBlock, map.r1, 1, 0xA1},
          {c2::WriteDirectBlock, map.r2, 1, 0xA2},
          {c2::WriteIndirectBlock, 3, 1, 0xA3}}},
        {"the last block at the end of RAM moves back by one", 3, 0xFD,
         {{c2::WriteIndirectBlock, 0xFD, 2, 0xA0, 0xA1},
          {c2::WriteIndirectBlock, 0xFE, 2, 0xA1, 0xA2}}},
        {"bytes past the end of RAM are not sent", 5, 0xFE,
         {{c2::WriteIndirectBlock, 0xFE, 2, 0xA0, 0xA1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writes.clear();
        EXPECT_EQ(ram.WriteOnboardRam(c.count, c.address, data), status::Ok);
        EXPECT_EQ(writes, c.want);
        EXPECT_FALSE(ram.ramImageValid());
    }
    // Five bytes at 0x40 need three blocks, at 0x40, 0x42 and 0x44. Two logged frames therefore
    // prove that the third was held back after the failure.
    failAt = 2;
    writes.clear();
    EXPECT_EQ(ram.WriteOnboardRam(5, 0x40, data), status::CommandFailed);
    EXPECT_EQ(host.warnings.back(),
              "Failed writing Onboard RAM.\n" + GetErrorText(status::CommandFailed));
    EXPECT_EQ(writes.size(), 2u) << "the first failing block ends the write";
}

TEST_F(Ram, PrivateRamWritesGoByteByByteAndStopAtTheFirstFailure)
{
    // Sound: each byte is one direct write and a failed byte ends the write with its status;
    // faulty: the bytes after a failure were still sent, or the failure was lost.
    const uint8_t data[3] = {0x55, 0x66, 0x77};
    // The range runs across 0x3F and 0x40, and still no two bytes share a frame.
    EXPECT_EQ(ram.WriteRAM(3, 0x3E, data), status::Ok);
    EXPECT_EQ(writes, (std::vector<Bytes>{{c2::WriteDirectBlock, 0x3E, 1, 0x55},
                                          {c2::WriteDirectBlock, 0x3F, 1, 0x66},
                                          {c2::WriteDirectBlock, 0x40, 1, 0x77}}));

    writes.clear();
    failAt = 2;
    EXPECT_EQ(ram.WriteRAM(3, 0x20, data), status::CommandFailed);
    EXPECT_EQ(writes.size(), 2u) << "stops at the failed byte";
}

TEST_F(Ram, ImageFillsOnceAndOnlyACompleteFillCounts)
{
    const uint8_t v = 0x99;
    failAt = 5;
    // The call returns 1 although its fill failed, so ramImageValid() is what tells the two
    // outcomes apart.
    EXPECT_EQ(ram.WriteRamImage(1, 0x10, &v), 1);
    EXPECT_FALSE(ram.ramImageValid()) << "a failed fill must not pass for the target's RAM";
    EXPECT_EQ(writes.size(), 5u) << "the first failing read ends the fill";

    failAt = -1;
    writes.clear();
    EXPECT_EQ(ram.WriteRamImage(1, 0x10, &v), 1);
    EXPECT_TRUE(ram.ramImageValid());
    ASSERT_EQ(writes.size(), size_t(TargetRam::ImageBlocks));
    // Blocks hold 8 bytes, so block 31 starts at 31 * 8 = 248 and ends at 255, the last address.
    EXPECT_EQ(writes[31], (Bytes{c2::ReadIndirectBlock, 248, 8}));
    // Address 0x10 opens block 2, so the fill put 0x11 there and 0x12 at 0x11. The first was then
    // overwritten by the caller's 0x99, while its neighbour keeps the value read.
    EXPECT_EQ(ram.ramImage()[0x10], 0x99);
    EXPECT_EQ(ram.ramImage()[0x11], 0x12);

    writes.clear();
    // The size is now 128, so 0x7F is the last address that may change. The second byte would land
    // on 0x80, the start of block 16, which still holds the 0x11 of the earlier fill.
    device.record().internalRamSize = 128;
    const uint8_t two[2] = {1, 2};
    EXPECT_EQ(ram.WriteRamImage(2, 0x7F, two), 1);
    EXPECT_TRUE(writes.empty()) << "a valid image is not read again";
    EXPECT_EQ(ram.ramImage()[0x7F], 1);
    EXPECT_EQ(ram.ramImage()[0x80], 0x11) << "addresses past the RAM size are ignored";
}

TEST_F(Ram, ReadsAndDirectAccess)
{
    uint8_t buf[4] = {};
    EXPECT_EQ(ram.ReadRAM(3, 0x30, buf), status::Ok);
    EXPECT_EQ(writes.back(), (Bytes{c2::ReadDirectBlock, 0x30, 3}));
    EXPECT_EQ(buf[2], 0x13);
    EXPECT_EQ(ram.ReadDirectWord(0x82, buf), status::Ok);
    EXPECT_EQ(writes.back(), (Bytes{c2::ReadDirectBlock, 0x82, 2}));
    // This helper takes the buffer first and the address second, the reverse of ReadDirectWord and
    // WriteDirectByte.
    EXPECT_EQ(ram.ReadDirectByte(buf, 0xA7), status::Ok);
    EXPECT_EQ(ram.WriteDirectByte(0xA7, 3), status::Ok);
    EXPECT_EQ(writes.back(), (Bytes{c2::WriteDirectBlock, 0xA7, 1, 3}));
    EXPECT_EQ(ram.ReadOnboardRam(2, 0x80, buf), status::Ok);
    EXPECT_EQ(writes.back(), (Bytes{c2::ReadIndirectBlock, 0x80, 2}));

    // The log is not cleared here, so the next frame's number is its current size plus one.
    failAt = int(writes.size()) + 1;
    EXPECT_EQ(ram.ReadRAM(1, 0x30, buf), status::TooFewBytes);
    EXPECT_EQ(host.warnings.back(),
              "Failed reading Private RAM.\n" + GetErrorText(status::TooFewBytes));
    failAt = int(writes.size()) + 1;
    EXPECT_EQ(ram.ReadOnboardRam(1, 0x30, buf), status::TooFewBytes);
    EXPECT_EQ(host.warnings.back(),
              "Failed reading Onboard RAM.\n" + GetErrorText(status::TooFewBytes));
    state.connected = 0;
    const size_t warned = host.warnings.size();
    EXPECT_EQ(ram.ReadOnboardRam(1, 0x30, buf), status::NotConnected);
    EXPECT_EQ(host.warnings.size(), warned) << "not-connected codes are not shown";
}
