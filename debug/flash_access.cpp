/*
 * Prepares the part for flash work and puts it back afterwards. BeginFlashAccess records in m_save
 * what it is about to change, over C2 or JTAG, and EndFlashAccess undoes what the flags in m_save
 * mark as changed. A failed begin closes the bracket itself, so an open bracket means that the
 * preparation succeeded. The scratch functions at the end work apart from the bracket, on the
 * PSCTL shadow and the scratch image.
 */
#include "debug/flash_engine_p.h"

#include "platform/qm_assert.h"

namespace qm::debug {

using namespace flash;

namespace {

constexpr std::uint8_t kPsctl = 0x8F;

} // namespace

// ---- Flash access bracket

AdapterStatus FlashEngine::BeginFlashAccess(bool forWriting)
{
    // Brackets do not nest: there is a single m_save, and the next line clears it, which would
    // lose the values of a bracket still open.
    QM_ASSERT(!m_bracketOpen, EndFlashAccess());
    m_save = BracketSave{};
    AdapterStatus s = st::Ok;
    if (isC2()) {
        if (forWriting && row().setsFlashWriteBit) {
            s = m_protocol.C2ReadSfr(0xB6, &m_save.sfrB6);
            // Only a clear bit 1 is set and marked for restore: 0x40 becomes 0x42, while 0x42 is
            // left alone. The mark comes before the write so that a failed write is undone as
            // well.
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
    // Set even after a failure, because EndFlashAccess does nothing while the bracket counts as
    // closed. The caller gets the failure of the preparation, not that of the cleanup.
    m_bracketOpen = true;
    if (failed(s)) {
        // Put back what the failed half changed, so the part is not left suspended or slowed.
        EndFlashAccess();
    }
    return s;
}

// Saves and changes the flash scale, cache lock, clock and run state in turn. Each saved flag is
// set after its register was read and before it is changed, so jtagEnd never writes back a value
// that was not read.
AdapterStatus FlashEngine::jtagBegin()
{
    const FlashFamilyRow r = row();
    AdapterStatus s = readSfr(r.flsclSfr, r.flsclPage, m_save.flscl);
    if (failed(s))
        return s;
    m_save.flsclSaved = true;
    // A zero register address marks a family without a cache lock register.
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
    // Marked before the attempt, so a suspend that fails partway still makes jtagEnd ask for the
    // old run state.
    m_save.suspended = true;
    if (failed(s = suspendCore())) {
        m_host.setRunState(runstate::Unknown);
        return s;
    }
    if (r.flashScaleByScan)
        return WriteFlsclBanked();
    return m_protocol.JtagWriteFlashScale(record().flashScale);
}

// Leaves the undoing to RestoreFlashClock: on a failure it returns at once, and the flags set so
// far tell what has to go back.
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
        // Clears the low four bits and keeps the high four: 0x35 becomes 0x30.
        if (failed(s = writeSfr(0x97, std::uint8_t(m_save.clksel & 0xF0), 15))) {
            warnWithStatus("Failed Setting CLKSEL Value.\r\n", s);
            return s;
        }
    }
    return s;
}

// Puts the registers back in the reverse of the order in which they were set. A failure of the
// first does not stop the second; each one warns, and the first is returned.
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
    // Cleared even after a failure, so a second call does not write the old values again.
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
    // The port write follows only a successful suspend, and only in the families whose row asks
    // for it.
    const AdapterStatus s = runControl(runstate::CoreSuspend);
    if (failed(s) || !row().suspendWritesDsrPort)
        return s;
    return m_protocol.JtagWriteDsrPort(0x2802);
}

AdapterStatus FlashEngine::EndFlashAccess()
{
    if (!m_bracketOpen)
        return st::Ok;
    // Closed before the restore starts, so a repeated call returns Ok without writing the
    // registers twice, even if this one fails.
    m_bracketOpen = false;
    AdapterStatus first = st::Ok;
    auto keep = [&first](AdapterStatus s) {
        if (failed(s) && !failed(first))
            first = s;
    };
    if (isC2()) {
        if (m_save.restoreB6)
            keep(m_protocol.C2WriteSfr(0xB6, m_save.sfrB6));
        // Runs even when the write of 0xB6 failed; the first failure is the one returned.
        keep(c2RestoreVddMonitor());
    } else {
        keep(jtagEnd());
    }
    m_save = BracketSave{};
    return first;
}

// Forgets the saved values without touching the part. Nothing is written back, and a later
// EndFlashAccess does nothing.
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
        // The recorded state is changed before the core is told, and falls back to Unknown if the
        // core does not follow.
        m_host.setRunState(m_save.runState);
        const AdapterStatus s = runControl(m_save.runState);
        if (failed(s))
            m_host.setRunState(runstate::Unknown);
        keep(s, nullptr, this);
    }
    if (m_save.flsclSaved)
        keep(writeSfr(r.flsclSfr, m_save.flscl, r.flsclPage), "Failed setting FLSCL value.\n",
             this);
    // Passed without a message because RestoreFlashClock has already warned about its own
    // failures.
    keep(RestoreFlashClock(), nullptr, this);
    if (m_save.cacheLockSaved)
        keep(writeSfr(r.cacheLockSfr, m_save.cacheLock, 15),
             "Failed setting Cache Lock Register.\n", this);
    return first;
}

AdapterStatus FlashEngine::c2PrepareVddMonitor(bool forWriting)
{
    // Write-once parts are left alone here and in c2RestoreVddMonitor, so the two stay matched.
    if (writeOnce())
        return st::Ok;
    const FlashFamilyRow r = row();
    AdapterStatus s = st::Ok;
    // Only the derivatives listed in the row need bit 4 of 0xC9, and only for writing. As with
    // 0xB6, it is marked for restore only when it was clear.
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
    // The monitor is chosen as a reset source (bit 1) while it is not enabled (bit 7). The bit is
    // taken out first and set again at the end, after any monitor bits are added: 0x06 is written
    // as 0x04, then as 0x06. The saved value becomes 0x04, which is what the restore writes.
    if ((m_save.resetSource & 0x02) && !(m_save.vddMonitor & 0x80)) {
        m_save.resetSource = std::uint8_t(m_save.resetSource & ~0x02);
        if (failed(s = m_protocol.C2WriteSfr(0xEF, m_save.resetSource)))
            return s;
    }
    if (forWriting) {
        const std::uint8_t need = r.vddWriteBits;
        // Written only when a needed bit is missing, and existing bits are kept: with need 0x80, a
        // monitor value of 0x40 becomes 0xC0.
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
    // Restored by an explicit call so that a failure reaches the caller.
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
    // The port goes back before the page does, since its register has to be written on the page it
    // was read from. The value read lands in m_save.resetSource.
    if (failed(s = port.save()) || failed(s = port.set(std::uint8_t(port.saved() | 0x10)))
        || failed(s = m_protocol.C2ReadSfr(0xEF, &m_save.resetSource))
        || failed(s = port.restore()))
        return s;
    return page.restore();
}

// Undoes c2PrepareVddMonitor from the reset source back to the monitor, so the monitor stops being
// a reset source before its own bits are taken away.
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
    // Only bit 2 changes: 0x01 becomes 0x05 when switched on and 0x01 again when switched off. The
    // shadow keeps the new value for RestorePsctl.
    m_psctlShadow = on ? std::uint8_t(m_psctlShadow | 0x04) : std::uint8_t(m_psctlShadow & ~0x04);
    s = writeSfr(kPsctl, m_psctlShadow, page);
    if (failed(s))
        warnWithStatus("Failed setting PSCTL value for Scratch Access.\n", s);
    return s;
}

// Writes the shadow without reading the register first, so what comes back is the setting
// SetScratchAccess worked out, with bit 2 as chosen there.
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
    // Bytes past the end of the image are dropped: with a 128-byte image, 16 bytes at address 120
    // store only the first 8.
    for (std::uint32_t i = 0; i < count && address + i < state.scratchImage.size(); ++i) {
        if (!state.scratchEdited[address + i])
            state.scratchImage[address + i] = data[i];
    }
}

} // namespace qm::debug
