// The Durnet controller's memory windows over a recording target: what they show and send,
// when the passes reach them, and the font and Show Ascii.

#include "adapter/status_codes.h"
#include "tests/views/grab_support.h"

#include "views/debug_windows.h"
#include "views/durnet_windows.h"
#include "views/mem_edit.h"
#include "views/mem_wnd.h"
#include "views/velk_windows.h"

#include <gtest/gtest.h>

#include <QMainWindow>

#include <algorithm>
#include <array>
#include <vector>

namespace qm::views {
namespace {

class DurnetWindowsTest : public ::testing::Test
{
protected:
    // The three memories by read space, edits recorded; programming counted.
    class Target : public DurnetTarget, public TargetMemory
    {
    public:
        bool flashModified() const override { return modified; }
        Status programFlash() override
        {
            ++programmed;
            modified = false;
            return programStatus;
        }
        void freeBuffers() override { ++freed; }
        std::int32_t read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
                          std::uint8_t space) override
        {
            reads.push_back(space);
            for (std::uint32_t i = 0; i < length; ++i)
                buffer[i] = std::uint8_t(space + address + i);
            return readStatus;
        }
        std::int32_t write(const std::uint8_t *data, std::uint32_t address, std::uint32_t length,
                           std::uint8_t space) override
        {
            typed.push_back({space, address, data[0]});
            modified = modified || space == 43;
            return 1;
        }
        bool connected() const override { return true; }

        struct Typed
        {
            std::uint8_t space;
            std::uint32_t address;
            std::uint8_t value;
            bool operator==(const Typed &) const = default;
        };
        bool modified = false;
        int programmed = 0, freed = 0;
        Status programStatus = 0, readStatus = 0;
        std::vector<std::uint8_t> reads;
        std::vector<Typed> typed;
    };

    void SetUp() override
    {
        frame.resize(900, 700);
        frame.show();
        ASSERT_EQ(durnet.CreateDurnetWindows(), 0);
        durnet.setTarget(target);
    }

    std::shared_ptr<Target> target = std::make_shared<Target>();
    QMainWindow frame;
    DurnetWindows durnet{frame, *target};
};

// Sound: the windows carry their captions, bar ids, sizes and spaces, start hidden, and read
// nothing until shown; each reads its own space. Faulty: a hidden window reaching the
// controller, or the transmit and receive windows swapped.
TEST_F(DurnetWindowsTest, WindowsAreMadeHiddenAndReadTheirOwnSpaceWhenShown)
{
    struct Expect
    {
        const char *caption;
        int barId;
        std::uint32_t end;
        std::uint8_t space;
    };
    const Expect expected[] = {{"Durnet Flash", 33238, 8192, 42},
                               {"Durnet TX Buffer", 33239, 2048, 46},
                               {"Durnet RX Buffer", 33240, 4096, 44}};
    for (int i = 0; i < DurnetWindows::kMemoryCount; ++i) {
        SCOPED_TRACE(expected[i].caption);
        MemWnd *w = durnet.memoryWindow(i);
        EXPECT_EQ(w->windowTitle().toStdString(), expected[i].caption);
        EXPECT_EQ(w->barId(), expected[i].barId);
        EXPECT_EQ(w->grid()->model().endAddress(), expected[i].end);
        EXPECT_FALSE(w->isVisible());
    }
    EXPECT_EQ(durnet.RefreshDurnetWindows(), 0);
    EXPECT_TRUE(target->reads.empty()) << "hidden windows read nothing";
    for (int i = 0; i < DurnetWindows::kMemoryCount; ++i) {
        target->reads.clear();
        durnet.toggleMemoryWindow(i, false);
        ASSERT_TRUE(durnet.memoryWindow(i)->isVisible());
        ASSERT_FALSE(target->reads.empty());
        for (std::uint8_t space : target->reads)
            EXPECT_EQ(space, expected[i].space);
    }
    EXPECT_EQ(durnet.visibleMemoryWindows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(test::cellText(durnet.memoryWindow(0)->grid()->model(), 0x10), "3A");
    MemWnd *flash = durnet.memoryWindow(DurnetWindows::Flash);
    flash->setFloating(true);
    flash->resize(620, 320);
    test::grabbed(*flash, "durnet-flash");
    durnet.toggleMemoryWindow(DurnetWindows::Transmit, false);
    EXPECT_EQ(durnet.visibleMemoryWindows(), (std::vector<int>{0, 2}));
}

// Sound: a typed flash byte goes to the image (space 43) and is programmed at the write-back
// while the window is shown, which also makes it read-only; hidden, the edit waits. A failed
// refresh read ends the pass with its status. Faulty: programming on every run or never.
TEST_F(DurnetWindowsTest, FlashEditsAreProgrammedAtTheWriteBackWhileShown)
{
    durnet.toggleMemoryWindow(DurnetWindows::Flash, false);
    MemWnd *flash = durnet.memoryWindow(DurnetWindows::Flash);
    ASSERT_EQ(durnet.RefreshDurnetWindows(), 0);
    test::typeInto(*flash->grid(), 5, "12");
    ASSERT_FALSE(target->typed.empty());
    EXPECT_EQ(target->typed.back(), (Target::Typed{43, 5, 0x12}));
    EXPECT_EQ(durnet.WriteBackDurnetWindows(), 0);
    EXPECT_EQ(target->programmed, 1);
    EXPECT_TRUE(flash->grid()->model().readOnly()) << "the target runs";
    EXPECT_EQ(durnet.WriteBackDurnetWindows(), 0);
    EXPECT_EQ(target->programmed, 1) << "nothing pending";

    target->modified = true;
    target->programStatus = adapter::status::NoResponse;
    EXPECT_EQ(durnet.WriteBackDurnetWindows(), adapter::status::NoResponse);
    durnet.toggleMemoryWindow(DurnetWindows::Flash, false);
    EXPECT_EQ(durnet.WriteBackDurnetWindows(), 0);
    EXPECT_EQ(target->programmed, 2) << "hidden: the edit waits";

    durnet.toggleMemoryWindow(DurnetWindows::Receive, false);
    target->readStatus = adapter::status::NoResponse;
    EXPECT_EQ(durnet.RefreshDurnetWindows(), adapter::status::NoResponse);
    durnet.FreeDurnetBuffers();
    EXPECT_EQ(target->freed, 1);
}

TEST_F(DurnetWindowsTest, FontAndShowAsciiReachEveryWindow)
{
    QFont font("Monospace", 13);
    durnet.SetDurnetWindowsFont(font);
    for (int k = 0; k < DurnetWindows::kMemoryCount; ++k)
        EXPECT_EQ(durnet.memoryWindow(k)->grid()->font().pointSize(), 13) << k;
    durnet.SetDurnetWindowsShowAscii(true);
    for (int k = 0; k < DurnetWindows::kMemoryCount; ++k)
        EXPECT_TRUE(durnet.memoryWindow(k)->grid()->model().showAscii()) << k;
}

// Sound: on a chip whose external memory cannot be reached (0x81000026) the flash window shows
// unknown cells and the refresh pass goes on to the windows after it. Faulty: the pass ends
// there and reports a target failure, which offers to disconnect a chip that answers.
TEST(DurnetRefreshSlot, AnUnreachableControllerLetsThePassGoOn)
{
    std::vector<std::uint8_t> reads;
    auto read = [&](std::uint8_t *buffer, std::uint32_t, std::uint32_t length,
                    std::uint8_t space) -> std::int32_t {
        reads.push_back(space);
        std::fill(buffer, buffer + length, 0);
        return space == 42 ? adapter::statusCode(0x81000026) : 0;
    };
    QMainWindow frame;
    DebugWindows windows{frame};
    windows.createBars();
    windows.createViewers();
    DebugWindowsBinding binding;
    binding.memory = BoundTargetMemory(read, [](auto...) { return 1; }, [] { return true; });
    windows.bind(std::move(binding));
    frame.show();
    windows.durnet()->toggleMemoryWindow(DurnetWindows::Flash, false);
    windows.velk()->toggleMemoryWindow(0, false);
    reads.clear();
    EXPECT_EQ(windows.refreshVisible(), 0);
    EXPECT_NE(std::find(reads.begin(), reads.end(), 42), reads.end());
    EXPECT_NE(std::find(reads.begin(), reads.end(), 54), reads.end()) << "the Velk window after";
}

} // namespace
} // namespace qm::views
