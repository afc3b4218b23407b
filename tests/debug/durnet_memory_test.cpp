// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "sim/family_table.h"
#include "sim/target_model.h"
#include "tests/support/peripherals/durnet_controller.h"

#include "debug/durnet_memory.h"
#include "debug/memory_spaces.h"
#include "debug/peripheral_bus.h"
#include "tests/debug/debug_test_support.h"
#include "tests/debug/fake_sfr_adapter.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace qm::debug {
namespace {

using namespace std::chrono_literals;
using peripherals::DurnetController;
using platform::Answer;

// Sound: an edit that clears bits only makes its page dirty; one that sets a bit (0 -> 1)
// also marks it for erase, and an edit spanning pages marks each. Faulty: an erase for a
// plain write (the page's unread bytes at risk) or none where the flash cannot take it.
TEST(DurnetMarks, EditsMarkTheirPagesAndTheErasesTheyNeed)
{
    struct Case
    {
        const char *name;
        std::vector<std::uint8_t> edits; ///< typed in turn at `address`
        std::uint32_t address;
        std::vector<int> dirty, erase;
        bool modified;
    };
    const Case cases[] = {
        {"0xFF -> 0x12 programs without an erase", {0x12}, 0x0400, {2}, {}, true},
        {"back to 0xFF needs the erase", {0x12, 0xFF}, 0x0400, {2}, {2}, true},
        {"0x12 -> 0x02 clears a bit only", {0x12, 0x02}, 0x0400, {2}, {}, true},
        {"0x12 -> 0x13 sets one", {0x12, 0x13}, 0x1FFF, {15}, {15}, true},
        {"the same value changes nothing but marks the page", {0xFF}, 0x0000, {0}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DurnetMemory memory;
        for (std::uint8_t value : c.edits)
            EXPECT_EQ(memory.WriteDurnetFlashImage(1, c.address, &value), 1);
        std::vector<int> dirty, erase;
        for (int page = 0; page < durnet::Pages; ++page) {
            if (memory.pageDirty(page))
                dirty.push_back(page);
            if (memory.pageNeedsErase(page))
                erase.push_back(page);
        }
        EXPECT_EQ(dirty, c.dirty);
        EXPECT_EQ(erase, c.erase);
        EXPECT_EQ(memory.flashModified(), c.modified);
        EXPECT_EQ(memory.flashImage()[c.address], c.edits.back());
    }
    DurnetMemory memory;
    const std::uint8_t two[2] = {0x00, 0x00};
    memory.WriteDurnetFlashImage(2, 0x05FF, two);
    EXPECT_TRUE(memory.pageDirty(2) && memory.pageDirty(3)) << "an edit over a page boundary";
}

// The memory spaces over the C2 EMIF commands of a recording adapter, with the controller
// modelled behind them.
class DurnetSpaces : public test::FakeSfrAdapter
{
protected:
    void SetUp() override
    {
        FakeSfrAdapter::SetUp();
        useFamily(15, true);
        xdataRead = [this](std::uint16_t a) { return model.readXdata(a); };
        xdataWrite = [this](std::uint16_t a, std::uint8_t v) { model.writeXdata(a, v); };
        bus.bind({&proto, &state, &device, &sfrif, nullptr, &spaces});
        spaces.setPeripheralBus(&bus);
        for (std::uint32_t i = 0; i < DurnetController::FlashSize; ++i)
            durnet.flash[i] = std::uint8_t(i * 7 + 3);
        setSavedRegisters();
    }
    // Values the program left in the address registers, which no sequence may change.
    void setSavedRegisters()
    {
        durnet.reg(DurnetController::BufferAddressHigh) = 0x0A;
        durnet.reg(DurnetController::BufferAddressLow) = 0xBC;
        model.writeXdata(DurnetController::FlashAddressLow, 0xBC);
        model.writeXdata(DurnetController::FlashAddressHigh, 0x1A);
    }
    void expectRegistersBack()
    {
        EXPECT_EQ(durnet.flashAddress(), 0x1ABC);
        EXPECT_EQ(durnet.reg(DurnetController::BufferAddressHigh), 0x0A);
        EXPECT_EQ(durnet.reg(DurnetController::BufferAddressLow), 0xBC);
    }
    adapter::AdapterStatus read(std::uint8_t *buffer, std::uint32_t address,
                                std::uint32_t length, std::uint8_t code = space::DurnetFlash)
    {
        return spaces.ReadTargetMemory(buffer, address, length, code);
    }
    int edit(std::uint32_t address, std::uint8_t value, std::uint8_t code = space::DurnetFlash)
    {
        return spaces.WriteTargetMemory(&value, address, 1, code + 1);
    }
    DurnetMemory &memory() { return spaces.durnet(); }
    adapter::AdapterStatus program(std::chrono::milliseconds bound = 2000ms)
    {
        return memory().ProgramDurnetFlash(bus, bound);
    }
    // The frames that write the flash address register's pair.
    static bool writesFlashAddress(const test::Bytes &f)
    {
        return f[0] == wire::c2::EmifWriteExtBlock && (f[1] | f[2] << 8) == 0x2068;
    }

    sim::TargetModel model{*sim::findFamily(15)};
    DurnetController durnet{model};
    CodeImage image{device};
    test::QuietFlashHost flashHost;
    FlashEngine engine{proto, state, device, image, flashHost};
    MemorySpaces spaces{proto, state, device, image, engine, flashHost};
    TargetPeripheralBus bus;
};

// Sound: the three windows' spaces read the controller and leave its address registers as
// they were; an edited flash byte keeps its pending value across reads until it is
// programmed. Faulty: a scroll or a refresh before Go brings the old value back and the edit
// is lost without a word.
TEST_F(DurnetSpaces, ReadsShowTheControllerAndKeepPendingEdits)
{
    durnet.rx[0x123] = 0x5A;
    durnet.tx[0x7FF] = 0xA5;
    std::array<std::uint8_t, 4> shown{};
    ASSERT_EQ(read(shown.data(), 0x0400, 4), 0);
    EXPECT_EQ(shown, (std::array<std::uint8_t, 4>{durnet.flash[0x400], durnet.flash[0x401],
                                                  durnet.flash[0x402], durnet.flash[0x403]}));
    ASSERT_EQ(read(shown.data(), 0x123, 1, space::DurnetRx), 0);
    EXPECT_EQ(shown[0], 0x5A);
    ASSERT_EQ(read(shown.data(), 0x7FF, 1, space::DurnetTx), 0);
    EXPECT_EQ(shown[0], 0xA5);
    expectRegistersBack();

    ASSERT_EQ(edit(0x0401, 0x00), 1);
    durnet.flash[0x0402] = 0x44;
    ASSERT_EQ(read(shown.data(), 0x0400, 4), 0);
    EXPECT_EQ(shown[1], 0x00) << "the pending edit shows";
    EXPECT_EQ(shown[2], 0x44) << "its neighbours follow the controller";
    EXPECT_TRUE(memory().byteEdited(0x0401));

    ASSERT_EQ(program(), 0);
    EXPECT_EQ(durnet.flash[0x0401], 0x00);
    EXPECT_FALSE(memory().byteEdited(0x0401)) << "written: the mark clears";
    EXPECT_FALSE(memory().flashModified());
    EXPECT_TRUE(durnet.erasedPages.empty());
    expectRegistersBack();
}

// Sound: a buffer edit reaches the controller at once, at its own index; the buffer address
// is put back and the flash address is not moved. Faulty: the transmit write reads the flash
// data port after it, which moves the flash address on.
TEST_F(DurnetSpaces, BufferEditsGoAtOnce)
{
    ASSERT_EQ(edit(0x7FE, 0x31, space::DurnetTx), 1);
    ASSERT_EQ(edit(0xFFF, 0x32, space::DurnetRx), 1);
    EXPECT_EQ(durnet.tx[0x7FE], 0x31);
    EXPECT_EQ(durnet.rx[0xFFF], 0x32);
    expectRegistersBack();

    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Error updating Durnet TX Buffer");
    fail = [](const test::Bytes &f) { return f[0] == wire::c2::EmifWriteExtBlock; };
    EXPECT_EQ(edit(0x10, 0x33, space::DurnetTx), 0) << "refused, and said why";
}

// Sound: the erase of a page whose bytes the window read only in part first reads the rest
// from the controller, so the page comes back whole with the edit in it. Faulty: only the
// bytes the window had read are written back, and the rest of the page (on page 15 the MAC
// address) is lost.
TEST_F(DurnetSpaces, AnEraseKeepsThePageBytesNoWindowRead)
{
    const std::array<std::uint8_t, DurnetController::FlashSize> before = durnet.flash;
    std::array<std::uint8_t, 64> shown{};
    ASSERT_EQ(read(shown.data(), 0x0600, 64), 0);
    ASSERT_EQ(edit(0x0610, 0xFF), 1);
    ASSERT_TRUE(memory().pageNeedsErase(3));
    ASSERT_EQ(program(), 0);
    EXPECT_EQ(durnet.erasedPages, std::vector<int>{3});
    for (std::uint32_t a = 0x0600; a < 0x0800; ++a) {
        if (a != 0x0610) {
            ASSERT_EQ(durnet.flash[a], before[a]) << std::hex << a;
        }
    }
    EXPECT_EQ(durnet.flash[0x0610], 0xFF);
    EXPECT_FALSE(memory().pageDirty(3));
    expectRegistersBack();
}

// Sound: an edit on the MAC page that needs an erase asks first; Cancel erases and writes
// nothing and drops the pending edits; OK programs the page back whole, MAC address included.
TEST_F(DurnetSpaces, TheMacPageEraseAsksFirst)
{
    const std::array<std::uint8_t, DurnetController::FlashSize> before = durnet.flash;
    std::uint8_t shown = 0;
    ASSERT_EQ(read(&shown, 0x1E00, 1), 0);
    ASSERT_EQ(edit(0x1E00, std::uint8_t(~shown)), 1);
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expect(Answer::Cancel, "contains the MAC address is about to be erased!");
        const std::size_t framesBefore = frames.size();
        EXPECT_EQ(program(), 0);
        EXPECT_EQ(frames.size(), framesBefore) << "nothing sent";
    }
    EXPECT_EQ(durnet.flash, before);
    EXPECT_FALSE(memory().flashModified());
    EXPECT_FALSE(memory().pageDirty(15));
    ASSERT_EQ(read(&shown, 0x1E00, 1), 0);
    EXPECT_EQ(shown, before[0x1E00]) << "the dropped edit is gone";

    ASSERT_EQ(edit(0x1E00, std::uint8_t(~shown)), 1);
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(Answer::Ok, "Press OK to proceed or Cancel to quit.");
    ASSERT_EQ(program(), 0);
    EXPECT_EQ(durnet.erasedPages, std::vector<int>{15});
    EXPECT_EQ(durnet.flash[0x1E00], std::uint8_t(~before[0x1E00]));
    for (std::uint32_t a = 0x1E01; a < 0x2000; ++a)
        ASSERT_EQ(durnet.flash[a], before[a]) << std::hex << a;
}

// Sound: a failure at any frame of a programming run ends it with that status and the
// message, keeps the marks of the failing page and of the pages after it, clears those of the
// pages done, and leaves the flash address register as the program had it (unless the failing
// frame was that restore itself). Faulty: every flag cleared whatever the outcome, success
// reported, or the controller left on another address.
TEST_F(DurnetSpaces, AFailureAtEachFrameKeepsTheMarksAndTheAddressRegister)
{
    // Pages 1 and 2 blank but for a few bytes, one of them (0x5F8) never read by a window.
    auto prepare = [this] {
        memory().FreeDurnetBuffers();
        durnet.erasedPages.clear();
        std::fill_n(durnet.flash.begin() + 0x200, 0x400, std::uint8_t(0xFF));
        durnet.flash[0x200] = 0x03;
        durnet.flash[0x201] = 0x77;
        durnet.flash[0x400] = 0x03;
        durnet.flash[0x5F8] = 0x5A;
        setSavedRegisters();
        std::vector<std::uint8_t> shown(0x1F0);
        read(shown.data(), 0x0200, 2);
        read(shown.data(), 0x0400, 0x1F0);
        edit(0x0200, 0x01); // page 1: a write only
        edit(0x0400, 0xFC); // page 2: an erase first
        frames.clear();
    };
    prepare();
    ASSERT_EQ(program(), 0);
    EXPECT_EQ(durnet.flash[0x5F8], 0x5A);
    EXPECT_EQ(durnet.flash[0x400], 0xFC);
    const std::size_t count = frames.size();
    ASSERT_GT(count, 40u);
    const std::vector<test::Bytes> clean = frames;

    for (std::size_t k = 0; k < count; ++k) {
        SCOPED_TRACE(::testing::Message() << "failing frame " << k);
        prepare();
        std::size_t seen = 0;
        fail = [&](const test::Bytes &) { return seen++ == k; };
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("Error updating Durnet Flash");
        const adapter::AdapterStatus s = program();
        fail = nullptr;
        EXPECT_LT(s, 0);
        EXPECT_TRUE(memory().flashModified());
        EXPECT_TRUE(memory().pageDirty(2)) << "the page after it or the failing one";
        const bool pageOneDone = !memory().pageDirty(1);
        EXPECT_EQ(memory().byteEdited(0x0200), !pageOneDone);
        EXPECT_TRUE(memory().byteEdited(0x0400));
        EXPECT_TRUE(memory().pageNeedsErase(2));
        const test::Bytes &failed = clean[k];
        const bool restoreFailed = writesFlashAddress(failed) && failed[4] == 0xBC
                                   && failed[5] == 0x1A;
        if (!restoreFailed) {
            EXPECT_EQ(durnet.flashAddress(), 0x1ABC);
        }
    }
}

// Sound: a status bit that never comes ends the wait at the bound with 0x81000011, the marks
// kept and the address register back. Faulty: the poll spins for ever.
TEST_F(DurnetSpaces, AStuckStatusEndsAtTheBound)
{
    std::uint8_t shown = 0;
    ASSERT_EQ(read(&shown, 0x0000, 1), 0);
    ASSERT_EQ(edit(0x0000, std::uint8_t(shown & 0x01)), 1);
    durnet.busyReads = -1;
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Error updating Durnet Flash");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(program(50ms), adapter::status::NoResponse);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_GT(durnet.statusReads, 1);
    EXPECT_TRUE(memory().pageDirty(0));
    expectRegistersBack();
}

// Sound: every flash and buffer read puts the address register back after a failure at any
// of its frames, and returns the failure. Faulty: the controller left on the window's address.
TEST_F(DurnetSpaces, AFailedReadPutsTheAddressRegistersBack)
{
    for (std::uint8_t code : {space::DurnetFlash, space::DurnetRx, space::DurnetTx}) {
        std::array<std::uint8_t, 3> shown{};
        frames.clear();
        ASSERT_EQ(read(shown.data(), 0x10, 3, code), 0);
        const std::vector<test::Bytes> clean = frames;
        for (std::size_t k = 0; k + 1 < clean.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "space " << int(code) << " frame " << k);
            setSavedRegisters();
            std::size_t seen = 0;
            fail = [&](const test::Bytes &) { return seen++ == k; };
            EXPECT_LT(read(shown.data(), 0x10, 3, code), 0);
            fail = nullptr;
            expectRegistersBack();
        }
    }
}

} // namespace
} // namespace qm::debug
