#include "debug_session.h"

#include "adapter/pellum_mem_file.h"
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
    return m_codeImage && m_scratchImage && m_ramImage && m_xdataImage && m_regShadow;
}

void DebugSession::releaseImages()
{
    m_codeImage.reset();
    m_scratchImage.reset();
    m_ramImage.reset();
    m_xdataImage.reset();
    m_regShadow.reset();
}

void DebugSession::createDevice(devices::DebugInterface debugInterface)
{
    m_device = std::make_unique<devices::DeviceSession>(debugInterface);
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
    return writeOnce;
}

void DebugSession::releaseAll()
{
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
    return s;
}

} // namespace qm::debug
