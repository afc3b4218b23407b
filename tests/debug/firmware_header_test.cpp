/*
 * Checks the path from HEX text to a generated firmware header and on into a simulated bootloader.
 * HEX records are parsed into an image, the image is cut into 512-byte pages, and the pages are
 * printed as C array text. The tests compare that text with exact strings and also read it back
 * into page records, so the printed form is tested by what it yields as well as by how it looks.
 * File tests run the whole generator in a temporary folder and check that refused input leaves no
 * header behind.
 */
#include "debug_test_support.h"

#include "tests/adapter/sim_link_support.h"
#include "tests/support/temp_dir.h"

#include "adapter/frames.h"
#include "debug/firmware_header.h"
#include "debug/hex_file.h"
#include "platform/format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace qm::debug {
namespace {

using test::hexRecord;

// Values wrap modulo 256, so a run longer than 256 bytes starts over: counting(3, 0xFF) gives FF,
// 00, 01.
std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t from = 0)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::uint8_t(from + i);
    return v;
}

// A parse error is a non-fatal failure here and yields an empty image, so the calling test runs
// on; callers that index the pages check their number first.
HexImage parse(const std::string &text)
{
    Result<HexImage> image = CHexFile::Parse("fw.hex", text, 0, -1);
    EXPECT_TRUE(image) << image.error();
    return image ? *image : HexImage{};
}

// The page records the header's array holds, read back from its "0x%02X," items.
std::vector<adapter::SectorRecord> recordsIn(const std::string &header)
{
    // Starting at the array skips the defines above it. If the marker is absent, find gives npos
    // and substr throws, which fails the test.
    const std::string body = header.substr(header.find("[] = {"));
    std::vector<std::uint8_t> items;
    // The comma is part of the match, which keeps the page count in the closing define from being
    // read as a data byte.
    const std::regex item("0x([0-9A-F]{2}),");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), item);
         it != std::sregex_iterator(); ++it)
        items.push_back(std::uint8_t(std::stoul((*it)[1].str(), nullptr, 16)));
    // 515 is one page number, 512 data bytes and two checksum bytes. The division drops an
    // incomplete last record, so the remainder is checked separately.
    std::vector<adapter::SectorRecord> records(items.size() / 515);
    EXPECT_EQ(items.size() % 515, 0u);
    for (std::size_t r = 0; r < records.size(); ++r)
        std::copy_n(items.begin() + std::ptrdiff_t(r * 515), 515, records[r].begin());
    return records;
}

TEST(FirmwarePages, OnePerPageInFileOrderUnsetBytesFF)
{
    // A record across 0x01F8 fills the end of page 0 and the start of page 1; page 5 comes
    // first in the file and stays first.
    std::string text = hexRecord(0, 0x0A00, {0x11}) + "\n";
    text += hexRecord(0x04, 0, {0, 0}) + "\n"; // a leading upper address of 0 changes nothing
    text += hexRecord(0, 0x01F8, counting(16, 0x80)) + "\n";
    // The zero-length data record at 0x0300 falls inside page 1 and brings no bytes, so the
    // contents expected for that page stay the same.
    text += hexRecord(0, 0x0300, {}) + "\n" + hexRecord(1, 0, {}) + "\n";
    const std::vector<adapter::SectorRecord> pages = firmwarePages(parse(text));
    // Fatal, because the lines below index three pages.
    ASSERT_EQ(pages.size(), 3u);
    // Byte 0 of a record is its page number: 0x0A00 / 512 = 5.
    EXPECT_EQ(pages[0][0], 5);
    EXPECT_EQ(pages[1][0], 0);
    EXPECT_EQ(pages[2][0], 1);
    std::array<std::uint8_t, 512> page0;
    page0.fill(0xFF);
    // 0x01F8 is offset 504, so page 0 takes the first eight bytes, 0x80 to 0x87, at 504 to 511.
    for (int i = 0; i < 8; ++i)
        page0[504 + i] = std::uint8_t(0x80 + i);
    EXPECT_EQ(pages[1], adapter::makeSectorRecord(0, page0.data()));
    std::array<std::uint8_t, 512> page1;
    page1.fill(0xFF);
    // The other eight bytes, 0x88 to 0x8F, carry on at offset 0 of page 1.
    for (int i = 0; i < 8; ++i)
        page1[i] = std::uint8_t(0x88 + i);
    EXPECT_EQ(pages[2], adapter::makeSectorRecord(1, page1.data()));
}

// An empty page list pins down the fixed text of each model; two real pages then show how records
// are laid out between those texts.
TEST(FirmwareHeader, EachModelsTextsAndTheExactLayout)
{
    const std::vector<adapter::SectorRecord> none;
    const struct
    {
        FirmwareModel model;
        const char *expected;
    } cases[] = {
        {FirmwareModel::Kelt2,
         "\n#define Kelt2FIRMWARE_GO_SECTOR 0x19\n\n#define Kelt2FIRMWARE_VERSION 0x17\n\n"
         "FWStruct m_Kelt2fw[] = {};\r\n#define Kelt2FIRMWARE_PAGES 0x00\n\n"},
        {FirmwareModel::Kelt3,
         "\n#define Kelt3FIRMWARE_GO_SECTOR 0x19\n\n#define Kelt3FIRMWARE_VERSION 0x17\n\n"
         "FWStruct m_Kelt3fw[] = {};\r\n#define Kelt3FIRMWARE_PAGES 0x00\n\n"},
        {FirmwareModel::Kelt3V2,
         "#define Kelt3_V2_FIRMWARE_VERSION 0x17\n\n"
         "FWStruct m_Kelt3_V2_fw[] = {};\r\n#define Kelt3_V2_FIRMWARE_PAGES 0x00\n\n"},
        {FirmwareModel::Daisytab,
         "#define DaisytabFIRMWARE_VERSION 0x17\n\n"
         "FWStruct m_Daisytabfw[] = {};\r\n#define DaisytabFIRMWARE_PAGES 0x00\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.model));
        EXPECT_EQ(firmwareHeaderText(c.model, "19", "17", none), c.expected);
    }

    // 1 KB at 0: two records named by the page counter, each its number, 32 lines of 16
    // masked bytes, then the checksum high and low.
    std::string text;
    // Each data byte equals the low byte of its address, so both pages hold the same data and
    // differ in their page numbers. These lines end in CR LF, where the other tests use a bare LF.
    for (std::uint16_t a = 0; a < 1024; a += 32)
        text += hexRecord(0, a, counting(32, std::uint8_t(a))) + "\r\n";
    text += hexRecord(1, 0, {}) + "\r\n";
    const std::vector<adapter::SectorRecord> pages = firmwarePages(parse(text));
    const std::string header = firmwareHeaderText(FirmwareModel::Kelt2, "19", "17", pages);
    EXPECT_NE(header.find("{// FWStruct m_Kelt2fw0 \r\n0x00,\n"), std::string::npos);
    EXPECT_NE(header.find("// FWStruct m_Kelt2fw1 \r\n0x01,\n"), std::string::npos);
    // The last record keeps its trailing comma before the closing brace, and the count is printed
    // as two hex digits.
    EXPECT_TRUE(header.ends_with(",\n};\r\n#define Kelt2FIRMWARE_PAGES 0x02\n\n"));
    std::string firstLine;
    // Data starts at index 1, after the page number. The expected text comes from the record,
    // whose bytes are already masked, and not from the plain HEX data.
    for (int i = 0; i < 16; ++i)
        firstLine += platform::format("0x%02X,", unsigned(pages[0][1 + i]));
    EXPECT_NE(header.find("0x00,\n" + firstLine + "\n"), std::string::npos);
    // Comparing whole records covers the remaining lines and both checksum bytes too.
    EXPECT_EQ(recordsIn(header), pages);
}

// Each case spoils one field of an otherwise good request and expects the message for that field.
TEST(FirmwareHeader, CreateChecksTheFieldsAndTheWholeFile)
{
    qm::test::TempDir dir;
    const std::string good
        = dir.write("fw.hex", hexRecord(0, 0, counting(16)) + "\n" + hexRecord(1, 0, {}) + "\n")
              .string();
    const std::string header = dir.file("fw.h").string();
    const struct
    {
        const char *name;
        FirmwareHeaderRequest request;
        const char *message;
    } cases[] = {
        {"no version", {good, header, "19", "", FirmwareModel::Kelt2},
         "Version Byte is required by the IDE!"},
        {"no Go", {good, header, "", "17", FirmwareModel::Kelt3},
         "Go Command Byte is required by the IDE!"},
        {"no HEX name", {"", header, "19", "17", FirmwareModel::Kelt2}, "Hex File not found!"},
        {"missing HEX", {dir.file("none.hex").string(), header, "19", "17",
                         FirmwareModel::Kelt2},
         "Hex format invalid!"},
        {"no header name", {good, "", "19", "17", FirmwareModel::Kelt2},
         "IDE file name must be specified!"},
        {"header folder missing", {good, dir.file("no/fw.h").string(), "19", "17",
                                   FirmwareModel::Kelt2},
         "Error creating IDE file!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FirmwareHeaderOutcome outcome = createFirmwareHeader(c.request);
        EXPECT_FALSE(outcome.created);
        EXPECT_EQ(outcome.message, c.message);
        // This holds for all cases because the request that does create this file comes after the
        // loop.
        EXPECT_FALSE(std::filesystem::exists(header));
    }

    // The Go sector belongs to the two older models only.
    const FirmwareHeaderOutcome done
        = createFirmwareHeader({good, header, "", "17", FirmwareModel::Daisytab});
    EXPECT_TRUE(done.created);
    EXPECT_EQ(done.message, "Structure file " + header + " generation complete");
    // rfind with position 0 can match at the very start alone, so this is a starts-with test.
    EXPECT_EQ(qm::test::readFile(header).rfind("#define DaisytabFIRMWARE_VERSION 0x17\n\n", 0),
              0u);

    // Sound: a write error is told, never "complete".
    if (std::filesystem::exists("/dev/full")) {
        // On Linux this device opens normally but its writes fail for lack of space, which reaches
        // the write error instead of the creation error.
        const FirmwareHeaderOutcome full
            = createFirmwareHeader({good, "/dev/full", "19", "17", FirmwareModel::Kelt2});
        EXPECT_FALSE(full.created);
        EXPECT_EQ(full.message, "Error writing IDE file!");
    }
}

// Sound: a damaged or cut HEX file is refused with the reader's first line and no header is
// written; the faulty generator ignored checksums and stopped at the first empty record.
TEST(FirmwareHeader, TheBadHexCorpusMakesNoHeader)
{
    qm::test::TempDir dir;
    const std::string header = dir.file("fw.h").string();
    const std::filesystem::path bad = std::string(QM_FIXTURES_DIR) + "/debug/bad";
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(bad)) {
        if (entry.path().extension() != ".hex")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        const FirmwareHeaderOutcome outcome = createFirmwareHeader(
            {entry.path().string(), header, "19", "17", FirmwareModel::Kelt2});
        EXPECT_FALSE(outcome.created);
        EXPECT_NE(outcome.message.find("\r\nHex format invalid!"), std::string::npos)
            << outcome.message;
        // The first line feed must belong to the first CR LF, so the reader's part of the message
        // is a single line.
        EXPECT_EQ(outcome.message.find('\n'), outcome.message.find("\r\n") + 1);
        EXPECT_FALSE(std::filesystem::exists(header));
    }
    // Keeps the test from passing when the folder holds few or no HEX files.
    EXPECT_GE(files, 8);
}

// The records of a generated header, written by the bootloader's sector write, leave the image
// in the simulated adapter's sectors and pass its CRC check.
class FirmwareRoundTrip : public adapter::test::SerialSim
{
};

TEST_F(FirmwareRoundTrip, HeaderRecordsProgramTheBootloadersSectors)
{
    // 0x3200 / 512 = 0x19 and 0x3400 / 512 = 0x1A, so the two data records land in neighbouring
    // sectors.
    std::string text = hexRecord(0, 0x3200, counting(100, 0x40)) + "\n";
    text += hexRecord(0, 0x3400, counting(16, 0x90)) + "\n" + hexRecord(1, 0, {}) + "\n";
    const std::vector<adapter::SectorRecord> records
        = recordsIn(firmwareHeaderText(FirmwareModel::Kelt2, "19", "17",
                                       firmwarePages(parse(text))));
    // Without this, an empty list would skip the loop below and its checks.
    ASSERT_EQ(records.size(), 2u);
    ASSERT_TRUE(autobaud());
    for (const adapter::SectorRecord &r : records) {
        SCOPED_TRACE(int(r[0]));
        EXPECT_EQ(proto.BootWriteSector(r, 3), adapter::status::Ok);
        EXPECT_EQ(proto.BootCheckSectorCrc(r), adapter::status::Ok);
    }
    // Index 99 is the last byte given, 0xA3, and index 100 the first unset one, which must arrive
    // as the 0xFF fill.
    server.with([](sim::AdapterSim &a) {
        EXPECT_EQ(a.sector(0x19)[0], 0x40);
        EXPECT_EQ(a.sector(0x19)[99], 0x40 + 99);
        EXPECT_EQ(a.sector(0x19)[100], 0xFF);
        EXPECT_EQ(a.sector(0x1A)[0], 0x90);
    });
}

} // namespace
} // namespace qm::debug
