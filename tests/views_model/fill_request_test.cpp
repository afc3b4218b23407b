/*
 * Checks how the texts of a fill request become a start, an end and a byte value, and when they
 * are refused instead. Requests start from one RAM range of 0 to FF and change only what a case is
 * about. The first test covers accepted plans with their clamping, the second the refusals, and
 * the last the rewriting of texts when the radix changes.
 */
#include "views/model/fill_request.h"

#include <gtest/gtest.h>

using namespace qm::views;

namespace {

// Pattern and radix keep their defaults, and the tests rely on these: texts are read as hex, and
// the fill value is 0xFF.
FillRequest ramRequest(const char *start, const char *end)
{
    FillRequest r;
    r.kind = FillRam;
    r.rangeStart = 0;
    r.rangeEnd = 0xFF;
    r.startText = start;
    r.endText = end;
    return r;
}

TEST(FillRequest, PlansTheFillMemoryArguments)
{
    const qm::devices::TargetDeviceRecord device{};
    struct Case
    {
        const char *name;
        FillRequest request;
        std::uint32_t start, end, value;
        bool warned;
    } cases[] = {
        {"the whole range", ramRequest("0", "FF"), 0, 0xFF, 0xFF, false},
        {"an end above the range is clamped", ramRequest("10", "1FF"), 0x10, 0xFF, 0xFF, true},
        {"spaces and lower case", ramRequest(" 1f ", "7f"), 0x1F, 0x7F, 0xFF, false},
        {"an empty end is address 0", ramRequest("", ""), 0, 0, 0xFF, false},
    };
    // Entry 1 is the one whose end is clamped; it gets its pattern here because ramRequest takes
    // only the two addresses.
    cases[1].request.pattern = FillPattern::Zero;
    cases[1].value = 0;
    // Decimal 300 lies above the range end of 255, so the end is clamped. The start shows the
    // radix was used: "16" read as hex would give 22.
    FillRequest decimal = ramRequest("16", "300");
    decimal.addressRadix = 10;
    decimal.pattern = FillPattern::UserByte;
    decimal.byteRadix = 10;
    decimal.byteText = "255";
    // A start of 0 lies below this range and must be raised to 0x20.
    FillRequest belowStart = ramRequest("0", "40");
    belowStart.rangeStart = 0x20;
    belowStart.pattern = FillPattern::UserByte;  // an empty byte fills with 0
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FillPlan plan = planFill(c.request, device);
        ASSERT_TRUE(plan.ok) << plan.error;
        EXPECT_EQ(plan.start, c.start);
        EXPECT_EQ(plan.end, c.end);
        EXPECT_EQ(plan.value, c.value);
        EXPECT_EQ(!plan.warning.empty(), c.warned);
    }
    const FillPlan d = planFill(decimal, device);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.start, 16u);
    EXPECT_EQ(d.end, 0xFFu);
    EXPECT_EQ(d.value, 255u);
    // The new end is shown as four hex digits even though the request uses decimal addresses.
    EXPECT_EQ(d.warning, "Maximum address for memory space has been exceeded!\n"
                         "Ending fill address has been re-assigned = 00FF");
    const FillPlan b = planFill(belowStart, device);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.start, 0x20u);
    EXPECT_EQ(b.value, 0u);
}

// Sound: each request below is refused with its reason. Faulty: "12G4" filled a partly parsed
// range, a byte of 256 filled with 0, and a start above the end closed the dialog as if filled.
TEST(FillRequest, RefusesPartlyParsedInputLargeBytesAndReversedRanges)
{
    const qm::devices::TargetDeviceRecord device{};
    // Parsing that stopped at the G would give 0x12, a valid end, so only a check of the whole
    // text refuses this.
    FillRequest badEnd = ramRequest("0", "12G4");
    FillRequest badStart = ramRequest("x1", "10");
    FillRequest reversed = ramRequest("80", "7F");
    // In order as typed, but the end is clamped from 200 to FF and then lies below the start of
    // 120. The comparison must therefore come after the clamp.
    FillRequest reversedAfterClamp = ramRequest("120", "200");
    // Hex 100 is 256, the first value that does not fit a byte; decimalByte tests the same limit
    // in decimal.
    FillRequest hexByte = ramRequest("0", "10");
    hexByte.pattern = FillPattern::UserByte;
    hexByte.byteText = "100";
    FillRequest decimalByte = hexByte;
    decimalByte.byteRadix = 10;
    decimalByte.byteText = "256";
    FillRequest partByte = hexByte;
    partByte.byteText = "1G";
    const struct
    {
        const char *name;
        // A reference, so the requests above must outlive the table.
        const FillRequest &request;
        const char *message;
    } cases[] = {
        {"end partly parsed", badEnd, "Ending address is invalid"},
        {"start not a number", badStart, "Starting address is invalid"},
        {"start above end", reversed, "The starting address 80 is above the ending address 7F"},
        {"start above the clamped end", reversedAfterClamp, "120 is above the ending address FF"},
        {"hex byte above FF", hexByte, "from 0 to FF"},
        {"decimal byte above 255", decimalByte, "from 0 to 255"},
        {"byte partly parsed", partByte, "from 0 to FF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FillPlan plan = planFill(c.request, device);
        EXPECT_FALSE(plan.ok);
        EXPECT_NE(plan.error.find(c.message), std::string::npos) << plan.error;
        // A refused plan carries no warning, not even the one whose end was clamped before the
        // refusal.
        EXPECT_TRUE(plan.warning.empty());
    }
}

TEST(FillRequest, RadixConversionKeepsTextsItCannotRead)
{
    const qm::devices::TargetDeviceRecord device{};
    EXPECT_EQ(convertAddressText(device, FillRam, "1f", 16, 10), "31");
    EXPECT_EQ(convertAddressText(device, FillRam, "31", 10, 16), "1F");
    EXPECT_EQ(convertAddressText(device, FillRam, "zz", 16, 10), "zz");
    // An empty text stays empty here, although planFill reads an empty address as 0.
    EXPECT_EQ(convertAddressText(device, FillRam, "", 16, 10), "");
    EXPECT_EQ(convertByteText("ff", 16, 10), "255");
    // Bytes come out in lower case, while addresses are written in upper case, as in "1F" above.
    EXPECT_EQ(convertByteText("255", 10, 16), "ff");
    EXPECT_EQ(convertByteText("1G", 16, 10), "1G");
    EXPECT_EQ(fillAddressText(device, FillCode, 0xABCD, 16), "ABCD");
}

} // namespace
