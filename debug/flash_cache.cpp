/*
 * Saves the flash cache's state and later puts it back, checking the result by reading it again.
 * The family's row picks one of two ways: a single cache byte seen through SFRs, or a core cache
 * of four bytes read with the core suspended. The save fills m_cacheControl and either m_cacheByte
 * or m_cacheBytes, and the restore depends on those members, so a save has to come first. Both
 * restores check the lock byte before they write to flash.
 */
#include "debug/flash_engine_p.h"

#include <algorithm>

namespace qm::debug {

using namespace flash;

// ---- Cache save and restore

AdapterStatus FlashEngine::cacheByteRead(std::uint8_t &value)
{
    const FlashFamilyRow r = row();
    // Control value 6 shows the cache byte in the data register.
    SfrOverride control(m_protocol, SfrRoad::Direct, r.cacheReadControlSfr);
    AdapterStatus s = control.set(6);
    // The data register shows the cache byte only while the control override is in place, so the
    // read comes before the restore.
    if (failed(s) || failed(s = m_protocol.ReadSfr(r.cacheDataSfr, &value)))
        return s;
    return control.restore();
}

bool FlashEngine::hasFlashCache() const
{
    const FlashFamilyRow r = row();
    // A family with a cache can still have derivatives without one; the row lists them.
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
    // m_cacheControl keeps the byte as it was before bit 0 was added, so writing it back later
    // undoes this step: 0x06 is saved and 0x07 is written.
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
    // The target byte lies two flash pages below the reserved area: with a reserved start of
    // 0x3E00 and 512-byte pages, b is 0x3A00.
    const std::uint32_t b = record().reservedStart - 2 * record().flashPageSize;
    // Some families name one lock value that blocks the write; for the others the lock byte is
    // checked against the address b.
    const bool blocked = r.cacheLockedBy != kNoLockValue ? lock == r.cacheLockedBy
                                                         : m_image.IsWriteProtected(lock, b);
    if (blocked)
        return flashstatus::FlashLocked;
    std::uint8_t now = 0;
    // The monitor is prepared directly, without a bracket, so c2RestoreVddMonitor has to follow
    // the write here.
    if (failed(s = c2PrepareVddMonitor(true)))
        return s;
    if (r.cacheByteRewritten && !RawFlashWrite(b, 1, &m_cacheByte))
        s = flashstatus::UnableToWrite;
    // Runs even after a failed write, whose status then takes precedence over this one.
    const AdapterStatus v = c2RestoreVddMonitor();
    if (!failed(s))
        s = v;
    if (!failed(s))
        s = cacheByteRead(now);
    // The control register goes back whatever happened before. Its own failure is reported last,
    // after a failed step and after a byte that does not match.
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
    // On a failure value is left as the caller had it.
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
    // The page goes back even when the access failed, and the earlier failure is the one returned.
    return firstFailure(s, page.restore());
}

// Fills the four bytes over either interface. The C2 way sets its own address; over JTAG the
// caller must have written 0xC2 first, as both callers here do.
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
        // Each word holds two cache bytes, the low one first: 0x1234 gives 0x34, then 0x12.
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
    // Kept apart from s so that the read's failure survives while the core is put back.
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
    // A core that could not be put back has already returned above, so that failure outranks one
    // from the read.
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
        // The bracket is closed whatever the result; the status of the close counts only when the
        // work itself succeeded.
        const AdapterStatus e = EndFlashAccess();
        return failed(result) ? result : e;
    };
    // With no bit set, the search below would not find an unlocked sector and would shift past the
    // width of the value.
    if (lock == 0)
        return close(st::FlashFailure);
    int n = 0;
    // A set bit stands for an unlocked sector and the lowest one is taken: lock 0xFC gives n = 2,
    // so the write goes to twice the lock sector size.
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
    // Only the three bytes that were written are compared; the fourth is read but takes no part.
    if (!std::equal(now.begin(), now.begin() + 3, m_cacheBytes.begin()))
        return close(st::FlashFailure);
    return close(st::Ok);
}

} // namespace qm::debug
