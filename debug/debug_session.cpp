#include "debug_session.h"

#include "adapter/pellum_mem_file.h"
#include "adapter/target_link.h"
#include "debug/bp_if.h"
#include "debug/hex_file.h"
#include "debug/sfr_if.h"
#include "devices/device_session.h"
#include "devices/family_tables.h"
#include "objfiles/browse_info.h"
#include "objfiles/disassembly.h"
#include "objfiles/sym_file.h"

#include <cstring>
#include <new>
#include <optional>

namespace qm::debug {

DebugSession::DebugSession(objfiles::ObjectContext symbolContext)
    : m_hexFile(std::make_unique<CHexFile>())
    , m_memFile(std::make_unique<adapter::CPellumMemFile>())
    , m_symFile(std::make_unique<objfiles::CSymFile>(std::move(symbolContext)))
    , m_disassembler(std::make_unique<objfiles::CDisassembly>())
    , m_browseInfo(std::make_unique<objfiles::CBrowseInfo>())
    , m_bpif(std::make_unique<CBPIF>())
    , m_sfrif(std::make_unique<CSFRIF>())
{ }

DebugSession::~DebugSession() = default;

bool DebugSession::allocateImages()
{
    // Each buffer is allocated and filled before the next, as the download expects them.
    auto make = [](int size, uint8_t fill) {
        std::unique_ptr<uint8_t[]> p(new (std::nothrow) uint8_t[size]);
        if (p)
            std::memset(p.get(), fill, static_cast<size_t>(size));
        return p;
    };
    m_codeImage = make(CodeImageSize, 0xFF);
    m_scratchImage = make(ScratchImageSize, 0x00);
    m_ramImage = make(RamImageSize, 0xFF);
    m_xdataImage = make(XdataImageSize, 0xFF);
    m_regShadow = make(RegShadowSize, 0xFF);
    if (m_regShadow)
        std::memset(m_regShadow.get(), 0, 64);
    if (m_link)
        buildDownloadRoad();
    return m_codeImage && m_scratchImage && m_ramImage && m_xdataImage && m_regShadow;
}

void DebugSession::releaseImages()
{
    m_download.reset();
    m_codeImage.reset();
    m_scratchImage.reset();
    m_ramImage.reset();
    m_xdataImage.reset();
    m_regShadow.reset();
}

void DebugSession::createDevice(devices::DebugInterface debugInterface)
{
    m_device = std::make_unique<devices::DeviceSession>(debugInterface);
    if (m_link)
        buildDownloadRoad();
}

void DebugSession::loadBrowseInfo(const std::string &outputFile)
{
    m_browseResult = m_browseInfo->Load(outputFile) ? 1 : 0;
}

bool DebugSession::resetSession()
{
    m_downloaded = m_running = m_stepping = false;
    bool writeOnce = false;
    if (m_device) {
        writeOnce = devices::isWriteOnceFamily(m_device->record().familyCode);
        m_device->state().writeOnce = writeOnce;
    }
    m_bpif = std::make_unique<CBPIF>();
    m_browseResult = 0;
    if (m_download)
        m_download->clearFlags();
    return writeOnce;
}

void DebugSession::releaseAll()
{
    // The road works on the images and the device record: it goes before them.
    m_download.reset();
    m_link = nullptr;
    releaseImages();
    m_hexFile.reset();
    m_memFile.reset();
    m_symFile.reset();
    m_device.reset();
    m_bpif.reset();
    m_sfrif.reset();
}

DebugSnapshot DebugSession::snapshot() const
{
    DebugSnapshot s;
    s.downloaded = m_downloaded;
    s.running = m_running;
    s.stepping = m_stepping ? 1 : 0;
    if (m_device) {
        s.hasDevice = true;
        s.writeOnce = m_device->state().writeOnce;
        s.maxBreakpoints = m_device->record().maxHardwareBreakpoints;
        s.familyCode = m_device->record().familyCode;
    }
    s.breakpointCount = m_bpif ? m_bpif->count() : 0;
    s.browseLoaded = m_browseInfo && m_browseInfo->GetSymbolCount() > 0;
    if (m_download) {
        const DownloadFlags &flags = m_download->flags();
        s.downloaded = s.downloaded || flags.downloaded;
        s.symbolsLoaded = flags.downloaded && flags.symbolsLoaded;
        s.hexLoaded = flags.downloaded && flags.hexLoaded;
    }
    return s;
}

// ---- Download road

void DebugSession::attachTarget(adapter::TargetLink &link)
{
    m_link = &link;
    buildDownloadRoad();
}

void DebugSession::buildDownloadRoad()
{
    if (!m_link || !m_device || !m_codeImage || !m_xdataImage || !m_symFile || !m_hexFile
        || !m_memFile) {
        m_download.reset();
        return;
    }
    // A new device record: the image bytes are in the session's buffer; options, flags and
    // the download file carry over.
    std::optional<DownloadFlags> flags;
    bool persist = false, smart = false;
    std::string file;
    if (m_download) {
        flags = m_download->flags();
        persist = m_download->image().flashPersist();
        smart = m_download->image().smartDownload();
        file = m_download->downloadFilePath();
    }
    m_download.reset();
    m_download = std::make_unique<DownloadRoad>(*m_link, *m_device, *m_symFile, *m_hexFile,
                                                *m_memFile, codeImage(), xdataImage(),
                                                m_downloadHooks, m_flashHostHooks);
    if (flags)
        m_download->image().flags() = *flags;
    m_download->image().setFlashPersist(persist);
    m_download->image().setSmartDownload(smart);
    m_download->setDownloadFilePath(file);
}

void DebugSession::DownloadOmfFile(const std::string &path)
{
    if (m_download)
        m_download->DownloadOmfFile(path);
}

void DebugSession::DownloadHexFile(const std::string &sourcePath, const std::string &hexPath,
                                   int bankType)
{
    if (m_download)
        m_download->DownloadHexFile(sourcePath, hexPath, bankType);
}

void DebugSession::DownloadMemFile(const std::string &path)
{
    if (m_download)
        m_download->DownloadMemFile(path);
}

int DebugSession::CopyOmfCodeToImage(DownloadProgress *progress)
{
    return m_download ? m_download->CopyOmfCodeToImage(progress) : 0;
}

int DebugSession::VerifyFlash()
{
    return m_download ? m_download->VerifyFlash() : 0;
}

void DebugSession::OnVerifyDeviceContent()
{
    if (m_download)
        m_download->OnVerifyDeviceContent();
}

void DebugSession::FillMemory(int kind, std::uint32_t start, std::uint32_t end,
                              std::int32_t value)
{
    if (m_download)
        m_download->FillMemory(kind, start, end, value);
}

adapter::AdapterStatus DebugSession::ReadTargetMemory(std::uint8_t *buffer, std::uint32_t address,
                                                      std::uint32_t length, std::uint8_t code)
{
    return m_download ? m_download->memory().ReadTargetMemory(buffer, address, length, code)
                      : adapter::status::NotConnected;
}

adapter::AdapterStatus DebugSession::WriteTargetMemory(const std::uint8_t *buffer,
                                                       std::uint32_t address,
                                                       std::uint32_t length, std::uint8_t code)
{
    if (!m_download)
        return adapter::status::NotConnected;
    m_download->syncOptions();
    return m_download->memory().WriteTargetMemory(buffer, address, length, code);
}

void DebugSession::CommitTargetWrite(const std::uint8_t *buffer, std::uint32_t address,
                                     std::uint32_t length, std::uint8_t code)
{
    if (!m_download)
        return;
    m_download->syncOptions();
    m_download->memory().CommitTargetWrite(buffer, address, length, code);
}

DownloadFlags DebugSession::downloadFlags() const
{
    return m_download ? m_download->flags() : DownloadFlags{};
}

std::string DebugSession::downloadFilePath() const
{
    return m_download ? m_download->downloadFilePath() : std::string();
}

} // namespace qm::debug
