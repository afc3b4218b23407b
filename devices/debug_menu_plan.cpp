/*
 * Decides from a chip's record which menu entries and popups it gets, and returns them as data
 * without touching a menu. The peripheral window set found for the family and derivative supplies
 * the peripherals and a byte of feature flags; the family code then adds debug windows, tools,
 * options and board popups. Entries keep the order in which they are appended, apart from two that
 * are sorted in by text. The removal lists must cover what the plan can add to those submenus, so
 * a new entry usually means a change in both places.
 */
#include "devices/debug_menu_plan.h"

#include "devices/peripheral_windows.h"

#include <algorithm>
#include <cctype>

namespace qm::devices {

namespace {

// The plan and the removal lists both take their numbers from these entries, so the command added
// and the command removed cannot drift apart.
const MenuEntry kTraceRecords{33155, "Trace Records"};
const MenuEntry kCan0Messages{33135, "CAN0 Message Registers"};
const MenuEntry kDma0Ram{33148, "DMA0 Instruction RAM"};
const MenuEntry kAdcCalibration{33151, "ADC Calibration"};
const MenuEntry kCacheData{33154, "Cache Data"};
const MenuEntry kRtcInterface{105, "RTC Interface"};
const MenuEntry kRtcRam{107, "RTC RAM"};
const MenuEntry kAdc0Calibration{106, "ADC0 Calibration Registers"};
const MenuEntry kAdc0Registers{33227, "ADC0 Registers"};
const MenuEntry kDpwmRegisters{33228, "DPWM Registers"};
const MenuEntry kLinRegisters{216, "LIN Registers"};
const MenuEntry kE2prom{33275, "E2PROM Memory"};
const MenuEntry kDmaIndirect{33300, "DMA Indirect Registers"};
const MenuEntry kCan0{33134, "CAN0"};
const MenuEntry kPulseCounter{33301, "Pulse Counter"};
const MenuEntry kConfigureTrace{kConfigureTraceRecordCommand, "Configure Trace Record"};
const MenuEntry kSuspendCan0{kSuspendCan0Command, "Suspend CAN0 on Halt"};

bool isOneOf(std::uint16_t family, std::initializer_list<std::uint16_t> list)
{
    return std::find(list.begin(), list.end(), family) != list.end();
}

std::string lower(const std::string &text)
{
    std::string out = text;
    // The cast is needed because tolower is undefined for a negative char.
    for (char &c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Before the first item whose text sorts after the new one, ignoring case.
void insertSorted(std::vector<MenuEntry> &menu, const MenuEntry &entry)
{
    // An item with the same text stays ahead of the new one, and if nothing sorts later the entry
    // goes to the end. The existing items are not reordered, so the place is alphabetical only if
    // they already are.
    const auto at = std::find_if(menu.begin(), menu.end(), [&](const MenuEntry &e) {
        return lower(e.text) > lower(entry.text);
    });
    menu.insert(at, entry);
}

// EP0 and EP1 are offered whatever the count; a count of 3 adds EP2 and a count of 4 or more adds
// EP3 as well. The command numbers skip 33187, so they cannot be computed from the endpoint
// number.
MenuPopup usbRegisterPopup(int fifos)
{
    MenuPopup p{"USB Registers",
                {{33185, "Interrupt Registers"},
                 {33186, "Common Registers"},
                 {33188, "EP0 Index Registers"},
                 {33189, "EP1 Index Registers"}},
                {}};
    if (fifos >= 3)
        p.items.push_back({33190, "EP2 Index Registers"});
    if (fifos >= 4)
        p.items.push_back({33191, "EP3 Index Registers"});
    return p;
}

MenuPopup usbFifoPopup(int fifos)
{
    MenuPopup p{"USB FIFOs", {}, {}};
    // Command numbers run on from 33194, so three FIFOs use 33194 to 33196. The limit of 4 stops
    // at 33197; a count of 0 leaves the popup empty.
    for (int i = 0; i < fifos && i < 4; ++i)
        p.items.push_back({33194 + i, "FIFO " + std::to_string(i)});
    return p;
}

} // namespace

bool IsEthernetHostFamily(std::uint16_t family)
{
    return isOneOf(family, {3, 7, 15, 40});
}

const std::vector<int> &removablePeripheralCommands()
{
    // Built once, on the first call. CAN0 and Pulse Counter are named here because debugMenuPlan
    // inserts them itself; another entry inserted that way needs a place in this list too.
    static const std::vector<int> commands = [] {
        std::vector<int> c{kSfrMapCommand, kCan0.command, kPulseCounter.command};
        for (int id : peripheralCommands())
            c.push_back(id);
        return c;
    }();
    return commands;
}

const std::vector<int> &removableDebugWindowCommands()
{
    // Holds every entry that the add calls in debugMenuPlan can place. One left out would stay in
    // the submenu when another chip is selected. The tools and options entries have their own
    // command constants in the header.
    static const std::vector<int> commands = {
        kAdcCalibration.command, kCacheData.command,     kCan0Messages.command,
        kDma0Ram.command,        kTraceRecords.command,  kRtcInterface.command,
        kRtcRam.command,         kAdc0Calibration.command, kLinRegisters.command,
        kE2prom.command,         kDmaIndirect.command,   kAdc0Registers.command,
        kDpwmRegisters.command};
    return commands;
}

DebugMenuPlan debugMenuPlan(const TargetDeviceRecord &record)
{
    DebugMenuPlan plan;
    const std::uint16_t family = record.familyCode;
    const std::uint8_t derivative = record.derivativeId;
    // These two follow the sizes in the record, so the record must be loaded before the plan is
    // made. The rest depends on family and derivative alone.
    plan.externalMemory = record.externalRamSize != 0;
    plan.scratchPad = record.scratchSize != 0;
    // These chips have no stack window; every other chip gets it back.
    plan.stack = !isOneOf(family, {10, 11, 12, 14, 17, 21, 22, 28, 29, 30, 31, 32, 33, 34, 35,
                                   37, 42, 43, 46, 48, 50, 52, 54});

    // Without a set the chip gets no peripherals and none of the windows chosen by flags, but the
    // family entries and board popups below still apply.
    const std::optional<PeripheralWindowSet> set = peripheralWindowsFor(family, derivative);
    if (set) {
        // A window with no register to show is not offered: it would open empty.
        for (const PeripheralWindowDef &w : set->windows) {
            if (w.command != 0 && !w.registers.empty())
                plan.peripherals.push_back({w.command, std::string(w.menuText)});
        }
    }
    // The range includes both ends and matters to family 6 alone; family 5 gets the CAN0 message
    // window and the suspend option for every derivative.
    const bool can0Derivative = derivative >= 0x40 && derivative <= 0x43;
    // Appends at the end, so the order of the calls below is the order in the submenu: family
    // entries first, then those chosen by flags.
    auto add = [&](std::initializer_list<MenuEntry> entries) {
        plan.debugWindows.insert(plan.debugWindows.end(), entries.begin(), entries.end());
    };
    switch (family) {
    case 5:
        add({kTraceRecords, kCan0Messages});
        // Families 5, 6 and 7 each pair the Trace Records window with the tool that configures it.
        plan.tools.push_back(kConfigureTrace);
        plan.options.push_back(kSuspendCan0);
        break;
    case 6:
        add({kDma0Ram, kAdcCalibration, kTraceRecords});
        plan.tools.push_back(kConfigureTrace);
        if (can0Derivative) {
            add({kCan0Messages});
            plan.options.push_back(kSuspendCan0);
        }
        break;
    case 7:
        add({kTraceRecords, kCacheData});
        plan.tools.push_back(kConfigureTrace);
        break;
    case 14:
        add({kAdc0Registers, kDpwmRegisters});
        break;
    default:
        break;
    }
    // Zero when there is no set, so no flag test passes. The USB branch relies on this when it
    // uses `set` without checking it again.
    const std::uint8_t further = set ? set->further : 0;
    // The flags are tested one by one, not as alternatives, so a chip with several gets all of the
    // matching windows in this fixed order.
    if (further & RtcInterface)
        add({kRtcInterface});
    if (further & RtcRamViewer)
        add({kRtcRam});
    if (further & Adc0Calibration)
        add({kAdc0Calibration});
    if (further & DmaIndirect)
        add({kDmaIndirect});
    if (further & LinRegisters)
        add({kLinRegisters});
    if (further & E2promMemory)
        add({kE2prom});
    if (further & UsbWindows) {
        plan.debugWindowPopups.push_back(usbRegisterPopup(set->usbFifoCount));
        plan.debugWindowPopups.push_back(usbFifoPopup(set->usbFifoCount));
    }
    // Comes after the loop that fills the peripherals, because the place is found by comparing
    // with the items already there. Inserted earlier, the entry would end up first whatever its
    // text.
    if (set && (family == 5 || family == 6))
        insertSorted(plan.peripherals, kCan0);
    if (set && family == 42)
        insertSorted(plan.peripherals, kPulseCounter);

    // Board popups depend on the family code alone. In each initializer the first list holds the
    // popup's own items and the second its nested popups, here "Indirect Memory".
    if (IsEthernetHostFamily(family)) {
        plan.boardPopups.push_back({"Durnet",
                                    {{1556, "BasicExtRegs.ini Registers"},
                                     {1555, "FullExtRegs.ini Registers"},
                                     {1557, "CustomExtRegs.ini Registers"},
                                     {1558, "MACRegs.ini Registers"}},
                                    {{"Indirect Memory",
                                      {{1559, "Flash"},
                                       {1560, "Transmit Buffer"},
                                       {1561, "Receive Buffer"}},
                                      {}}}});
    }
    // The command numbers have gaps, such as 33245 to 33249 and 33257 to 33259, so each is written
    // out and not counted up from the first.
    if (family == 21) {
        plan.boardPopups.push_back(
            {"Dorran",
             {{33243, "DSP XMEM"}, {33244, "DSP YMEM"}},
             {{"Registers",
               {{33245, "DSP Registers"}, {33249, "R Registers"}, {33250, "P Registers"},
                {33251, "M Registers"}, {33252, "N Registers"}, {33253, "A Registers"},
                {33254, "BP Registers"}, {33255, "DSS Registers"}, {33256, "CORDIC Registers"},
                {33257, "HWTXA Registers"}, {33259, "ADC Registers"}},
               {}}}});
    }
    if (family == 36) {
        plan.boardPopups.push_back({"Velk",
                                    {{33292, "XREG Regs"},
                                     {33293, "System Vars"},
                                     {33294, "abMTP_RDATA[]"}},
                                    {}});
    }
    return plan;
}

} // namespace qm::devices
