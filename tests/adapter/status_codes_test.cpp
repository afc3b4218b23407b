#include "adapter/status_codes.h"

#include <gtest/gtest.h>

using qm::adapter::GetErrorText;

TEST(StatusCodes, TextsOfListedAndUnlistedCodes)
{
    struct Case
    {
        uint32_t code;
        const char *text;
    };
    const Case cases[] = {
        {0, "Requested operation completed successfully."},
        {0x80070057, "Invalid argument."},
        {0x81000003, "Target device is not halted."},
        {0x81010003, "Target device is not halted."},
        {0x81000011, "Target did not respond and may\nbe disconnected."},
        {0x81000028, "An incorrect response has been recevied."},
        {0x81000032, "Packet not available failure."},
        {0x8100801B, "Not connected to target."},
        {0x810400FF, "Device not found."},
        {0x8104800B, "Target not connected."},
        // Without bit 15 the not-connected code is unlisted; no masking, no group fallback.
        {0x8100001B, "Unknown error code: 0x8100001b"},
        {0x81040004, "Unknown error code: 0x81040004"},
        {0x8104000B, "Unknown error code: 0x8104000b"},
        {0x81000099, "Unknown error code: 0x81000099"},
        // Codes the link produces that have a text of their own.
        {0x81000035, "Invalid argument for a USB adapter feature report."},
        {0x81000036, "The USB adapter must be reset before it can be used."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GetErrorText(qm::adapter::AdapterStatus(c.code)), c.text);
    }
    std::string out;
    EXPECT_EQ(&GetErrorText(0, out), &out);
    EXPECT_FALSE(GetErrorText(qm::adapter::AdapterStatus(0x81040006)).empty());
}

TEST(StatusCodes, EveryLinkFailureCodeHasItsOwnText)
{
    // Every failure the link and protocol return must reach the user as a real message.
    const uint32_t produced[] = {0x8100000F, 0x81000012, 0x81000016, 0x81000019, 0x8100001A,
                                 0x8100001C, 0x8100001D, 0x8100001F, 0x81000021, 0x81000022,
                                 0x81000023, 0x81000024, 0x81000025, 0x81000028, 0x81000029,
                                 0x81000032, 0x81000035, 0x81000036, 0x8100801B, 0x80004005,
                                 0x81030001, 0x81030002, 0x81030003, 0x81030004, 0x81040001,
                                 0x8104000D, 0x8104000E};
    for (uint32_t c : produced) {
        SCOPED_TRACE(c);
        EXPECT_EQ(GetErrorText(qm::adapter::AdapterStatus(c)).rfind("Unknown", 0),
                  std::string::npos);
    }
}
