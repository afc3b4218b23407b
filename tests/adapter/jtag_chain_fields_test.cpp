/*
 * Checks how text typed into a JTAG chain field becomes a number or nothing, which message names
 * the field's limit, and when the chain button is offered.
 */
#include "adapter/connection_models.h"

#include <gtest/gtest.h>

using namespace qm::adapter;

TEST(JtagChainFields, WholeNumbersUpToTheFieldsLimitOnly)
{
    struct Case
    {
        const char *text;
        std::uint32_t max;
        std::optional<std::uint32_t> value;
    };
    // The limit is inclusive, so 255 passes and 256 does not. Blanks are accepted around a number
    // but not inside it, and a number too long for 32 bits is refused, not wrapped.
    const Case cases[] = {
        {"255", 255, 255},           {"256", 255, std::nullopt},
        {"65535", 65535, 65535},     {"65536", 65535, std::nullopt},
        {"0", 255, 0},               {" 7 ", 255, 7},
        {"abc", 255, std::nullopt},  {"", 255, std::nullopt},
        {"-1", 255, std::nullopt},   {"1 2", 255, std::nullopt},
        {"99999999999999999999", 65535, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(chainFieldValue(c.text, c.max), c.value);
    }
    EXPECT_EQ(chainFieldMessage(255), "Please enter an integer between 0 and 255.");
    EXPECT_EQ(chainFieldMessage(65535), "Please enter an integer between 0 and 65535.");
}

TEST(JtagChainFields, ConnectionOptionsOfferTheChainForJtagOnly)
{
    for (std::uint8_t selector : {0, 1}) {
        ConnectOptions o;
        o.debugInterface = selector;
        EXPECT_EQ(refreshConnectOptions(o).jtagChainButton, selector == 0);
    }
}
