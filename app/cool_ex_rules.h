#pragma once

#include <cstdint>

namespace qm::app {

// The rules of the "Extended Styles" dialog, free of widgets. Words are the caller's:
// the layout word (fixed tool-bar size) and the style words of the tool bars and control bars.
namespace cool_ex {
inline constexpr std::uint32_t kFixedSize = 0x2;  ///< layout word: tool bars keep their size
inline constexpr std::uint32_t kNotFixed = 0x4;   ///< layout word: set when the size is free
inline constexpr std::uint32_t kCoolBorders = 0x100;
inline constexpr std::uint32_t kGripper = 0x200;
inline constexpr std::uint32_t kGripperClose = 0x400;
inline constexpr std::uint32_t kGripperExpand = 0x800; ///< control bars only
inline constexpr std::uint32_t kCoolLookAny = kCoolBorders | kGripper | kGripperClose;
inline constexpr std::uint32_t kAllStyles = kCoolLookAny | kGripperExpand;
} // namespace cool_ex

struct CheckState
{
    bool checked = false;
    bool enabled = false;
};

struct CoolExState
{
    bool toolCool = false;   ///< radio: "Cool Look" (else "Traditional") for tool bars
    CheckState toolBorders;  ///< 1029
    CheckState toolGripper;  ///< 1030
    CheckState toolClose;    ///< 1031
    CheckState fixedSize{false, true}; ///< 1040, always enabled
    bool barCool = false;    ///< radio for control bars
    CheckState barBorders;   ///< 1034
    CheckState barGripper;   ///< 1035
    CheckState barClose;     ///< 1036
    CheckState barExpand;    ///< 1039
};

/// The controls as the dialog opens on the three words.
CoolExState initialCoolExState(std::uint32_t layout, std::uint32_t toolBar,
                               std::uint32_t controlBar);

// Clicks, after the check states were read back into `s`.
void clickToolCoolLook(CoolExState &s, bool cool);
void clickToolBorders(CoolExState &s);
void clickToolGripper(CoolExState &s);
void clickBarCoolLook(CoolExState &s, bool cool);
void clickBarBorders(CoolExState &s);
void clickBarGripper(CoolExState &s);

/// OK: the words as the controls say; bits the dialog does not own stay.
void applyCoolExState(const CoolExState &s, std::uint32_t &layout, std::uint32_t &toolBar,
                      std::uint32_t &controlBar);

} // namespace qm::app
