/*
 * Reads code flash from the target, either into a caller's buffer or straight into the code image,
 * and works out lock bytes on parts that refuse a plain read. A read opens flash access, sets the
 * address pointer, puts flash control in its read state, transfers the bytes and closes access
 * again. Lock queries build on single-byte reads, where the status byte shows whether the part is
 * locked and so whether a register must be asked instead. Once access is open, it is closed again
 * even when a step fails.
 */
#include "debug/flash_engine_p.h"

#include <algorithm>

namespace qm::debug {

using namespace flash;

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
    // Starts as done, so a ReadCode that fails without filling it in is not mistaken for a locked
    // part.
    std::uint8_t statusByte = wire::StatusDone;
    if (failed(s = jtagSetFlashAddress(address & 0xFFFF))) {
        warnWithStatus("Flash read failed.\n(Could not set address pointer.)\n", s);
    } else if (failed(s = jtagWriteFlashControl(kFlashControlRead))) {
        warnWithStatus("Failed setting Flash Control State Read Block.\n", s);
    } else {
        s = m_protocol.ReadCode(count, buffer, address, &statusByte);
        if (statusOut)
            *statusOut = statusByte;
        // A topBlock of 0 turns the second read off, and single-byte reads skip it too.
        const std::uint32_t block = row().topBlock;
        if (!failed(s) && block && count != 1 && address <= block && address + count > block) {
            // These parts answer the last eight bytes of their flash reliably only when that
            // block is read by itself.
            std::uint8_t top[8] = {};
            s = m_protocol.ReadCode(8, top, block, &statusByte);
            if (!failed(s)) {
                // The copy stops where the request ends. With the block at 0x1FF8, a read of 12
                // bytes from 0x1FF0 ends before 0x1FFC, so top[0] to top[3] replace buffer[8] to
                // buffer[11] and the rest is dropped.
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
    // The closing steps below run whatever happened before, but their errors reach the caller only
    // if nothing failed earlier.
    auto keep = [&s](AdapterStatus next) {
        if (!failed(s) && failed(next))
            s = next;
    };
    const AdapterStatus c = jtagWriteFlashControl(kFlashControlIdle);
    if (failed(c))
        warnWithStatus("Failed setting Flash Control State to write/read ignore.\n", c);
    keep(c);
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

// Tests for a lock by reading one byte and looking at the status byte. A refusal by a locked part
// is an answer here, not an error: it gives Ok with locked set, while other failures are passed
// on.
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
    // A page register of 0 means the lock register can be read without selecting a page.
    if (pageReg == 0)
        return m_protocol.ReadSfr(sfr, &value);
    SfrOverride pageSelect(m_protocol, SfrRoad::Direct, pageReg);
    AdapterStatus s = pageSelect.set(page);
    if (failed(s))
        return s;
    s = m_protocol.ReadSfr(sfr, &value);
    // The page register is put back even if the read failed, and the read's own failure takes
    // precedence.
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
        // Family50 probes 0xFB80 for addresses other than the read lock byte. The outcome of that
        // probe does not change the route, which is a plain read, but a failed probe still ends
        // the call.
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
        // A complemented register holds the lock byte inverted, so 0x0F becomes 0xF0. Otherwise,
        // where the row allows it, a register reading 0xFF gives way to a lock byte already in the
        // image.
        if (r.lockComplemented)
            v = std::uint8_t(~v);
        else if (r.lockImageFallback && v == 0xFF && m_image.at(record().readLockAddress) != 0xFF)
            v = m_image.at(record().readLockAddress);
        value = v;
        // The image takes the value regardless of updateImage, which governs the plain reads.
        if (record().readLockAddress < kCodeImageSize)
            m_image.data()[record().readLockAddress] = v;
        return st::Ok;
    }
    }
    return plain();
}

// A lock byte of 0xFF means unlocked. When both locks share one address it is read once, and r
// keeps its 0xFF so that w alone decides.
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

// Reads one page directly into the image buffer, with no copy in between, connecting first if
// there is no link.
AdapterStatus FlashEngine::LoadPageFromTarget(std::uint32_t page)
{
    const std::uint32_t address = m_image.PageAddress(page);
    // The remainder page is shorter than a page; nothing is read past the code or the image.
    const std::uint32_t end = std::min(record().codeSize, kCodeImageSize);
    // Clamps the page to the end of the code. With 0x1F00 bytes of code and 0x200-byte pages, the
    // page at 0x1E00 gives 0x100 bytes, and a page starting at or past the end gives 0 and needs
    // no connection.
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
    if (failed(s = jtagSetFlashAddress(address))) {
        warnWithStatus("Flash read failure.\n(Could not set address pointer.)\n", s);
    } else if (failed(s = jtagWriteFlashControl(kFlashControlRead))) {
        warnWithStatus("Failed setting Flash Control State Read Block.\n", s);
    } else if (failed(
                   s = m_protocol.ReadCode(size, m_image.data() + address, address, &statusByte))) {
        const std::string text = "Flash read failure.\n" + adapter::GetErrorText(s);
        if (s == st::NoResponse)
            platform::ShowError(text);
        else
            platform::ShowWarning(text);
    } else if (failed(s = jtagWriteFlashControl(kFlashControlIdle))) {
        warnWithStatus("Failed setting Flash Control State to write/read ignore.\n", s);
    }
    const AdapterStatus e = EndFlashAccess();
    // A closing error is shown only when the read itself went well, so the user sees the first
    // cause.
    if (!failed(s) && failed(e)) {
        warnWithStatus("Failed Post Flash Access processing.\n", e);
        s = e;
    }
    // A link that was already up before the call stays up.
    if (!failed(s) && connectedHere)
        m_host.disconnect();
    return s;
}

} // namespace qm::debug
