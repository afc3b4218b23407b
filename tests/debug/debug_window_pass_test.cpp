/*
 * Tests the pass that refreshes or writes back the debug windows in a set order, and the register
 * write-back that picks a route for each byte. The window tests fill the pass with slots whose
 * callbacks log or count their calls, then compare the log and the returned status. The register
 * tests do the same with a fake target that turns each write into a line of text, so both the
 * route and the order can be checked.
 */
#include "debug/debug_window_pass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace qm::debug;
namespace st = qm::adapter::status;

namespace {

// Fake windows that record what they did; each answers with its scripted status.
struct Windows
{
    // Both callbacks log before they return the scripted status, so a failing window still appears
    // in the log. They capture this, so the Windows object must outlive the slots. Without `shown`
    // the visible callback stays unset, and the pass treats such a window as visible.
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
    // The failing slot sits in the middle: "read code" is logged because it was tried, and "stack"
    // is missing because the pass ended there.
    pass.setRefreshOrder({w.slot("ram"), w.slot("code", st::TargetNotResponding), w.slot("stack")});
    EXPECT_EQ(pass.RefreshAllDebugWindows(), st::TargetNotResponding);
    EXPECT_EQ(w.log, (std::vector<std::string>{"read ram", "read code"}));
}

TEST(WindowPass, TheExceptionsGoOn)
{
    Windows w;
    DebugWindowPass pass;
    // GoesOnIfNoClock lets the pass continue after ClockOff and still report Ok. The next block
    // gives the same slot CommandFailed, which ends the pass.
    pass.setRefreshOrder({w.slot("usb", DebugWindowPass::ClockOff, SlotFailure::GoesOnIfNoClock),
                          w.slot("rtc")});
    EXPECT_EQ(pass.RefreshAllDebugWindows(), st::Ok);
    EXPECT_EQ(w.log.size(), 2u);

    Windows other;
    pass.setRefreshOrder({other.slot("usb", st::CommandFailed, SlotFailure::GoesOnIfNoClock),
                          other.slot("rtc")});
    EXPECT_EQ(pass.RefreshAllDebugWindows(), st::CommandFailed) << "only the clock code goes on";

    Windows back;
    // With NotChecked the failure neither stops the pass nor shows in its result.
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
    // Both passes meet the hidden ram slot while shown is false, so neither its refresh nor its
    // write-back may reach the log.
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
    // The three slots are copies of one that asks for page 256, so they stand for three windows
    // sharing a page. Only the first request in a pass may call snapshot.
    WindowSlot periph;
    periph.refresh = [&] { return pass.readPageOnce(256, snapshot); };
    pass.setRefreshOrder({periph, periph, periph});
    pass.RefreshAllDebugWindows();
    EXPECT_EQ(reads, 1);
    pass.RefreshAllDebugWindows();
    EXPECT_EQ(reads, 2) << "each pass reads afresh";
    // A window opened by its command reads again: edits written since may have changed it.
    pass.readPageOnce(256, snapshot);
    pass.readPageOnce(256, snapshot);
    EXPECT_EQ(reads, 4) << "outside a pass every read goes to the target";

    // A page counts as read only after its snapshot succeeds.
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
        // The first caller in a pass gets the turn and later callers are refused; a new pass gives
        // it out again. Two slots over two passes thus program twice, not four times.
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
    // Bits 3 and 7 of the mask 0x88 select registers 3 and 7. Bank 2 starts at 2 * 8 = 0x10, so
    // their values go to 0x13 and 0x17, and the other six registers are not written.
    ASSERT_EQ(writeBackRegisterBank(0x10, 0x88, values, record), 0); // PSW RS1:RS0 = 2
    EXPECT_EQ(writes, (std::vector<std::pair<uint8_t, uint8_t>>{{0x13, 0x33}, {0x17, 0x77}}));
    EXPECT_EQ(registerBankBase(0x18), 0x18);
}

// A chip whose halt map keeps ACC, PSW, DPTR and saved SFRs in the debug copy block, with
// every write recorded; `failOn` makes the write to that SFR or copy fail.
struct FieldTarget final : RegisterFieldTarget
{
    // The copies get distinct addresses, so a logged address tells which one was used. DPTR takes
    // two bytes, the low one at 0x27 and the high one at 0x28.
    explicit FieldTarget(uint16_t family, bool c2 = true)
    {
        chip.family = family;
        chip.c2 = c2;
        chip.haltMap.acc = 0x22;
        chip.haltMap.psw = 0x23;
        chip.haltMap.dptr = 0x27;
        chip.haltMap.savedSfr8F = 0x29;
        chip.haltMap.savedExtra3 = 0x2A;
        chip.haltMap.savedSfrA9 = 0x2B;
    }
    AdapterStatus c2WriteSfr(uint8_t a, uint8_t v) override { return log("c2", a, v); }
    AdapterStatus writeDirectByte(uint8_t a, uint8_t v) override { return log("copy", a, v); }
    AdapterStatus writeSfr(uint8_t a, uint8_t v, uint16_t page) override
    {
        return log("sfr", a, v, page);
    }
    AdapterStatus setProgramCounter(uint16_t v) override
    {
        char s[16];
        std::snprintf(s, sizeof s, "pc %04X", unsigned(v));
        writes.push_back(s);
        return AdapterStatus(0);
    }
    // The prefix names the route taken. Only SFR writes have a page; the default of -1 leaves it
    // out of the text for the other two.
    AdapterStatus log(const char *how, uint8_t a, uint8_t v, int page = -1)
    {
        char s[32];
        if (page < 0)
            std::snprintf(s, sizeof s, "%s %02X=%02X", how, unsigned(a), unsigned(v));
        else
            std::snprintf(s, sizeof s, "%s %02X=%02X p%d", how, unsigned(a), unsigned(v), page);
        writes.push_back(s);
        // The write is logged before it fails, so the log includes the failed attempt. The default
        // failOn of -1 matches no byte address.
        return a == failOn ? st::CommandFailed : AdapterStatus(0);
    }
    RegisterFieldChip chip;
    std::vector<std::string> writes;
    int failOn = -1;
};

// Addresses not given are zero. The kind sets the width: 0 is one byte, 1 is two, 2 is four and 3
// is three. The edited flag keeps its default, which the tests rely on being set.
RegisterFieldWrite field(std::array<uint8_t, 4> addresses, uint8_t kind, uint32_t value,
                         uint16_t page = 256)
{
    RegisterFieldWrite f;
    f.addresses = addresses;
    f.kind = kind;
    f.value = value;
    f.page = page;
    return f;
}

// Sound: each byte goes where the halted core takes it from when it runs (its copy, the C2 SFR
// command, or the SFR on the register's page), least significant first. Faulty: ACC written to
// the live register the debug logic overwrites, or a 24-bit register losing its top byte.
TEST(RegisterFields, EachByteGoesWhereTheCoreTakesIt)
{
    // This item has no addresses; programCounter alone sends its value whole to setProgramCounter.
    RegisterFieldWrite pc = field({}, 1, 0x0ABC);
    pc.programCounter = true;
    RegisterFieldWrite untouched = field({0x9A}, 0, 0x11);
    untouched.edited = false;
    struct Case
    {
        const char *name;
        uint16_t family;
        bool c2;
        RegisterFieldWrite item;
        // The expected log, in call order. For 24 bits, 0x112233 is split from the low end: 33 to
        // 0x91, 22 to 0x92, 11 to 0x93. An empty list means that no route may be called, as for
        // address 0x30, which lies below the SFR range starting at 0x80.
        std::vector<std::string> writes;
    } cases[] = {
        {"plain SFR on its page", 20, true, field({0x9A}, 0, 0x5A, 2), {"sfr 9A=5A p2"}},
        {"ACC from its copy", 20, true, field({0xE0}, 0, 0x42), {"copy 22=42"}},
        {"saved SFR of the family", 20, true, field({0xA9}, 0, 0x07), {"copy 2B=07"}},
        {"a C2-only copy on JTAG", 20, false, field({0xB7}, 0, 0x01), {"sfr B7=01 p256"}},
        {"P2 through the C2 command", 14, true, field({0xA0}, 0, 0x3C), {"c2 E0=3C"}},
        {"0xE5 through the C2 command", 14, true, field({0xE5}, 0, 0x3D), {"c2 81=3D"}},
        {"two bytes are not redirected", 14, true, field({0xA0, 0xA1}, 1, 0x1234),
         {"sfr A0=34 p256", "sfr A1=12 p256"}},
        {"DPTR to both copies", 20, true, field({0x82, 0x83}, 1, 0x1234),
         {"copy 27=34", "copy 28=12"}},
        {"the program counter item", 20, true, pc, {"pc 0ABC"}},
        {"32 bits", 20, true, field({0x91, 0x92, 0x93, 0x94}, 2, 0x11223344, 3),
         {"sfr 91=44 p3", "sfr 92=33 p3", "sfr 93=22 p3", "sfr 94=11 p3"}},
        {"24 bits", 20, true, field({0x91, 0x92, 0x93}, 3, 0x112233),
         {"sfr 91=33 p256", "sfr 92=22 p256", "sfr 93=11 p256"}},
        {"not an SFR", 20, true, field({0x30}, 0, 0x01), {}},
        {"not edited", 20, true, untouched, {}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        FieldTarget target(c.family, c.c2);
        // The item is passed as a span of one. Its edited flag must end up clear in every case,
        // even where nothing was written.
        ASSERT_GE(WriteBackRegisterFields({&c.item, 1}, target.chip, target), 0);
        EXPECT_EQ(target.writes, c.writes);
        EXPECT_FALSE(c.item.edited);
    }
}

// Sound: a failed write stops the list and keeps the edits not yet on the target, so they are
// not lost. Faulty: every flag cleared whatever reached the chip.
TEST(RegisterFields, AFailureStopsTheListAndKeepsWhatWasNotWritten)
{
    FieldTarget target(20);
    // The second of three items fails: the first is written and its flag cleared, the second is
    // tried but stays edited, and the third is never sent.
    target.failOn = 0x9B;
    std::array<RegisterFieldWrite, 3> items{field({0x9A}, 0, 1), field({0x9B}, 0, 2),
                                            field({0x9C}, 0, 3)};
    EXPECT_EQ(WriteBackRegisterFields(items, target.chip, target), st::CommandFailed);
    EXPECT_EQ(target.writes, (std::vector<std::string>{"sfr 9A=01 p256", "sfr 9B=02 p256"}));
    EXPECT_FALSE(items[0].edited);
    EXPECT_TRUE(items[1].edited);
    EXPECT_TRUE(items[2].edited);
}

} // namespace
