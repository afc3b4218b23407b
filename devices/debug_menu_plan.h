#pragma once

#include "devices/target_device_record.h"

#include <string>
#include <vector>

namespace qm::devices {

struct MenuEntry
{
    int command = 0;
    std::string text;
    bool operator==(const MenuEntry &) const = default;
};

struct MenuPopup
{
    std::string title;
    std::vector<MenuEntry> items;
    std::vector<MenuPopup> popups;
    bool operator==(const MenuPopup &) const = default;
};

/// What the View, Tools and Options menus show for a chip. The frame first removes every entry
/// a chip may have added (the lists below), then applies the plan; so a rebuild for another chip
/// leaves nothing of the previous one.
struct DebugMenuPlan
{
    bool externalMemory = false; // "External Memory" (33027)
    bool scratchPad = false;     // "Scratch Pad Memory" (33063)
    bool stack = true;           // "Stack" (32854)
    // The peripherals submenu, in its order (CAN0 and Pulse Counter sorted in by text).
    std::vector<MenuEntry> peripherals;
    // Inserted at position 10 of the debug windows submenu, in this order.
    std::vector<MenuEntry> debugWindows;
    // Popups of the debug windows submenu (USB registers and FIFOs).
    std::vector<MenuPopup> debugWindowPopups;
    // Popups of the main menu for boards and companion chips (Durnet, Dorran, Velk).
    std::vector<MenuPopup> boardPopups;
    std::vector<MenuEntry> tools;   // appended where "Configure Trace Record" was
    std::vector<MenuEntry> options;
};

// The menu plan of the identified (or selected) chip.
DebugMenuPlan debugMenuPlan(const TargetDeviceRecord &record);

// Commands a previous chip may have added, removed before every rebuild.
const std::vector<int> &removablePeripheralCommands();
const std::vector<int> &removableDebugWindowCommands();
inline constexpr int kConfigureTraceRecordCommand = 33156;
inline constexpr int kSuspendCan0Command = 33146;
inline constexpr int kStackCommand = 32854;
inline constexpr int kSfrMapCommand = 33132;

// Families 3, 7, 15 and 40 host the external Ethernet controller boards.
bool IsEthernetHostFamily(std::uint16_t family);

} // namespace qm::devices
