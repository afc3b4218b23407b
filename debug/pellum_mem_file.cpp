/*
 * Loads a text file of fixed-size hexadecimal records into external RAM, one byte per record, and
 * verifies each byte by reading it back. Download first goes through all its refusals (no name,
 * unreadable, empty, too many records, bad record) and only then starts writing. The checking pass
 * and the writing loop decode with the same parseRecord, so a record that passed the first cannot
 * fail in the second. Failures during writing are put to the user, who decides whether to go on.
 */
#include "pellum_mem_file.h"

#include "debug/code_image.h"
#include "debug/download_progress.h"
#include "debug/memory_spaces.h"
#include "devices/family_capabilities.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/user_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

namespace qm::debug {

namespace {

constexpr std::size_t kRecordSize = 4;
// The external RAM image ends there, so a later record would count as written but never be.
constexpr std::uint32_t kMaxRecords = kXdataImageSize;
// Far more records than any RAM takes, so that the count in the refusal is the file's own.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t(64) << 20;

// Spelled out so that the set of blanks does not depend on the current locale, as std::isspace
// would.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// OK means go on with the next address; callers compare the answer with Cancel to stop.
platform::Answer askContinue(const std::string &text)
{
    return platform::messageBox({text + "\r\nContinue download?", {},
                                 platform::Buttons::OkCancel, platform::Icon::Question, {}});
}

// Every record is checked before the first byte goes out, so a refused file writes nothing.
// A record whose line feed comes before its last character belongs to a file saved with LF
// line ends: its records would shift silently.
std::optional<std::string> refusal(const std::string &path, const std::string &bytes)
{
    // The division drops an incomplete tail: a file of 10 bytes has 2 records, and its last 2
    // bytes are neither checked nor written.
    const std::size_t records = bytes.size() / kRecordSize;
    const std::string aborted = "\r\nDownload aborted.";
    if (records == 0)
        return platform::format("Memory file '%s' is not in 4-character records!", path)
            + aborted;
    for (std::size_t i = 0; i < records; ++i) {
        const std::string_view record(bytes.data() + i * kRecordSize, kRecordSize);
        // Only the first three characters are searched, so "41\r\n" passes with its line feed
        // last. A file "41\n42\n" gives the first record "41\n4" and is refused.
        if (record.substr(0, kRecordSize - 1).find('\n') != std::string_view::npos)
            return platform::format("Memory file '%s' is not in 4-character records!", path)
                + aborted;
        if (!CPellumMemFile::parseRecord(record))
            return platform::format("Memory file '%s', record %u at offset %u: no hexadecimal "
                                    "byte!",
                                    path, unsigned(i), unsigned(i * kRecordSize))
                + aborted;
    }
    return std::nullopt;
}

} // namespace

bool CPellumMemFile::IsTargetSupported(std::uint16_t familyCode) const
{
    return devices::takesMemoryFiles(familyCode);
}

std::optional<std::uint8_t> CPellumMemFile::parseRecord(std::string_view record)
{
    std::size_t i = 0;
    while (i < record.size() && isBlank(record[i]))
        ++i;
    bool negative = false;
    if (i < record.size() && (record[i] == '+' || record[i] == '-'))
        negative = record[i++] == '-';
    // The prefix is skipped only when a hex digit follows it, because from_chars does not accept
    // "0x" in base 16 and would stop at the x. "0x4F" gives 0x4F, while "0xZZ" is read as its
    // leading 0.
    const bool prefix = i + 2 < record.size() && record[i] == '0'
        && (record[i + 1] == 'x' || record[i + 1] == 'X')
        && std::isxdigit(static_cast<unsigned char>(record[i + 2]));
    if (prefix)
        i += 2;
    std::uint32_t value = 0;
    const char *end = record.data() + record.size();
    // Without a digit at this point from_chars reports an error. That covers a blank record and a
    // second sign such as "+-41", since an unsigned value takes no minus.
    if (std::from_chars(record.data() + i, end, value, 16).ec != std::errc())
        return std::nullopt;
    // Only the low byte is kept: "1234" gives 0x34, and "-1" wraps to 0xFF.
    return std::uint8_t(negative ? 0u - value : value);
}

MemFileResult CPellumMemFile::Download(const std::string &path, DownloadProgress *progress,
                                       MemorySpaces &memory, std::uint32_t ramSize) const
{
    if (path.empty()) {
        showNotice("Invalid filename!\r\nDownload aborted.");
        return MemFileResult::Failed;
    }
    std::string bytes;
    // A true result means the read failed, so this branch is the error path.
    if (platform::readUserFile(path, kMaxFileBytes, bytes)) {
        showNotice(platform::format("Could not open file '%s'!\r\nDownload aborted.", path));
        return MemFileResult::Failed;
    }
    const std::uint32_t limit = std::min(ramSize, kMaxRecords);
    const std::uint64_t size = bytes.size();
    if (size == 0) {
        showNotice("File Pointer Problem!");
        return MemFileResult::Failed;
    }
    // The count is checked before the records are parsed, so an oversized file is refused for its
    // size even if its text is bad as well.
    if (size / kRecordSize > limit) {
        showNotice(platform::format("Memory file '%s' holds %u records, more than the %u bytes "
                                    "of external RAM!\r\nDownload aborted.",
                                    path, unsigned(std::uint64_t(size) / kRecordSize),
                                    unsigned(limit)));
        return MemFileResult::Failed;
    }
    if (const std::optional<std::string> why = refusal(path, bytes)) {
        showNotice(*why);
        return MemFileResult::Failed;
    }

    const std::uint32_t records = std::uint32_t(bytes.size() / kRecordSize);
    if (progress) {
        progress->setStatusText(platform::format("Preparing to download %s", path));
        progress->setRange32(0, std::int32_t(records));
        progress->setStep(1);
        progress->setPos(0);
    }
    bool stopped = false;
    for (std::uint32_t address = 0; address < records && !stopped; ++address) {
        // Dereferenced without a test because refusal() has already parsed every one of these
        // records. Address 2 takes file bytes 8 to 11.
        const std::uint8_t value
            = *parseRecord(std::string_view(bytes.data() + address * kRecordSize, kRecordSize));
        memory.SetXdataImageByte(address, value);
        // Asked once per record, before its write to the target, so a Cancel leaves the earlier
        // records written.
        if (progress && progress->checkCancelled()) {
            showNotice(kDownloadCancelledBox);
            return MemFileResult::Cancelled;
        }
        if (adapter::failed(memory.WriteXdataMemory(1, address, &value))) {
            // A failed write skips the read-back. Answering OK moves on to the next address
            // without a retry, and the download can still end as Done.
            stopped = askContinue(platform::format("Failed to write %02X at address %04XH.",
                                                   unsigned(value), unsigned(address)))
                == platform::Answer::Cancel;
        } else {
            std::uint8_t back = 0;
            if (adapter::failed(memory.ReadXdataMemory(1, address, &back))) {
                stopped = askContinue(platform::format("Failed to read back address %04XH.",
                                                       unsigned(address)))
                    == platform::Answer::Cancel;
            } else if (back != value) {
                stopped = askContinue(platform::format("Verify at address %04XH failed. Value "
                                                       "written:%02X, Value read:%02X.",
                                                       unsigned(address), unsigned(value),
                                                       unsigned(back)))
                    == platform::Answer::Cancel;
            }
        }
        if (progress)
            progress->setPos(std::int32_t(address));
    }
    // Only a Cancel answer to one of the questions sets stopped; a cancel through the progress
    // object has already returned Cancelled above.
    return stopped ? MemFileResult::Failed : MemFileResult::Done;
}

} // namespace qm::debug
