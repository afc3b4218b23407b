#include "debug_test_support.h"
#include "flash_engine_rig.h"

#include "tests/adapter/adapter_test_support.h"
#include "tests/support/scripted_message_box.h"

#include "adapter/wire/adapter_wire.h"
#include "debug/code_image.h"
#include "debug/flash_engine.h"
#include "debug/memory_spaces.h"
#include "debug/scratch_pad.h"
#include "sim/adapter.h"

#include <gtest/gtest.h>

namespace qm::debug {
namespace {

using adapter::AdapterStatus;
using Bytes = std::vector<std::uint8_t>;

// The simulated adapter in process, behind a link that records every frame the host writes.
class RecordedSim : public ::testing::Test, protected test::FlashEngineRig
{
protected:
    void open(std::uint8_t family, std::uint8_t derivative, bool c2)
    {
        sim = std::make_unique<sim::AdapterSim>(sim::Personality::Serial, family);
        auto send = [this](const Bytes &f) {
            Bytes out;
            for (const auto &r : sim->receive(f.data(), f.size()))
                out.insert(out.end(), r.bytes.begin(), r.bytes.end());
            return out;
        };
        // Autobaud, set the firmware sector and go: the adapter is in firmware mode.
        send({0x55});
        send({0x01, sim->firmwareSector(), 0});
        send({0x06, 0, 0});
        board.OpenWithLink(
            std::make_unique<adapter::InProcessByteLink>([this, send](const Bytes &f) {
                frames.push_back(f);
                // A refused command answers the adapter's failure status byte.
                return f[0] == refusedCommand ? Bytes{0x02} : send(f);
            }));
        state.debugInterface = c2 ? devices::DebugInterface::C2 : devices::DebugInterface::Jtag;
        state.familyCode = family;
        const auto iface = c2 ? devices::DebugInterface::C2 : devices::DebugInterface::Jtag;
        ASSERT_EQ(device.loadDeviceInfoFor(family, derivative, iface, nullptr), 0u);
        state.addressWidth = device.record().addressWidth;
    }

    std::unique_ptr<sim::AdapterSim> sim;
    std::vector<Bytes> frames;
    int refusedCommand = -1;
};

// Family 0: pages 0-62 are erased in order, page 63 (the reserved start) never, and the
// 128-byte remainder page at 0x8000 last.
TEST_F(RecordedSim, Family0ProgramsEveryPageInOrderAndTheRemainderLast)
{
    open(0, 0, false);
    for (std::uint32_t a = 0; a < 0x8080; ++a) {
        if (!image.isReserved(a) && a != device.record().readLockAddress
            && a != device.record().writeLockAddress)
            image.data()[a] = std::uint8_t(a * 7);
    }
    image.MarkPagesDirty(0x8080, 0, 1, false);
    qm::test::ScriptedMessageBox boxes;
    ASSERT_EQ(engine.DownloadAndVerifyFlash(), 1);
    std::vector<std::uint32_t> erased;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
        const Bytes &f = frames[i];
        const bool eraseMode
            = f.size() == 7 && f[0] == 0x0D && f[2] == wire::jtag::IrFlashControl && f[4] == 0x20;
        const Bytes &n = frames[i + 1];
        if (eraseMode && n.size() == 7 && n[2] == wire::jtag::IrFlashAddress)
            erased.push_back(std::uint32_t(n[4] | n[5] << 8 | n[6] << 16));
    }
    std::vector<std::uint32_t> expected;
    for (std::uint32_t p = 0; p < 63; ++p)
        expected.push_back(p * 512);
    expected.push_back(0x8000);
    EXPECT_EQ(erased, expected);
    for (std::uint32_t a = 0; a < 0x7E00; a += 0x155)
        ASSERT_EQ(sim->target().codeByte(a), image.at(a)) << a;
    EXPECT_EQ(sim->target().codeByte(0x8010), image.at(0x8010));
}

// A C2 part whose VDD monitor is on and selected as a reset source gets neither register
// written, and so has nothing to restore.
TEST_F(RecordedSim, VddMonitorAlreadyOnIsNotWritten)
{
    open(20, 0, true);
    sim->target().writeDirectDebug(0xFF, 0x80);
    sim->target().writeDirectDebug(0xEF, 0x02);
    image.data()[0x10] = 0x42;
    image.MarkPagesDirty(1, 0x10, 1, false);
    qm::test::ScriptedMessageBox boxes;
    ASSERT_EQ(engine.DownloadAndVerifyFlash(), 1);
    auto writesTo = [&](std::uint8_t sfr) {
        int n = 0;
        for (const Bytes &f : frames)
            n += f.size() > 2 && (f[0] == 0x29 || f[0] == 0x37) && f[1] == sfr;
        return n;
    };
    EXPECT_EQ(writesTo(0xFF), 0);
    EXPECT_EQ(writesTo(0xEF), 0);
    EXPECT_EQ(sim->target().codeByte(0x10), 0x42);

    // Off: both are set for the programming and put back afterwards.
    sim->target().writeDirectDebug(0xFF, 0x00);
    sim->target().writeDirectDebug(0xEF, 0x00);
    frames.clear();
    image.data()[0x11] = 0x43;
    image.MarkPagesDirty(1, 0x11, 1, false);
    ASSERT_EQ(engine.DownloadAndVerifyFlash(), 1);
    EXPECT_EQ(writesTo(0xFF), 2);
    EXPECT_EQ(sim->target().readDirectDebug(0xFF), 0x00);
    EXPECT_EQ(sim->target().readDirectDebug(0xEF), 0x00);
}

// The smart pre-check used to stop at the first page that differed, so every later page was
// programmed again; each dirty page is now checked and only the changed one is written.
TEST_F(RecordedSim, SmartDownloadWritesOnlyTheChangedPages)
{
    open(20, 0, true);
    for (std::uint32_t a = 0; a < 0x600; ++a)
        sim->target().setCodeByte(a, std::uint8_t(a));
    for (std::uint32_t a = 0; a < 0x600; ++a)
        image.data()[a] = std::uint8_t(a);
    image.data()[0x20] = 0x00; // page 0 differs; pages 1 and 2 equal the target
    image.MarkPagesDirty(0x600, 0, 1, false);
    image.setSmartDownload(true);
    qm::test::ScriptedMessageBox boxes;
    ASSERT_EQ(engine.DownloadAndVerifyFlash(), 1);
    std::vector<std::uint8_t> erased;
    for (const Bytes &f : frames) {
        if (f.size() == 2 && f[0] == wire::c2::ErasePage)
            erased.push_back(f[1]);
    }
    EXPECT_EQ(erased, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(sim->target().codeByte(0x20), 0x00);
}

// Family 24 (a C2 part the simulator does not model; family 20 answers for it) reads its top
// eight flash bytes a second time by themselves.
TEST_F(RecordedSim, TopOfFlashBlockIsReadAgainOnItsOwn)
{
    open(20, 0, true);
    device.record().familyCode = 24;
    for (std::uint32_t a = 0x3FF0; a < 0x4000; ++a)
        sim->target().setCodeByte(a, std::uint8_t(a));
    auto reads = [&] {
        std::vector<std::uint32_t> at;
        for (const Bytes &f : frames) {
            if (f.size() >= 4 && f[0] == wire::c2::ReadProgramBlock)
                at.push_back(std::uint32_t(f[1] | f[2] << 8));
        }
        return at;
    };
    std::uint8_t buffer[16] = {};
    ASSERT_EQ(engine.ReadFlashBlock(16, 0x3FF0, buffer, false, false), 0);
    EXPECT_EQ(reads(), (std::vector<std::uint32_t>{0x3FF0, 0x3FF8}));
    EXPECT_EQ(buffer[8], std::uint8_t(0x3FF8));
    frames.clear();
    ASSERT_EQ(engine.ReadFlashBlock(4, 0x3FF0, buffer, false, false), 0);
    EXPECT_EQ(reads(), (std::vector<std::uint32_t>{0x3FF0}));
}

// Family 7 (the JTAG family 0 simulator answers for it) checks an upper bank through the
// 0x8000 window after selecting the bank.
TEST_F(RecordedSim, BankedCrcOfFamily7SelectsTheBankFirst)
{
    open(0, 0, false);
    device.record().familyCode = 7;
    EXPECT_EQ(engine.BankedCrcVerify(256, 0x10000, image.data() + 0x10000, false, false), 1);
    bool bankWritten = false;
    std::vector<std::uint8_t> crcPages;
    for (const Bytes &f : frames) {
        bankWritten |= f.size() == 4 && f[0] == 0x03 && f[2] == 0xB1 && f[3] == 0x20;
        if (f.size() == 3 && f[0] == wire::jtag::CrcPage)
            crcPages.push_back(f[2]);
    }
    EXPECT_TRUE(bankWritten);
    EXPECT_EQ(crcPages, (std::vector<std::uint8_t>{0x80}));
}

// Family 7's four-byte cache is read with the core suspended and written back through the
// first unlocked sector. A restore that cannot go on used to return with the flash bracket
// open (core suspended, FLSCL changed); it now closes it.
TEST_F(RecordedSim, Family7CacheIsSavedWhileSuspendedAndRestoredThroughAnUnlockedSector)
{
    open(0, 0, false);
    device.record().familyCode = 7;
    ASSERT_EQ(proto.JtagWriteIndirect(0xC3, 16, 0xBEEF), 0);
    ASSERT_EQ(proto.WriteSfr(0xA1, 0x01), 0);
    frames.clear();
    ASSERT_EQ(engine.SaveFlashCacheState(), 0);
    std::vector<Bytes> order;
    for (const Bytes &f : frames) {
        if (f[0] == wire::jtag::SetDutState || f[0] == wire::jtag::ReadRegister)
            order.push_back(Bytes(f.begin(), f.begin() + 3));
    }
    const std::vector<Bytes> expected{{wire::jtag::SetDutState, 2, 4},
                                      {wire::jtag::ReadRegister, 2, 0xC3},
                                      {wire::jtag::ReadRegister, 2, 0xC3},
                                      {wire::jtag::SetDutState, 2, 1}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(host.state, 1);

    ASSERT_EQ(engine.RestoreFlashCacheState(), 0);
    EXPECT_EQ(sim->target().codeByte(0), 0xEF);
    EXPECT_EQ(sim->target().codeByte(1), 0xBE);
    EXPECT_EQ(sim->target().codeByte(2), 0xEF);
    EXPECT_FALSE(engine.flashAccessOpen());

    // Every sector locked: nothing to write through, and the bracket is closed again.
    ASSERT_EQ(engine.SaveFlashCacheState(), 0);
    sim->target().setCodeByte(device.record().writeLockAddress, 0);
    EXPECT_EQ(engine.RestoreFlashCacheState(), adapter::status::FlashFailure);
    EXPECT_FALSE(engine.flashAccessOpen());
    EXPECT_NE(host.state, adapter::runstate::CoreSuspend);
}

// Family 15's debug logic of version 8 borrows data bytes 6 and 7 for an external-memory
// access: they are read before it and written back after it.
TEST_F(RecordedSim, Family15Version8KeepsDataBytes6And7AroundExternalAccess)
{
    open(15, 0, true);
    device.record().dsrVersion = 8;
    MemorySpaces spaces{proto, state, device, image, engine, host};
    std::uint8_t buffer[4] = {1, 2, 3, 4};
    for (bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        frames.clear();
        EXPECT_GE(write ? spaces.WriteXdataMemory(4, 0x100, buffer)
                        : spaces.ReadXdataMemory(4, 0x100, buffer),
                  0);
        std::vector<std::uint8_t> commands;
        for (const Bytes &f : frames)
            commands.push_back(f[0]);
        namespace c2 = wire::c2;
        EXPECT_EQ(commands, (std::vector<std::uint8_t>{
                                c2::ReadIndirectBlock,
                                write ? c2::EmifWriteExtBlock : c2::EmifReadExtBlock,
                                c2::WriteIndirectBlock}));
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames.front()[1], 6);
        EXPECT_EQ(frames.back()[1], 6);
    }
    // A refused write used to come back as the restore's success; it stays a failure, and the
    // bytes are still put back.
    refusedCommand = wire::c2::EmifWriteExtBlock;
    frames.clear();
    EXPECT_LT(spaces.WriteXdataMemory(4, 0x100, buffer), 0);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back()[0], wire::c2::WriteIndirectBlock);
}

TEST_F(RecordedSim, WaitForAdapterStatusEndsAtItsTimeOut)
{
    open(20, 0, true);
    sim->faults.silent = true;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.WaitForAdapterStatus(300, 50, "t", "x"), adapter::status::InvalidResponse);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - t0)
                        .count();
    EXPECT_GE(ms, 300);
    EXPECT_LT(ms, 3000);
}

} // namespace
} // namespace qm::debug

namespace qm::debug {
namespace {

// Family 35's CRC engine played by a scripted adapter: SFR storage, the start SFR's done bit
// once a start is written, and the result SFR giving the low or the high byte by the control.
class CrcEngineScript : public ::testing::Test, protected test::FlashEngineRig
{
protected:
    void SetUp() override
    {
        device.record().familyCode = 35;
        board.OpenWithLink(std::make_unique<adapter::InProcessByteLink>(
            [this](const Bytes &f) { return answer(f); }));
    }
    Bytes answer(const Bytes &f)
    {
        auto read = [&](std::uint8_t a) -> std::uint8_t {
            if (a == 0xDE)
                return sfr[0xCE] == 0x11 ? std::uint8_t(returned >> 8) : std::uint8_t(returned);
            return sfr[a];
        };
        auto write = [&](std::uint8_t a, std::uint8_t v) {
            sfr[a] = v;
            if (a == 0xD2 && (v & 0x80) && finishes)
                sfr[a] |= 0x40;
        };
        switch (f[0]) {
        case 0x28: {
            Bytes out;
            for (std::uint8_t i = 0; i < f[2]; ++i)
                out.push_back(read(std::uint8_t(f[1] + i)));
            out.push_back(0x0D);
            return out;
        }
        case 0x29:
            for (std::uint8_t i = 0; i < f[2]; ++i)
                write(std::uint8_t(f[1] + i), f[3 + i]);
            return {0x0D};
        case 0x36: return {read(f[1]), 0x0D};
        case 0x37: write(f[1], f[3]); return {0x0D};
        case 0x39: // the C2 address register: the OTP CRC unit's busy bit
            return {std::uint8_t(otpBusy ? 0x80 : 0x00), 0x0D};
        default: return {};
        }
    }

    std::array<std::uint8_t, 256> sfr{};
    std::uint16_t returned = 0;
    bool finishes = true;
    bool otpBusy = false;
};

TEST_F(CrcEngineScript, MatchMismatchAndTimeOut)
{
    sfr[0xCE] = 0x5C; // the control SFR's value before the check
    returned = 0x1234;
    EXPECT_EQ(engine.CrcEngineVerify(3, 0x1234, true), 0);
    EXPECT_EQ(sfr[0xCE], 0x5C);
    EXPECT_EQ(sfr[0xD2], 0x00); // the start SFR is cleared after the run

    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("CRC Comparison Failure on Page 3!\nCalculated CRC = 1235\nReturned CRC = "
                       "1234\n");
        EXPECT_EQ(engine.CrcEngineVerify(3, 0x1235, true), adapter::status::CrcMismatch);
    }
    finishes = false;
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("CRC Engine timed out.\n");
    EXPECT_EQ(engine.CrcEngineVerify(3, 0x1234, true), adapter::status::CrcMismatch);
}

// Write-once family 20: the OTP CRC unit's result in SFRs 0xA9 (low) and 0xAA (high).
TEST_F(CrcEngineScript, OtpCrcOfAWriteOncePart)
{
    device.record().familyCode = 20;
    device.state().writeOnce = true;
    sfr[0xAA] = 0x12;
    // The start write of block 3 to 0xA9 stays there as the scripted low result byte.
    auto run = [&](std::uint16_t crc) { return engine.OtpCrcVerify(0x0300, crc, true); };
    EXPECT_EQ(run(0x1203), 0);
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("CRC Comparison Failure on Address 768!\nCalculated CRC = 1204\nReturned "
                   "CRC = 1203\n");
    EXPECT_EQ(run(0x1204), adapter::status::CrcMismatch);
    otpBusy = true;
    EXPECT_EQ(run(0x1203), adapter::status::CrcMismatch); // still busy after its second
}

} // namespace
} // namespace qm::debug

namespace qm::debug {
namespace {

// Family 5's 128-byte scratch pad, reached through the flash control bit 0x80.
class ScratchPadSim : public RecordedSim
{
protected:
    void SetUp() override
    {
        open(5, 0x30, false);
        for (std::size_t i = 0; i < sim->target().scratch().size(); ++i)
            sim->target().scratch()[i] = std::uint8_t(0x30 + i);
    }
    std::vector<std::uint8_t> onTarget() const { return sim->target().scratch(); }
    const devices::DeviceState &deviceState() { return device.state(); }
    ScratchPad pad{engine, proto, device, host};
};

TEST_F(ScratchPadSim, ReadFillsTheImageAndAnEditOutlivesReadsUntilWritten)
{
    std::uint8_t buffer[128] = {};
    ASSERT_GE(pad.ReadScratchBlock(128, 0, buffer), 0);
    EXPECT_EQ(buffer[5], 0x35);
    EXPECT_EQ(deviceState().scratchImage[5], 0x35);
    EXPECT_FALSE(pad.dirty()) << "a read marks nothing";

    const std::uint8_t typed = 0x42;
    EXPECT_EQ(pad.WriteScratchImage(1, 5, &typed), 1);
    EXPECT_TRUE(pad.dirty());
    // Sound: a read before Go shows the pending byte and keeps it; it used to put the
    // target's old value over the edit, which the write-back then wrote back.
    sim->target().scratch()[6] = 0x77;
    ASSERT_GE(pad.ReadScratchBlock(128, 0, buffer), 0);
    EXPECT_EQ(buffer[5], 0x42);
    EXPECT_EQ(deviceState().scratchImage[5], 0x42);
    EXPECT_EQ(deviceState().scratchImage[6], 0x77);

    qm::test::ScriptedMessageBox boxes;
    ASSERT_GE(pad.SyncFlashCache(), 0);
    std::vector<std::uint8_t> expected(128);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = std::uint8_t(0x30 + i);
    expected[5] = 0x42;
    expected[6] = 0x77;
    EXPECT_EQ(onTarget(), expected) << "the whole pad is rewritten, its other bytes kept";
    EXPECT_FALSE(pad.dirty());
    EXPECT_EQ(proto.flashControlBits(), 0);
    EXPECT_FALSE(engine.flashAccessOpen());
    EXPECT_EQ(host.resetQuestions, 0);
}

TEST_F(ScratchPadSim, FailedPageWriteKeepsTheEditAndClosesTheBracket)
{
    // Sound: the image stays dirty and 0x8100001A comes back; it used to be marked clean
    // after the failure, so the edit was lost without a word.
    std::uint8_t buffer[128] = {};
    ASSERT_GE(pad.ReadScratchBlock(128, 0, buffer), 0);
    const std::uint8_t typed = 0x42;
    pad.WriteScratchImage(1, 9, &typed);
    sim->faults.flashWriteFails = true;
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Failed erasing scratch flash address 0000H");
    EXPECT_EQ(pad.SyncFlashCache(), adapter::status::FlashFailure);
    EXPECT_TRUE(pad.dirty());
    EXPECT_EQ(proto.flashControlBits(), 0);
    EXPECT_FALSE(engine.flashAccessOpen());
    EXPECT_EQ(host.resetQuestions, 1);

    sim->faults.flashWriteFails = false;
    ASSERT_GE(pad.SyncFlashCache(), 0);
    EXPECT_EQ(onTarget()[9], 0x42) << "the next write-back tries again";
    EXPECT_FALSE(pad.dirty());
}

} // namespace
} // namespace qm::debug

namespace qm::debug {
namespace {

class ScratchSwitch : public ::testing::Test, protected test::FlashEngineRig
{
protected:
    void SetUp() override
    {
        board.OpenWithLink(std::make_unique<adapter::InProcessByteLink>([this](const Bytes &f) {
            frames.push_back(f);
            return f[0] == wire::c2::ReadDirectBlock ? Bytes{0x00, 0x0D} : Bytes{0x0D};
        }));
    }
    std::vector<Bytes> frames;
};

TEST_F(ScratchSwitch, FamiliesWithoutTheSwitchNeverTouchPsctl)
{
    for (std::uint16_t family : {36, 28, 32, 33, 34, 5}) {
        SCOPED_TRACE(family);
        frames.clear();
        state.familyCode = family;
        device.record().familyCode = family;
        EXPECT_EQ(engine.SetScratchAccess(true), 0);
        EXPECT_EQ(engine.RestorePsctl(), 0);
        EXPECT_EQ(frames.empty(), family != 5);
    }
}

} // namespace
} // namespace qm::debug
