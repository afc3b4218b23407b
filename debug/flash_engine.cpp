#include "debug/flash_engine.h"

#include "adapter/wire/adapter_wire.h"
#include "debug/crc.h"
#include "devices/family_capabilities.h"
#include "devices/family_tables.h"
#include "objfiles/sym_file.h"
#include "platform/paths.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/qm_assert.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <filesystem>
#include <utility>
#include <vector>

namespace qm::debug {

namespace st = adapter::status;
using adapter::AdapterStatus;
using adapter::failed;
using platform::Answer;
using platform::Buttons;

namespace {

constexpr std::uint8_t kPsctl = 0x8F;
constexpr std::uint8_t kFlashControlRead = 1;
constexpr std::uint8_t kFlashControlIdle = 0;
constexpr std::uint8_t kFlashControlWrite = 0x10;
constexpr std::uint8_t kFlashControlErase = 0x20;
constexpr std::uint8_t kFlashControlMassErase = 0x30;
constexpr std::uint8_t kFlashControlErasePoll = 2;
constexpr std::uint32_t kSerialPageChunk = 12;
constexpr std::uint32_t kReadBackBuffer = 1024;

const char *const kWritingBlocks = "Writing Flash blocks...";

bool okAnswer(const std::string &text)
{
    return platform::AskQuestion(text, Buttons::OkCancel) == Answer::Ok;
}

// A progress that shows nothing, for callers that run without a dialog.
class NoProgress : public DownloadProgress
{
public:
    void setStatusText(const std::string &) override { }
    void setRange32(std::int32_t, std::int32_t) override { }
    void setStep(std::int32_t) override { }
    std::int32_t setPos(std::int32_t p) override { return std::exchange(m_pos, p); }
    std::int32_t pos() const override { return m_pos; }
    bool checkCancelled() override { return false; }

private:
    std::int32_t m_pos = 0;
};

AdapterStatus firstFailure(AdapterStatus first, AdapterStatus second)
{
    return failed(first) ? first : second;
}

std::string binary8(std::uint8_t v)
{
    return std::bitset<8>(v).to_string();
}

// The commands that reach an SFR: the protocol's direct access (by the link's interface) or
// the C2 SFR commands.
enum class SfrRoad { Direct, C2 };

// Saves an SFR, sets it and puts the saved value back on every way out of the scope that made
// it. restore() puts it back earlier and gives that write's status; the destructor's status is
// lost, as it only runs where an earlier failure is being returned.
class SfrOverride
{
public:
    SfrOverride(adapter::CBoardProtocol &protocol, SfrRoad road, std::uint8_t sfr)
        : m_protocol(protocol)
        , m_road(road)
        , m_sfr(sfr)
    { }
    SfrOverride(const SfrOverride &) = delete;
    SfrOverride &operator=(const SfrOverride &) = delete;
    ~SfrOverride() { restore(); }

    // Reads the value to put back; nothing goes back before a set or a hold.
    AdapterStatus save()
    {
        const AdapterStatus s = m_road == SfrRoad::C2 ? m_protocol.C2ReadSfr(m_sfr, &m_saved)
                                                      : m_protocol.ReadSfr(m_sfr, &m_saved);
        m_haveSaved = !failed(s);
        return s;
    }
    // Saves (once) and writes value; from then on the saved value goes back.
    AdapterStatus set(std::uint8_t value)
    {
        AdapterStatus s = m_haveSaved ? st::Ok : save();
        if (failed(s) || failed(s = write(value)))
            return s;
        m_armed = true;
        return s;
    }
    // As set, but an SFR that already holds value is neither written nor put back.
    AdapterStatus select(std::uint8_t value)
    {
        const AdapterStatus s = m_haveSaved ? st::Ok : save();
        if (failed(s) || m_saved == value)
            return s;
        return set(value);
    }
    // Saves, and puts the value back whatever the accesses in between do to the SFR.
    AdapterStatus hold()
    {
        const AdapterStatus s = save();
        m_armed = !failed(s);
        return s;
    }
    std::uint8_t saved() const { return m_saved; }
    AdapterStatus restore()
    {
        if (!m_armed)
            return st::Ok;
        m_armed = false;
        return write(m_saved);
    }

private:
    AdapterStatus write(std::uint8_t value)
    {
        return m_road == SfrRoad::C2 ? m_protocol.C2WriteSfr(m_sfr, value)
                                     : m_protocol.WriteSfr(m_sfr, value);
    }

    adapter::CBoardProtocol &m_protocol;
    const SfrRoad m_road;
    const std::uint8_t m_sfr;
    std::uint8_t m_saved = 0;
    bool m_haveSaved = false;
    bool m_armed = false;
};

} // namespace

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
    SfrOverride pageSelect(m_protocol, SfrRoad::Direct, row().sfrPageRegister);
    AdapterStatus s = pageSelect.select(std::uint8_t(page));
    if (failed(s))
        return s;
    s = m_protocol.ReadSfr(sfr, &value);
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

// ---- Flash access bracket

AdapterStatus FlashEngine::BeginFlashAccess(bool forWriting)
{
    QM_ASSERT(!m_bracketOpen, EndFlashAccess());
    m_save = BracketSave{};
    AdapterStatus s = st::Ok;
    if (isC2()) {
        if (forWriting && row().setsFlashWriteBit) {
            s = m_protocol.C2ReadSfr(0xB6, &m_save.sfrB6);
            if (!failed(s) && !(m_save.sfrB6 & 0x02)) {
                m_save.restoreB6 = true;
                s = m_protocol.C2WriteSfr(0xB6, std::uint8_t(m_save.sfrB6 | 0x02));
            }
        }
        if (!failed(s))
            s = c2PrepareVddMonitor(forWriting);
    } else {
        s = jtagBegin();
    }
    m_bracketOpen = true;
    if (failed(s)) {
        // Put back what the failed half changed, so the part is not left suspended or slowed.
        EndFlashAccess();
    }
    return s;
}

AdapterStatus FlashEngine::jtagBegin()
{
    const FlashFamilyRow r = row();
    AdapterStatus s = readSfr(r.flsclSfr, r.flsclPage, m_save.flscl);
    if (failed(s))
        return s;
    m_save.flsclSaved = true;
    if (const std::uint8_t reg = r.cacheLockSfr) {
        if (failed(s = readSfr(reg, 15, m_save.cacheLock))) {
            warnWithStatus("Failed reading Cache Lock Register.\n", s);
            return s;
        }
        m_save.cacheLockSaved = true;
        if (failed(s = writeSfr(reg, 0, 15))) {
            warnWithStatus("Failed setting Cache Lock Register.\n", s);
            return s;
        }
    }
    if (failed(s = SaveAndSetFlashClock()))
        return s;
    m_save.runState = m_host.runState();
    m_host.setRunState(runstate::CoreSuspend);
    m_save.suspended = true;
    if (failed(s = suspendCore())) {
        m_host.setRunState(runstate::Unknown);
        return s;
    }
    if (r.flashScaleByScan)
        return WriteFlsclBanked();
    return m_protocol.JtagWriteFlashScale(record().flashScale);
}

AdapterStatus FlashEngine::SaveAndSetFlashClock()
{
    const FlashFamilyRow r = row();
    AdapterStatus s = st::Ok;
    if (failed(s = readSfr(r.oscillatorSfr, r.oscillatorPage, m_save.oscillator))) {
        warnWithStatus("Failed Reading INTOSC Value.\r\n", s);
        return s;
    }
    m_save.oscillatorSaved = true;
    if (failed(s = writeSfr(r.oscillatorSfr, r.oscillatorValue, r.oscillatorPage))) {
        warnWithStatus("Failed Setting INTOSC Value.\r\n", s);
        return s;
    }
    if (r.clearsClockSelect) {
        if (failed(s = readSfr(0x97, 15, m_save.clksel))) {
            warnWithStatus("Failed Reading CLKSEL Value.\r\n", s);
            return s;
        }
        m_save.clkselSaved = true;
        if (failed(s = writeSfr(0x97, std::uint8_t(m_save.clksel & 0xF0), 15))) {
            warnWithStatus("Failed Setting CLKSEL Value.\r\n", s);
            return s;
        }
    }
    return s;
}

AdapterStatus FlashEngine::RestoreFlashClock()
{
    const FlashFamilyRow r = row();
    AdapterStatus first = st::Ok;
    auto keep = [&](AdapterStatus s, const char *message) {
        if (!failed(s))
            return;
        warnWithStatus(message, s);
        if (!failed(first))
            first = s;
    };
    if (m_save.clkselSaved)
        keep(writeSfr(0x97, m_save.clksel, 15), "Failed setting CLKSEL value.\n");
    if (m_save.oscillatorSaved)
        keep(writeSfr(r.oscillatorSfr, m_save.oscillator, r.oscillatorPage),
             "Failed setting INTOSC value.\n");
    m_save.clkselSaved = m_save.oscillatorSaved = false;
    return first;
}

AdapterStatus FlashEngine::WriteFlsclBanked()
{
    if (!row().flashScaleByScan)
        return st::Ok;
    // The flash scale register lies on SFR page 0 of this family; the page is put back.
    std::uint8_t page = 0;
    AdapterStatus s = m_protocol.JtagReadSfrByScan(0x84, &page);
    if (!failed(s))
        s = m_protocol.JtagWriteSfrByScan(0x84, 0);
    if (!failed(s))
        s = m_protocol.JtagWriteSfrByScan(0xB7, record().flashScale);
    if (!failed(s))
        s = m_protocol.JtagWriteSfrByScan(0x84, page);
    return s;
}

AdapterStatus FlashEngine::suspendCore()
{
    const AdapterStatus s = runControl(runstate::CoreSuspend);
    if (failed(s) || !row().suspendWritesDsrPort)
        return s;
    return m_protocol.JtagWriteDsrPort(0x2802);
}

AdapterStatus FlashEngine::EndFlashAccess()
{
    if (!m_bracketOpen)
        return st::Ok;
    m_bracketOpen = false;
    AdapterStatus first = st::Ok;
    auto keep = [&first](AdapterStatus s) {
        if (failed(s) && !failed(first))
            first = s;
    };
    if (isC2()) {
        if (m_save.restoreB6)
            keep(m_protocol.C2WriteSfr(0xB6, m_save.sfrB6));
        keep(c2RestoreVddMonitor());
    } else {
        keep(jtagEnd());
    }
    m_save = BracketSave{};
    return first;
}

void FlashEngine::AbandonFlashAccess()
{
    m_bracketOpen = false;
    m_save = BracketSave{};
}

AdapterStatus FlashEngine::jtagEnd()
{
    // Every saved register goes back even when an earlier one fails: the bracket closes once.
    const FlashFamilyRow r = row();
    AdapterStatus first = st::Ok;
    auto keep = [&first](AdapterStatus s, const char *message, FlashEngine *self) {
        if (!failed(s))
            return;
        if (message)
            self->warnWithStatus(message, s);
        if (!failed(first))
            first = s;
    };
    if (m_save.suspended) {
        m_host.setRunState(m_save.runState);
        const AdapterStatus s = runControl(m_save.runState);
        if (failed(s))
            m_host.setRunState(runstate::Unknown);
        keep(s, nullptr, this);
    }
    if (m_save.flsclSaved)
        keep(writeSfr(r.flsclSfr, m_save.flscl, r.flsclPage), "Failed setting FLSCL value.\n",
             this);
    keep(RestoreFlashClock(), nullptr, this);
    if (m_save.cacheLockSaved)
        keep(writeSfr(r.cacheLockSfr, m_save.cacheLock, 15),
             "Failed setting Cache Lock Register.\n", this);
    return first;
}

AdapterStatus FlashEngine::c2PrepareVddMonitor(bool forWriting)
{
    if (writeOnce())
        return st::Ok;
    const FlashFamilyRow r = row();
    AdapterStatus s = st::Ok;
    if (forWriting && r.flashWriteC9Bit.contains(record().derivativeId)) {
        if (failed(s = m_protocol.C2ReadSfr(0xC9, &m_save.sfrC9)))
            return s;
        if (!(m_save.sfrC9 & 0x10)) {
            m_save.restoreC9 = true;
            if (failed(s = m_protocol.C2WriteSfr(0xC9, std::uint8_t(m_save.sfrC9 | 0x10))))
                return s;
        }
    }
    if (r.vdd == VddGroup::None)
        return st::Ok;
    // These parts keep the VDD monitor registers on SFR page 0.
    SfrOverride page(m_protocol, SfrRoad::C2, 0xA7);
    if (r.vdd == VddGroup::Paged && failed(s = page.set(0)))
        return s;
    if (failed(s = m_protocol.C2ReadSfr(0xFF, &m_save.vddMonitor))
        || failed(s = c2ReadResetSource(r)))
        return s;
    if ((m_save.resetSource & 0x02) && !(m_save.vddMonitor & 0x80)) {
        m_save.resetSource = std::uint8_t(m_save.resetSource & ~0x02);
        if (failed(s = m_protocol.C2WriteSfr(0xEF, m_save.resetSource)))
            return s;
    }
    if (forWriting) {
        const std::uint8_t need = r.vddWriteBits;
        if ((m_save.vddMonitor & need) != need) {
            m_save.restoreVdd = true;
            if (failed(s = m_protocol.C2WriteSfr(0xFF, std::uint8_t(m_save.vddMonitor | need))))
                return s;
        }
    }
    if (!(m_save.resetSource & 0x02)) {
        m_save.restoreResetSource = true;
        if (failed(s = m_protocol.C2WriteSfr(0xEF, std::uint8_t(m_save.resetSource | 0x02))))
            return s;
    }
    return page.restore();
}

AdapterStatus FlashEngine::c2ReadResetSource(const FlashFamilyRow &r)
{
    AdapterStatus s = st::Ok;
    SfrOverride page(m_protocol, SfrRoad::C2, r.sfrPageRegister);
    if (r.vddPortPage != kNoPageSwitch && failed(s = page.set(std::uint8_t(r.vddPortPage))))
        return s;
    // Bit 4 of the port is set while the reset source is read.
    SfrOverride port(m_protocol, SfrRoad::C2, r.vddPortSfr);
    if (failed(s = port.save()) || failed(s = port.set(std::uint8_t(port.saved() | 0x10)))
        || failed(s = m_protocol.C2ReadSfr(0xEF, &m_save.resetSource))
        || failed(s = port.restore()))
        return s;
    return page.restore();
}

AdapterStatus FlashEngine::c2RestoreVddMonitor()
{
    if (writeOnce())
        return st::Ok;
    const FlashFamilyRow r = row();
    AdapterStatus s = st::Ok;
    if (r.vdd != VddGroup::None) {
        SfrOverride page(m_protocol, SfrRoad::C2, 0xA7);
        if (r.vdd == VddGroup::Paged && failed(s = page.set(0)))
            return s;
        if (m_save.restoreResetSource
            && failed(s = m_protocol.C2WriteSfr(0xEF, m_save.resetSource)))
            return s;
        if (m_save.restoreVdd && failed(s = m_protocol.C2WriteSfr(0xFF, m_save.vddMonitor)))
            return s;
        if (failed(s = page.restore()))
            return s;
    }
    if (m_save.restoreC9) {
        m_save.restoreC9 = false;
        s = m_protocol.C2WriteSfr(0xC9, m_save.sfrC9);
    }
    return s;
}

// ---- Scratch switch

AdapterStatus FlashEngine::SetScratchAccess(bool on)
{
    const std::uint16_t page = row().psctlPage;
    if (page == kNoPsctl)
        return st::Ok;
    AdapterStatus s = readSfr(kPsctl, page, m_psctlShadow);
    if (failed(s))
        return s;
    m_psctlShadow = on ? std::uint8_t(m_psctlShadow | 0x04) : std::uint8_t(m_psctlShadow & ~0x04);
    s = writeSfr(kPsctl, m_psctlShadow, page);
    if (failed(s))
        warnWithStatus("Failed setting PSCTL value for Scratch Access.\n", s);
    return s;
}

AdapterStatus FlashEngine::RestorePsctl()
{
    const std::uint16_t page = row().psctlPage;
    if (page == kNoPsctl)
        return st::Ok;
    const AdapterStatus s = writeSfr(kPsctl, m_psctlShadow, page);
    if (failed(s))
        warnWithStatus("Failed restoring PSCTL value.\n", s);
    return s;
}

void FlashEngine::LoadScratchImage(std::uint32_t count, std::uint32_t address,
                                   const std::uint8_t *data)
{
    // A byte the user edited keeps its pending value until it is written.
    devices::DeviceState &state = m_device.state();
    for (std::uint32_t i = 0; i < count && address + i < state.scratchImage.size(); ++i) {
        if (!state.scratchEdited[address + i])
            state.scratchImage[address + i] = data[i];
    }
}

// ---- Reads and lock bytes

AdapterStatus FlashEngine::ReadFlashBlock(std::uint32_t count, std::uint32_t address,
                                          std::uint8_t *buffer, bool scratch, bool updateImage,
                                          std::uint8_t *statusOut)
{
    AdapterStatus s = SetScratchAccess(scratch);
    if (failed(s)) {
        warnWithStatus("SFLE Configuration error.", s);
        return s;
    }
    if (failed(s = BeginFlashAccess(false))) {
        warnWithStatus("Flash Initialization error.", s);
        return s;
    }
    std::uint8_t statusByte = wire::StatusDone;
    if (!isC2()
        && failed(s = m_protocol.JtagSetFlashAddress(address & 0xFFFF, record().addressWidth))) {
        warnWithStatus("Flash read failed.\n(Could not set address pointer.)\n", s);
    } else if (!isC2() && failed(s = m_protocol.JtagWriteFlashControl(kFlashControlRead))) {
        warnWithStatus("Failed setting Flash Control State Read Block.\n", s);
    } else {
        s = m_protocol.ReadCode(count, buffer, address, &statusByte);
        if (statusOut)
            *statusOut = statusByte;
        const std::uint32_t block = row().topBlock;
        if (!failed(s) && block && count != 1 && address <= block && address + count > block) {
            // These parts answer the last eight bytes of their flash reliably only when that
            // block is read by itself.
            std::uint8_t top[8] = {};
            s = m_protocol.ReadCode(8, top, block, &statusByte);
            if (!failed(s)) {
                for (std::uint32_t i = 0; i < 8 && block + i < address + count; ++i)
                    buffer[block + i - address] = top[i];
            }
        }
        if (failed(s) && adapter::isNotConnectedCode(s)) {
            // The link is gone: say nothing more, but close what this read opened.
            EndFlashAccess();
            return s;
        }
        if (failed(s)) {
            // A locked part answers status 3; the caller decides from the status byte.
            if (statusByte != wire::StatusFlashFailure)
                warnWithStatus("Flash read failed.\n", s);
        } else if (updateImage) {
            if (scratch)
                LoadScratchImage(count, address, buffer);
            else
                m_image.StoreEditedCodeBytes(count, address, buffer, false);
        }
    }
    auto keep = [&s](AdapterStatus next) {
        if (!failed(s) && failed(next))
            s = next;
    };
    if (!isC2()) {
        const AdapterStatus c = m_protocol.JtagWriteFlashControl(kFlashControlIdle);
        if (failed(c))
            warnWithStatus("Failed setting Flash Control State to write/read ignore.\n", c);
        keep(c);
    }
    const AdapterStatus e = EndFlashAccess();
    if (failed(e))
        warnWithStatus("Failed Post Flash Access processing.\n", e);
    keep(e);
    const AdapterStatus p = RestorePsctl();
    if (failed(p))
        warnWithStatus("SFLE Configuration error.", p);
    keep(p);
    return s;
}

AdapterStatus FlashEngine::probeLocked(std::uint32_t address, bool &locked)
{
    std::uint8_t byte = 0, statusByte = 0;
    const AdapterStatus s = ReadFlashBlock(1, address, &byte, false, false, &statusByte);
    locked = statusByte == wire::StatusFlashFailure;
    if (failed(s) && !locked)
        return s;
    return st::Ok;
}

AdapterStatus FlashEngine::lockFromSfr(std::uint8_t &value, std::uint8_t sfr, std::uint8_t pageReg,
                                       std::uint8_t page)
{
    if (pageReg == 0)
        return m_protocol.ReadSfr(sfr, &value);
    SfrOverride pageSelect(m_protocol, SfrRoad::Direct, pageReg);
    AdapterStatus s = pageSelect.set(page);
    if (failed(s))
        return s;
    s = m_protocol.ReadSfr(sfr, &value);
    return firstFailure(s, pageSelect.restore());
}

AdapterStatus FlashEngine::ReadLockByte(std::uint32_t address, std::uint8_t &value,
                                        bool updateImage)
{
    const FlashFamilyRow r = row();
    auto plain = [&] { return ReadFlashBlock(1, address, &value, false, updateImage); };
    switch (r.lockSource) {
    case LockSource::Fixed: value = 0xFF; return st::Ok;
    case LockSource::Plain: return plain();
    case LockSource::Family50:
    case LockSource::LockSfr: {
        const bool readLock = address == record().readLockAddress;
        const std::uint32_t probeAt
            = r.lockSource == LockSource::Family50 && !readLock ? 0xFB80 : 0;
        bool locked = false;
        AdapterStatus s = probeLocked(probeAt, locked);
        if (failed(s))
            return s;
        if (!locked || (r.lockSource == LockSource::Family50 && !readLock))
            return plain();
        std::uint8_t v = 0;
        if (failed(s = lockFromSfr(v, r.lockSfr, r.lockPageRegister, r.lockPage)))
            return s;
        if (r.lockComplemented)
            v = std::uint8_t(~v);
        else if (r.lockImageFallback && v == 0xFF && m_image.at(record().readLockAddress) != 0xFF)
            v = m_image.at(record().readLockAddress);
        value = v;
        if (record().readLockAddress < kCodeImageSize)
            m_image.data()[record().readLockAddress] = v;
        return st::Ok;
    }
    }
    return plain();
}

AdapterStatus FlashEngine::IsDeviceLocked(bool &locked)
{
    std::uint8_t w = 0xFF, r = 0xFF;
    AdapterStatus s = ReadLockByte(record().writeLockAddress, w, false);
    if (failed(s))
        return s;
    if (record().readLockAddress != record().writeLockAddress
        && failed(s = ReadLockByte(record().readLockAddress, r, false)))
        return s;
    locked = w != 0xFF || r != 0xFF;
    return st::Ok;
}

AdapterStatus FlashEngine::LoadPageFromTarget(std::uint32_t page)
{
    const std::uint32_t address = m_image.PageAddress(page);
    // The remainder page is shorter than a page; nothing is read past the code or the image.
    const std::uint32_t end = std::min(record().codeSize, kCodeImageSize);
    const std::uint32_t size = std::min(m_image.PageSizeOf(page), end - std::min(address, end));
    if (size == 0)
        return st::Ok;
    bool connectedHere = false;
    AdapterStatus s = st::Ok;
    if (!m_link.connected) {
        if (failed(s = m_host.connectTarget())) {
            m_link.connected = 0;
            return s;
        }
        connectedHere = true;
    }
    if (failed(s = BeginFlashAccess(false))) {
        warnWithStatus("Flash Initialization error.", s);
        return s;
    }
    std::uint8_t statusByte = 0;
    if (!isC2() && failed(s = m_protocol.JtagSetFlashAddress(address, record().addressWidth))) {
        warnWithStatus("Flash read failure.\n(Could not set address pointer.)\n", s);
    } else if (!isC2() && failed(s = m_protocol.JtagWriteFlashControl(kFlashControlRead))) {
        warnWithStatus("Failed setting Flash Control State Read Block.\n", s);
    } else if (failed(
                   s = m_protocol.ReadCode(size, m_image.data() + address, address, &statusByte))) {
        const std::string text = "Flash read failure.\n" + adapter::GetErrorText(s);
        if (s == st::NoResponse)
            platform::ShowError(text);
        else
            platform::ShowWarning(text);
    } else if (!isC2() && failed(s = m_protocol.JtagWriteFlashControl(kFlashControlIdle))) {
        warnWithStatus("Failed setting Flash Control State to write/read ignore.\n", s);
    }
    const AdapterStatus e = EndFlashAccess();
    if (!failed(s) && failed(e)) {
        warnWithStatus("Failed Post Flash Access processing.\n", e);
        s = e;
    }
    if (!failed(s) && connectedHere)
        m_host.disconnect();
    return s;
}

// ---- Cache save and restore

AdapterStatus FlashEngine::cacheByteRead(std::uint8_t &value)
{
    const FlashFamilyRow r = row();
    // Control value 6 shows the cache byte in the data register.
    SfrOverride control(m_protocol, SfrRoad::Direct, r.cacheReadControlSfr);
    AdapterStatus s = control.set(6);
    if (failed(s) || failed(s = m_protocol.ReadSfr(r.cacheDataSfr, &value)))
        return s;
    return control.restore();
}

bool FlashEngine::hasFlashCache() const
{
    const FlashFamilyRow r = row();
    return r.cache != CacheKind::None && !r.noCache.contains(record().derivativeId);
}

AdapterStatus FlashEngine::SaveFlashCacheState()
{
    const FlashFamilyRow r = row();
    if (!hasFlashCache())
        return st::Ok;
    if (r.cache == CacheKind::CoreCache)
        return saveCoreCache();
    const std::uint8_t control = r.cacheControlSfr;
    AdapterStatus s = readSfr(control, 0, m_cacheControl);
    if (failed(s)
        || failed(s = writeSfr(control, std::uint8_t(m_cacheControl | 1), r.cacheEnablePage)))
        return s;
    return cacheByteRead(m_cacheByte);
}

AdapterStatus FlashEngine::RestoreFlashCacheState()
{
    const FlashFamilyRow r = row();
    if (r.cache == CacheKind::CoreCache)
        return restoreCoreCache();
    if (r.cache != CacheKind::CacheByte || !hasFlashCache())
        return st::Ok;
    std::uint8_t lock = 0xFF;
    AdapterStatus s = ReadLockByte(record().writeLockAddress, lock, false);
    if (failed(s))
        return s;
    const std::uint32_t b = record().reservedStart - 2 * record().flashPageSize;
    const bool blocked = r.cacheLockedBy != kNoLockValue ? lock == r.cacheLockedBy
                                                         : m_image.IsWriteProtected(lock, b);
    if (blocked)
        return flashstatus::FlashLocked;
    std::uint8_t now = 0;
    if (failed(s = c2PrepareVddMonitor(true)))
        return s;
    if (r.cacheByteRewritten && !RawFlashWrite(b, 1, &m_cacheByte))
        s = flashstatus::UnableToWrite;
    const AdapterStatus v = c2RestoreVddMonitor();
    if (!failed(s))
        s = v;
    if (!failed(s))
        s = cacheByteRead(now);
    const AdapterStatus back = writeSfr(r.cacheControlSfr, m_cacheControl, 0);
    if (failed(s))
        return s;
    if (now != m_cacheByte)
        return st::FlashFailure;
    return back;
}

AdapterStatus FlashEngine::ReadJtagRegC3(std::uint16_t &value)
{
    std::uint32_t v = 0;
    const AdapterStatus s = m_protocol.JtagReadIndirect(0xC3, 16, &v);
    if (!failed(s))
        value = std::uint16_t(v);
    return s;
}

// The core cache's control register is on page 15, reached through the paged SFR access or
// over the C2 SFR commands with page 15 selected in 0xA7. Saving sets bit 0, restoring writes
// the saved byte back.
AdapterStatus FlashEngine::coreCacheControl(bool save)
{
    const FlashFamilyRow r = row();
    const std::uint8_t control = r.cacheControlSfr;
    if (!r.coreCacheControlOverC2) {
        if (!save)
            return writeSfr(control, m_cacheControl, 15);
        const AdapterStatus s = readSfr(control, 15, m_cacheControl);
        return failed(s) ? s : writeSfr(control, std::uint8_t(m_cacheControl | 1), 15);
    }
    SfrOverride page(m_protocol, SfrRoad::C2, 0xA7);
    AdapterStatus s = page.set(15);
    if (failed(s))
        return s;
    if (save) {
        s = m_protocol.C2ReadSfr(control, &m_cacheControl);
        if (!failed(s))
            s = m_protocol.C2WriteSfr(control, std::uint8_t(m_cacheControl | 1));
    } else {
        s = m_protocol.C2WriteSfr(control, m_cacheControl);
    }
    return firstFailure(s, page.restore());
}

AdapterStatus FlashEngine::coreCacheRead(std::array<std::uint8_t, 4> &bytes)
{
    if (isC2()) {
        SfrOverride page(m_protocol, SfrRoad::C2, 0xA7);
        AdapterStatus s = page.set(1);
        if (failed(s) || failed(s = m_protocol.C2WriteSfr(0xAD, 0x4A)))
            return s;
        for (std::uint8_t &b : bytes) {
            if (failed(s = m_protocol.C2ReadSfr(0xAC, &b)))
                return s;
        }
        return page.restore();
    }
    AdapterStatus s = st::Ok;
    for (int half = 0; half < 2; ++half) {
        std::uint16_t word = 0;
        if (failed(s = ReadJtagRegC3(word)))
            return s;
        bytes[half * 2] = std::uint8_t(word);
        bytes[half * 2 + 1] = std::uint8_t(word >> 8);
    }
    return s;
}

AdapterStatus FlashEngine::saveCoreCache()
{
    AdapterStatus s = coreCacheControl(true);
    if (failed(s) && !row().coreCacheControlOverC2)
        return s;
    // The cache is read with the core suspended.
    const std::uint8_t before = m_host.runState();
    m_host.setRunState(runstate::CoreSuspend);
    if (failed(s = suspendCore())) {
        warnWithStatus("Failed suspending core.\n", s);
        m_host.setRunState(runstate::Unknown);
        return s;
    }
    AdapterStatus read = st::Ok;
    if (!isC2() && failed(read = m_protocol.JtagWriteIndirect(0xC2, 7, 0x47)))
        warnWithStatus("Failed Setting JTAG Address\r\n", read);
    if (!failed(read))
        read = coreCacheRead(m_cacheBytes);
    // A failed read still puts the core back as it was.
    m_host.setRunState(before);
    s = runControl(before);
    if (failed(s)) {
        warnWithStatus("Failed setting core state.\n", s);
        m_host.setRunState(runstate::Unknown);
        return s;
    }
    return failed(read) ? read : s;
}

AdapterStatus FlashEngine::restoreCoreCache()
{
    if (!(m_cacheControl & 1))
        return st::Ok;
    AdapterStatus s = coreCacheControl(false);
    if (failed(s))
        return s;
    std::uint8_t lock = 0xFF;
    if (failed(s = ReadLockByte(record().writeLockAddress, lock, false)))
        return s;
    if (failed(s = BeginFlashAccess(true)))
        return s;
    // Every way out below closes the bracket opened here.
    auto close = [this](AdapterStatus result) {
        const AdapterStatus e = EndFlashAccess();
        return failed(result) ? result : e;
    };
    if (lock == 0)
        return close(st::FlashFailure);
    int n = 0;
    while (!(lock & (1u << n)))
        ++n;
    // The first three cache bytes are written back through an unlocked sector.
    if (!RawFlashWrite(std::uint32_t(n) * record().lockSectorSize, 3, m_cacheBytes.data()))
        return close(st::FlashFailure);
    if (failed(s = m_protocol.JtagWriteIndirect(0xC2, 7, 0x47))) {
        warnWithStatus("Failed Setting JTAG Address\n", s);
        return close(s);
    }
    std::array<std::uint8_t, 4> now{};
    if (failed(s = coreCacheRead(now)))
        return close(s);
    if (!std::equal(now.begin(), now.begin() + 3, m_cacheBytes.begin()))
        return close(st::FlashFailure);
    return close(st::Ok);
}

int FlashEngine::RawFlashWrite(std::uint32_t address, std::uint32_t count, const std::uint8_t *data)
{
    m_flashBusy = true;
    AdapterStatus s = m_protocol.JtagWriteFlashControl(kFlashControlWrite);
    if (!failed(s) && !m_image.isReserved(address)) {
        if (isC2()) {
            s = m_protocol.C2WriteProgramBlock(count, address, data);
        } else {
            for (std::uint32_t i = 0; i < count && !failed(s); ++i) {
                s = m_protocol.JtagSetFlashAddress(address + i, record().addressWidth);
                if (!failed(s))
                    s = m_protocol.JtagWriteFlashData(data[i]);
            }
            if (s == st::FlashFailure)
                platform::ShowWarning(platform::format(
                    "Failed writing the Flash\r\nFailed in Flash Sector %04XH\r\nPossible "
                    "locked sector.\r\n",
                    address));
        }
    }
    if (!failed(s))
        s = m_protocol.JtagWriteFlashControl(kFlashControlIdle);
    m_flashBusy = false;
    return failed(s) ? 0 : 1;
}

// ---- Page primitives

std::uint8_t FlashEngine::C2PageNumber(std::uint32_t address) const
{
    const std::uint32_t smallPages = row().smallPageStart;
    if (smallPages && address >= smallPages)
        return std::uint8_t(address / 16);
    const std::uint32_t pageSize = record().flashPageSize;
    if (pageSize == 0 || address < pageSize)
        return 0;
    return std::uint8_t(address / pageSize);
}

AdapterStatus FlashEngine::ErasePage(std::uint32_t address)
{
    if (writeOnce())
        return st::Ok;
    if (isC2()) {
        if (!row().erasesPages)
            return st::Ok;
        const std::uint8_t page = C2PageNumber(address);
        const std::uint8_t bankSfr = codeBankSfr();
        if (bankSfr == 0)
            return m_protocol.C2ErasePage(page);
        SfrOverride bank(m_protocol, SfrRoad::C2, bankSfr);
        std::uint32_t a = address;
        AdapterStatus s = bank.hold();
        if (failed(s) || failed(s = m_protocol.C2SelectCodeBank(bankSfr, &a)))
            return s;
        s = m_protocol.C2ErasePage(page);
        return firstFailure(s, bank.restore());
    }
    AdapterStatus s = m_protocol.JtagWriteFlashControl(kFlashControlErase);
    if (failed(s) || failed(s = m_protocol.JtagSetFlashAddress(address, record().addressWidth))
        || failed(s = m_protocol.JtagWriteFlashData(kJtagEraseKey))
        || failed(s = m_protocol.JtagWriteFlashControl(kFlashControlErasePoll)))
        return s;
    std::uint8_t v = 0;
    if (failed(s = m_protocol.JtagReadFlashData(&v)))
        return s;
    return m_protocol.JtagReadFlashData(&v);
}

PageWrite FlashEngine::WriteFlashPage(std::uint32_t address, std::uint32_t count,
                                      DownloadProgress *progress, bool inlineVerify,
                                      const std::uint8_t *source)
{
    m_flashBusy = true;
    struct BusyGuard
    {
        bool &flag;
        ~BusyGuard() { flag = false; }
    } guard{m_flashBusy};
    count = std::min(count, kCodeImageSize - std::min(address, kCodeImageSize));
    const std::uint8_t *image = source ? source : m_image.data();
    PageWrite result = PageWrite::Written;

    AdapterStatus s = m_protocol.JtagWriteFlashControl(kFlashControlWrite);
    if (failed(s)) {
        platform::ShowWarning("Flash Control State error.");
        return PageWrite::Failed;
    }
    if (failed(s = m_protocol.JtagSetFlashAddress(address, record().addressWidth))) {
        platform::ShowWarning("Flash Addressing error.");
        m_protocol.JtagWriteFlashControl(kFlashControlIdle);
        return PageWrite::Failed;
    }
    if (!m_image.isReserved(address)) {
        if (m_host.adapterSynchronised()) {
            const std::uint32_t chunk = m_link.isUsb() ? count : kSerialPageChunk;
            std::uint32_t from = address, to = address + count;
            if (isC2() && writeOnce() && m_image.lockWritten()
                && address >= record().reservedStart) {
                from = record().writeLockAddress;
                to = from + 1;
            }
            for (std::uint32_t a = from; a < to && !failed(s); a += chunk) {
                const std::uint32_t n = std::min(chunk, to - a);
                s = isC2() ? m_protocol.C2WriteProgramBlock(n, a, image + a)
                           : m_protocol.JtagWriteBlock(n, image + a);
                if (s == st::FlashFailure)
                    platform::ShowWarning(platform::format(
                        "Failed writing flash sector at address %04XH\r\nPossible locked "
                        "sector.\r\n",
                        a));
                else if (failed(s))
                    platform::ShowWarning("Flash Write Command failed.");
            }
        } else {
            for (std::uint32_t i = 0; i < count && !failed(s); ++i)
                s = m_protocol.JtagWriteFlashData(image[address + i]);
            if (s == st::FlashFailure)
                platform::ShowWarning(platform::format(
                    "Failed writing the Flash\r\nFailed in Flash Sector %04XH\r\nPossible "
                    "locked sector.\r\n",
                    address));
            else if (failed(s))
                platform::ShowWarning("Flash Write Command Failure!");
        }
        if (failed(s)) {
            m_protocol.JtagWriteFlashControl(kFlashControlIdle);
            return PageWrite::Failed;
        }
        if (progress && progress->checkCancelled()) {
            result = PageWrite::Cancelled;
        } else if (inlineVerify && !m_image.lockWritten()) {
            int ok = 0;
            // The page CRC commands cover code flash only: another source is read back.
            if (source)
                ok = ReadBackVerify(count, address, image + address, true);
            else if (m_host.adapterSynchronised() && isC2() && !codeBankSfr())
                ok = C2CrcVerify(count, address, image + address, true, nullptr);
            else if (m_host.adapterSynchronised())
                ok = BankedCrcVerify(count, address, image + address, true, true);
            else
                ok = ReadBackVerify(count, address, image + address, true);
            if (!ok) {
                result = PageWrite::Mismatch;
                if (!m_logActive
                    && !okAnswer("Flash block verify failed!\n\r Continue "
                                 "verification?"))
                    result = PageWrite::Cancelled;
            }
        }
    }
    if (result == PageWrite::Cancelled)
        showNotice(kDownloadCancelledBox);
    if (failed(s = m_protocol.JtagWriteFlashControl(kFlashControlIdle))) {
        platform::ShowWarning("Flash Control State Error!");
        return PageWrite::Failed;
    }
    return result;
}

VerifyResult FlashEngine::VerifyFlashPage(std::uint32_t address, std::uint32_t count,
                                          DownloadProgress *progress, bool interactive,
                                          AdapterStatus *statusOut)
{
    m_flashBusy = true;
    VerifyResult result = VerifyResult::Match;
    count = std::min(count, kCodeImageSize - std::min(address, kCodeImageSize));
    const std::uint8_t *expected = m_image.data() + address;
    if (m_image.isReserved(address)) {
        result = VerifyResult::Match;
    } else if (progress && progress->checkCancelled()) {
        result = VerifyResult::Cancelled;
    } else {
        int ok = 0;
        if (m_host.adapterSynchronised() && isC2() && !codeBankSfr())
            ok = C2CrcVerify(count, address, expected, interactive, statusOut);
        else if (m_host.adapterSynchronised())
            ok = BankedCrcVerify(count, address, expected, false, interactive);
        else
            ok = ReadBackVerify(count, address, expected, interactive);
        if (!ok) {
            result = VerifyResult::Mismatch;
            if (!m_logActive
                && (!interactive
                    || !okAnswer("Flash block verify failed!\n\r Continue verification?")))
                result = VerifyResult::Cancelled;
        }
    }
    if (result == VerifyResult::Cancelled && interactive)
        showNotice("Flash Verify Cancelled!");
    m_flashBusy = false;
    return result;
}

void FlashEngine::logMismatch(std::uint32_t address, std::uint8_t expected, std::uint8_t read)
{
    m_log << platform::format("  %04X    %s    %s\n", address, binary8(expected), binary8(read));
}

int FlashEngine::ReadBackVerify(std::uint32_t count, std::uint32_t address,
                                const std::uint8_t *expected, bool interactive)
{
    (void)interactive; // mismatches are asked about either way, unless logged
    std::uint8_t savedControl = 0;
    if (!isC2() && failed(m_protocol.JtagReadFlashControl(&savedControl))) {
        platform::ShowWarning("Flash Control State Error!");
        return 0;
    }
    if (!isC2() && failed(m_protocol.JtagSetFlashAddress(address, record().addressWidth))) {
        platform::ShowWarning("Flash Addressing Error!");
        return 0;
    }
    if (!isC2() && failed(m_protocol.JtagWriteFlashControl(kFlashControlRead))) {
        platform::ShowWarning("Flash Control State Error!");
        return 0;
    }
    int result = 1;
    bool stop = false;
    std::vector<std::uint8_t> buffer(kReadBackBuffer);
    for (std::uint32_t done = 0; done < count && !stop; done += kReadBackBuffer) {
        const std::uint32_t n = std::min(kReadBackBuffer, count - done);
        std::uint8_t statusByte = 0;
        const AdapterStatus s = m_protocol.ReadCode(n, buffer.data(), address + done, &statusByte);
        if (s == st::FlashFailure) {
            platform::ShowWarning(platform::format(
                "Flash Read Failure in block starting at %04XH\r\nPossible locked sector.\r\n",
                address + done));
            return 0;
        }
        if (failed(s)) {
            platform::ShowWarning("Flash Read Command Failure!");
            return 0;
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            if (buffer[i] == expected[done + i])
                continue;
            result = 0;
            const std::uint32_t a = address + done + i;
            if (m_logActive) {
                logMismatch(a, expected[done + i], buffer[i]);
            } else if (!okAnswer(platform::format("Flash verify failed at address %04X, "
                                                  "read:%02X, expected:%02X\n\r Continue "
                                                  "verification?",
                                                  a, buffer[i], expected[done + i]))) {
                stop = true;
                break;
            }
        }
    }
    if (!isC2() && failed(m_protocol.JtagWriteFlashControl(savedControl))) {
        platform::ShowWarning("Flash Control State Error!");
        return 0;
    }
    return result;
}

int FlashEngine::C2CrcVerify(std::uint32_t count, std::uint32_t address,
                             const std::uint8_t *expected, bool interactive,
                             AdapterStatus *statusOut)
{
    const FlashFamilyRow r = row();
    if (r.crc == CrcKind::None || count == 1)
        return 1;
    if (r.crc == CrcKind::ReadBack || (r.readBackCount && count == r.readBackCount))
        return ReadBackVerify(count, address, expected, interactive);
    const bool otp = r.crc == CrcKind::PageCrc16OrOtp && writeOnce();
    const std::uint32_t block = r.crcBlockSize;
    const std::uint32_t blocks = count / block + (count % block ? 1 : 0);
    std::vector<std::uint8_t> bytes(block);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::uint32_t start = address + b * block;
        // A last partial block is checked over a whole block of the image, never past it.
        for (std::uint32_t i = 0; i < block; ++i) {
            const std::uint32_t offset = b * block + i;
            bytes[i] = offset < count ? expected[offset] : m_image.at(start + i);
        }
        std::uint8_t page = std::uint8_t(start / block);
        page = std::uint8_t(page << r.pageNumberShift);
        const AdapterStatus s = otp ? OtpCrcVerify(start, Crc16(bytes.data(), block), interactive)
            : r.crc == CrcKind::CrcEngine
            ? CrcEngineVerify(page, Crc16(bytes.data(), block), interactive)
            : r.crc == CrcKind::PageCrc32
            ? m_protocol.C2CheckPageCrc32(page, Crc32(bytes.data(), block), interactive)
            : m_protocol.C2CheckPageCrc(page, Crc16(bytes.data(), block), interactive);
        if (failed(s)) {
            if (statusOut)
                *statusOut = s;
            return 0;
        }
    }
    return 1;
}

AdapterStatus FlashEngine::CrcEngineVerify(std::uint8_t page, std::uint16_t crc, bool interactive)
{
    using Clock = std::chrono::steady_clock;
    const CrcEngineRegs e = row().crcEngine;
    const CrcEngineRegs::Done doneWhen
        = e.startBitDone.contains(record().derivativeId) ? CrcEngineRegs::StartBit6Sets : e.done;
    const bool viaDebugRegister = e.enabledThroughDebugRegister;
    std::uint8_t savedControl = 0, reg2 = 0, v = 0;
    SfrOverride a7(m_protocol, SfrRoad::Direct, 0xA7);
    AdapterStatus s = a7.hold();
    if (failed(s))
        return s;
    auto step = [&s](AdapterStatus next) {
        if (!failed(s))
            s = next;
        return !failed(s);
    };
    if (viaDebugRegister) {
        step(m_protocol.C2ReadSfr(2, &reg2));
        step(m_protocol.C2WriteSfr(2, std::uint8_t(reg2 | 0x20)));
        step(m_protocol.C2WriteSfr(0xB4, 5));
        step(m_protocol.C2ReadSfr(0xB4, &v));
    }
    step(readSfr(e.control, e.page, savedControl));
    step(writeSfr(e.control, e.init, e.page));
    step(writeSfr(e.count, e.countValue, e.countPage));
    if (e.readsStartFirst)
        step(readSfr(e.start, e.countPage, v));
    step(writeSfr(e.start, std::uint8_t(e.startFlag ? page | 0x80 : page), e.countPage));
    if (e.startFlag)
        step(writeSfr(e.control, e.init, e.page));
    bool done = false;
    const auto t0 = Clock::now();
    // The engine needs well under a second for a block.
    while (!failed(s) && !done && Clock::now() - t0 < std::chrono::milliseconds(1000)) {
        switch (doneWhen) {
        case CrcEngineRegs::AddressBit4Clears:
            done = step(m_protocol.C2ReadAddressRegister(&v)) && !(v & 0x10);
            break;
        case CrcEngineRegs::StartBit6Sets:
            done = step(readSfr(e.start, e.countPage, v)) && (v & 0x40);
            break;
        case CrcEngineRegs::CountBit7Sets:
            done = step(readSfr(e.count, e.countPage, v)) && (v & 0x80);
            break;
        case CrcEngineRegs::ControlBit7Sets:
            done = step(readSfr(e.control, e.page, v)) && (v & 0x80);
            break;
        }
    }
    if (e.clear == CrcEngineRegs::ClearControl)
        step(writeSfr(e.control, 0, e.page));
    else if (e.clear == CrcEngineRegs::ClearStart)
        step(writeSfr(e.start, 0, e.countPage));
    AdapterStatus result = st::Ok;
    if (!done || failed(s)) {
        if (interactive)
            platform::ShowWarning("CRC Engine timed out.\n");
        result = st::CrcMismatch;
    } else {
        std::uint8_t low = 0, high = 0;
        step(readSfr(e.result, e.page, low));
        step(writeSfr(e.control, e.readHigh, e.page));
        step(readSfr(e.result, e.page, high));
        const std::uint16_t got = std::uint16_t(high << 8 | low);
        if (failed(s) || got != crc) {
            if (interactive && !failed(s))
                platform::ShowWarning(platform::format("CRC Comparison Failure on Page %d!\n"
                                                       "Calculated CRC = %04X\nReturned CRC = "
                                                       "%04X\n",
                                                       page & 0xFF, crc, got));
            result = st::CrcMismatch;
        } else {
            result = writeSfr(e.control, savedControl, e.page);
        }
    }
    if (viaDebugRegister)
        m_protocol.C2WriteSfr(2, std::uint8_t(reg2 & ~0x24));
    return firstFailure(result, a7.restore());
}

AdapterStatus FlashEngine::OtpCrcVerify(std::uint32_t address, std::uint16_t crc, bool interactive)
{
    using Clock = std::chrono::steady_clock;
    const FlashFamilyRow r = row();
    const bool newer = r.otpCrcStartedThroughDebugRegister;
    const std::uint16_t page = r.otpCrcPage;
    const std::uint8_t extraLow = newer ? 0xA2 : 0xAB, extraHigh = newer ? 0xA3 : 0xAC;
    AdapterStatus s = st::Ok;
    auto step = [&s](AdapterStatus next) {
        if (!failed(s))
            s = next;
        return !failed(s);
    };
    if (newer) {
        step(m_protocol.C2WriteSfr(0xDF, 0x40));
        step(m_protocol.C2WriteSfr(0xDF, 0));
        step(m_protocol.C2WriteSfr(2, 2));
        step(m_protocol.C2WriteSfr(2, 4));
    }
    step(writeSfr(0xA9, std::uint8_t(address >> 8), page));
    std::uint8_t v = 0x80;
    const auto t0 = Clock::now();
    // The unit needs well under a second for a block.
    while (!failed(s) && (v & 0x80) && Clock::now() - t0 < std::chrono::milliseconds(1000))
        step(m_protocol.C2ReadAddressRegister(&v));
    auto finish = [&](AdapterStatus result) {
        if (newer)
            m_protocol.C2WriteSfr(2, 1);
        return result;
    };
    if (failed(s))
        return finish(s);
    if (v & 0x80)
        return finish(st::CrcMismatch);
    std::uint8_t low = 0, high = 0;
    if (failed(readSfr(0xA9, page, low)) || failed(readSfr(0xAA, page, high))) {
        platform::ShowWarning("CRC operation failed.");
        return finish(st::CrcMismatch);
    }
    readSfr(extraLow, page, v);
    readSfr(extraHigh, page, v);
    const std::uint16_t got = std::uint16_t(high << 8 | low);
    if (got != crc) {
        if (interactive)
            platform::ShowWarning(platform::format("CRC Comparison Failure on Address %d!\n"
                                                   "Calculated CRC = %04X\nReturned CRC = %04X\n",
                                                   address, crc, got));
        return finish(st::CrcMismatch);
    }
    return finish(st::Ok);
}

int FlashEngine::BankedCrcVerify(std::uint32_t count, std::uint32_t address,
                                 const std::uint8_t *expected, bool aroundFlashAccess,
                                 bool interactive)
{
    const std::uint8_t bankSfr = codeBankSfr();
    if (isC2() && !bankSfr)
        return 1;
    const std::uint8_t jtagBankSfr = row().jtagBankSfr;
    if (jtagBankSfr && address >= 0x8000) {
        // The upper banks show through the 0x8000 window: select the bank first, halted.
        const std::uint8_t bank = std::uint8_t((address >> 15) << 4);
        std::uint8_t v = 0;
        AdapterStatus s = runControl(1);
        if (!failed(s))
            s = m_protocol.WriteSfr(jtagBankSfr, bank);
        if (!failed(s))
            s = m_protocol.ReadSfr(jtagBankSfr, &v);
        const std::uint8_t now = m_host.runState();
        if (!failed(s))
            s = now == runstate::CoreSuspend ? suspendCore() : runControl(now);
        if (failed(s) || (v & bank) != bank)
            return 0;
        address = (address & 0x7FFF) + 0x8000;
    }
    if (aroundFlashAccess && failed(EndFlashAccess()))
        return 0;
    int result = 1;
    if (isC2()) {
        SfrOverride bank(m_protocol, SfrRoad::C2, bankSfr);
        std::uint32_t a = address;
        if (failed(bank.hold()) || failed(m_protocol.C2SelectCodeBank(bankSfr, &a)))
            result = 0;
        else
            result = C2CrcVerify(count, a, expected, interactive, nullptr);
        if (failed(bank.restore()))
            result = 0;
    } else {
        std::vector<std::uint8_t> bytes(256);
        for (std::uint32_t done = 0; done < count && result; done += 256) {
            for (std::uint32_t i = 0; i < 256; ++i)
                bytes[i] = done + i < count ? expected[done + i] : m_image.at(address + done + i);
            const std::uint32_t a = address + done;
            if (failed(m_protocol.JtagCheckPageCrc(std::uint8_t(a / 256), Crc16(bytes.data(), 256),
                                                   interactive)))
                result = 0;
        }
    }
    if (aroundFlashAccess && failed(BeginFlashAccess(true)))
        return 0;
    return result;
}

// ---- Results log

bool FlashEngine::OpenResultsLog(const std::string &path)
{
    if (m_logActive)
        return true;
    m_log.open(path, std::ios::out | std::ios::trunc);
    if (!m_log.is_open()) {
        platform::ShowWarning(platform::format("Could not open the results log '%s'.\n"
                                               "Verification mismatches will be asked about.",
                                               path));
        m_log.clear();
        return false;
    }
    m_logActive = true;
    return true;
}

void FlashEngine::CloseResultsLog()
{
    if (m_log.is_open())
        m_log.close();
    m_logActive = false;
}

// ---- Download

std::uint32_t FlashEngine::RoundRemainder(std::uint32_t remainder, std::uint16_t family)
{
    const std::uint32_t unit = flashFamily(family).remainderUnit;
    if (unit > 1 && remainder % unit)
        remainder += unit - remainder % unit;
    return remainder;
}

AdapterStatus FlashEngine::closeProgramming(bool cacheSaved)
{
    if (writeOnce()) {
        const AdapterStatus s = m_protocol.EndOtpProgramming();
        if (failed(s))
            warnWithStatus("Failed to clear OTP write mode.\r\n", s);
    }
    AdapterStatus s = EndFlashAccess();
    if (failed(s)) {
        warnWithStatus("Flash Configuration Error.\r\n", s);
        return s;
    }
    if (failed(s = RestorePsctl())) {
        platform::ShowWarning("SFLE Configuration Error.\r\n" + adapter::GetErrorText(s));
        return s;
    }
    if (cacheSaved) {
        s = RestoreFlashCacheState();
        if (s == flashstatus::FlashLocked) {
            platform::ShowInformation("Locked flash prevented cache restore");
            s = st::Ok;
        } else if (failed(s)) {
            warnWithStatus("Error completing operation\r\n", s);
            return s;
        }
    }
    return st::Ok;
}

int FlashEngine::DownloadAndVerifyFlash(AdapterStatus *statusOut)
{
    const auto &rec = record();
    std::uint32_t pages = 0, remainder = 0;
    m_image.GetPageCount(pages, remainder);
    pages = std::min<std::uint32_t>(pages, kDirtyFlagCount - 1);
    const std::uint32_t reserved = m_image.ReservedStartPage();

    std::unique_ptr<DownloadProgress> owned = m_host.createProgress("Downloading code space into "
                                                                    "flash");
    NoProgress none;
    DownloadProgress *progress = owned ? owned.get() : &none;
    progress->setStatusText(kWritingBlocks);
    progress->setRange32(0, std::int32_t(rec.codeSize));
    progress->setStep(std::int32_t(rec.flashPageSize));
    progress->setPos(0);

    // A run that does not end in success leaves no page dirty.
    auto fail = [&]() {
        m_image.clearDirty();
        owned.reset();
        return 0;
    };
    auto dirtyBelow = [&](bool skipReserved) {
        std::int32_t n = 0;
        for (std::uint32_t i = 0; i < pages; ++i)
            n += m_image.isDirty(i) && !(skipReserved && i == reserved);
        return n;
    };
    auto passRange = [&](const std::string &text, std::int32_t n) {
        progress->setStatusText(text);
        progress->setRange32(0, std::max(n, 1));
        progress->setStep(1);
        progress->setPos(n == 0 ? 1 : 0);
    };

    if (m_image.smartDownload()) {
        passRange("Performing smart download verification", dirtyBelow(false));
        for (std::uint32_t i = 0; i < pages; ++i) {
            if (!m_image.isDirty(i))
                continue;
            // Only the dialog's Cancel ends the pre-check; a page that differs just stays dirty.
            if (progress->checkCancelled())
                break;
            if (VerifyFlashPage(m_image.PageAddress(i), m_image.PageSizeOf(i), nullptr, false)
                == VerifyResult::Match)
                m_image.setDirty(i, false);
            progress->advance(1);
        }
        progress->setStatusText(kWritingBlocks);
    }

    bool inlineVerify = !m_host.adapterSynchronised();
    std::uint8_t deviceWriteLock = 0xFF, deviceReadLock = 0xFF;
    if (failed(ReadLockByte(rec.writeLockAddress, deviceWriteLock, false))
        || failed(ReadLockByte(rec.readLockAddress, deviceReadLock, false)))
        return fail();
    if (m_image.at(rec.writeLockAddress) != 0xFF || m_image.at(rec.readLockAddress) != 0xFF)
        inlineVerify = true;
    if (writeOnce())
        inlineVerify = false;

    // The protected-region test comes before the bracket opens, so neither answer leaves the
    // core suspended or a second bracket on top of the first.
    if (deviceWriteLock != 0xFF || deviceReadLock != 0xFF) {
        bool protectedPage = false;
        for (std::uint32_t k = 0; k < pages && !protectedPage; ++k) {
            if (k != reserved && m_image.isDirty(k))
                protectedPage = m_image.IsWriteProtected(
                    deviceWriteLock, m_image.PageAddress(k) + m_image.PageSizeOf(k) - 1);
        }
        if (protectedPage) {
            if (okAnswer("Attempt has been made to access a protected region of flash!\n"
                         "A user space erase will be performed prior to programming.")) {
                EraseUserSpaceByInterface(false);
                owned.reset();
                m_host.disconnect();
                m_host.toggleConnect();
            } else {
                owned.reset();
                m_host.clearPcMark();
                m_host.setRunState(runstate::Unknown);
                m_host.disconnect();
            }
            return fail();
        }
    }

    bool cacheSaved = true;
    AdapterStatus s = SaveFlashCacheState();
    if (s == st::FlashFailure) {
        platform::ShowInformation("Flash state error preventing cache save and restore "
                                  "operation.\r");
        cacheSaved = false;
    } else if (failed(s)) {
        platform::ShowWarning("Error completing operation\n\r");
        m_host.onTargetFailure(kTargetFailedString);
        return fail();
    }
    if (failed(s = SetScratchAccess(false))) {
        platform::ShowWarning("SFLE Configuration Error!");
        m_host.onTargetFailure(kTargetFailedString);
        return fail();
    }
    if (failed(s = BeginFlashAccess(true))) {
        platform::ShowWarning("Flash Initialization Error!");
        m_host.onTargetFailure(kTargetFailedString);
        return fail();
    }
    if (writeOnce() && failed(s = m_protocol.BeginOtpProgramming())) {
        warnWithStatus("Failed to set OTP write mode.\r\n", s);
        EndFlashAccess();
        return fail();
    }
    if (m_logActive)
        m_log << "Flash Verification Results\n"
              << "Address   Written    Read\n"
              << "--------  --------  --------\n";

    std::uint32_t roundedRemainder = RoundRemainder(remainder, rec.familyCode);
    const std::uint32_t remainderAddress = m_image.PageAddress(pages);
    roundedRemainder
        = std::min(roundedRemainder, kCodeImageSize - std::min(remainderAddress, kCodeImageSize));

    // Programming pass: a page is done once it is written and, with inline verify, checked.
    bool everyPageDone = true;
    bool cancelled = false;
    auto program = [&](std::uint32_t index, std::uint32_t address, std::uint32_t size) {
        if (failed(ErasePage(address))) {
            if (!okAnswer(platform::format("A flash failure has occured erasing page at address "
                                           "%04XH\r\nPossible locked sector.\r\nDo you want to "
                                           "continue programming?",
                                           address))) {
                cancelled = true;
                return false;
            }
            everyPageDone = false;
            return true;
        }
        const PageWrite w = WriteFlashPage(address, size, progress, inlineVerify);
        if (w == PageWrite::Failed) {
            owned.reset();
            m_host.onTargetFailure(kTargetFailedString);
            return false;
        }
        if (w == PageWrite::Cancelled) {
            cancelled = true;
            return false;
        }
        if (w == PageWrite::Mismatch)
            everyPageDone = false;
        else if (inlineVerify)
            m_image.setDirty(index, false);
        return true;
    };
    auto abandon = [&]() {
        if (cancelled) {
            closeProgramming(cacheSaved);
            owned.reset();
            m_host.buildLine(kDownloadCancelledLine);
        } else {
            // The target stopped answering: the recovery already disconnected it.
            m_bracketOpen = false;
        }
        return fail();
    };

    passRange(kWritingBlocks, dirtyBelow(true));
    for (std::uint32_t j = 0; j < pages; ++j) {
        if (!m_image.isDirty(j) || j == reserved)
            continue;
        if (!program(j, m_image.PageAddress(j), m_image.PageSizeOf(j)))
            return abandon();
        progress->advance(1);
        if (progress->checkCancelled()) {
            cancelled = true;
            return abandon();
        }
    }
    if (remainder && m_image.isDirty(pages)) {
        if (!program(pages, remainderAddress, roundedRemainder))
            return abandon();
    }

    if (failed(s = closeProgramming(cacheSaved))) {
        owned.reset();
        m_host.onTargetFailure(kTargetFailedString);
        return fail();
    }
    if (failed(ReadLockByte(rec.writeLockAddress, deviceWriteLock, true))
        || failed(ReadLockByte(rec.readLockAddress, deviceReadLock, true)))
        return fail();
    progress->setPos(std::int32_t(rec.codeSize));

    if (!inlineVerify) {
        passRange("Verifying Flash blocks...", dirtyBelow(true));
        bool anyFailed = false;
        for (std::uint32_t i = 0; i <= pages && i < kDirtyFlagCount; ++i) {
            const bool isRemainder = i == pages;
            if (!m_image.isDirty(i) || i == reserved || (isRemainder && !remainder))
                continue;
            m_image.setDirty(i, false);
            const VerifyResult v = VerifyFlashPage(
                isRemainder ? remainderAddress : m_image.PageAddress(i),
                isRemainder ? roundedRemainder : m_image.PageSizeOf(i), progress, true, statusOut);
            progress->advance(1);
            if (v != VerifyResult::Match)
                anyFailed = true;
            if (v == VerifyResult::Cancelled)
                break;
        }
        if (anyFailed)
            return fail();
    }
    if (!everyPageDone)
        return fail();
    progress->setPos(std::int32_t(rec.codeSize));
    owned.reset();
    m_image.clearDirty();
    m_image.setLockWritten(false);
    m_host.refreshCodeWindows();
    return 1;
}

// ---- Verify device content

int FlashEngine::VerifyFlash(const std::string &path, objfiles::CSymFile &symbols,
                             VerifyHooks *hooks)
{
    m_image.resetChecksum();
    const std::string native = platform::toNativePath(path);
    std::error_code ec;
    if (platform::GetPathFileName(path).empty() || !std::filesystem::is_regular_file(native, ec))
        return 0;
    if (!symbols.IsObjectFile(native)) {
        m_host.buildLine(
            platform::format("Unrecognized file format for project download file%s.", path));
        m_host.buildLine("\n");
        return 0;
    }
    m_host.buildLine("\nVerifying:  " + path + "\n");
    const auto &rec = m_device.record();
    std::unique_ptr<DownloadProgress> owned = m_host.createProgress("Verifying Flash blocks...");
    NoProgress none;
    DownloadProgress *progress = owned ? owned.get() : &none;
    progress->setStatusText("Processing OMF file...");

    // Whatever the outcome, a verification leaves nothing for a later write-back to program.
    auto mismatch = [&]() {
        m_image.clearDirty();
        owned.reset();
        m_host.buildLine("Warning! The object file and the OTP contents\ndo not match.");
        m_host.buildLine("\n");
        return 0;
    };
    bool hasTypes = false;
    m_image.setLockQuestions(false);
    const bool copied = symbols.LoadSymbols(native, hasTypes)
        && m_image.CopyOmfCodeToImage(symbols, path, progress) == CopyOutcome::Done;
    m_image.setLockQuestions(true);
    if (!copied)
        return mismatch();

    progress->setStatusText("Updating symbol information.");
    progress->setStatusText("Verifying Flash blocks...");
    progress->setRange32(0, std::int32_t(rec.codeSize));
    progress->setStep(std::int32_t(rec.flashPageSize));
    progress->setPos(0);
    std::uint32_t pages = 0, remainder = 0;
    m_image.GetPageCount(pages, remainder);
    pages = std::min<std::uint32_t>(pages, kDirtyFlagCount - 1);
    const std::uint32_t reserved = m_image.ReservedStartPage();
    bool allMatch = true;
    for (std::uint32_t a = 0; a < pages; ++a) {
        if (!m_image.isDirty(a) || a == reserved)
            continue;
        m_image.setDirty(a, false);
        const std::uint32_t address = m_image.PageAddress(a);
        const std::uint32_t size = m_image.PageSizeOf(a);
        if (VerifyFlashPage(address, size, nullptr, false) != VerifyResult::Match) {
            allMatch = false;
            std::vector<std::uint8_t> back(size);
            std::uint8_t statusByte = 0;
            const AdapterStatus s = m_protocol.ReadCode(size, back.data(), address, &statusByte);
            if (s == st::FlashFailure) {
                platform::ShowMessage(platform::format("Flash Read Failure in block starting at "
                                                       "%04XH\r\nPossible locked sector.\r\n",
                                                       address));
                m_image.clearDirty();
                return 0;
            }
            if (failed(s)) {
                platform::ShowMessage("Error reading Flash");
                m_image.clearDirty();
                return 0;
            }
            bool stop = false;
            for (std::uint32_t i = 0; i < size && !stop; ++i) {
                if (back[i] != m_image.at(address + i))
                    stop = !okAnswer(platform::format("Value at address %04XH does not "
                                                      "verify.\r\nExpected value: "
                                                      "%04XH\r\nActual value: %04XH",
                                                      address + i, m_image.at(address + i),
                                                      back[i]));
            }
            if (stop)
                break;
        }
        progress->advance(std::int32_t(size));
    }
    if (remainder && m_image.isDirty(pages)) {
        m_image.setDirty(pages, false);
        if (VerifyFlashPage(m_image.PageAddress(pages), RoundRemainder(remainder, rec.familyCode),
                            nullptr, false)
            != VerifyResult::Match)
            allMatch = false;
    }
    progress->setPos(std::int32_t(rec.codeSize));
    owned.reset();
    m_image.clearDirty();
    m_image.setLockWritten(false);
    m_host.refreshCodeWindows();
    if (!allMatch)
        return mismatch();

    m_host.buildLine(platform::format("Checksum:0x%x\n", m_image.checksum()));
    if (hooks)
        hooks->rebuildSymbolViews();
    auto readPc = [&] { return hooks ? hooks->readPcAndShowSource() : 0; };
    if (!row().verifyResetsTarget)
        return failed(readPc()) ? 0 : 1;
    if (!failed(hooks ? hooks->resetTarget() : 0)) {
        m_host.buildLine("The object file and OTP contents match.");
        m_host.buildLine("\n");
        if (failed(readPc()))
            return 0;
        const auto &t = symbols.tables();
        if (t.symbols.empty() && t.lines.empty())
            platform::ShowMessage("OMF File did not contain debug records!");
    }
    return 1;
}

// ---- Erases

AdapterStatus FlashEngine::WaitForAdapterStatus(std::uint32_t timeoutMs, std::uint32_t stepMs,
                                                const std::string &title, const std::string &text)
{
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<DownloadProgress> progress = m_host.createProgress(title);
    if (progress) {
        progress->setStatusText(text);
        progress->setRange32(0, std::int32_t(timeoutMs));
        progress->setStep(std::int32_t(stepMs));
        progress->setPos(0);
    }
    adapter::CBoardIF &board = m_protocol.link();
    const std::uint32_t oldTimeout = board.ReplyTimeout();
    // Short reads, so the interface stays alive and the time-out is the caller's.
    board.SetReplyTimeout(std::max<std::uint32_t>(stepMs, 20));
    const auto start = Clock::now();
    AdapterStatus s = st::InvalidResponse;
    while (true) {
        s = board.ReadStatus();
        const auto elapsed = std::uint32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        if (progress)
            progress->setPos(std::int32_t(std::min(elapsed, timeoutMs)));
        if (s != st::InvalidResponse)
            break;
        if (elapsed >= timeoutMs) {
            s = st::InvalidResponse;
            break;
        }
    }
    board.SetReplyTimeout(oldTimeout);
    if (progress)
        progress->setPos(std::int32_t(timeoutMs));
    m_host.waitTicks(100);
    return s;
}

AdapterStatus FlashEngine::c2EraseUserSpaceWaiting()
{
    const bool big = devices::hasSlowUserSpaceErase(record().familyCode);
    adapter::CBoardIF &board = m_protocol.link();
    AdapterStatus s = board.PurgeReceive();
    if (failed(s))
        return s;
    const std::uint8_t frame = wire::c2::EraseUserSpace;
    if (failed(s = board.Write(1, &frame)))
        return s;
    // The erase answers only once it is done.
    return WaitForAdapterStatus(big ? 15000 : 2500, big ? 400 : 100,
                                "User Space Erase in Progress...", "Erasing flash blocks...");
}

AdapterStatus FlashEngine::EraseUserSpace()
{
    if (writeOnce())
        return flashstatus::NotSupported;
    std::uint8_t w = 0xFF, r = 0xFF;
    AdapterStatus s = ReadLockByte(record().writeLockAddress, w, false);
    if (failed(s) || failed(s = ReadLockByte(record().readLockAddress, r, false)))
        return s;
    if (failed(s = BeginFlashAccess(true)))
        return s;
    AdapterStatus erase = st::Ok;
    if ((w == 0xFF && r == 0xFF)
        || okAnswer("Part or all of program memory is protected.  This operation will erase the "
                    "entire program memory space, including protected sectors.  Are you sure "
                    "you want to continue?\n"))
        erase = c2EraseUserSpaceWaiting();
    else
        erase = flashstatus::EraseCancelled;
    const AdapterStatus e = EndFlashAccess();
    return failed(erase) ? erase : e;
}

AdapterStatus FlashEngine::EraseUserSpaceByInterface(bool prepared)
{
    AdapterStatus s = st::Ok;
    if (writeOnce())
        return flashstatus::NotSupported;
    s = isC2() ? EraseUserSpace() : JtagEraseUserSpace(prepared);
    m_image.clearDirty();
    return s;
}

AdapterStatus FlashEngine::JtagEraseUserSpace(bool beginFlashAccess)
{
    std::unique_ptr<DownloadProgress> progress = m_host.createProgress("User Space Erase in "
                                                                       "Progress...");
    NoProgress none;
    DownloadProgress *p = progress ? progress.get() : &none;
    p->setStatusText("Preparing for user space erase...");
    p->setRange32(0, 2500);
    p->setStep(100);
    p->setPos(0);
    bool opened = false;
    auto stop = [&](const char *message, AdapterStatus s) {
        progress.reset();
        if (opened)
            EndFlashAccess();
        warnWithStatus(message, s);
        return s;
    };
    AdapterStatus s = st::Ok;
    if (beginFlashAccess) {
        if (failed(s = BeginFlashAccess(true)))
            return stop("Failed Initializing Flash Access.\r\n", s);
        opened = true;
    } else {
        if (failed(s = suspendForJtagErase()))
            return stop("Failed setting suspend state to access flash.\r\n", s);
        if (failed(s = m_protocol.JtagWriteFlashScale(record().flashScale)))
            return stop("Failed Setting Flash Scale.\r\n", s);
    }
    if (failed(s = m_protocol.JtagWriteFlashControl(kFlashControlErase)))
        return stop("Failed Setting Flash Control State to erase.\r\n", s);
    if (failed(s = m_protocol.JtagSetFlashAddress(record().readLockAddress, record().addressWidth)))
        return stop("Failed Setting Flash Address.\r\n", s);
    s = m_protocol.JtagWriteFlashData(kJtagEraseKey);
    // These parts erase in two halves: the second half through the upper lock page.
    const std::uint32_t second = row().secondEraseAddress;
    if (!failed(s) && second) {
        if (failed(s = m_protocol.JtagSetFlashAddress(second, record().addressWidth)))
            return stop("Failed Setting Flash Address.\r\n", s);
        s = m_protocol.JtagWriteFlashData(kJtagEraseKey);
    }
    p->setStatusText("Erasing flash blocks...");
    for (int i = 0; i < 26; ++i) {
        m_host.waitTicks(100);
        p->advance(100);
    }
    p->setPos(2500);
    if (failed(s = m_protocol.JtagWriteFlashControl(kFlashControlErasePoll)))
        return stop("Failed Setting Flash Control State.\r\n", s);
    std::uint8_t v = 0;
    if (failed(s = m_protocol.JtagReadFlashData(&v))
        || failed(s = m_protocol.JtagReadFlashData(&v)))
        return stop("Failed Erasing Flash.\r\nFlash did not respond after erase.\r\n", s);
    if (opened) {
        opened = false;
        if (failed(s = EndFlashAccess()))
            return stop("Failed Post Flash Access Processing.\r\n", s);
    }
    progress.reset();
    if (failed(s = resetAfterJtagErase()))
        return stop("Failed Setting Board State.\r\n", s);
    return s;
}

AdapterStatus FlashEngine::suspendForJtagErase()
{
    std::uint8_t state = runstate::CoreSuspend;
    if (row().eraseHeldInCoreReset) {
        m_host.setRunState(runstate::Reset);
        runControl(runstate::Reset);
        state = runstate::CoreReset;
    }
    m_host.setRunState(state);
    const AdapterStatus s = runControl(state);
    if (failed(s))
        m_host.setRunState(runstate::Unknown);
    return s;
}

AdapterStatus FlashEngine::resetAfterJtagErase()
{
    if (!row().eraseHeldInCoreReset)
        return st::Ok;
    m_host.setRunState(runstate::Reset);
    return runControl(runstate::Reset);
}

AdapterStatus FlashEngine::JtagMassErase()
{
    m_image.fill(record().codeSize);
    auto stop = [&](const char *message, AdapterStatus s) {
        warnWithStatus(message, s);
        return s;
    };
    AdapterStatus s = suspendForJtagErase();
    if (failed(s))
        return stop("Failed Setting Board State.\r\n", s);
    if (failed(s = m_protocol.JtagWriteFlashScale(record().flashScale))
        || failed(s = m_protocol.JtagWriteFlashScale(m_device.state().massEraseScale)))
        return stop("Failed Setting Flash Scale.\r\n", s);
    if (failed(s = m_protocol.JtagWriteFlashControl(kFlashControlMassErase)))
        return stop("Failed Setting Flash Control.\r\n", s);
    if (failed(s = m_protocol.JtagSetFlashAddress(kJtagMassEraseKeyAddress, 16)))
        return stop("Failed Setting Flash Address.\r\n", s);
    if (failed(s = m_protocol.JtagWriteFlashData(kJtagEraseKey)))
        return stop("Failed Writing Flash.\r\n", s);
    m_host.waitTicks(400);
    std::uint8_t v = 0;
    if (failed(s = m_protocol.JtagReadFlashData(&v)))
        return stop("Failed Erasing Flash.\r\nFlash did not respond after erase.\r\n", s);
    if (failed(s = resetAfterJtagErase()))
        return stop("Failed Setting Board State.\r\n", s);
    return s;
}

AdapterStatus FlashEngine::EraseAllCodeMemory()
{
    platform::MessageRequest question;
    question.text = "Preparing to erase all Code Memory.\nAre you sure you want to proceed?";
    question.buttons = Buttons::YesNo;
    question.icon = platform::Icon::Warning;
    if (platform::messageBox(question) != Answer::Yes)
        return st::Ok;
    AdapterStatus s = m_host.connectTarget();
    if (failed(s)) {
        m_host.disconnect();
        return s;
    }
    std::uint16_t family = 0;
    std::uint8_t revision = 0, dsr = 0, derivative = 0, firmware = 0;
    s = isC2() ? m_protocol.GetDeviceId(&family, &revision, &dsr, &derivative, &firmware, true)
               : m_protocol.JtagGetIdCode(&family, &revision, &firmware, &dsr, &derivative);
    if (failed(s)) {
        m_host.disconnect();
        return s;
    }
    auto &rec = m_device.record();
    rec.familyCode = family;
    rec.derivativeId = derivative;
    m_link.familyCode = family;
    m_device.state().writeOnce = devices::isWriteOnceFamily(family);
    m_link.writeOnce = m_device.state().writeOnce;
    if (const std::uint32_t l = devices::getBuiltinLockAddresses(family, derivative, rec))
        return AdapterStatus(l);
    if (writeOnce()) {
        m_host.disconnect();
        platform::ShowMessage("User Space Erase not allowed on OTP devices.");
        return flashstatus::NotSupported;
    }
    s = EraseUserSpaceByInterface(false);
    bool erased = !failed(s);
    if (erased)
        platform::ShowWarning("Code Memory has been erased.");
    if (s != flashstatus::EraseCancelled) {
        if (const std::uint32_t second = row().secondReadLockAddress) {
            // These parts keep a second lock page below the first; erase through it as well.
            rec.readLockAddress = second;
            s = EraseUserSpaceByInterface(false);
            erased = !failed(s);
            if (erased)
                platform::ShowWarning("Code Memory has been erased.");
            else
                m_host.onTargetFailure(kTargetFailedString);
        } else if (!erased) {
            m_host.onTargetFailure(kTargetFailedString);
        }
    }
    m_host.disconnect();
    m_host.toggleConnect();
    if (erased)
        m_host.setRunState(runstate::FlashErased);
    return s;
}

} // namespace qm::debug
