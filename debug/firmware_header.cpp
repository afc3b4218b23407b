/*
 * Turns a HEX file into a C header of firmware tables. createFirmwareHeader checks the request
 * field by field, reads and parses the whole file, and only then opens the output. firmwarePages
 * groups the parsed bytes into 512-byte sector records, and firmwareHeaderText lays those out as
 * text with the names that textsOf picks for the model. Each refusal returns at once with its
 * message and leaves created false.
 */
#include "firmware_header.h"

#include "debug/hex_file.h"
#include "platform/format.h"
#include "platform/user_file.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>

namespace qm::debug {

namespace {

constexpr std::uint32_t kPageSize = 512;

struct ModelTexts
{
    const char *goDefine; // null: the model has no Go sector
    const char *versionDefine;
    const char *arrayHead;
    const char *pageName;
    const char *pagesDefine;
};

const ModelTexts &textsOf(FirmwareModel model)
{
    // Indexed by the enumerator's value, so the rows must stay in the order of FirmwareModel:
    // Kelt2, Kelt3, Kelt3V2, Daisytab.
    static constexpr ModelTexts kTexts[] = {
        {"#define Kelt2FIRMWARE_GO_SECTOR 0x", "#define Kelt2FIRMWARE_VERSION 0x",
         "FWStruct m_Kelt2fw[] = {", "m_Kelt2fw%d", "#define Kelt2FIRMWARE_PAGES 0x"},
        {"#define Kelt3FIRMWARE_GO_SECTOR 0x", "#define Kelt3FIRMWARE_VERSION 0x",
         "FWStruct m_Kelt3fw[] = {", "m_Kelt3fw%d", "#define Kelt3FIRMWARE_PAGES 0x"},
        {nullptr, "#define Kelt3_V2_FIRMWARE_VERSION 0x", "FWStruct m_Kelt3_V2_fw[] = {",
         "m_Kelt3_V2_fw%d", "#define Kelt3_V2_FIRMWARE_PAGES 0x"},
        {nullptr, "#define DaisytabFIRMWARE_VERSION 0x", "FWStruct m_Daisytabfw[] = {",
         "m_Daisytabfw%d", "#define DaisytabFIRMWARE_PAGES 0x"},
    };
    return kTexts[int(model)];
}

std::string firstLine(const std::string &text)
{
    // Without a line end, find_first_of gives npos and substr returns the whole text.
    return text.substr(0, text.find_first_of("\r\n"));
}

} // namespace

std::vector<adapter::SectorRecord> firmwarePages(const HexImage &image)
{
    // The map sorts by page number, so this list is what keeps the order in which the pages first
    // appear in the file.
    std::vector<std::uint8_t> order;
    std::map<std::uint8_t, std::array<std::uint8_t, kPageSize>> plain;
    for (const HexImage::Byte &b : image.bytes) {
        // Pages are told apart by the low 8 bits of their number, as the sector number is.
        const std::uint8_t page = std::uint8_t(b.address / kPageSize);
        auto [it, added] = plain.try_emplace(page);
        if (added) {
            // A new page starts as 0xFF throughout, which is the value left wherever the file
            // gives no byte.
            it->second.fill(0xFF);
            order.push_back(page);
        }
        // Address 0x0A10 is page 5, offset 0x10. When the same place comes twice, the later byte
        // replaces the earlier one.
        it->second[b.address % kPageSize] = b.value;
    }
    std::vector<adapter::SectorRecord> records;
    for (std::uint8_t page : order)
        records.push_back(adapter::makeSectorRecord(page, plain[page].data()));
    return records;
}

std::string firmwareHeaderText(FirmwareModel model, const std::string &goText,
                               const std::string &versionText,
                               const std::vector<adapter::SectorRecord> &pages)
{
    const ModelTexts &t = textsOf(model);
    std::string out;
    if (t.goDefine)
        out += "\n" + std::string(t.goDefine) + goText + "\n\n";
    out += t.versionDefine + versionText + "\n\n";
    out += t.arrayHead;
    int counter = 0;
    // Each value ends in a comma, the last of a record included, so records can follow one another
    // without a separator; 10 becomes "0x0A,".
    auto item = [](std::uint8_t v) { return platform::format("0x%02X,", unsigned(v)); };
    for (const adapter::SectorRecord &r : pages) {
        out += "// FWStruct " + platform::format(t.pageName, counter++) + " \r\n";
        out += item(r[0]) + "\n";
        // A record is 515 bytes: the page number at 0, the 512 data bytes at 1 to 512, and two
        // closing bytes at 513 and 514. The last data index is 1 + 31 * 16 + 15 = 512.
        for (std::size_t line = 0; line < 32; ++line) {
            for (std::size_t i = 0; i < 16; ++i)
                out += item(r[1 + line * 16 + i]);
            out += "\n";
        }
        out += item(r[513]) + "\n" + item(r[514]) + "\n";
    }
    // The page count is printed in hex to match the 0x that ends the define: 20 pages give "14".
    out += "};\r\n" + std::string(t.pagesDefine)
        + platform::format("%02X", unsigned(pages.size())) + "\n\n";
    return out;
}

FirmwareHeaderOutcome createFirmwareHeader(const FirmwareHeaderRequest &request)
{
    FirmwareHeaderOutcome outcome;
    // The same null goDefine that drops the Go line from the text also lifts the demand for a Go
    // byte.
    const bool needsGo = textsOf(request.model).goDefine != nullptr;
    if (request.versionText.empty()) {
        outcome.message = "Version Byte is required by the IDE!";
        return outcome;
    }
    if (needsGo && request.goText.empty()) {
        outcome.message = "Go Command Byte is required by the IDE!";
        return outcome;
    }
    if (request.hexPath.empty()) {
        outcome.message = "Hex File not found!";
        return outcome;
    }
    if (!CHexFile::IsHexFile(request.hexPath)) {
        outcome.message = "Hex format invalid!";
        return outcome;
    }
    std::string text;
    // A result that tests true means the read failed.
    if (platform::readUserFile(request.hexPath, CHexFile::kMaxFileBytes, text)) {
        outcome.message = "Error opening Hex File!";
        return outcome;
    }
    if (request.headerPath.empty()) {
        outcome.message = "IDE file name must be specified!";
        return outcome;
    }
    // The whole file is checked before the header is made, so a damaged or cut file never
    // becomes firmware tables.
    const Result<HexImage> image = CHexFile::Parse(request.hexPath, text, 0, -1);
    if (!image) {
        outcome.message = firstLine(image.error()) + "\r\nHex format invalid!";
        return outcome;
    }
    // Opened only after the parse succeeded, because trunc empties an existing header. Binary mode
    // keeps the text's mix of \n and \r\n exactly as built.
    std::ofstream out(request.headerPath, std::ios::binary | std::ios::trunc);
    if (!out) {
        outcome.message = "Error creating IDE file!";
        return outcome;
    }
    out << firmwareHeaderText(request.model, request.goText, request.versionText,
                              firmwarePages(*image));
    // Closing flushes what is still buffered, so a write that fails this late, on a full disk for
    // example, shows up in the stream test below.
    out.close();
    if (!out) {
        outcome.message = "Error writing IDE file!";
        return outcome;
    }
    outcome.created = true;
    outcome.message
        = platform::format("Structure file %s generation complete", request.headerPath);
    return outcome;
}

} // namespace qm::debug
