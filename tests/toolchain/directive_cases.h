#pragma once

#include "toolchain/directive_flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qm::toolchain::test {

// One control's value in a case: a number (on/off, number, combo index) or, given, a text.
struct Value
{
    const char *key;
    int number = 0;
    const char *text = nullptr;
};

// The values read from `baseFlags`, with `set` on top.
inline DirectiveValues valuesWith(const DirectivePage &page, const std::string &baseFlags,
                                  const std::string &executable, const std::vector<Value> &set)
{
    DirectiveValues values = parseDirectiveFlags(page, baseFlags, executable, kNotBanked);
    for (const Value &v : set) {
        const std::size_t i = page.indexOf(v.key);
        EXPECT_LT(i, page.controls.size()) << "no control " << v.key;
        if (i >= page.controls.size())
            continue;
        if (v.text)
            values.texts[i] = v.text;
        else
            values.numbers[i] = v.number;
    }
    return values;
}

// Flags read by a page: every control as `baseFlags` reads, but for those given.
struct ParseCase
{
    const char *flags;
    std::vector<Value> expected;
    std::uint16_t bankedPart = kNotBanked;
    std::uint16_t expectedBankedPart = kNotBanked;
};

inline void expectParses(const DirectivePage &page, const std::string &baseFlags,
                         const std::string &executable, const std::vector<ParseCase> &cases)
{
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.flags);
        const DirectiveValues got = parseDirectiveFlags(page, c.flags, executable, c.bankedPart);
        const DirectiveValues expected = valuesWith(page, baseFlags, executable, c.expected);
        for (std::size_t i = 0; i < page.controls.size(); ++i) {
            SCOPED_TRACE(page.controls[i].key);
            EXPECT_EQ(got.numbers[i], expected.numbers[i]);
            EXPECT_EQ(got.texts[i], expected.texts[i]);
        }
        EXPECT_EQ(got.bankedPart, c.expectedBankedPart);
    }
}

// One control changed to its value in `set` (the others as empty flags read them).
struct EditCase
{
    const char *what;
    const char *flags;
    const char *control;
    std::vector<Value> set;
    const char *expected;
};

inline void expectEdits(const DirectivePage &page, const std::string &executable,
                        const std::vector<EditCase> &cases)
{
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t index = page.indexOf(c.control);
        ASSERT_LT(index, page.controls.size()) << "no control " << c.control;
        EXPECT_EQ(applyDirectiveChange(page, c.flags, index,
                                       valuesWith(page, "", executable, c.set)),
                  c.expected);
    }
}

// The bank-area directive for a banked part.
struct BankingCase
{
    const char *what;
    const char *flags;
    std::uint16_t bankedPart;
    const char *expected;
};

inline void expectBanking(const DirectivePage &page, const std::vector<BankingCase> &cases)
{
    for (const BankingCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(applyBankedPart(page, c.flags, c.bankedPart), c.expected);
    }
}

} // namespace qm::toolchain::test
