/*
 * Holds a 128 KB host copy of code space and checks downloaded and edited bytes on their way into
 * it. A checked write tests the address against the device record, marks the flash page dirty
 * through MarkPagesDirty, and only then stores and sums the byte. That order matters with Flash
 * Persist on, because marking a clean page first loads it from the target and would overwrite a
 * byte already stored. CopyOmfCodeToImage and StoreEditedCodeBytes run the byte writers in loops
 * and go back to a snapshot when the run fails or is cancelled. The page map and the lock tests
 * are worked out from the device record on each call.
 */
#include "debug/code_image.h"

#include "debug/download_progress.h"
#include "debug/hex_file.h"
#include "objfiles/sym_file.h"
#include "platform/format.h"
#include "platform/message_box.h"

#include <algorithm>

namespace qm::debug {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

constexpr std::uint16_t kFamily22 = 22;
constexpr std::uint16_t kFamily50 = 50;
// Family 50: 512-byte pages below this address, 64-byte pages from it on.
constexpr std::uint32_t kFamily50SmallPages = 0xF800;
constexpr std::uint32_t kFamily50SmallPageSize = 64;
// 0xF800 / 512 gives 124 large pages (0-123), and 16 small ones (124-139) cover 0xF800 to 0xFBFF,
// together 140.
constexpr std::uint32_t kFamily50PageCount = 140;

const char *const kRestricted
    = "Warning! An attempt was made to modify address %04X\nwhich is restricted!";
const char *const kOutOfRange = "Warning! An attempt was made to modify address %04X\n"
                                "which is not within the code space address range!";

const char *const kReadLockQuestion
    = "You are attempting to program the read protect byte of flash!\nAre you sure you want to "
      "proceed?\n\nNote: If 'No' is selected this byte will be skipped, but programming will "
      "continue.";
const char *const kWriteLockQuestion
    = "You are attempting to program the write protect byte of flash!\nAre you sure you want to "
      "proceed?\n\nNote: If 'No' is selected this byte will be skipped, but programming will "
      "continue.";

// Enter must not lock a part: the lock-byte questions default to No.
bool confirmLockByte(const char *text)
{
    platform::MessageRequest request{text, {}, Buttons::YesNo, Icon::Question, Answer::No};
    // Any answer but Yes counts as No. The writer then returns Skipped before it touches the dirty
    // table, the checksum or the image.
    return platform::messageBox(request) == Answer::Yes;
}

} // namespace

void showNotice(const std::string &text)
{
    platform::MessageRequest request;
    request.text = text;
    request.caption = kNoticeCaption;
    request.icon = Icon::Error;
    platform::messageBox(request);
}

// CopyOmfCodeToImage passes the number of the code record, counted from 1, as `line`.
std::string invalidRecordMessage(const std::string &path, int line, std::uint32_t address,
                                 const char *reason)
{
    return platform::format("File %s, line %d: invalid record at address %04XH (%s).\r\n"
                            "Download aborted.",
                            path, line, address, reason);
}

// m_bytes points into m_own, which works because m_own is declared, and so built, first. m_own
// must not be resized afterwards, or m_bytes would dangle.
CodeImage::CodeImage(const devices::DeviceSession &device, CodeImageHost *host)
    : m_device(device)
    , m_host(host)
    , m_own(kCodeImageSize, 0xFF)
    , m_bytes(m_own.data())
{ }

CodeImage::CodeImage(const devices::DeviceSession &device, std::span<std::uint8_t> storage,
                     CodeImageHost *host)
    : m_device(device)
    , m_host(host)
{
    // A larger buffer is used for its first 128 KB only. One that is too short is not used at all:
    // the image falls back to its own storage, and writes then never reach the caller's buffer.
    if (storage.size() >= kCodeImageSize) {
        m_bytes = storage.data();
    } else {
        m_own.assign(kCodeImageSize, 0xFF);
        m_bytes = m_own.data();
    }
}

// An address past the image reads as 0xFF, which the lock tests take as "nothing locked".
std::uint8_t CodeImage::at(std::uint32_t address) const
{
    return address < kCodeImageSize ? m_bytes[address] : 0xFF;
}

// The end is clamped to the image size, so a large value cannot run past the buffer. The dirty
// table is left as it is.
void CodeImage::fill(std::uint32_t end, std::uint8_t value)
{
    std::fill(m_bytes, m_bytes + std::min(end, kCodeImageSize), value);
    m_checksum = 0;
}

// Copies the full 128 KB along with the dirty table, checksum and lock mark. The options, such as
// Flash Persist, and the download flags are not part of it and survive a restore.
CodeImage::Snapshot CodeImage::snapshot() const
{
    return Snapshot{std::vector<std::uint8_t>(m_bytes, m_bytes + kCodeImageSize), m_dirty,
                    m_checksum, m_lockWritten};
}

void CodeImage::restore(const Snapshot &snapshot)
{
    // A snapshot with a short or empty image puts back only the bytes it has, while the dirty
    // table, checksum and lock mark are replaced in full.
    const std::size_t n = std::min<std::size_t>(snapshot.image.size(), kCodeImageSize);
    std::copy_n(snapshot.image.begin(), n, m_bytes);
    m_dirty = snapshot.dirty;
    m_checksum = snapshot.checksum;
    m_lockWritten = snapshot.lockWritten;
}

// ---- Dirty-page table

bool CodeImage::isDirty(std::uint32_t page) const
{
    // PageIndexOf answers kDirtyFlagCount when the part has no page size. The bound here makes
    // that index read as clean, and setDirty ignores it.
    return page < kDirtyFlagCount && m_dirty[page] != 0;
}

void CodeImage::setDirty(std::uint32_t page, bool dirty)
{
    if (page < kDirtyFlagCount)
        m_dirty[page] = dirty ? 1 : 0;
}

void CodeImage::clearDirty()
{
    m_dirty.fill(0);
}

bool CodeImage::HasDirtyPages() const
{
    std::uint32_t pages = 0, remainder = 0;
    GetPageCount(pages, remainder);
    for (std::uint32_t i = 0; i < pages && i < kDirtyFlagCount; ++i) {
        if (m_dirty[i])
            return true;
    }
    // The partial page after the last full one has the index `pages`, which the loop above stops
    // short of.
    return remainder != 0 && isDirty(pages);
}

// On a failed load the pages marked before it stay marked, so a caller that needs all or nothing
// must restore a snapshot. A value of 0 clears marks and loads nothing.
adapter::AdapterStatus CodeImage::MarkPagesDirty(std::uint32_t count, std::uint32_t address,
                                                 std::uint32_t value, bool persist)
{
    // Without this test, count 0 at address 0 would make address + count - 1 wrap to 0xFFFFFFFF
    // and mark the whole table.
    if (count == 0)
        return adapter::status::Ok;
    const std::uint32_t first = PageIndexOf(address);
    const std::uint32_t last = PageIndexOf(address + count - 1);
    const std::uint32_t reserved = ReservedStartPage();
    for (std::uint32_t page = first; page <= last && page < kDirtyFlagCount; ++page) {
        if (page == reserved)
            continue;
        // Only a clean page is loaded. A dirty one already holds new bytes in the image, and
        // reading the target again would overwrite them.
        if (persist && value && !m_dirty[page] && m_host) {
            const adapter::AdapterStatus s = m_host->loadPage(page);
            if (adapter::failed(s))
                return s;
        }
        m_dirty[page] = value;
    }
    return adapter::status::Ok;
}

// ---- Page map

void CodeImage::GetPageCount(std::uint32_t &pages, std::uint32_t &remainder) const
{
    const auto &r = record();
    // Two page sizes rule out a plain division here, so the count is fixed and there is no
    // remainder page.
    if (r.familyCode == kFamily50) {
        pages = kFamily50PageCount;
        remainder = 0;
        return;
    }
    if (r.flashPageSize == 0) {
        pages = remainder = 0;
        return;
    }
    pages = r.codeSize / r.flashPageSize;
    remainder = r.codeSize % r.flashPageSize;
}

std::uint32_t CodeImage::PageAddress(std::uint32_t index) const
{
    // Small pages count on from 124 in 64-byte steps: page 125 is (125 + 868) * 64 = 0xF840. Page
    // 124 may take either formula, as 124 * 512 and (124 + 868) * 64 are both 0xF800.
    if (record().familyCode == kFamily50 && index > 124)
        return (index + 868) * kFamily50SmallPageSize;
    return index * record().flashPageSize;
}

std::uint32_t CodeImage::PageSizeOf(std::uint32_t index) const
{
    // Page 124 is already a small one, so this limit is one lower than the limit in PageAddress.
    if (record().familyCode == kFamily50 && index > 123)
        return kFamily50SmallPageSize;
    return record().flashPageSize;
}

std::uint32_t CodeImage::PageIndexOf(std::uint32_t address) const
{
    const auto &r = record();
    if (r.flashPageSize == 0)
        return kDirtyFlagCount;
    // The inverse of PageAddress: 0xF840 gives 124 + 0x40 / 64 = 125.
    if (r.familyCode == kFamily50 && address >= kFamily50SmallPages)
        return kFamily50SmallPages / r.flashPageSize
            + (address - kFamily50SmallPages) / kFamily50SmallPageSize;
    return address / r.flashPageSize;
}

// The page MarkPagesDirty leaves out. For family 50 it is 140, one past the last page of the map,
// so no page of that map is left out.
std::uint32_t CodeImage::ReservedStartPage() const
{
    const auto &r = record();
    if (r.familyCode == kFamily50)
        return kFamily50PageCount;
    return r.flashPageSize ? r.reservedStart / r.flashPageSize : kDirtyFlagCount;
}

bool CodeImage::isReserved(std::uint32_t address) const
{
    const auto &r = record();
    // Start and end both 0xFFFF: the part has no reserved area.
    if (r.reservedStart == 0xFFFF && r.reservedEnd == 0xFFFF)
        return false;
    return address >= r.reservedStart && address <= r.reservedEnd;
}

bool CodeImage::inCodeRange(std::uint32_t address) const
{
    return address < record().codeSize && address < kCodeImageSize;
}

// ---- Protection

bool CodeImage::IsWriteProtected(std::uint8_t writeLock, std::uint32_t address) const
{
    const auto &r = record();
    // One lock sector as large as the code space means a single lock for the whole part: the high
    // nibble decides for writes, the low nibble for reads, and the address plays no part. For
    // example, 0xEF protects against writes and 0xFE against reads.
    if (r.lockSectorSize == r.codeSize)
        return (writeLock >> 4) != 0xF;
    if (r.lockSectorSize == r.flashPageSize)
        return PageLockTest(writeLock, address);
    return SectorLockTest(writeLock, address);
}

bool CodeImage::IsReadProtected(std::uint8_t readLock, std::uint32_t address) const
{
    const auto &r = record();
    if (r.lockSectorSize == r.codeSize)
        return (readLock & 0x0F) != 0x0F;
    if (r.lockSectorSize != r.flashPageSize)
        return SectorLockTest(readLock, address);
    // Only the read lock has a family 22 form; IsWriteProtected uses PageLockTest for that family
    // too.
    if (r.familyCode == kFamily22)
        return PageLockTestFamily22(readLock, address);
    return PageLockTest(readLock, address);
}

// A clear bit locks its sector, with bit 0 for the lowest. With 4 KB sectors, 0xFD has bit 1 clear
// and locks 0x1000 to 0x1FFF.
bool CodeImage::SectorLockTest(std::uint8_t value, std::uint32_t address) const
{
    const auto &r = record();
    if (value == 0xFF || r.lockSectorSize == 0)
        return false;
    const std::uint32_t sector = address / r.lockSectorSize;
    // A lock byte has eight sector bits; addresses past them are not covered.
    if (sector >= 8)
        return false;
    return ((value >> sector) & 1) == 0;
}

// The complement of the lock value is the number of locked pages. With 512-byte pages, 0xFD gives
// 2 pages and the end 2 * 512 - 1 = 0x3FF; 0xFF gives 0 pages and -1. The result is signed so that
// -1 lies below address 0.
std::int64_t CodeImage::LockedPagesEnd(std::uint8_t value) const
{
    const std::uint8_t locked = std::uint8_t(~value);
    return std::int64_t(locked) * record().flashPageSize - 1;
}

bool CodeImage::PageLockTest(std::uint8_t value, std::uint32_t address) const
{
    const auto &r = record();
    if (value == 0xFF)
        return false;
    if (std::int64_t(address) <= LockedPagesEnd(value))
        return true;
    // The page that holds the lock bytes is locked with any page.
    const std::uint32_t below
        = r.familyCode == kFamily50 ? kFamily50SmallPageSize : r.lockSectorSize;
    // Signed arithmetic keeps a small reservedStart from wrapping. The range ends just before the
    // read lock byte, so that address is not covered by this test.
    const std::int64_t lockPageStart = std::int64_t(r.reservedStart) - below;
    return std::int64_t(address) >= lockPageStart && address < r.readLockAddress;
}

// Here the value itself, not its complement, is the number of locked pages: with 512-byte pages,
// 0x02 locks 0 to 0x3FF. 0xFF still means nothing is locked.
bool CodeImage::PageLockTestFamily22(std::uint8_t value, std::uint32_t address) const
{
    const auto &r = record();
    if (value == 0xFF)
        return false;
    if (std::int64_t(value) * r.flashPageSize - 1 >= std::int64_t(address))
        return true;
    const std::int64_t lockPageStart = std::int64_t(r.reservedStart) - r.lockSectorSize;
    return std::int64_t(address) >= lockPageStart && address < r.readLockAddress;
}

// ---- Writers

void CodeImage::store(std::uint32_t address, std::uint8_t value, bool sum)
{
    // There is no bounds check here, so callers must have tested the address against
    // kCodeImageSize. The checksum wraps at 16 bits and adds to whatever it held before.
    m_bytes[address] = value;
    if (sum)
        m_checksum = std::uint16_t(m_checksum + value);
}

WriteOutcome CodeImage::WriteCodeImageByte(std::uint32_t address, std::uint8_t value, bool checking,
                                           std::string &message, bool persist)
{
    const auto &r = record();
    // The image ends at 128 KB whatever the file or the checking say.
    if (address >= kCodeImageSize) {
        message = platform::format(kOutOfRange, address);
        return WriteOutcome::Refused;
    }
    // With checking off the byte is stored anywhere in the image, with no dirty mark and no
    // checksum, so it does not count as a change to be programmed.
    if (!checking) {
        store(address, value, false);
        return WriteOutcome::Accepted;
    }
    if (isReserved(address)) {
        message = platform::format(kRestricted, address);
        return WriteOutcome::Refused;
    }
    // The lock bytes are matched before the code size is tested, so a file may set them even where
    // they lie past codeSize. The reserved test has already run and takes precedence over both.
    if (address == r.readLockAddress) {
        if (m_lockQuestions && !confirmLockByte(kReadLockQuestion))
            return WriteOutcome::Skipped;
        if (isWriteOnce())
            m_lockWritten = true;
    } else if (address == r.writeLockAddress) {
        if (m_lockQuestions && !confirmLockByte(kWriteLockQuestion))
            return WriteOutcome::Skipped;
    } else if (address >= r.codeSize) {
        message = platform::format(kOutOfRange, address);
        return WriteOutcome::Refused;
    }
    // A failed load leaves the byte unstored, but pages and the lock mark may have changed by
    // then; CopyOmfCodeToImage undoes that with its snapshot.
    if (adapter::failed(MarkPagesDirty(1, address, 1, persist)))
        return WriteOutcome::PageLoadFailed;
    store(address, value, true);
    return WriteOutcome::Accepted;
}

WriteOutcome CodeImage::WriteEditedCodeByte(std::uint32_t address, std::uint8_t value,
                                            bool checking, std::string &message, bool persist)
{
    const auto &r = record();
    if (address >= kCodeImageSize || (checking && address >= r.codeSize)) {
        message = platform::format(kOutOfRange, address);
        return WriteOutcome::Refused;
    }
    if (!checking) {
        store(address, value, false);
        return WriteOutcome::Accepted;
    }
    if (isReserved(address)) {
        message = platform::format(kRestricted, address);
        return WriteOutcome::Refused;
    }
    if (address == r.readLockAddress || address == r.writeLockAddress) {
        message = platform::format("Warning! An attempt was made to modify the flash protect "
                                   "byte\nat address %04X which is restricted!\n",
                                   address);
        return WriteOutcome::Refused;
    }
    // Protection is judged by the lock bytes in the image, not by a fresh read of the target, so
    // the image must hold the part's current lock bytes for this to be accurate.
    if (IsWriteProtected(at(r.writeLockAddress), address)) {
        message = platform::format("Warning! An attempt was made to modify flash\naddress %04X "
                                   "which has been write protected!\n",
                                   address);
        return WriteOutcome::Refused;
    }
    if (IsReadProtected(at(r.readLockAddress), address)) {
        message = platform::format("Warning! An attempt was made to modify flash\naddress %04X "
                                   "which has been read protected!",
                                   address);
        return WriteOutcome::Refused;
    }
    if (adapter::failed(MarkPagesDirty(1, address, 1, persist)))
        return WriteOutcome::PageLoadFailed;
    store(address, value, true);
    return WriteOutcome::Accepted;
}

int CodeImage::StoreEditedCodeBytes(std::uint32_t count, std::uint32_t address,
                                    const std::uint8_t *data, bool checking)
{
    if (!checking) {
        // The image update of a flash read: what lies past the image is dropped.
        for (std::uint32_t i = 0; i < count && address + i < kCodeImageSize; ++i)
            store(address + i, data[i], false);
        return 1;
    }
    const Snapshot before = snapshot();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string message;
        const WriteOutcome w
            = WriteEditedCodeByte(address + i, data[i], checking, message, m_flashPersist);
        if (w == WriteOutcome::Accepted)
            continue;
        // The edit is cancelled as a whole: no byte of it stays in the image, no page dirty.
        restore(before);
        // WriteEditedCodeByte never returns Skipped, so the other case here is PageLoadFailed, for
        // which the host has already shown its own message.
        if (w == WriteOutcome::Refused)
            platform::ShowWarning(message + "\n\rCode edit has been cancelled");
        // restore has just brought back the marks from before the edit; this drops those as well.
        clearDirty();
        if (m_host)
            m_host->editCancelled();
        return 0;
    }
    return 1;
}

int CodeImage::WriteCodeEdit(std::uint32_t count, std::uint32_t address, const std::uint8_t *data,
                             bool persist)
{
    if (!StoreEditedCodeBytes(count, address, data, true))
        return 0;
    // The checked store has already marked these pages, so this pass finds no clean page and
    // cannot load one over the new bytes.
    return adapter::failed(MarkPagesDirty(count, address, 1, persist)) ? 0 : 1;
}

CopyOutcome CodeImage::CopyOmfCodeToImage(const objfiles::CSymFile &symbols,
                                          const std::string &path, DownloadProgress *progress)
{
    const std::size_t total = symbols.GetCodeByteCount();
    if (total == 0) {
        platform::ShowWarning("OMF file appears to be corrupt!");
        return CopyOutcome::Failed;
    }
    const auto &records = symbols.tables().code;

    // Whole file first: the same address given two different values refuses the file.
    std::vector<std::int16_t> seen(kCodeImageSize, -1);
    // Marks bytes that repeat an address with the same value. The second pass leaves them out, so
    // they are neither summed twice nor able to raise a lock question twice.
    std::vector<std::vector<bool>> repeat(records.size());
    for (std::size_t n = 0; n < records.size(); ++n) {
        const auto &rec = records[n];
        repeat[n].assign(rec.bytes.size(), false);
        for (std::size_t i = 0; i < rec.bytes.size(); ++i) {
            const std::int64_t a = std::int64_t(rec.address) + std::int64_t(i);
            // Addresses outside the image are passed over here and refused one by one in the
            // second pass, where the user may go on without them.
            if (a < 0 || a >= kCodeImageSize)
                continue;
            // The step through uint8_t keeps the value within 0 to 255, so it cannot be mistaken
            // for the -1 of an address not yet seen.
            const auto value = std::int16_t(std::uint8_t(rec.bytes[i]));
            if (seen[size_t(a)] < 0) {
                seen[size_t(a)] = value;
            } else if (seen[size_t(a)] == value) {
                repeat[n][i] = true;
            } else {
                showNotice(invalidRecordMessage(path, int(n + 1), std::uint32_t(a), "overlap"));
                return CopyOutcome::Failed;
            }
        }
    }

    if (progress) {
        progress->setRange32(0, std::int32_t(total));
        progress->setStep(1);
    }
    const Snapshot before = snapshot();
    bool cancelled = false;
    for (std::size_t n = 0; n < records.size() && !cancelled; ++n) {
        const auto &rec = records[n];
        for (std::size_t i = 0; i < rec.bytes.size(); ++i) {
            if (repeat[n][i])
                continue;
            const std::int64_t a = std::int64_t(rec.address) + std::int64_t(i);
            std::string message;
            const WriteOutcome w = a < 0
                ? WriteOutcome::Refused
                : WriteCodeImageByte(std::uint32_t(a), std::uint8_t(rec.bytes[i]), true, message,
                                     m_flashPersist);
            if (w == WriteOutcome::PageLoadFailed) {
                restore(before);
                return CopyOutcome::Failed;
            }
            // OK drops just the refused byte and goes on. A negative address never reaches the
            // writer, so its question has no reason in front of it.
            if (w == WriteOutcome::Refused
                && platform::AskQuestion(message + kContinueDownload, Buttons::OkCancel)
                    != Answer::Ok) {
                cancelled = true;
                break;
            }
        }
        if (progress)
            progress->advance(std::int32_t(rec.bytes.size()));
    }
    // The progress object is asked once, after the last record; a cancel at that point still
    // undoes the whole copy.
    if (!cancelled && progress && progress->checkCancelled())
        cancelled = true;
    if (cancelled) {
        restore(before);
        showNotice(kDownloadCancelledBox);
        output(kDownloadCancelledLine);
        return CopyOutcome::Cancelled;
    }
    return CopyOutcome::Done;
}

DownloadFileType RecognizeDownloadFile(const std::string &path, objfiles::CSymFile &symbols,
                                       bool memFileTarget)
{
    if (symbols.IsObjectFile(path))
        return DownloadFileType::Omf;
    if (CHexFile::IsHexFile(path))
        return DownloadFileType::Hex;
    // Nothing in the file is examined for this type: on a part that takes memory files, whatever
    // is neither an object nor a HEX file counts as one.
    if (memFileTarget)
        return DownloadFileType::MemFile;
    return DownloadFileType::Unsupported;
}

} // namespace qm::debug
