/*
 * Loads Intel HEX text into the code image. Download calls ReadChecked, which fetches the file
 * through readWholeFile and hands the text to Parse; Parse returns the data bytes grouped by
 * record, or a message naming the failing line. Only then does Download take a snapshot of the
 * image and write the bytes one at a time, putting the snapshot back on failure or cancel. Bank
 * mapping happens in Parse, so the addresses in a HexImage are already the ones to write at. The
 * static methods share no state; an object holds just the path and folder of its latest download.
 */
#include "debug/hex_file.h"

#include "debug/download_progress.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/user_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

namespace qm::debug {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

constexpr std::uint16_t kBankedFamily = 7;

// Gives 0 to 15 for a digit in either case and -1 for anything else; allHex relies on the -1.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool allHex(std::string_view s)
{
    for (char c : s) {
        if (hexDigit(c) < 0)
            return false;
    }
    return true;
}

// Joins two digits, high nibble first: "3A" gives 3 << 4 | 10 = 0x3A. Nothing is checked here:
// both characters must exist and be hex digits, which Parse makes sure of before its first call.
std::uint8_t byteAt(std::string_view s, std::size_t pos)
{
    return std::uint8_t(hexDigit(s[pos]) << 4 | hexDigit(s[pos + 1]));
}

// Download paths may be stored Windows paths: both separators, any case.
std::string resolvePath(const std::string &path)
{
    std::string native = platform::toNativePath(path);
    std::error_code ec;
    if (!std::filesystem::exists(native, ec)) {
        // The path as given wins when it exists; the search that ignores case runs only after a
        // miss. Without a match the native path goes back unchanged and the failure is left to the
        // read.
        if (auto found = platform::findFileIgnoringCase(native))
            native = *found;
    }
    return native;
}

std::optional<std::string> readWholeFile(const std::string &path)
{
    std::string bytes;
    // A true result means the read failed. The reason is dropped, so callers cannot tell a missing
    // file from an unreadable one.
    if (platform::readUserFile(resolvePath(path), CHexFile::kMaxFileBytes, bytes))
        return std::nullopt;
    return bytes;
}

} // namespace

bool CHexFile::IsHexFile(const std::string &path)
{
    const std::optional<std::string> text = readWholeFile(path);
    // The size tests come first so that an empty or one-byte file is not indexed past its end. A
    // match is only a hint: Parse still wants ':' at the start of each record line.
    return text && ((text->size() >= 1 && (*text)[0] == ':')
                    || (text->size() >= 2 && (*text)[1] == ':'));
}

bool CHexFile::HasHexExtension(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // In "out.v1/image" the last dot lies before the last slash, so it belongs to the folder and
    // the file has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".hex" || ext == ".ihx";
}

std::uint32_t CHexFile::MapBankAddress(std::uint32_t address, int bankType, std::uint16_t family)
{
    if (family != kBankedFamily || address <= 0x7FFF)
        return address;
    // For family 7, 0x9000 becomes 0x11000 with bank type 2 and 0x19000 with type 3; with other
    // types it stays 0x9000.
    if (bankType == 2)
        return address + 0x8000;
    if (bankType == 3)
        return address + 0x10000;
    return address;
}

// Each line is checked in full (digits, length, checksum) before its type is acted on. The only
// successful way out is an 01 record; text after that record is not looked at.
Result<HexImage> CHexFile::Parse(const std::string &path, std::string_view text,
                                 std::uint16_t family, int bankType)
{
    HexImage out;
    // Value given to each address so far (-1: none), to tell a repeat from an overlap.
    std::vector<std::int16_t> seen(kCodeImageSize, -1);
    std::uint32_t upper = 0;
    std::uint32_t lastAddress = 0;
    int line = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view rec = text.substr(pos, end - pos);
        ++line;
        pos = end;
        // CR, LF and CR LF each count as one line ending, which keeps the line number in messages
        // right. Blank lines are counted too, then skipped.
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
        while (!rec.empty() && (rec.back() == ' ' || rec.back() == '\t'))
            rec.remove_suffix(1);
        if (rec.empty())
            continue;

        // Until the offset field has been decoded, callers pass lastAddress, the address following
        // the previous data record, as the nearest known place.
        auto fail = [&](std::uint32_t address, const char *reason) -> Result<HexImage> {
            return makeError(invalidRecordMessage(path, line, address, reason));
        };
        if (rec[0] != ':')
            return fail(lastAddress, "no ':' at the start");
        const std::string_view body = rec.substr(1);
        if (!allHex(body))
            return fail(lastAddress, "not a hex digit");
        // Ten digits are the minimum: 2 for the length, 4 for the offset, 2 for the type and 2 for
        // the checksum.
        if (body.size() < 10)
            return fail(lastAddress, "cut record");
        const std::uint32_t length = byteAt(body, 0);
        const std::uint32_t offset = std::uint32_t(byteAt(body, 2) << 8 | byteAt(body, 4));
        const std::uint8_t type = byteAt(body, 6);
        // With 16 data bytes this is 10 + 32 = 42 digits. Once the size matches exactly, the loops
        // below can read all the data bytes without bounds checks.
        const std::size_t expected = 10 + 2 * std::size_t(length);
        std::uint32_t address = offset + (upper << 16);
        if (body.size() < expected)
            return fail(address, "cut record");
        if (body.size() > expected)
            return fail(address, "longer than its length");
        // The checksum byte is part of the sum, so a good record adds up to 0 modulo 256:
        // "00000001FF" gives 0x01 + 0xFF = 0x100, which is 0 in 8 bits.
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < expected; i += 2)
            sum = std::uint8_t(sum + byteAt(body, i));
        if (sum != 0)
            return fail(address, "checksum");

        if (type == 0x01)
            return out;
        if (type == 0x04) {
            std::uint32_t value = 0;
            for (std::uint32_t i = 0; i < length; ++i)
                value = (value << 8) | byteAt(body, 8 + 2 * i);
            // These 16 bits apply to the records that follow: with upper 1, offset 0x2000 becomes
            // 0x12000.
            upper = value & 0xFFFF;
            continue;
        }
        if (type == 0x02) {
            std::uint32_t segment = 0;
            for (std::uint32_t i = 0; i < length; ++i)
                segment = (segment << 8) | byteAt(body, 8 + 2 * i);
            // A segment base would move the data elsewhere than the image reads it.
            if (segment != 0)
                return fail(address, "segment");
            continue;
        }
        // Other record types carry no code bytes; they are skipped, but only after passing the
        // checks above.
        if (type != 0x00)
            continue;

        if (bankType >= 0)
            address = MapBankAddress(address, bankType, family);
        const std::uint32_t recordAddress = address;
        HexImage::Record r;
        r.first = out.bytes.size();
        r.dataBytes = length;
        for (std::uint32_t i = 0; i < length; ++i) {
            const std::uint8_t value = byteAt(body, 8 + 2 * i);
            bool keep = true;
            // Addresses outside the code image have no slot, so they are kept without the repeat
            // check.
            if (address < kCodeImageSize) {
                std::int16_t &slot = seen[address];
                if (slot < 0)
                    slot = value;
                else if (slot == value)
                    keep = false;
                else
                    return fail(recordAddress, "overlap");
            }
            if (keep)
                out.bytes.push_back({address, value});
            // A record may run across the bank boundary, so the mapping is applied again there:
            // for family 7 and bank type 3 the byte after 0x7FFF goes to 0x18000.
            if (address == 0x7FFF && bankType >= 0)
                address = MapBankAddress(0x8000, bankType, family);
            else
                ++address;
        }
        lastAddress = address;
        r.count = out.bytes.size() - r.first;
        out.records.push_back(r);
    }
    return makeError(invalidRecordMessage(path, line, lastAddress, "missing end record"));
}

std::optional<CHexFile::CheckedFile> CHexFile::ReadChecked(const std::string &path,
                                                         std::uint16_t family, int bankType)
{
    std::optional<std::string> text = readWholeFile(path);
    if (!text) {
        showNotice(platform::format("Could not open file '%s'!\r\nDownload aborted.", path));
        return std::nullopt;
    }
    if (text->empty()) {
        showNotice("File Pointer Problem!");
        return std::nullopt;
    }
    Result<HexImage> parsed = Parse(path, *text, family, bankType);
    if (!parsed) {
        showNotice(parsed.error());
        return std::nullopt;
    }
    // The image holds copies of the bytes and no views into the text, so the text can be moved out
    // after parsing.
    return CheckedFile{std::move(*text), std::move(parsed.value())};
}

CopyOutcome CHexFile::Download(const std::string &sourcePath, const std::string &hexPath,
                               bool checking, DownloadProgress *progress, int bankType,
                               CodeImage &image)
{
    (void)sourcePath; // the road remembers it as the PC-line source
    if (hexPath.empty()) {
        showNotice("Invalid filename!\r\nDownload aborted.");
        return CopyOutcome::Failed;
    }
    // Set before the file is checked, so path() and folder() name this file even when it is then
    // refused.
    m_path = hexPath;
    m_folder = platform::GetDirectoryPart(hexPath);
    const std::optional<CheckedFile> checked
        = ReadChecked(hexPath, image.record().familyCode, bankType);
    if (!checked)
        return CopyOutcome::Failed;
    const std::string &text = checked->text;
    if (progress) {
        progress->setStatusText(platform::format("Preparing to download %s", hexPath));
        progress->setRange32(0, std::int32_t(std::min<std::size_t>(text.size(), INT32_MAX)));
        progress->setStep(1);
        progress->setPos(0);
    }

    // Taken only after the file has passed its checks; the earlier exits have changed nothing in
    // the image and need no undo.
    const CodeImage::Snapshot before = image.snapshot();
    auto undo = [&](CopyOutcome outcome) {
        image.restore(before);
        return outcome;
    };
    const HexImage &hex = checked->image;
    for (const HexImage::Record &r : hex.records) {
        for (std::size_t i = r.first; i < r.first + r.count; ++i) {
            std::string message;
            const WriteOutcome w = image.WriteCodeImageByte(
                hex.bytes[i].address, hex.bytes[i].value, checking, message, image.flashPersist());
            if (w == WriteOutcome::PageLoadFailed)
                return undo(CopyOutcome::Failed);
            // Ok moves on to the next byte; any other answer puts the whole image back, including
            // bytes already written.
            if (w == WriteOutcome::Refused
                && platform::AskQuestion(message + kContinueDownload, Buttons::OkCancel)
                    != Answer::Ok)
                return undo(CopyOutcome::Cancelled);
        }
        if (progress) {
            if (progress->checkCancelled()) {
                showNotice(kDownloadCancelledBox);
                image.output(kDownloadCancelledLine);
                return undo(CopyOutcome::Cancelled);
            }
            // The bar counts characters of text: a colon, 10 fixed digits, two per data byte and
            // one line end, so 2 * 16 + 12 = 44 for a 16-byte record.
            progress->advance(std::int32_t(2 * r.dataBytes + 12));
        }
    }
    return CopyOutcome::Done;
}

} // namespace qm::debug
