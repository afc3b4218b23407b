#pragma once

#include "debug/code_image.h"
#include "platform/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::debug {

class DownloadProgress;

// The data of a checked HEX file: every byte once, in file order, grouped by data record.
struct HexImage
{
    struct Byte
    {
        std::uint32_t address;
        std::uint8_t value;
    };
    struct Record
    {
        std::size_t first = 0; // into bytes
        std::size_t count = 0;
        std::uint32_t dataBytes = 0; // LL, also counting repeats that were dropped
    };
    std::vector<Byte> bytes;
    std::vector<Record> records;
};

/// Intel HEX reader of the download road. A file is read and checked as a whole before any
/// byte reaches the code image, so a damaged file changes nothing. It has no window.
class CHexFile
{
public:
    CHexFile() = default;

    /// An 8051 image of 64 KB and its banks is well under a megabyte of text.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t(16) << 20;

    /// True when the file's first byte is ':' or, failing that, its second byte is.
    static bool IsHexFile(const std::string &path);
    /// True for ".hex" and ".ihx" in any case; a dot in a folder name does not count.
    static bool HasHexExtension(const std::string &path);
    /// Family 7 only, above 0x7FFF: bank type 2 adds 0x8000, bank type 3 adds 0x10000.
    static std::uint32_t MapBankAddress(std::uint32_t address, int bankType, std::uint16_t family);

    /// Parses and checks HEX text; `path` names the file in the message. Every field must be
    /// hex digits of the length its record gives with a matching checksum; the file needs an
    /// "01" record; "02" must give segment 0; one address must not be given two values.
    static Result<HexImage> Parse(const std::string &path, std::string_view text,
                                  std::uint16_t family, int bankType);

    struct CheckedFile
    {
        std::string text;
        HexImage image;
    };
    /// Reads and checks a whole file. A refusal (cannot open, empty, the reader's message) is
    /// shown in a "Notice!" box.
    static std::optional<CheckedFile> ReadChecked(const std::string &path, std::uint16_t family,
                                                  int bankType);

    /// Loads the file into the image through the download writer (bankType -1: none). A
    /// refused file, a refused byte answered Cancel and a Cancel of the progress leave the
    /// image as it was.
    CopyOutcome Download(const std::string &sourcePath, const std::string &hexPath, bool checking,
                         DownloadProgress *progress, int bankType, CodeImage &image);

    const std::string &path() const { return m_path; }
    const std::string &folder() const { return m_folder; }

private:
    std::string m_path;
    std::string m_folder;
};

} // namespace qm::debug
