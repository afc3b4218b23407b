/*
 * Checks the two text conversions of the adapter console: typed transmit text into a fixed-size
 * byte array with a count, and received bytes into hex text.
 */
#include "adapter/console_text.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qm::adapter;

TEST(ConsoleText, TransmitTextReadsTwoDigitNumbersUpToTheFirstNonDigit)
{
    struct Case
    {
        const char *text;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"", {}},
        {"0A1B2C", {0x0A, 0x1B, 0x2C}},
        {"0A 1B 2C", {0x0A, 0x1B, 0x2C}},
        {"  \t1234", {0x12, 0x34}},
        {"0200", {0x02, 0x00}},
        {"ABC", {0xAB, 0x0C}},
        {"1 2 f", {0x01, 0x02, 0x0F}},
        {"12,34", {0x12}},
        {"G1", {}},
        {"12 x 34", {0x12}},
        // Thirteen numbers: the thirteenth is not read.
        {"000102030405060708090A0B0C", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const TransmitBytes got = parseTransmitText(c.text);
        ASSERT_EQ(got.count, c.bytes.size());
        // The loop covers the whole capacity and not just the count, so slots past the parsed
        // bytes must be zero: after "12,34" slot 0 holds 0x12 and the others 0.
        for (size_t i = 0; i < TransmitBytes::Capacity; ++i)
            EXPECT_EQ(got.bytes[i], i < c.bytes.size() ? c.bytes[i] : 0) << i;
    }
}

TEST(ConsoleText, ReceiveTextIsUpperCaseHexWithABlankEach)
{
    EXPECT_EQ(receiveText({}), "");
    const uint8_t bytes[] = {0x03, 0xAB, 0x00, 0xFF, 0x5c};
    EXPECT_EQ(receiveText(bytes), "03 AB 00 FF 5C ");
}
