#pragma once

#include "toolchain/banked_parts.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::toolchain {

// A tool's flags as an options page shows them: each control stands for one directive of the
// flags, and a control change edits only its own directive, so directives the page does not
// know stay untouched. A vendor describes its page as a table of controls.

enum class DirectiveKind {
    Switch,   ///< a check box: its token present means `tokenMeansOn`
    Number,   ///< a number field: token(number), left out at `omittedAt`
    Text,     ///< a one-line text field: token(text), left out when empty
    Address,  ///< as Text; the field takes no parenthesis or line break
    Choice,   ///< a combo box: at most one of its entries' tokens in the flags
    Level,    ///< the optimisation level combo: "OT(level,Size|Speed)" with the Emphasis
    Emphasis, ///< the emphasis combo: 0 "Speed", 1 "Size"
};

/// An entry of a combo box, with the directive it stands for (none when null). A token that
/// is not written is still read, and removed when another entry is chosen.
struct DirectiveChoice
{
    const char *text;
    const char *token = nullptr;
    bool written = true;
};

inline constexpr int kAlwaysWritten = -1;

struct DirectiveControl
{
    DirectiveKind kind;
    const char *key; ///< unique in its page: the token, or the combo's own name
    const char *text; ///< the check box's text or the field's label
    int column; ///< a check box: its group; a field: its column of fields
    const char *token = nullptr; ///< Switch, Number, Text, Address
    bool tokenMeansOn = true; ///< Switch
    int defaultValue = 0; ///< Number, Choice, Level, Emphasis: the value without a directive
    int omittedAt = kAlwaysWritten; ///< Number: the value written as no directive
    std::span<const DirectiveChoice> choices = {}; ///< Choice, Level, Emphasis
};

/// How a page reads the number inside a directive.
enum class NumberReading {
    Digits,        ///< unsigned decimal digits only; anything else keeps the default
    SignedDigits,  ///< as Digits with an optional "-"
    LeadingDigits, ///< the leading digits, 0 without any; an empty value keeps the default
};

/// One vendor's options page for one tool.
struct DirectivePage
{
    const char *objectName;
    const char *title;
    const char *flagsTitle; ///< the caption of the flag text's group
    /// The check boxes' groups, by DirectiveControl::column; a null title draws no frame.
    std::span<const char *const> groups;
    std::span<const DirectiveControl> controls;
    NumberReading numbers = NumberReading::Digits;
    /// The level that, with emphasis 0, is written as no OT directive.
    int omittedLevel = kAlwaysWritten;
    /// The code-banked parts of the processor list; empty: the page has none.
    std::span<const BankedPart> bankedParts = {};
    /// "Reset Defaults": the flags for the tool's executable.
    std::string (*defaultFlags)(const std::string &executable) = nullptr;
    /// The level without an OT directive; null: the Level control's default.
    int (*defaultLevel)(const std::string &executable) = nullptr;

    /// The index of the control with `key`; controls.size() when there is none.
    std::size_t indexOf(std::string_view key) const;
    /// True when the number fields take a sign.
    bool signedNumbers() const { return numbers == NumberReading::SignedDigits; }
};

/// What a page's controls hold: one number (on/off, number, combo index) and one text per
/// control, in the table's order, and the banked part.
struct DirectiveValues
{
    std::vector<int> numbers;
    std::vector<std::string> texts;
    std::uint16_t bankedPart = kNotBanked;
};

/// The controls the flags stand for; a banked part the page's list lacks is not banked.
DirectiveValues parseDirectiveFlags(const DirectivePage &page, const std::string &flags,
                                    const std::string &executable, std::uint16_t bankedPart);
/// "Reset Defaults": the controls of the default flags, not banked.
DirectiveValues defaultDirectiveValues(const DirectivePage &page, const std::string &executable);
/// The flags after the control at `index` took its value in `values`.
std::string applyDirectiveChange(const DirectivePage &page, const std::string &flags,
                                 std::size_t index, const DirectiveValues &values);
/// The flags with the bank-area directive at their end for a banked part of the list, and
/// without it otherwise.
std::string applyBankedPart(const DirectivePage &page, const std::string &flags,
                            std::uint16_t bankedPart);

} // namespace qm::toolchain
