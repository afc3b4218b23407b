#pragma once

#include "adapter/status_codes.h"
#include "debug/code_image.h"
#include "debug/flash_engine.h"
#include "debug/memory_spaces.h"
#include "debug/download_services.h"
#include "debug/session_flash_host.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qm::adapter {
class TargetLink;
} // namespace qm::adapter
namespace qm::devices {
class DeviceSession;
}
namespace qm::objfiles {
class CSymFile;
}

namespace qm::debug {

/// What a download or flash step says without a target.
inline constexpr const char *kNotConnectedMessage = "Not connected to the hardware!\r\n";

class CHexFile;
class CPellumMemFile;

/// The files Download uses without a project: an assembly source with the listing and the HEX
/// file its assembler wrote beside it.
struct DownloadFiles
{
    std::string source;
    std::string listing;
    std::string hex;

    /// An ".asm" document (any case) whose ".hex" and ".lst" files lie beside it: the three are
    /// taken, true. False otherwise, and nothing changes.
    bool takeAssemblyDocument(const std::string &asmPath);
    /// The three are emptied, then each of the ".lst", ".hex" and ".asm" files beside `path`
    /// that exists is taken; true when all three exist.
    bool takeFilesBeside(const std::string &path);
};

/// The download road: the three download procedures, the object-file copy, Verify Device
/// Content and the memory fill, with the code image, the flash engine and the target memory
/// spaces they work on. Owned by the debug session over its image buffers; user-interface
/// thread only.
class DownloadRoad : private CodeImageHost
{
public:
    /// `codeStorage` and `xdataStorage` are the session's buffers; every reference, the
    /// session's and the services too, must outlive the road.
    DownloadRoad(adapter::TargetLink &link, devices::DeviceSession &device,
                 objfiles::CSymFile &symbols, CHexFile &hexFile, CPellumMemFile &memFile,
                 std::span<std::uint8_t> codeStorage, std::span<std::uint8_t> xdataStorage,
                 DownloadSession &session, const DownloadServices &services);
    ~DownloadRoad() override;
    DownloadRoad(const DownloadRoad &) = delete;
    DownloadRoad &operator=(const DownloadRoad &) = delete;

    const DownloadServices &services() const { return m_services; }
    CodeImage &image() { return m_image; }
    FlashEngine &flash() { return m_flash; }
    MemorySpaces &memory() { return m_memory; }

    void DownloadOmfFile(const std::string &path);
    void DownloadHexFile(const std::string &sourcePath, const std::string &hexPath, int bankType);
    /// The memory file's bytes into external RAM from address 0; a failure ends the
    /// connection.
    void DownloadMemFile(const std::string &path);
    /// 1 when the object's code is in the image, 0 when refused or cancelled.
    int CopyOmfCodeToImage(DownloadProgress *progress);
    /// The project's output file, after a build or from Download: connects first when needed;
    /// a missing name or file, or one that is not an object file, is told and downloads
    /// nothing.
    void DownloadProjectFile();
    /// Download's first steps: the checksum is cleared, then the project's output file or the
    /// active assembly document takes the download. False when neither did (the dialog comes
    /// next).
    bool downloadWithoutDialog();
    /// Download without a project: an active assembly document with its HEX and listing files
    /// beside it becomes the download files and its HEX file is downloaded. False, with the
    /// files as they were, for any other document.
    bool DownloadFromActiveAsm();
    int VerifyFlash();
    /// Verify Device Content: a match, or any result on a write-once part, counts as a download.
    void OnVerifyDeviceContent();
    /// The Memory Fill dialog's work; nothing when end < start. Only the low 8 bits of value.
    void FillMemory(int kind, std::uint32_t start, std::uint32_t end, std::int32_t value);

    /// The dialog's road for a chosen file: its type picks the procedure. False, told, for a
    /// file of no known type.
    bool DownloadFile(const std::string &path, int bankType);
    DownloadFileType fileTypeOf(const std::string &path);

    /// Takes the user's download options into the code image.
    void syncOptions();

    const std::string &downloadFilePath() const { return m_downloadFile; }
    const DownloadFiles &downloadFiles() const { return m_files; }
    void setDownloadFiles(const DownloadFiles &files) { m_files = files; }
    void setDownloadFilePath(const std::string &path) { m_downloadFile = path; }
    const DownloadFlags &flags() const { return m_image.flags(); }
    void clearFlags() { m_image.flags() = {}; }

private:
    // CodeImageHost: the image's lines, Flash Persist loads and cancelled edits.
    void output(const std::string &text) override;
    adapter::AdapterStatus loadPage(std::uint32_t page) override;
    void editCancelled() override;

    adapter::AdapterStatus reset();
    bool connected() const;
    void line(const std::string &text) { m_host.buildLine(text); }
    void checksumLine();
    void afterDownload();
    bool symbolsHoldDebugRecords() const;

    adapter::TargetLink &m_link;
    devices::DeviceSession &m_device;
    objfiles::CSymFile &m_symbols;
    CHexFile &m_hexFile;
    CPellumMemFile &m_memFile;
    DownloadSession &m_session;
    DownloadServices m_services;
    SessionFlashHost m_host;
    CodeImage m_image;
    FlashEngine m_flash;
    MemorySpaces m_memory;
    std::string m_downloadFile;
    DownloadFiles m_files;
    bool m_pageLoadFailed = false;
};

} // namespace qm::debug
