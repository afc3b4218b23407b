/*
 * Carries out downloads, device verification and memory fills. A file's type picks the procedure:
 * object and HEX files are decoded into the code image and programmed by the flash engine, while
 * memory files go to external RAM through the memory spaces. The image's download flags keep the
 * outcome for the rest of the session. Progress dialogs are closed before the old breakpoints and
 * caches are dropped, and only then is the session shown at its reset position. Failures on the
 * target go to the host's onTargetFailure, whereas refused input is only told to the user.
 */
#include "download_road.h"

#include "adapter/target_link.h"
#include "debug/hex_file.h"
#include "debug/pellum_mem_file.h"
#include "devices/device_session.h"
#include "devices/family_capabilities.h"
#include "objfiles/sym_file.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/paths.h"

#include <filesystem>
#include <vector>

namespace qm::debug {

namespace {

constexpr const char *kDownloadSuccessful = "Download successful.\n";
constexpr const char *kDownloadFailed = "Download failed!\n";

// Fill kinds are the string ids of the memory windows' titles.
constexpr int kFillCode = 61871;
constexpr int kFillInternalRam = 61875;
constexpr int kFillExternal = 61956;

// Download paths come from projects, the command line and the dialog, and may be Windows
// paths: both separators, and a name whose case differs from the disk's.
std::string nativeDownloadPath(const std::string &path)
{
    // When the disk has no match, the converted path itself is returned, so the later open or
    // existence check fails on the requested name.
    const std::string native = platform::toNativePath(path);
    return platform::findFileIgnoringCase(native).value_or(native);
}

std::string downloadingLine(const std::string &path)
{
    // For "a.hex" the line reads "Downloading:  a.hex" with two spaces, since the label's own
    // blank is followed by the separate one.
    return platform::format("\n%s%s%s\n", "Downloading: ", " ", path);
}

// The file of that name with another extension, found as the disk spells it; empty when none.
std::string besideWithExtension(const std::string &path, const char *extension)
{
    // Only the last extension is replaced: "main.v2.asm" with ".hex" gives "main.v2.hex". A name
    // without an extension gets one added.
    const std::string wanted
        = std::filesystem::path(path).replace_extension(extension).string();
    return platform::findFileIgnoringCase(wanted).value_or(std::string());
}

bool hasAsmExtension(const std::string &path)
{
    return platform::lowerAscii(std::filesystem::path(path).extension().string()) == ".asm";
}

// The verification's session steps are the road's own.
class RoadVerifyHooks : public VerifyHooks
{
public:
    RoadVerifyHooks(DownloadSession &session, DownloadViews &views)
        : m_session(session)
        , m_views(views)
    { }
    adapter::AdapterStatus resetTarget() override { return m_session.resetTarget(); }
    adapter::AdapterStatus readPcAndShowSource() override
    {
        return m_session.readPcAndShowSource();
    }
    void rebuildSymbolViews() override { m_views.rebuildSymbolViews(); }

private:
    // References are enough, because VerifyFlash builds the hooks on its stack for a single engine
    // call.
    DownloadSession &m_session;
    DownloadViews &m_views;
};

} // namespace

bool DownloadFiles::takeAssemblyDocument(const std::string &asmPath)
{
    if (asmPath.empty() || !hasAsmExtension(asmPath))
        return false;
    // Both lookups finish before a member is assigned; storing the first result at once would
    // leave a mixed set when the second file is missing.
    const std::string hexPath = besideWithExtension(asmPath, ".hex");
    const std::string listingPath = besideWithExtension(asmPath, ".lst");
    if (hexPath.empty() || listingPath.empty())
        return false;
    source = asmPath;
    listing = listingPath;
    hex = hexPath;
    return true;
}

bool DownloadFiles::takeFilesBeside(const std::string &path)
{
    // Separators are converted here because besideWithExtension takes the path as it comes.
    const std::string native = platform::toNativePath(path);
    listing = besideWithExtension(native, ".lst");
    hex = besideWithExtension(native, ".hex");
    source = besideWithExtension(native, ".asm");
    return !listing.empty() && !hex.empty() && !source.empty();
}

// Members are built in the order the header declares them, and later ones need earlier ones: the
// flash engine takes the image and the host, and the memory spaces take the flash engine as well.
// Reordering the declarations would pass on objects that are not constructed yet.
DownloadRoad::DownloadRoad(adapter::TargetLink &link, devices::DeviceSession &device,
                           objfiles::CSymFile &symbols, CHexFile &hexFile,
                           CPellumMemFile &memFile, std::span<std::uint8_t> codeStorage,
                           std::span<std::uint8_t> xdataStorage, DownloadSession &session,
                           const DownloadServices &services)
    : m_link(link)
    , m_device(device)
    , m_symbols(symbols)
    , m_hexFile(hexFile)
    , m_memFile(memFile)
    , m_session(session)
    , m_services(services)
    , m_host(session, services)
    , m_image(device, codeStorage)
    , m_flash(link.protocol, link.state, device, m_image, m_host)
    , m_memory(link.protocol, link.state, device, m_image, m_flash, m_host, xdataStorage)
{
    // Makes this road the receiver of the image's output lines, page loads and cancelled edits.
    // The base class is private, so the conversion works only inside the class.
    m_image.setHost(this);
}

void DownloadRoad::output(const std::string &text)
{
    line(text);
}

adapter::AdapterStatus DownloadRoad::loadPage(std::uint32_t page)
{
    const adapter::AdapterStatus s = m_flash.LoadPageFromTarget(page);
    // Remembered because the HEX reader answers only with a CopyOutcome, which does not tell a
    // failed target read from a refused file. DownloadHexFile looks at the flag afterwards.
    if (adapter::failed(s))
        m_pageLoadFailed = true;
    return s;
}

void DownloadRoad::editCancelled()
{
    m_host.refreshCodeWindows();
}

DownloadRoad::~DownloadRoad() = default;

adapter::AdapterStatus DownloadRoad::reset()
{
    return m_session.resetTarget();
}

void DownloadRoad::syncOptions()
{
    // The image works from copies of these options, so a procedure that depends on them calls this
    // before it touches the image.
    m_image.setFlashPersist(m_services.frame.flashPersist());
    m_image.setSmartDownload(m_services.frame.smartDownload());
}

bool DownloadRoad::connected() const
{
    return m_link.state.connected != 0;
}

void DownloadRoad::checksumLine()
{
    line(platform::format("Checksum:0x%x\n", unsigned(m_image.checksum())));
}

// What every download does once its progress dialog has gone: old breakpoints and cached
// blocks describe the previous program.
void DownloadRoad::afterDownload()
{
    m_session.removeAllBreakpoints();
    m_services.views.resetMemoryCaches();
    m_session.clearPcMark();
}

bool DownloadRoad::symbolsHoldDebugRecords() const
{
    // Either table is enough: an object with line records but no symbols still counts as having
    // debug records.
    return !m_symbols.tables().symbols.empty() || !m_symbols.tables().lines.empty();
}

DownloadFileType DownloadRoad::fileTypeOf(const std::string &path)
{
    // The device record is consulted only while connected; without a target, the file is judged as
    // for a part that takes no memory files.
    const bool memFileTarget
        = connected() && devices::takesMemoryFiles(m_device.record().familyCode);
    return RecognizeDownloadFile(nativeDownloadPath(path), m_symbols, memFileTarget);
}

// Loads the object's symbols, copies its code into the image and programs it, then resets the
// target and shows where it stands. When the session asks for it, the program is started towards
// main at the end.
void DownloadRoad::DownloadOmfFile(const std::string &path)
{
    syncOptions();
    // The memory-file family keeps its code: the object is only compared with it.
    if (devices::takesMemoryFiles(m_device.record().familyCode)) {
        // VerifyFlash takes its path from the project and not from an argument, so the project has
        // to name this file first.
        m_services.project.setOutputFile(path);
        OnVerifyDeviceContent();
        return;
    }
    m_image.resetChecksum();
    if (adapter::failed(reset())) {
        m_host.onTargetFailure(kTargetFailedString);
        return;
    }
    // CopyOmfCodeToImage reads this member, so it must be set before the copy below.
    m_downloadFile = path;
    if (!connected()) {
        platform::ShowMessage(kNotConnectedMessage);
        return;
    }
    line(downloadingLine(path));
    // Held only for its lifetime: nothing uses the pointer, and each return releases it.
    const std::shared_ptr<void> busy = m_services.frame.holdBusy();
    // The host may give no dialog, so each use in this method tests the pointer first.
    std::unique_ptr<DownloadProgress> progress = m_host.createProgress("Downloading to flash");
    if (progress)
        progress->setStatusText("Processing OMF file...");

    bool hasTypes = false;
    // The order matters: the copy takes its code from the symbol file that LoadSymbols fills, and
    // a failed load skips it.
    const bool copied = m_symbols.LoadSymbols(nativeDownloadPath(path), hasTypes)
        && CopyOmfCodeToImage(progress.get()) == 1;
    bool ok = false;
    if (copied) {
        if (progress)
            progress->setStatusText("Updating symbol information.");
        ok = m_flash.DownloadAndVerifyFlash() == 1;
        checksumLine();
        // Done even when programming failed, because the symbol file already holds the new object.
        m_services.views.rebuildSymbolViews();
        m_memory.clearXdataReadCache();
        m_memory.setXdataReadCacheSwitch(false);
        if (ok) {
            if (adapter::failed(reset())) {
                m_image.flags().downloaded = false;
                m_host.onTargetFailure(kTargetFailedString);
                return;
            }
            line(kDownloadSuccessful);
            // The same values that OnVerifyDeviceContent sets for a match; a HEX download sets the
            // last two the other way round.
            m_image.flags() = {true, true, false};
            // The second step runs only if the low RAM bytes were restored, and a failure of
            // either is handled as one target failure.
            const bool pcShown = !adapter::failed(m_session.restoreLowRamBytes())
                && !adapter::failed(m_session.readPcAndShowSource());
            if (!pcShown) {
                m_host.onTargetFailure(kTargetFailedString);
                return;
            }
            // Only a notice: the program is in flash and the download still counts as successful.
            if (!symbolsHoldDebugRecords())
                platform::ShowMessage("OMF File did not contain debug records!");
        } else {
            line(kDownloadFailed);
        }
    } else {
        line(kDownloadFailed);
    }
    if (!ok)
        m_image.flags().downloaded = false;
    // Closed explicitly, or the dialog would stay up until the method returns, through the cleanup
    // and the start towards main.
    progress.reset();
    afterDownload();
    if (!ok)
        return;
    m_session.showResetLine({});
    // Has to follow afterDownload, which removes all breakpoints and would take the stop at main
    // with them.
    if (m_session.runToMain())
        m_session.breakAtMainAndGo();
}

int DownloadRoad::CopyOmfCodeToImage(DownloadProgress *progress)
{
    // Relies on LoadSymbols having run and on m_downloadFile being set. A null progress is passed
    // on unchanged.
    return m_image.CopyOmfCodeToImage(m_symbols, m_downloadFile, progress) == CopyOutcome::Done
        ? 1
        : 0;
}

// The bytes come from hexPath; sourcePath is handed to the reader and later to showResetLine, and
// is empty when DownloadFile calls. The bank type goes to the reader untouched.
void DownloadRoad::DownloadHexFile(const std::string &sourcePath, const std::string &hexPath,
                                   int bankType)
{
    syncOptions();
    m_image.resetChecksum();
    if (!connected()) {
        platform::ShowMessage(kNotConnectedMessage);
        return;
    }
    line(downloadingLine(hexPath));
    const std::shared_ptr<void> busy = m_services.frame.holdBusy();
    std::unique_ptr<DownloadProgress> progress
        = m_host.createProgress("Prepare code for debugging.");

    // Cleared first because loadPage only ever sets it; a failure left from an earlier page load
    // would otherwise be blamed on this download.
    m_pageLoadFailed = false;
    const CopyOutcome read = m_hexFile.Download(sourcePath, nativeDownloadPath(hexPath), true,
                                                progress.get(), bankType, m_image);
    bool ok = false;
    // A refused file or a Cancel before programming leaves the target as it was, so the
    // connection stays; a failure on the target (a Flash Persist read, the programming) does
    // not.
    bool targetFailed = m_pageLoadFailed;
    if (read == CopyOutcome::Done) {
        ok = m_flash.DownloadAndVerifyFlash() == 1;
        if (ok) {
            line(kDownloadSuccessful);
            checksumLine();
            m_image.flags() = {true, false, true};
        } else {
            line(kDownloadFailed);
            targetFailed = true;
        }
    } else if (read == CopyOutcome::Failed) {
        // A cancelled read matches neither branch, so this method adds no result line for it.
        line(kDownloadFailed);
    }
    if (!ok)
        m_image.flags().downloaded = false;
    progress.reset();
    afterDownload();

    // If this reset fails, ok is still true and control falls through to the recovery below. A
    // refused or cancelled file with no failed page load leaves both conditions false, and the
    // method ends without touching the connection.
    if (ok && !adapter::failed(reset())) {
        m_session.showResetLine(sourcePath);
        if (adapter::failed(m_session.readPcAndShowSource()))
            m_host.onTargetFailure(kTargetFailedString);
        return;
    }
    // The engine may already have run the recovery; it runs once.
    if ((ok || targetFailed) && connected())
        m_host.onTargetFailure(kTargetFailedString);
}

// Works on external RAM through the memory spaces, so neither the code image's bytes nor the flash
// engine's programming step takes part.
void DownloadRoad::DownloadMemFile(const std::string &path)
{
    m_image.resetChecksum();
    if (!connected()) {
        platform::ShowMessage(kNotConnectedMessage);
        return;
    }
    // A failed reset is reported but does not stop the download, unlike in DownloadOmfFile.
    if (adapter::failed(reset()))
        platform::ShowMessage("Reset prior to .mem file download failed.!\r\n");
    line(downloadingLine(path));
    const std::shared_ptr<void> busy = m_services.frame.holdBusy();
    bool ok = false;
    {
        // The enclosing block destroys the dialog before afterDownload runs.
        std::unique_ptr<DownloadProgress> progress
            = m_host.createProgress("Prepare code for debugging.");
        const MemFileResult result = m_memFile.Download(nativeDownloadPath(path), progress.get(),
                                                        m_memory,
                                                        m_device.record().externalRamSize);
        // Refreshed before the result is examined, since a download that stopped halfway may
        // already have changed some bytes.
        m_services.views.refreshMemoryWindow(kFillExternal);
        if (result == MemFileResult::Cancelled)
            line(kDownloadCancelledLine);
        // Cancel counts as not done, so the steps below treat it like a failure.
        ok = result == MemFileResult::Done;
        // After a failure only the downloaded flag changes; the other two keep what the previous
        // download left.
        DownloadFlags &flags = m_image.flags();
        flags.downloaded = ok;
        if (ok) {
            flags.symbolsLoaded = true;
            flags.hexLoaded = false;
        }
        line(ok ? kDownloadSuccessful : kDownloadFailed);
    }
    afterDownload();
    if (!ok) {
        m_host.onTargetFailure(kTargetFailedString);
        return;
    }
    m_session.showResetLine({});
    // Only a message here: the bytes are already in place, and just the display is behind.
    if (adapter::failed(m_session.readPcAndShowSource()))
        platform::ShowMessage("Failed update of display after mem file download!\r\n");
}

void DownloadRoad::DownloadProjectFile()
{
    const std::string outputFile = m_services.project.outputFile();
    m_image.resetChecksum();
    // A download after a build may find the target disconnected: the Connect command connects
    // and identifies the part, so the download writes that chip's flash. It tells its own
    // failures.
    if (!connected()) {
        m_services.frame.toggleConnect();
        if (!connected())
            return;
    }
    // Tests the file name part, so a path without one is refused like an empty setting.
    if (platform::GetPathFileName(outputFile).empty()) {
        platform::ShowMessage("No output file is set for the download!");
        return;
    }
    const std::string native = nativeDownloadPath(outputFile);
    std::error_code ec;
    // The overload with an error code does not throw: a missing file, a directory or an unreadable
    // path all give false.
    if (!std::filesystem::is_regular_file(native, ec)) {
        platform::ShowMessage(platform::format(
            "Download file %s not found!\nEnsure that Build was performed and successful.",
            outputFile));
        line(kDownloadCancelledLine);
        return;
    }
    // Checked here because the only procedure this method leads to is the one for object files.
    if (!m_symbols.IsObjectFile(native)) {
        platform::ShowMessage(
            platform::format("Error downloading %s.\nFile format not recognized.", outputFile));
        line(kDownloadCancelledLine);
        return;
    }
    // Passes the project's own spelling; DownloadOmfFile converts it for opening and shows the
    // original in its output.
    DownloadOmfFile(outputFile);
}

bool DownloadRoad::downloadWithoutDialog()
{
    m_image.resetChecksum();
    if (m_services.project.definesBuild()) {
        DownloadProjectFile();
        // True even when DownloadProjectFile refused the file: the project has taken charge of the
        // download, so no dialog should follow.
        return true;
    }
    return DownloadFromActiveAsm();
}

bool DownloadRoad::DownloadFromActiveAsm()
{
    // The old marks would stand on lines the new program does not have.
    m_services.views.clearActiveViewMarks();
    // The marks above are cleared before the document is examined, so they go even when this
    // method returns false.
    DownloadFiles files = m_files;
    if (!files.takeAssemblyDocument(m_services.views.activeDocumentPath()))
        return false;
    m_files = files;
    DownloadHexFile(m_files.source, m_files.hex, -1);
    return true;
}

bool DownloadRoad::DownloadFile(const std::string &path, int bankType)
{
    // Set before the type is known, so an unsupported file also becomes the current download path.
    m_downloadFile = path;
    // The return value says that a procedure was picked, not that it succeeded; the outcome is in
    // the download flags.
    switch (fileTypeOf(path)) {
    case DownloadFileType::Omf:
        DownloadOmfFile(path);
        return true;
    case DownloadFileType::Hex:
        // The result is not needed: the HEX file can be downloaded without a listing or a source
        // beside it.
        m_files.takeFilesBeside(path);
        DownloadHexFile({}, path, bankType);
        return true;
    case DownloadFileType::MemFile:
        DownloadMemFile(path);
        return true;
    case DownloadFileType::Unsupported:
        break;
    }
    platform::ShowMessage("Unsupported file type!");
    return false;
}

// Compares the project's output file with the target and returns the engine's result, where 1 is
// the match OnVerifyDeviceContent looks for. Without an output file it clears the checksum and
// returns 0.
int DownloadRoad::VerifyFlash()
{
    syncOptions();
    const std::string path = m_services.project.outputFile();
    if (path.empty()) {
        m_image.resetChecksum();
        return 0;
    }
    const std::shared_ptr<void> busy = m_services.frame.holdBusy();
    RoadVerifyHooks hooks(m_session, m_services.views);
    const std::string native = nativeDownloadPath(path);
    // Only an object file replaces the current download path; a file of another kind is still
    // passed to the engine.
    if (m_symbols.IsObjectFile(native))
        m_downloadFile = path;
    const int result = m_flash.VerifyFlash(native, m_symbols, &hooks);
    m_host.refreshCodeWindows();
    return result;
}

void DownloadRoad::OnVerifyDeviceContent()
{
    const int result = VerifyFlash();
    if (result == 1 || m_device.state().writeOnce)
        m_image.flags() = {true, true, false};
}

// Handles code, internal RAM and external RAM, each with its own limit on the range. Another kind
// writes nothing.
void DownloadRoad::FillMemory(int kind, std::uint32_t start, std::uint32_t end,
                              std::int32_t value)
{
    if (end < start)
        return;
    syncOptions();
    // Both ends are included: 0x10 to 0x1F is 16 bytes.
    const std::uint32_t count = end - start + 1;
    // A value of 0x1FF or -1 fills with 0xFF.
    const auto byte = std::uint8_t(value & 0xFF);
    const auto refresh = [this](int k) { m_services.views.refreshMemoryWindow(k); };
    if (kind == kFillCode) {
        const auto &rec = m_device.record();
        std::uint8_t lock = 0;
        if (adapter::failed(m_flash.ReadLockByte(rec.writeLockAddress, lock, false)))
            return;
        // The chip's current lock bytes enter the image before the fill, so programming does not
        // start from older values. The remainder folds an address beyond the image size back into
        // its range.
        m_image.data()[rec.writeLockAddress % kCodeImageSize] = lock;
        if (adapter::failed(m_flash.ReadLockByte(rec.readLockAddress, lock, false)))
            return;
        m_image.data()[rec.readLockAddress % kCodeImageSize] = lock;
        const std::shared_ptr<void> busy = m_services.frame.holdBusy();
        {
            std::unique_ptr<DownloadProgress> progress
                = m_host.createProgress("Preparing for memory fill...");
            if (progress) {
                progress->setStatusText("Filling local memory image...");
                // The scale is in addresses, so it starts at the first one and moves by one for
                // each byte accepted.
                progress->setRange32(std::int32_t(start), std::int32_t(end));
                progress->setStep(1);
                progress->setPos(std::int32_t(start));
            }
            // With Flash Persist on, a fill of 0x0100 to 0x05FF asks to keep old contents only at
            // 0x0100 and 0x05FF; a one-byte fill asks once.
            for (std::uint32_t a = start; a <= end; ++a) {
                // Pages between the first and the last are written whole: nothing to keep.
                const bool persist = m_image.flashPersist() && (a == start || a == end);
                std::string message;
                const WriteOutcome w
                    = m_image.WriteEditedCodeByte(a, byte, true, message, persist);
                if (w != WriteOutcome::Accepted) {
                    if (w == WriteOutcome::Refused)
                        platform::ShowError(message);
                    break;
                }
                if (progress)
                    progress->advance(1);
            }
        }
        if (m_flash.DownloadAndVerifyFlash() != 0)
            checksumLine();
        // Redrawn whatever the programming result, as the image itself has changed.
        refresh(kind);
        return;
    }
    const std::vector<std::uint8_t> bytes(count, byte);
    if (kind == kFillInternalRam) {
        if (start > 0xFF)
            return;
        // Stops at the end of internal RAM: start 0xF0 with 0x40 bytes writes only 0x10.
        const std::uint32_t n = std::min<std::uint32_t>(count, 0x100 - start);
        m_memory.WriteTargetMemory(bytes.data(), start, n, space::InternalRam + 1);
        // Bytes 0-2 go to the debug logic's copies, as every write of internal RAM does.
        adapter::TargetRam &ram = m_memory.targetRam();
        // Sends from the RAM image at the fill's own address, not from the vector; the limited
        // count keeps that read below 0x100.
        if (!adapter::failed(ram.WriteOnboardRam(n, std::uint8_t(start),
                                                 ram.ramImage().data() + start))) {
            refresh(kind);
            // Register banks start at data addresses 0, 8, 0x10 and 0x18, so the fill may have
            // changed the registers on show.
            m_session.refreshRegisterBankWindow();
        }
        return;
    }
    if (kind == kFillExternal) {
        // The inner minimum keeps the subtraction from wrapping: a start at or past the image size
        // gives 0 bytes, and a start 4 below it gives at most 4.
        const std::uint32_t n
            = std::min<std::uint32_t>(count, kXdataImageSize - std::min(start, kXdataImageSize));
        for (std::uint32_t i = 0; i < n; ++i)
            m_memory.SetXdataImageByte(start + i, byte);
        // An empty range skips the transfer, and the window is redrawn only after the target took
        // the bytes.
        if (n && !adapter::failed(m_memory.WriteXdataMemory(n, start, bytes.data())))
            refresh(kind);
    }
}

} // namespace qm::debug
