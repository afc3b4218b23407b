/*
 * Translates between a tool's flag text and the controls of an options page, guided by the page's
 * control table. parseDirectiveFlags reads the flags into DirectiveValues, whose numbers and texts
 * share the table's indexes. After a change, applyDirectiveChange takes the old flags and the
 * index of the changed control and rewrites just the directive concerned, so unknown directives
 * survive. Level and Emphasis are the exception to one directive per control: both live in a
 * single OT directive and are written together.
 */
#include "directive_flags.h"

#include "toolchain/c51_directives.h"
#include "toolchain/option_text.h"

#include <charconv>
#include <optional>

namespace qm::toolchain {

namespace {

using Kind = DirectiveKind;

// At most nine digits, so no reading can overflow.
constexpr std::size_t kMaxDigits = 9;

// LeadingDigits always gives a number: "12AB" reads as 12, "AB" as 0, and digits after the ninth
// are ignored. The other readings take the whole text or nothing, so "12AB", a lone "-" and ten
// digits give nullopt; "-5" gives -5 only with SignedDigits.
std::optional<int> readNumber(NumberReading reading, const std::string &text)
{
    if (reading == NumberReading::LeadingDigits) {
        int value = 0;
        for (std::size_t i = 0; i < text.size() && i < kMaxDigits && text[i] >= '0'
                                && text[i] <= '9';
             ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    }
    const bool sign = reading == NumberReading::SignedDigits && !text.empty() && text[0] == '-';
    const std::string digits = text.substr(sign ? 1 : 0);
    if (digits.empty() || digits.size() > kMaxDigits
        || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return sign ? -value : value;
}

// The number inside a directive; nullopt keeps the control's default.
std::optional<int> directiveNumber(NumberReading reading, const std::string &flags,
                                   const char *token)
{
    const std::string value = directiveValue(flags, token);
    // Without this test readNumber would turn an empty value into 0 and the control's default
    // would be lost.
    if (reading == NumberReading::LeadingDigits && value.empty())
        return std::nullopt;
    return readNumber(reading, value);
}

// Gives controls.size() when the page has no such control; optimisation then finds the index out
// of range and uses 0.
std::size_t indexOfKind(const DirectivePage &page, Kind kind)
{
    for (std::size_t i = 0; i < page.controls.size(); ++i) {
        if (page.controls[i].kind == kind)
            return i;
    }
    return page.controls.size();
}

// Whichever of the two combos changed, the old OT goes and a new one is built from both values:
// level 9 with emphasis 1 gives "OT(9,Size)".
std::string optimisation(const DirectivePage &page, const std::string &flags,
                         const DirectiveValues &values)
{
    const std::size_t levelAt = indexOfKind(page, Kind::Level);
    const std::size_t emphasisAt = indexOfKind(page, Kind::Emphasis);
    const int level = levelAt < values.numbers.size() ? values.numbers[levelAt] : 0;
    const int emphasis = emphasisAt < values.numbers.size() ? values.numbers[emphasisAt] : 0;
    const std::string out = withoutDirective(flags, "OT");
    // An omittedLevel of kAlwaysWritten, -1, equals no combo index, so such a page writes OT for
    // every level.
    if (level == page.omittedLevel && emphasis == 0)
        return out;
    return withDirective(out, "OT(" + std::to_string(level) + ","
                                  + (emphasis ? "Size" : "Speed") + ")");
}

} // namespace

std::vector<DirectiveControl> joinedControls(
    std::initializer_list<std::span<const DirectiveControl>> parts)
{
    std::vector<DirectiveControl> all;
    for (const std::span<const DirectiveControl> part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::size_t DirectivePage::indexOf(std::string_view key) const
{
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (key == controls[i].key)
            return i;
    }
    return controls.size();
}

// Each control starts at its default, and its case then replaces that with what the flags say.
// Both vectors are sized to the table first, so a control's index is valid in either one.
DirectiveValues parseDirectiveFlags(const DirectivePage &page, const std::string &flags,
                                    const std::string &executable, std::uint16_t bankedPart)
{
    DirectiveValues v;
    v.numbers.resize(page.controls.size());
    v.texts.resize(page.controls.size());
    auto has = [&flags](const char *token) { return hasDirective(flags, token); };
    // "OT(9,Size)"; without "," the level runs to ")" and the emphasis is Favor Fast Code.
    const bool hasLevel = has("OT");
    const std::string ot = directiveValue(flags, "OT");
    const std::size_t comma = ot.find(',');
    for (std::size_t i = 0; i < page.controls.size(); ++i) {
        const DirectiveControl &c = page.controls[i];
        int &number = v.numbers[i];
        number = c.defaultValue;
        switch (c.kind) {
        case Kind::Switch:
            // For NOPR, where tokenMeansOn is false, a present token gives 0 and a missing one
            // gives 1.
            number = has(c.token) == c.tokenMeansOn;
            break;
        case Kind::Number:
            number = directiveNumber(page.numbers, flags, c.token).value_or(c.defaultValue);
            break;
        case Kind::Text:
        case Kind::Address:
            v.texts[i] = directiveValue(flags, c.token);
            break;
        case Kind::Choice:
            // The later entry wins when the flags hold two.
            for (std::size_t e = 0; e < c.choices.size(); ++e) {
                if (c.choices[e].token && has(c.choices[e].token))
                    number = static_cast<int>(e);
            }
            break;
        case Kind::Level:
            if (page.defaultLevel)
                number = page.defaultLevel(executable);
            // An OT directive overrides either default. "OT(9,Size)" yields "9" before the comma;
            // an unreadable level, or one beyond the combo's entries, becomes 0.
            if (hasLevel) {
                number = readNumber(page.numbers, ot.substr(0, comma)).value_or(0);
                if (number < 0 || number >= static_cast<int>(c.choices.size()))
                    number = 0;
            }
            break;
        case Kind::Emphasis:
            // Only the exact text "Size" after the comma selects 1. Without OT the control's
            // default stays.
            if (hasLevel)
                number = comma != std::string::npos && ot.substr(comma + 1) == "Size" ? 1 : 0;
            break;
        }
    }
    if (findBankedPart(page.bankedParts, bankedPart))
        v.bankedPart = bankedPart;
    return v;
}

DirectiveValues defaultDirectiveValues(const DirectivePage &page, const std::string &executable)
{
    // The page must supply defaultFlags, as it is called without a null test.
    return parseDirectiveFlags(page, page.defaultFlags(executable), executable, kNotBanked);
}

std::string applyDirectiveChange(const DirectivePage &page, const std::string &flags,
                                 std::size_t index, const DirectiveValues &values)
{
    // An index outside the table or outside either value vector leaves the flags unchanged.
    if (index >= page.controls.size() || index >= values.numbers.size()
        || index >= values.texts.size())
        return flags;
    const DirectiveControl &c = page.controls[index];
    const int number = values.numbers[index];
    switch (c.kind) {
    // Ticking a NOPR box makes the two sides differ, so the token is removed; unticking it appends
    // the token.
    case Kind::Switch:
        // On appends the token, a second copy after one typed by hand; off removes every copy.
        return (number != 0) == c.tokenMeansOn ? withDirective(flags, c.token)
                                               : withoutDirective(flags, c.token);
    case Kind::Number: {
        // Removing the old directive first means a new number replaces it instead of standing
        // beside it.
        const std::string out = withoutDirective(flags, c.token);
        if (number == c.omittedAt)
            return out;
        return withDirective(out, std::string(c.token) + "(" + std::to_string(number) + ")");
    }
    case Kind::Text:
    case Kind::Address: {
        const std::string out = withoutDirective(flags, c.token);
        const std::string &text = values.texts[index];
        return text.empty() ? out : withDirective(out, std::string(c.token) + "(" + text + ")");
    }
    case Kind::Choice: {
        // Every entry's token goes first, so one is left even after a hand-typed one.
        std::string out = flags;
        for (const DirectiveChoice &e : c.choices) {
            if (e.token)
                out = withoutDirective(out, e.token);
        }
        // An entry without a token, or with one that is not written, is expressed by absence.
        // Choosing "Large: 64K Functions" leaves neither ROM(Small) nor ROM(Compact) in the flags.
        if (number < 0 || number >= static_cast<int>(c.choices.size())
            || !c.choices[number].token || !c.choices[number].written)
            return out;
        return withDirective(out, c.choices[number].token);
    }
    case Kind::Level:
    case Kind::Emphasis:
        return optimisation(page, flags, values);
    }
    return flags;
}

std::string applyBankedPart(const DirectivePage &page, const std::string &flags,
                            std::uint16_t bankedPart)
{
    // Removed in either case, so repeated calls do not pile up copies.
    const std::string out = withoutDirective(flags, "BANKAREA");
    if (!findBankedPart(page.bankedParts, bankedPart))
        return out;
    return withDirective(out, "BANKAREA(8000H,0FFFFH)");
}

} // namespace qm::toolchain
