#include "debug/debug_window_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qm::debug;
namespace st = qm::adapter::status;

namespace {

// Fake windows that record what they did; each answers with its scripted status.
struct Windows
{
    WindowSlot slot(const std::string &name, AdapterStatus result = 0,
                    SlotFailure failure = SlotFailure::EndsPass, bool *shown = nullptr)
    {
        WindowSlot s;
        s.name = name;
        if (shown)
            s.visible = [shown] { return *shown; };
        s.refresh = [this, name, result] {
            log.push_back("read " + name);
            return result;
        };
        s.writeBack = [this, name, result] {
            log.push_back("write " + name);
            return result;
        };
        s.failure = failure;
        return s;
    }
    std::vector<std::string> log;
};

TEST(WindowPass, TheOrderHoldsAndTheFirstFailureEndsThePass)
{
    Windows w;
    DebugWindowPass pass;
    pass.setRefreshOrder({w.slot("ram"), w.slot("code", st::TargetNotResponding), w.slot("stack")});
    EXPECT_EQ(pass.RefreshAllDebugWindows(), st::TargetNotResponding);
    EXPECT_EQ(w.log, (std::vector<std::string>{"read ram", "read code"}));
}

TEST(WindowPass, TheExceptionsGoOn)
{
    Windows w;
    DebugWindowPass pass;
    pass.setRefreshOrder({w.slot("usb", DebugWindowPass::ClockOff, SlotFailure::GoesOnIfNoClock),
                          w.slot("rtc")});
    EXPECT_EQ(pass.RefreshAllDebugWindows(), st::Ok);
    EXPECT_EQ(w.log.size(), 2u);

    Windows other;
    pass.setRefreshOrder({other.slot("usb", st::CommandFailed, SlotFailure::GoesOnIfNoClock),
                          other.slot("rtc")});
    EXPECT_EQ(pass.RefreshAllDebugWindows(), st::CommandFailed) << "only the clock code goes on";

    Windows back;
    pass.setWriteBackOrder({back.slot("durnet", st::CommandFailed, SlotFailure::NotChecked),
                            back.slot("registers")});
    EXPECT_EQ(pass.WriteBackDebugWindows(), st::Ok);
    EXPECT_EQ(back.log, (std::vector<std::string>{"write durnet", "write registers"}));
}

TEST(WindowPass, HiddenWindowsCostNothing)
{
    Windows w;
    bool shown = false;
    DebugWindowPass pass;
    pass.setRefreshOrder({w.slot("ram", 0, SlotFailure::EndsPass, &shown), w.slot("stack")});
    pass.setWriteBackOrder({w.slot("ram", 0, SlotFailure::EndsPass, &shown)});
    pass.RefreshAllDebugWindows();
    pass.WriteBackDebugWindows();
    EXPECT_EQ(w.log, (std::vector<std::string>{"read stack"}));
}

TEST(WindowPass, APageIsReadOncePerPass)
{
    DebugWindowPass pass;
    int reads = 0;
    auto snapshot = [&] {
        ++reads;
        return AdapterStatus(0);
    };
    WindowSlot periph;
    periph.refresh = [&] { return pass.readPageOnce(256, snapshot); };
    pass.setRefreshOrder({periph, periph, periph});
    pass.RefreshAllDebugWindows();
    EXPECT_EQ(reads, 1);
    pass.RefreshAllDebugWindows();
    EXPECT_EQ(reads, 2) << "each pass reads afresh";

    DebugWindowPass failing;
    int tries = 0;
    failing.readPageOnce(3, [&] {
        ++tries;
        return st::CommandFailed;
    });
    EXPECT_FALSE(failing.pageRead(3)) << "a failed snapshot leaves the page unread";
}

TEST(WindowPass, CodeAndDisassemblyEditsProgramTheFlashOnce)
{
    DebugWindowPass pass;
    int programs = 0;
    WindowSlot code;
    code.writeBack = [&] {
        if (pass.takeFlashTurn())
            ++programs;
        return AdapterStatus(0);
    };
    pass.setWriteBackOrder({code, code});
    pass.WriteBackDebugWindows();
    EXPECT_EQ(programs, 1);
    pass.WriteBackDebugWindows();
    EXPECT_EQ(programs, 2);
}

TEST(WindowPass, RegisterWritesGoToTheSelectedBank)
{
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    const std::array<uint8_t, 8> values{0, 1, 2, 0x33, 4, 5, 6, 0x77};
    const auto record = [&](uint8_t a, uint8_t v) {
        writes.push_back({a, v});
        return AdapterStatus(0);
    };
    ASSERT_EQ(writeBackRegisterBank(0x10, 0x88, values, record), 0); // PSW RS1:RS0 = 2
    EXPECT_EQ(writes, (std::vector<std::pair<uint8_t, uint8_t>>{{0x13, 0x33}, {0x17, 0x77}}));
    EXPECT_EQ(registerBankBase(0x18), 0x18);
}

} // namespace
