/*
 * Holds the small helpers the rest of the engine builds on: SFR access with an optional page
 * switch, JTAG flash pointer calls that turn into successful no-ops over C2, and the results log.
 * Paged access goes through SfrOverride, so the page register is put back on each way out. The
 * log's active flag is set once the file has opened and cleared on closing.
 */
#include "debug/flash_engine.h"

#include "debug/flash_engine_p.h"
#include "devices/family_capabilities.h"
#include "platform/format.h"

#include <algorithm>

namespace qm::debug {

using namespace flash;

// Only references are kept, so all five objects must outlive the engine.
FlashEngine::FlashEngine(adapter::CBoardProtocol &protocol, adapter::LinkState &link,
                         devices::DeviceSession &device, CodeImage &image, FlashHost &host)
    : m_protocol(protocol)
    , m_link(link)
    , m_device(device)
    , m_image(image)
    , m_host(host)
{ }

void FlashEngine::warnWithStatus(const std::string &text, AdapterStatus s)
{
    platform::ShowWarning(text + adapter::GetErrorText(s));
}

std::uint32_t FlashEngine::pageCount() const
{
    std::uint32_t pages = 0, remainder = 0;
    m_image.GetPageCount(pages, remainder);
    return std::min<std::uint32_t>(pages, kDirtyFlagCount - 1);
}

// ---- Paged SFR access

std::uint8_t FlashEngine::codeBankSfr() const
{
    return devices::codeBankSfr(record().familyCode);
}

AdapterStatus FlashEngine::readSfr(std::uint8_t sfr, std::uint16_t page, std::uint8_t &value)
{
    if (page == kNoPageSwitch)
        return m_protocol.ReadSfr(sfr, &value);
    // If the register holds 0 and page 0x10 is asked for, 0x10 is written, the SFR read and 0
    // written back. If the page is already selected, the register is not written at all.
    SfrOverride pageSelect(m_protocol, SfrRoad::Direct, row().sfrPageRegister);
    AdapterStatus s = pageSelect.select(std::uint8_t(page));
    if (failed(s))
        return s;
    s = m_protocol.ReadSfr(sfr, &value);
    // restore() runs as an argument, so the page goes back even after a failed read, and the
    // read's error takes precedence.
    return firstFailure(s, pageSelect.restore());
}

AdapterStatus FlashEngine::writeSfr(std::uint8_t sfr, std::uint8_t value, std::uint16_t page)
{
    if (page == kNoPageSwitch)
        return m_protocol.WriteSfr(sfr, value);
    SfrOverride pageSelect(m_protocol, SfrRoad::Direct, row().sfrPageRegister);
    AdapterStatus s = pageSelect.select(std::uint8_t(page));
    if (failed(s))
        return s;
    s = m_protocol.WriteSfr(sfr, value);
    return firstFailure(s, pageSelect.restore());
}

AdapterStatus FlashEngine::runControl(std::uint8_t state)
{
    return m_protocol.JtagRunControl(state, m_protocol.runArgument());
}

AdapterStatus FlashEngine::jtagSetFlashAddress(std::uint32_t address)
{
    return isC2() ? st::Ok : m_protocol.JtagSetFlashAddress(address, record().addressWidth);
}

AdapterStatus FlashEngine::jtagWriteFlashControl(std::uint8_t control)
{
    return isC2() ? st::Ok : m_protocol.JtagWriteFlashControl(control);
}

// Over C2 this reports success without setting control, so callers should give it a value
// beforehand.
AdapterStatus FlashEngine::jtagReadFlashControl(std::uint8_t &control)
{
    return isC2() ? st::Ok : m_protocol.JtagReadFlashControl(&control);
}

// ---- Results log

bool FlashEngine::OpenResultsLog(const std::string &path)
{
    // With a log already active the new path is ignored and the current file stays in use.
    if (m_logActive)
        return true;
    m_log.open(path, std::ios::out | std::ios::trunc);
    if (!m_log.is_open()) {
        platform::ShowWarning(platform::format("Could not open the results log '%s'.\n"
                                               "Verification mismatches will be asked about.",
                                               path));
        // Resets the stream's error state left by the failed open.
        m_log.clear();
        return false;
    }
    m_logActive = true;
    return true;
}

void FlashEngine::CloseResultsLog()
{
    // Closing a file stream that is not open would set its fail bit, hence the test.
    if (m_log.is_open())
        m_log.close();
    m_logActive = false;
}

} // namespace qm::debug
