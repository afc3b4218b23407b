/*
 * Checks which peripheral windows, registers and debug menu entries a chip gets. Family and
 * derivative select one row, whose window set supplies ordered windows with their commands and
 * registers, together with flags for further windows. debugMenuPlan takes a device record with the
 * same two codes and memory sizes and turns this into menu entries. The menu tests change one
 * record step by step, so a field that is not assigned again keeps its value from the previous
 * chip.
 */
#include "devices/debug_menu_plan.h"
#include "devices/peripheral_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace qm::devices;

namespace {

// Returns the first window with exactly this title, or nullptr. The pointer refers to an element
// of set.windows, so it must not be used after those elements are gone.
const PeripheralWindowDef *window(const PeripheralWindowSet &set, std::string_view title)
{
    for (const PeripheralWindowDef &w : set.windows) {
        if (w.title == title)
            return &w;
    }
    return nullptr;
}

// Accepts the nullptr that window() may return and answers false for it, so the two calls can be
// nested. The name goes through registerLabel first because descriptors store the finished label,
// not the plain register name.
bool shows(const PeripheralWindowDef *w, std::string_view name)
{
    if (!w)
        return false;
    const std::string label = registerLabel(name);
    return std::any_of(w->registers.begin(), w->registers.end(),
                       [&](const RegisterDescriptor &d) { return d.label == label; });
}

// Keeps the order but drops the command numbers, so comparisons made through it check texts and
// their sequence only.
std::vector<std::string> texts(const std::vector<MenuEntry> &menu)
{
    std::vector<std::string> out;
    for (const MenuEntry &e : menu)
        out.push_back(e.text);
    return out;
}

} // namespace

TEST(PeripheralWindows, TableDataHoldsTogether)
{
    EXPECT_EQ(windowSetCount(), 94u);
    EXPECT_EQ(windowTitleCount(), 1226u);
    EXPECT_EQ(chipWindowRowCount(), 107u);
    int longest = 0;
    for (int family = 0; family <= 56; ++family) {
        for (int derivative = 0; derivative < 256; ++derivative) {
            auto set = peripheralWindowsFor(std::uint16_t(family), std::uint8_t(derivative));
            if (!set)
                continue;
            longest = std::max(longest, int(set->windows.size()));
            // Commands are handed out by position, not by title: the window at index i gets the
            // command at index i. The same title can thus have different commands on different
            // chips.
            for (std::size_t i = 0; i < set->windows.size(); ++i)
                EXPECT_EQ(set->windows[i].command, i < 25 ? peripheralCommands()[i] : 0);
        }
    }
    EXPECT_LE(longest, 25) << "no set is longer than the commands it can be given";
    // 25 is one past the last index, and must give 0 instead of reading outside the list.
    EXPECT_EQ(peripheralCommand(25), 0);
    const std::set<int> unique(peripheralCommands().begin(), peripheralCommands().end());
    // A duplicate would shrink the set below 25, and two windows of one chip could then share a
    // command.
    EXPECT_EQ(unique.size(), 25u);
}

TEST(PeripheralWindows, NoDerivativeInTwoRowsOfAFamily)
{
    // The lookup takes the first row; a second row for the same chip would be dead data.
    for (int family = 0; family <= 56; ++family) {
        for (int derivative = 0; derivative < 256; ++derivative) {
            SCOPED_TRACE(std::to_string(family) + "/" + std::to_string(derivative));
            // This counts matching rows, where the normal lookup would stop at the first. Zero is
            // accepted because not every chip has a row.
            EXPECT_LE(chipWindowRowMatches(std::uint16_t(family), std::uint8_t(derivative)), 1);
        }
    }
}

TEST(PeripheralWindows, ChipsGetTheirSetAndFurtherWindows)
{
    struct Case
    {
        std::uint16_t family;
        std::uint8_t derivative;
        int set;
        // A bit mask, so several further windows can be combined with |, as for 12/0x68.
        std::uint8_t further;
        int fifos;
    };
    // Several cases probe where a family splits. Family 0 has set 1 at both ends of the derivative
    // range, whereas 25/0xC1 has set 56 without USB windows and its neighbour 25/0xC2 has set 55
    // with three FIFOs.
    const Case cases[] = {
        {0, 0x00, 1, 0, 0},   {0, 0xFF, 1, 0, 0},
        {12, 0x68, 29, RtcInterface | RtcRamViewer | Adc0Calibration, 0},
        {15, 0x5A, 34, UsbWindows, 4}, {15, 0xC1, 41, 0, 0}, {13, 0x00, 31, UsbWindows, 2},
        {25, 0xC1, 56, 0, 0}, {25, 0xC2, 55, UsbWindows, 3},
        {42, 0x10, 84, RtcInterface | DmaIndirect, 0},
        {42, 0xE9, 85, RtcInterface | DmaIndirect, 0},
        {30, 0xD4, 60, E2promMemory, 0}, {20, 0x00, 48, 0, 0}, {56, 0x01, 76, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + "/" + std::to_string(c.derivative));
        auto set = peripheralWindowsFor(c.family, c.derivative);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->set, c.set);
        EXPECT_EQ(set->further, c.further);
        EXPECT_EQ(set->usbFifoCount, c.fifos);
    }
    EXPECT_FALSE(peripheralWindowsFor(4, 0x24)) << "a chip the table does not list";
    EXPECT_FALSE(peripheralWindowsFor(55, 0));

    auto s1 = peripheralWindowsFor(0, 3);
    // The size is asserted first because index 14, the last of 15, is read on the next line.
    ASSERT_EQ(s1->windows.size(), 15u);
    EXPECT_EQ(s1->windows[14].title, "UART");
    auto s72 = peripheralWindowsFor(36, 0);
    ASSERT_TRUE(s72);
    EXPECT_EQ(s72->windows[6].title, "Timers");
    // Title and menu text are separate fields and may differ, so a window has to be searched by
    // the one that is meant: here "Timers" is offered as "ODS".
    EXPECT_EQ(s72->windows[6].menuText, "ODS");
}

TEST(PeripheralWindows, RegistersGoToTheirWindows)
{
    auto s1 = peripheralWindowsFor(0, 0);
    const PeripheralWindowDef *core = window(*s1, "8051 Controller/Misc");
    ASSERT_TRUE(core);
    ASSERT_FALSE(core->registers.empty());
    EXPECT_EQ(core->registers[0].label, kPcLabel);
    // The program counter leads the core window with its own access kind, so code that handles
    // registers must not treat it like an SFR.
    EXPECT_EQ(core->registers[0].access, RegisterDescriptor::Access::ProgramCounter);
    EXPECT_TRUE(shows(core, "ACC"));
    EXPECT_TRUE(shows(window(*s1, "ADC0"), "ADC0CF"));
    EXPECT_TRUE(shows(window(*s1, "Timers"), "TMOD"));
    EXPECT_TRUE(shows(window(*s1, "Interrupts"), "EIE1"));
    EXPECT_TRUE(shows(window(*s1, "UART"), "SBUF"));
    EXPECT_TRUE(shows(window(*s1, "Ports"), "XBR0"));
    // shows() is also false for a window that does not exist; the XBR0 check above proves that
    // Ports is there, which gives this one its meaning.
    EXPECT_FALSE(shows(window(*s1, "Ports"), "PCON")) << "exact core names are not ports";

    // Without a name table: the base 8051 SFRs in the core, Interrupts, Ports, Timers, UART.
    auto s48 = peripheralWindowsFor(20, 0);
    EXPECT_EQ(window(*s48, "8051 Controller/Misc")->registers[0].label, kPcLabel);
    EXPECT_TRUE(shows(window(*s48, "8051 Controller/Misc"), "PSW"));
    EXPECT_TRUE(shows(window(*s48, "Interrupts"), "IE"));
    EXPECT_TRUE(shows(window(*s48, "Ports"), "P3"));
    EXPECT_TRUE(shows(window(*s48, "Timers"), "TH1"));
    EXPECT_TRUE(shows(window(*s48, "UART"), "SCON"));
    // A set may contain a window without registers. Leaving such windows out is left to the menu
    // plan, as DebugMenus checks for Flash.
    EXPECT_TRUE(window(*s48, "SMBus")->registers.empty());

    // A paged family keeps each register's page.
    auto s14 = peripheralWindowsFor(5, 0x30);
    bool paged = false;
    for (const PeripheralWindowDef &w : s14->windows)
        for (const RegisterDescriptor &d : w.registers)
            paged |= d.page != kEveryPage && d.access == RegisterDescriptor::Access::Sfr;
    EXPECT_TRUE(paged);
    // The label is the name in lower case, padded with blanks and closed by an equals sign and a
    // blank.
    EXPECT_EQ(registerLabel("CAN0ADR"), "can0adr        = ");
}

TEST(DebugMenus, PlanFollowsTheChip)
{
    // The braces zero the record, so external RAM and scratch size are 0 and the plan offers
    // neither entry.
    TargetDeviceRecord rec{};
    rec.familyCode = 0;
    DebugMenuPlan p0 = debugMenuPlan(rec);
    EXPECT_FALSE(p0.externalMemory);
    EXPECT_FALSE(p0.scratchPad);
    EXPECT_EQ(p0.peripherals.size(), 15u);
    EXPECT_EQ(p0.peripherals[0], (MenuEntry{33159, "8051 Controller/Misc"}));
    EXPECT_TRUE(p0.stack);

    rec.familyCode = 42;
    rec.derivativeId = 0x10;
    rec.externalRamSize = 8192;
    rec.scratchSize = 128;
    DebugMenuPlan p42 = debugMenuPlan(rec);
    EXPECT_TRUE(p42.externalMemory);
    EXPECT_TRUE(p42.scratchPad);
    // These two texts correspond to the RtcInterface and DmaIndirect flags that this chip has in
    // the window test above.
    EXPECT_EQ(texts(p42.debugWindows),
              (std::vector<std::string>{"RTC Interface", "DMA Indirect Registers"}));
    const std::vector<std::string> peripherals = texts(p42.peripherals);
    const auto pulse = std::find(peripherals.begin(), peripherals.end(), "Pulse Counter");
    ASSERT_NE(pulse, peripherals.end());
    // Stepping back is valid as long as "Pulse Counter" is not the first entry. It belongs behind
    // "Ports" because 'o' sorts before 'u'.
    EXPECT_EQ(*(pulse - 1), "Ports") << "sorted in by text";
    EXPECT_FALSE(p42.stack);

    // Sound: Stack comes back for the next chip that has one; faulty: it stayed removed.
    rec = {};
    // Set on a cleared record, since the RAM and scratch sizes of family 42 would otherwise carry
    // over.
    rec.familyCode = 10;
    rec.derivativeId = 0x2C;
    EXPECT_FALSE(debugMenuPlan(rec).stack);
    rec.familyCode = 0;
    EXPECT_TRUE(debugMenuPlan(rec).stack);

    // Sound: a window with no register to show is not offered (family 20 has no name table
    // for its Flash SFRs), while its Ports and Timers are. Faulty: Flash opened empty.
    rec = {};
    rec.familyCode = 20;
    const std::vector<std::string> p20 = texts(debugMenuPlan(rec).peripherals);
    // count instead of find, so that the checks below also fail when an entry appears twice.
    EXPECT_EQ(std::count(p20.begin(), p20.end(), "Flash"), 0) << "empty";
    EXPECT_EQ(std::count(p20.begin(), p20.end(), "Ports"), 1);
    EXPECT_EQ(std::count(p20.begin(), p20.end(), "Timers"), 1);
}

TEST(DebugMenus, FamilyEntriesAndPopups)
{
    TargetDeviceRecord rec{};
    rec.familyCode = 5;
    rec.derivativeId = 0x30;
    DebugMenuPlan p5 = debugMenuPlan(rec);
    EXPECT_EQ(texts(p5.debugWindows),
              (std::vector<std::string>{"Trace Records", "CAN0 Message Registers"}));
    EXPECT_EQ(texts(p5.tools), std::vector<std::string>{"Configure Trace Record"});
    EXPECT_EQ(texts(p5.options), std::vector<std::string>{"Suspend CAN0 on Halt"});
    const std::vector<std::string> peripherals = texts(p5.peripherals);
    const auto can = std::find(peripherals.begin(), peripherals.end(), "CAN0");
    ASSERT_NE(can, peripherals.end());
    // The same sorting as for "Pulse Counter": 'A' comes before 'o', so "CAN0" stands before
    // "Comparators".
    EXPECT_EQ(*(can + 1), "Comparators");

    rec.familyCode = 6;
    rec.derivativeId = 0x45;
    DebugMenuPlan p6 = debugMenuPlan(rec);
    EXPECT_EQ(texts(p6.debugWindows), (std::vector<std::string>{"DMA0 Instruction RAM",
                                                                "ADC Calibration",
                                                                "Trace Records"}));
    // Matches peripheralSetupFor, which reports no CAN0 window for derivative 0x45 of family 6,
    // though it does for 0x41.
    EXPECT_TRUE(p6.options.empty());

    rec.familyCode = 15;
    rec.derivativeId = 0x5A;
    DebugMenuPlan p15 = debugMenuPlan(rec);
    ASSERT_EQ(p15.debugWindowPopups.size(), 2u);
    EXPECT_EQ(p15.debugWindowPopups[0].items.size(), 6u);
    // FIFO entries are numbered from 0. This chip has four, so the last one is FIFO 3.
    EXPECT_EQ(p15.debugWindowPopups[1].items.back(), (MenuEntry{33197, "FIFO 3"}));
    ASSERT_EQ(p15.boardPopups.size(), 1u);
    EXPECT_EQ(p15.boardPopups[0].title, "Durnet");
    EXPECT_EQ(p15.boardPopups[0].popups[0].title, "Indirect Memory");

    rec.familyCode = 13;
    rec.derivativeId = 0;
    DebugMenuPlan p13 = debugMenuPlan(rec);
    ASSERT_EQ(p13.debugWindowPopups.size(), 2u);
    EXPECT_EQ(p13.debugWindowPopups[0].items.back().text, "EP1 Index Registers");
    // Two entries for the two FIFOs of family 13, just as the first popup ends at EP1.
    EXPECT_EQ(p13.debugWindowPopups[1].items.size(), 2u);

    // derivativeId is still the 0 assigned for family 13, and it applies to families 21 and 36 as
    // well.
    rec.familyCode = 21;
    DebugMenuPlan p21 = debugMenuPlan(rec);
    ASSERT_EQ(p21.boardPopups.size(), 1u);
    EXPECT_EQ(p21.boardPopups[0].title, "Dorran");
    EXPECT_EQ(p21.boardPopups[0].popups[0].items.size(), 11u);
    rec.familyCode = 36;
    EXPECT_EQ(debugMenuPlan(rec).boardPopups[0].title, "Velk");

    // A chip the table does not list: an empty peripherals submenu, nothing else of its own.
    rec.familyCode = 4;
    rec.derivativeId = 0x24;
    DebugMenuPlan p4 = debugMenuPlan(rec);
    EXPECT_TRUE(p4.peripherals.empty());
    EXPECT_TRUE(p4.debugWindows.empty());

    const auto &removable = removablePeripheralCommands();
    EXPECT_EQ(removable.size(), 28u);
    // The list is requested without a chip, so it has to hold the SFR map command whatever plan
    // was made last.
    EXPECT_NE(std::find(removable.begin(), removable.end(), kSfrMapCommand), removable.end());
}

TEST(PeripheralWindows, SetupValuesByChip)
{
    struct Case
    {
        std::uint16_t family;
        std::uint8_t derivative;
        bool banked;
        bool cache;
        int traceRecords;
        std::uint8_t cacheSfr;
    };
    const Case cases[] = {
        {0, 0, false, false, 0, 0},     {5, 0x30, false, false, 123, 0},
        {7, 0x48, true, false, 123, 0xA3}, {7, 0x6D, false, false, 123, 0xA3},
        {7, 0x60, false, false, 123, 0}, {32, 0, true, false, 0, 0},
        {42, 0x10, true, false, 0, 0},  {18, 0, false, false, 0, 0xD2},
        {45, 0, false, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + "/" + std::to_string(c.derivative));
        const PeripheralSetup s = peripheralSetupFor(c.family, c.derivative);
        EXPECT_EQ(s.bankedCode, c.banked);
        // The column follows from banking alone: 7/0x48 is banked and gets 8, 7/0x6D is not and
        // gets 5.
        EXPECT_EQ(s.codeAddressColumn, c.banked ? 8 : 5);
        EXPECT_EQ(s.symbolCache, c.cache);
        EXPECT_EQ(s.traceRecords, c.traceRecords);
        // Independent of the trace record count: 7/0x6D and 7/0x60 both have 123 records, but the
        // first has register 0xA3 and the second 0.
        EXPECT_EQ(s.cacheReadSfr, c.cacheSfr);
    }
    EXPECT_TRUE(peripheralSetupFor(6, 0x41).can0Window);
    EXPECT_FALSE(peripheralSetupFor(6, 0x45).can0Window);
    EXPECT_EQ(peripheralSetupFor(6, 0x45).dmaPage, 3);
    // A name already in lower case gives the same kind of label, and it must equal the text in the
    // fixed label list exactly.
    EXPECT_EQ(registerLabel("can0sta"), kCan0PageOneLabels[2]);

    // Turning the mode on clears bit 1 and keeps the rest, so 0xFF becomes 0xFD. Turning it off
    // sets that bit, so 0x00 becomes 0x02. Starting from all ones and all zeros would expose a
    // change to another bit.
    const DebugModePlan on = debugModePlan(true, 0xFF);
    EXPECT_EQ(on.fromCommand, 33235);
    EXPECT_EQ(on.toCommand, 33234);
    EXPECT_EQ(on.value, 0xFD);
    const DebugModePlan off = debugModePlan(false, 0x00);
    EXPECT_EQ(off.toCommand, 33235);
    EXPECT_EQ(off.value, 0x02);
    // Evaluated while compiling, so a different value stops the build instead of failing this
    // test.
    static_assert(GetOsVersionKind().kind == 6 && GetOsVersionKind().servicePack == 0);
}
