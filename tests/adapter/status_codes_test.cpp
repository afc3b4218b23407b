/*
 * Checks the mapping from 32-bit status codes to user-facing text from two sides. A fixed table
 * pins exact strings, including the fallback for codes without an entry. A second test reads the
 * header's source text at run time and asks for a text for each constant it finds there. For that
 * the build must define QM_SOURCE_DIR as a string literal, and the source tree must be present
 * when the test runs.
 */
#include "adapter/status_codes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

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
        // The trace shows the code in decimal: a failure for 0x80070057 is reported as 2147942487.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GetErrorText(qm::adapter::AdapterStatus(c.code)), c.text);
    }
    std::string out;
    // The two-argument form fills the caller's string and returns a reference to it, which the
    // address comparison proves.
    EXPECT_EQ(&GetErrorText(0, out), &out);
    EXPECT_FALSE(GetErrorText(qm::adapter::AdapterStatus(0x81040006)).empty());
}

// Every code the header declares must reach the user as a real message. The codes are read
// from the header itself, so a code added without a text fails here.
TEST(StatusCodes, EveryDeclaredCodeHasItsOwnText)
{
    std::ifstream header(QM_SOURCE_DIR "/adapter/status_codes.h");
    ASSERT_TRUE(header) << "adapter/status_codes.h not found";
    const std::regex declaration(
        R"(inline constexpr AdapterStatus (\w+) = statusCode\((0x[0-9A-Fa-f]+)\);)");
    int declared = 0;
    std::string line;
    while (std::getline(header, line)) {
        // Ok is left out because it is written as a plain 0 and not through statusCode(), which
        // the pattern needs. Its text is checked after the loop.
        if (line.find("inline constexpr AdapterStatus") == std::string::npos
            || line.find(" Ok = 0;") != std::string::npos)
            continue;
        std::smatch m;
        // A declaration in another layout, such as one split over two lines, fails here instead of
        // going unchecked.
        if (!std::regex_search(line, m, declaration)) {
            ADD_FAILURE() << "a declaration the test cannot read: " << line;
            continue;
        }
        ++declared;
        const uint32_t code = uint32_t(std::stoul(m[2].str(), nullptr, 16));
        SCOPED_TRACE(m[1].str());
        const std::string text = GetErrorText(qm::adapter::AdapterStatus(code));
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.rfind("Unknown error code", 0), std::string::npos) << text;
    }
    // Without this floor, a header whose lines no longer pass the filter would leave the loop with
    // nothing to check, and the test would pass.
    EXPECT_GE(declared, 30);
    EXPECT_EQ(GetErrorText(qm::adapter::status::Ok), "Requested operation completed successfully.");
}
