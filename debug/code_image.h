#pragma once

#include "adapter/status_codes.h"
#include "devices/device_session.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qm::objfiles {
class CSymFile;
}

namespace qm::debug {

class DownloadProgress;

inline constexpr std::uint32_t kCodeImageSize = 0x20000;
inline constexpr std::size_t kDirtyFlagCount = 257;

// What a byte writer did with one byte.
enum class WriteOutcome {
    Accepted, // stored (and, with checking on, marked and summed)
    Skipped, // a lock byte the user chose not to program: not stored, not summed
    Refused, // not stored; the message says why
    PageLoadFailed, // Flash Persist could not read the page from the target (it said why)
};

// How a whole-file copy into the image ended. Failed and Cancelled leave the image, the dirty
// table and the checksum as they were before the copy.
enum class CopyOutcome { Done, Failed, Cancelled };

enum class DownloadFileType { Omf, Hex, MemFile, Unsupported };

// The download flags the PC line and the run state read: OMF road 1/1/0, HEX road 1/0/1.
struct DownloadFlags
{
    bool downloaded = false;
    bool symbolsLoaded = false;
    bool hexLoaded = false;
};

/// What the code image needs from the session around it. An image without a host stands
/// alone: its lines go nowhere, Flash Persist has no target to load a page from, and a refused
/// edit is told to nobody.
class CodeImageHost
{
public:
    virtual ~CodeImageHost() = default;
    /// A line for the Build pane.
    virtual void output(const std::string &line) = 0;
    /// Flash Persist: reads one page from the target into the image, showing its own message
    /// on failure; returns the adapter status.
    virtual adapter::AdapterStatus loadPage(std::uint32_t page) = 0;
    /// A refused code edit: the code memory windows show the target again.
    virtual void editCancelled() = 0;
};

/// The 128 KB host copy of code space with its dirty-page table, download checksum, page map
/// and protection rules. Every change of code memory lands here before the flash engine
/// programs the dirty pages. The device record is read at each call (it changes on connect).
/// User-interface thread only.
class CodeImage
{
public:
    struct Snapshot
    {
        std::vector<std::uint8_t> image;
        std::array<std::uint32_t, kDirtyFlagCount> dirty{};
        std::uint16_t checksum = 0;
        bool lockWritten = false;
    };

    explicit CodeImage(const devices::DeviceSession &device, CodeImageHost *host = nullptr);
    /// Over the caller's buffer of kCodeImageSize bytes (kept as it is), which must outlive
    /// the image: the program's one host copy of code space.
    CodeImage(const devices::DeviceSession &device, std::span<std::uint8_t> storage,
              CodeImageHost *host = nullptr);
    CodeImage(const CodeImage &) = delete;
    CodeImage &operator=(const CodeImage &) = delete;

    /// The host outlives the image; null leaves it alone.
    void setHost(CodeImageHost *host) { m_host = host; }
    /// A Build-pane line through the host.
    void output(const std::string &line) const
    {
        if (m_host)
            m_host->output(line);
    }
    const devices::TargetDeviceRecord &record() const { return m_device.record(); }
    bool isWriteOnce() const { return m_device.state().writeOnce; }

    std::uint8_t *data() { return m_bytes; }
    const std::uint8_t *data() const { return m_bytes; }
    std::uint8_t at(std::uint32_t address) const;
    /// Fills the image with 0xFF up to `end` (not included) and zeroes the checksum.
    void fill(std::uint32_t end, std::uint8_t value = 0xFF);

    std::uint16_t checksum() const { return m_checksum; }
    void resetChecksum() { m_checksum = 0; }

    bool flashPersist() const { return m_flashPersist; }
    void setFlashPersist(bool on) { m_flashPersist = on; }
    bool smartDownload() const { return m_smartDownload; }
    void setSmartDownload(bool on) { m_smartDownload = on; }
    bool lockWritten() const { return m_lockWritten; }
    void setLockWritten(bool on) { m_lockWritten = on; }
    /// Off: lock bytes in a file are taken without asking (a verification programs nothing).
    void setLockQuestions(bool ask) { m_lockQuestions = ask; }
    DownloadFlags &flags() { return m_flags; }
    const DownloadFlags &flags() const { return m_flags; }

    Snapshot snapshot() const;
    void restore(const Snapshot &snapshot);

    // ---- Dirty-page table (index = page count is the remainder page)
    bool isDirty(std::uint32_t page) const;
    void setDirty(std::uint32_t page, bool dirty);
    void clearDirty();
    bool HasDirtyPages() const;
    /// Marks the pages that [address, address + count) touches, never the reserved-start page.
    /// With persist, a clean page is first loaded from the target; its failure is returned.
    adapter::AdapterStatus MarkPagesDirty(std::uint32_t count, std::uint32_t address,
                                          std::uint32_t value, bool persist);

    // ---- Page map
    void GetPageCount(std::uint32_t &pages, std::uint32_t &remainder) const;
    std::uint32_t PageAddress(std::uint32_t index) const;
    std::uint32_t PageSizeOf(std::uint32_t index) const;
    std::uint32_t PageIndexOf(std::uint32_t address) const;
    std::uint32_t ReservedStartPage() const;
    bool isReserved(std::uint32_t address) const;

    // ---- Protection (true = protected)
    bool IsWriteProtected(std::uint8_t writeLock, std::uint32_t address) const;
    bool IsReadProtected(std::uint8_t readLock, std::uint32_t address) const;
    bool SectorLockTest(std::uint8_t value, std::uint32_t address) const;
    bool PageLockTest(std::uint8_t value, std::uint32_t address) const;
    bool PageLockTestFamily22(std::uint8_t value, std::uint32_t address) const;
    /// The last address of the pages a page-lock value locks from 0; -1 when none.
    std::int64_t LockedPagesEnd(std::uint8_t value) const;

    // ---- Writers
    /// The writer of file downloads. Lock bytes are asked about (No skips the byte).
    WriteOutcome WriteCodeImageByte(std::uint32_t address, std::uint8_t value, bool checking,
                                    std::string &message, bool persist);
    /// The writer of code edits and fills: lock bytes and protected addresses are refused.
    WriteOutcome WriteEditedCodeByte(std::uint32_t address, std::uint8_t value, bool checking,
                                     std::string &message, bool persist);
    /// The write of memory space 17: all bytes or none. Returns 1 / 0.
    int WriteCodeEdit(std::uint32_t count, std::uint32_t address, const std::uint8_t *data,
                      bool persist);
    /// Each byte through WriteEditedCodeByte with the Flash Persist option; the first refusal
    /// is told, undoes the edit and clears the dirty table. Returns 1 / 0.
    int StoreEditedCodeBytes(std::uint32_t count, std::uint32_t address, const std::uint8_t *data,
                             bool checking);

    /// The code table of the loaded object into the image, checked as a whole first: two
    /// records that give one address different values refuse the file unchanged.
    CopyOutcome CopyOmfCodeToImage(const objfiles::CSymFile &symbols, const std::string &path,
                                   DownloadProgress *progress);

private:
    bool inCodeRange(std::uint32_t address) const;
    void store(std::uint32_t address, std::uint8_t value, bool sum);

    const devices::DeviceSession &m_device;
    CodeImageHost *m_host = nullptr;
    std::vector<std::uint8_t> m_own; // the storage when the caller gave none
    std::uint8_t *m_bytes = nullptr;
    std::array<std::uint32_t, kDirtyFlagCount> m_dirty{};
    std::uint16_t m_checksum = 0;
    bool m_flashPersist = false;
    bool m_smartDownload = false;
    bool m_lockWritten = false;
    bool m_lockQuestions = true;
    DownloadFlags m_flags;
};

// The texts both download roads show.
inline constexpr const char *kNoticeCaption = "Notice!";
inline constexpr const char *kDownloadCancelledBox
    = "Flash Download Cancelled!\r\nFlash state is now unknown!";
inline constexpr const char *kDownloadCancelledLine = "Download cancelled.\n";
inline constexpr const char *kContinueDownload = "\n\rContinue download?";

/// An error box with the caption "Notice!".
void showNotice(const std::string &text);

/// The message every damaged download file is refused with.
std::string invalidRecordMessage(const std::string &path, int line, std::uint32_t address,
                                 const char *reason);

/// File type of a download file, first match wins: object file, HEX file, memory file (the
/// connected part takes them), else unsupported.
DownloadFileType RecognizeDownloadFile(const std::string &path, objfiles::CSymFile &symbols,
                                       bool memFileTarget);

} // namespace qm::debug
