#pragma once

#include "toolchain/directive_flags.h"

#include <initializer_list>
#include <span>
#include <vector>

namespace qm::toolchain {

// The controls the Keil and Raisonance pages share: both tool chains take the C51 dialect of
// directives. Each page joins them with its own controls.

// The compilers' combo entries.
inline constexpr DirectiveChoice kCodeSizeChoices[] = {
    {"Small:       Program 2K or less", "ROM(Small)"},
    {"Compact: 2K Functions, 64K Program", "ROM(Compact)"},
    {"Large:      64K Functions"},
};
inline constexpr DirectiveChoice kMemoryModelChoices[] = {
    {"Small:         DATA"},
    {"Compact:   PDATA", "Compact"},
    {"Large:        XDATA", "Large"},
};
inline constexpr DirectiveChoice kEmphasisChoices[] = {{"Favor Fast Code"}, {"Favor Small Code"}};

// The compilers' code switches, in the first column of check boxes.
inline constexpr DirectiveControl kC51CodeSwitches[] = {
    {DirectiveKind::Switch, "NOIP", "Enable ANSI integer promotion rules", 0, "NOIP", false},
    {DirectiveKind::Switch, "DB", "Include debug information", 0, "DB"},
    {DirectiveKind::Switch, "OE", "Include Extended debug information", 0, "OE"},
    {DirectiveKind::Switch, "OR", "Keep variables in order", 0, "OR"},
    {DirectiveKind::Switch, "NOAREGS", "Generate Registerbank independent code", 0, "NOAREGS"},
};

// The compilers' listing switches, in the second column.
inline constexpr DirectiveControl kC51ListingSwitches[] = {
    {DirectiveKind::Switch, "NOPR", "Generate .LST file", 1, "NOPR", false},
    {DirectiveKind::Switch, "SB", "Include symbols", 1, "SB"},
    {DirectiveKind::Switch, "CD", "Include assembly code", 1, "CD"},
    {DirectiveKind::Switch, "NOCO", "Include conditional code", 1, "NOCO", false},
    {DirectiveKind::Switch, "LC", "List include files", 1, "LC"},
};

// The linkers' listing switches after their local symbols, in the "Listing" group.
inline constexpr DirectiveControl kC51LinkerListingSwitches[] = {
    {DirectiveKind::Switch, "NOPU", "Include Public Symbols", 0, "NOPU", false},
    {DirectiveKind::Switch, "NOLI", "Include Line Numbers", 0, "NOLI", false},
    {DirectiveKind::Switch, "IX", "Include cross reference", 0, "IX"},
};

// The linkers' debug switches ("Debug" group) and their other two.
inline constexpr DirectiveControl kC51LinkerSwitches[] = {
    {DirectiveKind::Switch, "NODS", "Include Local Symbols", 1, "NODS", false},
    {DirectiveKind::Switch, "NODP", "Include Public Symbols", 1, "NODP", false},
    {DirectiveKind::Switch, "NODL", "Include Line Numbers", 1, "NODL", false},
    {DirectiveKind::Switch, "NLIB", "Ignore Default Libraries", 2, "NLIB"},
    {DirectiveKind::Switch, "NOOL", "Enable Variable Overlaying", 2, "NOOL", false},
};

/// One table made of several, in order.
std::vector<DirectiveControl> joinedControls(
    std::initializer_list<std::span<const DirectiveControl>> parts);

} // namespace qm::toolchain
