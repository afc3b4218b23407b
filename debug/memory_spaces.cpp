/*
 * Routes reads and edits of the target's memory spaces, selected by a code, to whatever serves
 * each space. ReadTargetMemory takes the read code; writes use that code plus one. For spaces with
 * a host image, WriteTargetMemory only changes the image, and CommitTargetWrite or a Flush method
 * sends data to the target. During a refresh pass, inPass and readThroughPass keep results so that
 * a repeated read need not reach the target. External RAM has an image with read and dirty flags
 * per 64-byte block, and USB FIFO contents are rebuilt from external memory reads.
 */
#include "debug/memory_spaces.h"

#include "debug/debug_window_pass.h"
#include "devices/family_capabilities.h"
#include "platform/format.h"
#include "platform/message_box.h"

#include <algorithm>

namespace qm::debug {

namespace st = adapter::status;
using adapter::AdapterStatus;
using adapter::failed;

namespace {

using devices::XdataPath;

// 64, 128, 256 and 512 bytes for endpoints 0 to 3.
std::uint32_t fifoSize(std::uint8_t endpoint)
{
    return 64u << endpoint;
}

} // namespace

// Decodes registers indexed by their number; the ones used, 0x11 to 0x15, lie inside the 0x07 to
// 0x17 range that ReadEndpointState fetches.
EndpointState endpointStateFrom(const std::array<std::uint8_t, 0x40> &regs, std::uint8_t endpoint,
                                std::uint16_t family)
{
    EndpointState s;
    s.dirsel = regs[0x12] & 0x20;
    // Endpoint 0 has both ready bits in register 0x11, with the IN bit at position 1. It returns
    // before the split and double-buffer bits, which are decoded for the other endpoints only.
    if (endpoint == 0) {
        s.inprdy = regs[0x11] & 0x02;
        s.oprdy = regs[0x11] & 0x01;
        return s;
    }
    // On families with a split endpoint 1 that endpoint counts as split whatever its register bit
    // says.
    s.split = (regs[0x12] & 0x04) || (devices::hasSplitEndpointOne(family) && endpoint == 1);
    s.dbien = regs[0x12] & 0x80;
    s.dboen = regs[0x15] & 0x80;
    s.inprdy = regs[0x11] & 0x01;
    s.oprdy = regs[0x14] & 0x01;
    return s;
}

MemorySpaces::MemorySpaces(adapter::CBoardProtocol &protocol, adapter::LinkState &link,
                           devices::DeviceSession &device, CodeImage &image, FlashEngine &flash,
                           FlashHost &host)
    : m_protocol(protocol)
    , m_link(link)
    , m_device(device)
    , m_image(image)
    , m_flash(flash)
    , m_host(host)
    , m_scratch(flash, protocol, device, host)
    , m_ownXdata(kXdataImageSize, 0xFF)
    , m_xdata(m_ownXdata)
{
    // Until something else is put in m_targetRam, internal RAM is served by this object's own
    // TargetRam.
    m_ownRam = std::make_unique<adapter::TargetRam>(
        protocol, m_logHost, device, static_cast<adapter::TargetRam::Session *>(this));
    m_targetRam = m_ownRam.get();
    // Images 0 to 3 and 4 to 7 each have the sizes of endpoints 0 to 3, which is the layout
    // fifoImage relies on.
    for (std::uint8_t n = 0; n < 8; ++n)
        m_fifoImages[n].assign(fifoSize(n % 4), 0);
}

MemorySpaces::MemorySpaces(adapter::CBoardProtocol &protocol, adapter::LinkState &link,
                           devices::DeviceSession &device, CodeImage &image, FlashEngine &flash,
                           FlashHost &host, std::span<std::uint8_t> xdataStorage)
    : MemorySpaces(protocol, link, device, image, flash, host)
{
    // Storage that is large enough replaces the own image, which is then freed. m_xdata only views
    // it, so the caller must keep it alive as long as this object. Smaller storage is ignored and
    // the own image stays in use.
    if (xdataStorage.size() >= kXdataImageSize) {
        m_ownXdata.clear();
        m_ownXdata.shrink_to_fit();
        m_xdata = xdataStorage.first(kXdataImageSize);
    }
}

// Banks are 32 KB each, so bank n starts at n * 0x8000; a number outside 1 to 3 is treated as bank
// 0.
std::uint32_t MemorySpaces::BankStart(std::uint8_t bank)
{
    switch (bank) {
    case 1: return 0x8000;
    case 2: return 0x10000;
    case 3: return 0x18000;
    default: return 0;
    }
}

std::uint32_t MemorySpaces::BankEnd(std::uint8_t bank)
{
    switch (bank) {
    case 1: return 0xFFFF;
    case 2: return 0x17FFF;
    case 3: return 0x1FFFF;
    default: return 0x7FFF;
    }
}

// ---- The reads of a refresh pass

bool MemorySpaces::inPass()
{
    if (!m_pass || !m_pass->inRefresh())
        return false;
    // The first call in a new pass empties the caches as a side effect, so this must run before
    // any of them is consulted. Later calls with the same refresh number leave them alone.
    if (m_keptPass != m_pass->refreshNumber()) {
        forgetPassReads();
        // The block cache of external RAM starts each pass empty as well.
        clearXdataReadCache();
        m_keptPass = m_pass->refreshNumber();
    }
    return true;
}

void MemorySpaces::setXdataReadCacheSwitch(bool on)
{
    // Outside a pass nothing else marks the cached blocks as old, so switching on starts from
    // empty. Inside a pass, blocks already read stay usable.
    if (on && !inPass())
        clearXdataReadCache();
    m_readCacheOn = on;
}

void MemorySpaces::forgetPassReads()
{
    m_passCode.clear();
    m_passRam.clear();
    m_passDirect.clear();
}

template<typename Read>
AdapterStatus MemorySpaces::readThroughPass(PassReads &cache, std::uint8_t *buffer,
                                            std::uint32_t address, std::uint32_t length,
                                            Read read)
{
    // Outside a pass the cache is neither consulted nor filled, so each call reads afresh.
    if (!inPass())
        return read();
    if (cache.read(buffer, address, length))
        return st::Ok;
    const AdapterStatus s = read();
    // Only a plain success is kept, so a kept read answers as its first did.
    if (s == st::Ok)
        cache.keep(buffer, address, length);
    return s;
}

// ---- Router

AdapterStatus MemorySpaces::ReadTargetMemory(std::uint8_t *buffer, std::uint32_t address,
                                             std::uint32_t length, std::uint8_t code)
{
    const bool known = code == space::Code || code == space::InternalRam || code == space::Direct
        || code == space::Xdata || code == space::Scratch || code == space::RtcRam
        || code == space::DspX || code == space::DspY || code == space::VelkNvm
        || code == space::VelkMtp || code == space::DurnetFlash || code == space::DurnetRx
        || code == space::DurnetTx
        || (code >= space::UsbFifoFirst && code <= space::UsbFifoLast);
    // An unknown code succeeds without touching the buffer, and this test comes before the link
    // test, so the buffer is not zeroed either.
    if (!known)
        return st::Ok;
    // Without a connection the window gets zeros and a success, not an error.
    if (!m_link.connected) {
        std::fill(buffer, buffer + length, 0);
        return st::Ok;
    }
    switch (code) {
    case space::Code:
        return readThroughPass(m_passCode, buffer, address, length,
                               [&] { return readCode(buffer, address, length); });
    case space::InternalRam: return readInternalRam(buffer, address, length);
    case space::Direct: {
        if (address >= 256)
            return st::InvalidArgument;
        // The direct space ends at 0xFF: 0x20 bytes asked for at 0xF0 are cut to 0x10, and the
        // rest of the buffer is not written.
        length = std::min<std::uint32_t>(length, 256 - address);
        const auto read = [&] {
            return m_protocol.ReadDirect(length, buffer, std::uint8_t(address));
        };
        // An SFR read may have effects of its own (a data port moves its pointer): only the
        // bytes below the SFRs are kept.
        const AdapterStatus s = address + length <= 0x80
                                    ? readThroughPass(m_passDirect, buffer, address, length, read)
                                    : read();
        for (std::uint32_t i = 0; i < length; ++i)
            m_shadow[address + i] = buffer[i];
        return s;
    }
    case space::Xdata: return readXdataSpace(buffer, address, length);
    case space::Scratch: return m_scratch.ReadScratchBlock(length, address, buffer);
    case space::RtcRam: {
        // Bytes past the RAM read as 0, as past a FIFO's end.
        std::fill(buffer, buffer + length, 0);
        // The order matters: the buffer is already zeroed when a missing bus is reported, and an
        // address past the RAM is a success that shows zeros.
        if (!m_bus)
            return st::NotConnected;
        if (address >= std::uint32_t(kRtcRamSize))
            return st::Ok;
        return ReadRtcRam(*m_bus, m_rtcRam, buffer, address, length);
    }
    case space::DurnetFlash: return m_durnet.ReadDurnetFlash(m_bus, buffer, address, length);
    case space::DurnetRx: return m_durnet.ReadDurnetRxBuffer(m_bus, buffer, address, length);
    case space::DurnetTx: return m_durnet.ReadDurnetTxBuffer(m_bus, buffer, address, length);
    case space::DspX: return m_dspX.read(m_dsp, buffer, address, length);
    case space::DspY: return m_dspY.read(m_dsp, buffer, address, length);
    case space::VelkNvm: return m_velkNvm.read(*this, buffer, address, length);
    case space::VelkMtp: return m_velkMtp.read(*this, buffer, address, length);
    default: {
        // Codes alternate IN and OUT for each endpoint: n = 5 is endpoint 2, OUT, with a 256-byte
        // FIFO.
        const std::uint8_t n = std::uint8_t(code - space::UsbFifoFirst);
        const std::uint8_t endpoint = n / 2;
        const std::uint32_t size = fifoSize(endpoint);
        const std::uint8_t *image = fifoImage(code);
        // Once its bit is set a FIFO is served from the image, without another target read; bytes
        // past the FIFO's end show as 0.
        if (m_fifoValid & (1u << n)) {
            for (std::uint32_t i = 0; i < length; ++i)
                buffer[i] = address + i < size ? image[address + i] : 0;
            return st::Ok;
        }
        const AdapterStatus s = ReadUsbFifo(endpoint, size, address, length, n % 2, buffer);
        m_fifoValid = std::uint8_t(m_fifoValid | (1u << n));
        return s;
    }
    }
}

// Takes an edit from a window and answers 1 for accepted or 0 for refused, unlike the read side's
// status codes. Unknown codes are accepted and ignored.
AdapterStatus MemorySpaces::WriteTargetMemory(const std::uint8_t *buffer, std::uint32_t address,
                                              std::uint32_t length, std::uint8_t code)
{
    // Results kept from the current pass would otherwise hide the edit from later reads.
    forgetPassReads();
    switch (code) {
    case space::Code + 1:
        return m_image.WriteCodeEdit(length, address, buffer, m_image.flashPersist());
    case space::InternalRam + 1: return m_targetRam->WriteRamImage(length, address, buffer);
    case space::Direct + 1:
        for (std::uint32_t i = 0; i < length && address + i < m_shadow.size(); ++i)
            m_shadow[address + i] = buffer[i];
        // The shadow now differs from the target until CommitTargetWrite or FlushShadowRam
        // succeeds.
        m_shadowDirty = true;
        return 1;
    case space::Xdata + 1: return WriteXdataImage(length, address, buffer);
    case space::Scratch + 1: return m_scratch.WriteScratchImage(length, address, buffer);
    case space::RtcRam + 1: return m_rtcRam.WriteRtcRamImage(length, address, buffer);
    case space::DurnetFlash + 1: return m_durnet.WriteDurnetFlashImage(length, address, buffer);
    // The buffers take an edit at once: 0 tells the window the byte was refused.
    case space::DurnetRx + 1:
        return m_durnet.WriteDurnetRxBuffer(m_bus, length, address, buffer) < 0 ? 0 : 1;
    case space::DurnetTx + 1:
        return m_durnet.WriteDurnetTxBuffer(m_bus, length, address, buffer) < 0 ? 0 : 1;
    case space::DspX + 1: return m_dspX.write(buffer, address, length);
    case space::DspY + 1: return m_dspY.write(buffer, address, length);
    case space::VelkNvm + 1: return m_velkNvm.write(buffer, address, length);
    case space::VelkMtp + 1: return m_velkMtp.write(buffer, address, length);
    default: return 1;
    }
}

adapter::AdapterStatus MemorySpaces::FlushRtcRam()
{
    // Clean contents need no bus, so a missing bus is an error only when there is an edit to send.
    if (!m_rtcRam.dirty())
        return st::Ok;
    return m_bus ? WriteRtcRam(*m_bus, m_rtcRam) : st::NotConnected;
}

// Sends a write to the target and returns a status, where 0 also stands for nothing to do. Spaces
// without a case here, such as the RTC RAM with its own flush, return 0 and send nothing.
adapter::AdapterStatus MemorySpaces::CommitTargetWrite(const std::uint8_t *buffer,
                                                       std::uint32_t address,
                                                       std::uint32_t length, std::uint8_t code)
{
    forgetPassReads();
    switch (code) {
    case space::Code + 1:
        // The passed buffer is not used for code: the dirty pages of the image are what gets
        // downloaded. The download reports success as 1, and any other result becomes
        // NotConnected.
        if (m_image.HasDirtyPages() && m_flash.DownloadAndVerifyFlash() != 1)
            return adapter::status::NotConnected;
        return 0;
    case space::InternalRam + 1:
        // Internal RAM ends at 0xFF, so 0x20 bytes at 0xF0 are cut to 0x10. A start past the end
        // writes nothing and still returns 0.
        if (address < 256)
            return m_targetRam->WriteOnboardRam(std::min<std::uint32_t>(length, 256 - address),
                                                std::uint8_t(address), buffer);
        return 0;
    case space::Direct + 1:
        if (address < 256) {
            const adapter::AdapterStatus status =
                writeDirect(std::min<std::uint32_t>(length, 256 - address), address, buffer);
            // After a failure the flag stays set, so the edit still counts as unsent.
            if (!failed(status))
                m_shadowDirty = false;
            return status;
        }
        return 0;
    case space::Xdata + 1: return WriteXdataMemory(length, address, buffer);
    case space::Scratch + 1: return m_scratch.dirty() ? m_scratch.SyncFlashCache() : 0;
    default: return 0;
    }
}

AdapterStatus MemorySpaces::writeDirect(std::uint32_t count, std::uint32_t address,
                                        const std::uint8_t *data)
{
    // A C2 link takes the bytes as one block. Other links get one SFR write per byte and stop at
    // the first failure, with the earlier bytes already written.
    if (m_link.isC2())
        return m_protocol.C2WriteDirectBlock(count, std::uint8_t(address), data);
    AdapterStatus s = st::Ok;
    for (std::uint32_t i = 0; i < count && !failed(s); ++i)
        s = m_protocol.WriteSfr(std::uint8_t(address + i), data[i]);
    return s;
}

// ---- Code

AdapterStatus MemorySpaces::readCode(std::uint8_t *buffer, std::uint32_t address,
                                     std::uint32_t length)
{
    // The bank arithmetic below uses address + length - 1, which needs at least one byte.
    if (length == 0)
        return st::Ok;
    const auto &rec = m_device.record();
    AdapterStatus s = st::Ok;
    const std::uint8_t first = std::uint8_t(address >> 15);
    const std::uint8_t last = std::uint8_t((address + length - 1) >> 15);
    if (!devices::hasBankedCode(rec.familyCode) || first == last) {
        s = m_flash.ReadFlashBlock(length, address, buffer, false, true);
    } else {
        // Splits the read at bank boundaries: 0x20 bytes at 0x7FF0 become 0x10 from bank 0 and
        // 0x10 from 0x8000. A failure ends it with the earlier parts already in the buffer.
        std::uint32_t done = 0, at = address;
        for (std::uint8_t bank = first; done < length; ++bank) {
            const std::uint32_t n = std::min(BankEnd(bank) - at + 1, length - done);
            if (failed(s = m_flash.ReadFlashBlock(n, at, buffer + done, false, true)))
                return s;
            done += n;
            at = BankStart(std::uint8_t(bank + 1));
        }
    }
    if (failed(s))
        return s;
    // Compares a difference instead of address + length, so the test cannot be upset by a sum that
    // wraps.
    auto inRange = [&](std::uint32_t a) { return a >= address && a - address < length; };
    // Lock bytes are fetched by their own read and laid over what the block read returned. When
    // both locks share one address, it is read once.
    if (inRange(rec.writeLockAddress) || inRange(rec.readLockAddress)) {
        std::uint8_t v = 0;
        s = m_flash.ReadLockByte(rec.writeLockAddress, v, true);
        if (!failed(s) && inRange(rec.writeLockAddress))
            buffer[rec.writeLockAddress - address] = v;
        if (rec.readLockAddress != rec.writeLockAddress) {
            s = m_flash.ReadLockByte(rec.readLockAddress, v, true);
            if (!failed(s) && inRange(rec.readLockAddress))
                buffer[rec.readLockAddress - address] = v;
        }
    }
    return s;
}

// ---- Internal RAM

AdapterStatus MemorySpaces::readInternalRam(std::uint8_t *buffer, std::uint32_t address,
                                            std::uint32_t length)
{
    if (address >= 256)
        return st::InvalidArgument;
    // Keeps the read inside the 256 bytes, so the address also fits the 8-bit parameter below.
    length = std::min<std::uint32_t>(length, 256 - address);
    adapter::TargetRam &ram = *m_targetRam;
    const AdapterStatus s = readThroughPass(m_passRam, buffer, address, length, [&] {
        AdapterStatus r = ram.ReadOnboardRam(length, std::uint8_t(address), buffer);
        // Done inside the cached read, so a kept result already holds the program's values. Only
        // reads that touch bytes 0 to 2 pay for the extra accesses.
        if (!failed(r) && address <= 2) {
            // The halted debug logic uses data bytes 0-2 itself; the program's values are in
            // its copies.
            const auto &map = m_device.state().haltMap;
            std::uint8_t low[2] = {}, high[2] = {};
            r = ram.ReadDirectWord(map.r0, low);
            if (!failed(r))
                r = ram.ReadDirectWord(map.r2, high);
            if (!failed(r)) {
                const std::uint8_t copies[3] = {low[0], low[1], high[0]};
                // With address 1 and length 4, buffer[0] gets copies[1] and buffer[1] gets
                // copies[2]; the remaining bytes come from the RAM read.
                for (std::uint32_t a = address; a <= 2 && a - address < length; ++a)
                    buffer[a - address] = copies[a];
            }
        }
        return r;
    });
    // An edit not yet written stays in the image, and the window keeps showing it.
    for (std::uint32_t i = 0; i < length; ++i) {
        ram.SetRamImageByte(address + i, buffer[i]);
        if (ram.ramEditPending(address + i))
            buffer[i] = ram.ramImage()[address + i];
    }
    return s;
}

AdapterStatus MemorySpaces::FlushShadowRam()
{
    if (!m_shadowDirty)
        return st::Ok;
    forgetPassReads();
    // Sends the 32 shadow bytes from 0x20 to 0x3F. The dirty flag falls only after a write that
    // did not fail, so a failed flush is tried again by the next call.
    const AdapterStatus s = m_targetRam->WriteRAM(32, 0x20, m_shadow.data() + 0x20);
    if (!failed(s))
        m_shadowDirty = false;
    return s;
}

// Only the edited bytes go: the rest of the image may be older than the target (a fill that
// failed part way, a run since), and writing it whole would put those bytes back.
AdapterStatus MemorySpaces::FlushRam()
{
    forgetPassReads();
    adapter::TargetRam &ram = *m_targetRam;
    // The record's RAM size is held between 0 and the image size, so the scan cannot run past the
    // image.
    const std::uint32_t size = std::uint32_t(
        std::clamp(m_device.record().internalRamSize, 0, adapter::TargetRam::ImageSize));
    AdapterStatus s = st::Ok;
    for (std::uint32_t a = 0; a < size;) {
        if (!ram.ramEditPending(a)) {
            ++a;
            continue;
        }
        // Neighbouring edits go out as one write: edits at 0x30, 0x31 and 0x40 make two writes, of
        // 2 bytes and of 1.
        std::uint32_t end = a;
        while (end < size && ram.ramEditPending(end))
            ++end;
        if (failed(s = ram.WriteOnboardRam(end - a, std::uint8_t(a), ram.ramImage().data() + a)))
            return s;
        a = end;
    }
    return s;
}

// ---- External memory

AdapterStatus MemorySpaces::readXdataSpace(std::uint8_t *buffer, std::uint32_t address,
                                           std::uint32_t length)
{
    // Called even when the switch is on, because the first call of a pass is what empties the
    // block flags.
    const bool pass = inPass();
    if (length == 0 && m_readCacheOn)
        return st::Ok;
    // max(length, 1) keeps the sum from going below zero for an empty read at address 0, and the
    // clamp keeps the index inside the flag array. Four bytes at 0x7E touch blocks 1 and 2.
    const std::uint32_t lastBlock = std::min<std::uint32_t>(
        (address + std::max<std::uint32_t>(length, 1) - 1) / 64, kXdataImageSize / 64 - 1);
    if (!m_readCacheOn) {
        // A pass reads a range once; the blocks it covers whole are kept.
        const bool known = pass && length > 0 && address + length <= kXdataImageSize
                           && std::all_of(&m_xdataReadCache[address / 64],
                                          &m_xdataReadCache[lastBlock] + 1,
                                          [](std::uint32_t b) { return b != 0; });
        if (known) {
            std::copy_n(m_xdata.begin() + address, length, buffer);
            return st::Ok;
        }
        const AdapterStatus s = ReadXdataMemory(length, address, buffer);
        for (std::uint32_t i = 0; i < length && address + i < kXdataImageSize; ++i)
            m_xdata[address + i] = buffer[i];
        if (pass && s == st::Ok) {
            const std::uint32_t end = std::min(address + length, kXdataImageSize);
            // Rounds the start up and the end down, so partly read blocks are not marked. A read
            // of 0xA0 bytes at 0x20 ends at 0xC0 and marks blocks 1 and 2, but not block 0.
            for (std::uint32_t b = (address + 63) / 64; (b + 1) * 64 <= end; ++b)
                m_xdataReadCache[b] = 1;
        }
        return s;
    }
    AdapterStatus s = st::Ok;
    // With the switch on, whole blocks are read into the image and the request is then answered
    // from there; bytes past the image show as 0.
    for (std::uint32_t b = address / 64; b <= lastBlock; ++b) {
        if (m_xdataReadCache[b])
            continue;
        s = ReadXdataMemory(kXdataBlockSize, b * 64, m_xdata.data() + b * 64);
        m_xdataReadCache[b] = 1;
    }
    for (std::uint32_t i = 0; i < length; ++i)
        buffer[i] = address + i < kXdataImageSize ? m_xdata[address + i] : 0;
    return s;
}

// Serves both directions: a non-null buffer means read, otherwise data is written. The address
// SFRs are set once, before the first data access.
AdapterStatus MemorySpaces::onChipXram(std::uint32_t count, std::uint32_t address,
                                       std::uint8_t *buffer, const std::uint8_t *data)
{
    const auto &regs = m_device.state().externalMemory;
    AdapterStatus s = m_protocol.WriteSfr(regs.addressLow, std::uint8_t(address));
    if (!failed(s))
        s = m_protocol.WriteSfr(regs.addressHigh, std::uint8_t(address >> 8));
    if (!failed(s)) {
        // The data SFR moves the XRAM address on by itself.
        if (m_link.isUsb()) {
            // A USB link has block commands for the data SFR; otherwise each byte is its own SFR
            // access, ending at the first failure.
            s = buffer ? m_protocol.C2ReadExternalBlock(count, regs.data, buffer)
                       : m_protocol.C2WriteExternalBlock(count, regs.data, data);
        } else {
            for (std::uint32_t i = 0; i < count && !failed(s); ++i)
                s = buffer ? m_protocol.ReadSfr(regs.data, buffer + i)
                           : m_protocol.WriteSfr(regs.data, data[i]);
        }
    }
    // On a read this status is turned into zeros and a success, so the window shows 0 and no
    // warning appears.
    if (buffer && s == st::FlashFailure) {
        std::fill(buffer, buffer + count, 0);
        return st::Ok;
    }
    // A lost connection is returned without a box; other failures are shown here and also
    // returned.
    if (failed(s) && !adapter::isNotConnectedCode(s))
        platform::ShowWarning(std::string(buffer ? "Failed reading Onboard XRAM.\n"
                                                 : "Failed writing Onboard XRAM.\n")
                              + adapter::GetErrorText(s));
    return s;
}

AdapterStatus MemorySpaces::emifXdata(std::uint32_t count, std::uint32_t address,
                                      std::uint8_t *buffer, const std::uint8_t *data)
{
    auto access = [&] {
        return buffer ? m_protocol.C2EmifReadExternalBlock(count, std::uint16_t(address), buffer)
                      : m_protocol.C2EmifWriteExternalBlock(count, std::uint16_t(address), data);
    };
    const auto &rec = m_device.record();
    // Other parts need no save and go straight to the access.
    if (!devices::emifBorrowsDataBytes(rec.familyCode) || rec.dsrVersion != 8)
        return access();
    // This debug logic uses data bytes 6 and 7 for the interface access: the program's values
    // are kept and put back.
    std::uint8_t saved[2] = {};
    AdapterStatus s = m_targetRam->ReadOnboardRam(2, 6, saved);
    if (failed(s))
        return s;
    s = access();
    // Runs after a failed access too, because the two data bytes may have been changed by then.
    const AdapterStatus restored = m_targetRam->WriteOnboardRam(2, 6, saved);
    // A failed access stays a failure whatever the restore gave.
    if (failed(s) || failed(restored))
        return failed(s) ? s : restored;
    return buffer ? s : restored;
}

AdapterStatus MemorySpaces::ReadXdataMemory(std::uint32_t count, std::uint32_t address,
                                            std::uint8_t *buffer)
{
    if (!halted())
        return st::NotHaltedState;
    // The inner min makes the count 0 for an address past the image; without it the subtraction
    // would wrap to a huge count.
    count = std::min(count, kXdataImageSize - std::min(address, kXdataImageSize));
    switch (devices::xdataPath(m_device.record().familyCode)) {
    case XdataPath::OnChip: return onChipXram(count, address, buffer, nullptr);
    case XdataPath::Emif: return emifXdata(count, address, buffer, nullptr);
    case XdataPath::ProgramSpace:
        return m_protocol.C2ReadProgramBlock(count, address, buffer, nullptr);
    case XdataPath::PagedRam: break;
    }
    // The paged data-RAM window of these parts is not built yet.
    return flashstatus::NotSupported;
}

AdapterStatus MemorySpaces::WriteXdataMemory(std::uint32_t count, std::uint32_t address,
                                             const std::uint8_t *data)
{
    if (!halted())
        return st::NotHaltedState;
    // Kept reads of the other spaces are dropped on a target write as well.
    forgetPassReads();
    count = std::min(count, kXdataImageSize - std::min(address, kXdataImageSize));
    AdapterStatus s = flashstatus::NotSupported;
    switch (devices::xdataPath(m_device.record().familyCode)) {
    case XdataPath::OnChip: s = onChipXram(count, address, nullptr, data); break;
    case XdataPath::Emif: s = emifXdata(count, address, nullptr, data); break;
    case XdataPath::ProgramSpace:
        s = m_protocol.C2WriteBlock(0x2F, count, std::uint16_t(address), data, true, true);
        break;
    case XdataPath::PagedRam: return s;
    }
    if (!failed(s))
        m_xdataModified = false;
    return s;
}

void MemorySpaces::SetXdataImageByte(std::uint32_t address, std::uint8_t value)
{
    if (address < kXdataImageSize)
        m_xdata[address] = value;
}

AdapterStatus MemorySpaces::MarkXdataBlocks(std::uint32_t count, std::uint32_t address,
                                            std::uint32_t value)
{
    // With a count of 0, address + count - 1 would wrap at address 0 and mark blocks that were not
    // edited.
    if (count == 0)
        return st::Ok;
    const std::uint32_t last
        = std::min<std::uint32_t>((address + count - 1) / 64, kXdataImageSize / 64 - 1);
    for (std::uint32_t b = address / 64; b <= last; ++b) {
        // A block already dirty is not read again, since that would overwrite its unsent edits.
        if (!m_xdataDirty[b]) {
            // The bytes the edit does not cover must keep the target's values.
            const AdapterStatus s
                = ReadXdataMemory(kXdataBlockSize, b * 64, m_xdata.data() + b * 64);
            if (failed(s))
                return s;
        }
        m_xdataDirty[b] = value;
    }
    return st::Ok;
}

int MemorySpaces::WriteXdataImage(std::uint32_t count, std::uint32_t address,
                                  const std::uint8_t *data)
{
    if (address >= kXdataImageSize)
        return 0;
    count = std::min(count, kXdataImageSize - address);
    // MarkXdataBlocks can fail after marking some blocks, so the flags are kept here and put back;
    // a refused edit then leaves no block marked on its account.
    const auto dirtyBefore = m_xdataDirty;
    if (failed(MarkXdataBlocks(count, address, 1))) {
        m_xdataDirty = dirtyBefore;
        return 0;
    }
    m_xdataModified = true;
    // The copy must come after the marking, which fills clean blocks from the target and would
    // otherwise wipe the new bytes.
    std::copy(data, data + count, m_xdata.begin() + address);
    return 1;
}

bool MemorySpaces::isXdataBlockDirty(std::uint32_t block) const
{
    return block < kXdataFlagCount && m_xdataDirty[block] != 0;
}

bool MemorySpaces::HasDirtyXdata() const
{
    const std::uint32_t size = std::min(m_device.record().externalRamSize, kXdataImageSize);
    // A partial last block counts: 100 bytes of RAM give 1 + 1 = 2 blocks. Blocks past the
    // device's external RAM are not looked at.
    const std::uint32_t blocks = size / 64 + (size % 64 ? 1 : 0);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        if (m_xdataDirty[b])
            return true;
    }
    return false;
}

AdapterStatus MemorySpaces::FlushXdata()
{
    const std::uint32_t size = std::min(m_device.record().externalRamSize, kXdataImageSize);
    const std::uint32_t blocks = size / 64 + (size % 64 ? 1 : 0);
    AdapterStatus s = st::Ok;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        if (!m_xdataDirty[b])
            continue;
        if (failed(s = WriteXdataMemory(kXdataBlockSize, b * 64, m_xdata.data() + b * 64)))
            return s;
        // Cleared block by block after its write, so when a later block fails the next flush
        // carries on from there.
        m_xdataDirty[b] = 0;
    }
    return s;
}

// ---- USB FIFOs

std::uint8_t *MemorySpaces::fifoImage(std::uint8_t code)
{
    const std::uint8_t n = std::uint8_t(code - space::UsbFifoFirst);
    // The four IN images first, then the four OUT images.
    return m_fifoImages[(n % 2) * 4 + n / 2].data();
}

// Reads the bytes after low up to and including high, fills the image with them and copies the
// requested window to buffer. The image must hold size bytes.
AdapterStatus MemorySpaces::CopyUsbFifoData(std::int32_t low, std::int32_t high,
                                            std::uint8_t *buffer, std::uint8_t *image,
                                            std::uint32_t address, std::uint32_t length,
                                            std::uint32_t size)
{
    const std::int32_t n = high - low;
    // The bounds come from target registers, so a range that is negative or larger than the FIFO
    // is refused before it can overrun the image.
    if (n < 0 || std::uint32_t(n) > size) {
        platform::ShowMessage(
            platform::format("USB Buffer size exceeded: %d,\nCommand aborted", n));
        return -1;
    }
    std::vector<std::uint8_t> work(std::size_t(n), 0);
    const AdapterStatus s
        = n ? ReadXdataMemory(std::uint32_t(n), std::uint32_t(low + 1), work.data()) : st::Ok;
    // The FIFO fills downward from its top.
    for (std::int32_t k = 0; k < n; ++k)
        image[k] = work[std::size_t(n - 1 - k)];
    std::fill(image + n, image + size, 0);
    for (std::uint32_t i = 0; i < length; ++i)
        buffer[i] = address + i < size ? image[address + i] : 0;
    return s;
}

// Works out from the endpoint state and the pointer registers which part of FIFO memory holds the
// current packet, then lets CopyUsbFifoData fetch it. The byte count shown by m_usb is set on each
// path past the argument check.
AdapterStatus MemorySpaces::ReadUsbFifo(std::uint8_t endpoint, std::uint32_t size,
                                        std::uint32_t address, std::uint32_t length, bool out,
                                        std::uint8_t *buffer)
{
    if (!m_usb || endpoint > 3)
        return st::InvalidArgument;
    std::uint8_t *image = fifoImage(std::uint8_t(space::UsbFifoFirst + endpoint * 2 + out));
    auto setCount = [&](int count) {
        out ? m_usb->setOutCount(endpoint, count) : m_usb->setInCount(endpoint, count);
    };
    auto zero = [&] {
        std::fill(buffer, buffer + length, 0);
        std::fill(image + std::min(address, size), image + size, 0);
        setCount(0);
    };
    std::array<std::uint8_t, 0x40> regs{};
    EndpointState e;
    AdapterStatus s = ReadEndpointState(endpoint, e);
    if (failed(s)) {
        setCount(0);
        return s;
    }
    const std::int32_t eff = std::int32_t(size >> (int(e.split) + int(e.dbien)));
    // Highest address of each FIFO. Each top is the one before it less that FIFO's size: 0x7FF -
    // 0x40 = 0x7BF, 0x7BF - 0x80 = 0x73F, 0x73F - 0x100 = 0x63F.
    static constexpr std::int32_t kTops[4] = {0x7FF, 0x7BF, 0x73F, 0x63F};
    const std::int32_t f = kTops[endpoint];
    // In a split FIFO the OUT half lies below the IN half: for endpoint 2 its top is 0x73F - 0x80
    // = 0x6BF.
    const std::int32_t g = e.split ? f - std::int32_t(size / 2) : f;
    if (failed(s = m_usb->readUsbRegisters(endpoint, 0x10, 0x3F, regs))) {
        setCount(0);
        return s;
    }
    // Joins a low and a high register. Where bit 7 of the high byte is not part of the value it is
    // masked off: 0x12 and 0x81 give 0x0112. For 0x35 and 0x3D that bit is tested as a flag below.
    auto pair = [&](int lo, bool flagged) {
        const std::uint8_t hi = flagged ? std::uint8_t(regs[lo + 1] & 0x7F) : regs[lo + 1];
        return std::int32_t(hi << 8 | regs[lo]);
    };
    const std::int32_t p30 = pair(0x30, false), p34 = pair(0x34, true), p38 = pair(0x38, false),
                       p3a = pair(0x3A, false), p3c = pair(0x3C, true), p3e = pair(0x3E, true);
    if (!out) {
        // The IN side shows empty while inprdy is set; the OUT side below shows empty while oprdy
        // is clear.
        if (e.inprdy) {
            zero();
            return s;
        }
        if (endpoint != 0 && e.dbien && (regs[0x35] & 0x80)) {
            setCount(p34);
            // The second packet of a double-buffered FIFO sits eff bytes lower. For endpoint 1,
            // unsplit, eff is 128 >> 1 = 64, so its top is 0x7BF - 0x40 = 0x77F.
            return CopyUsbFifoData(f - p34 - eff, f - eff, buffer, image, address, length, size);
        }
        setCount(p30);
        // With p30 = 8 on endpoint 1 this covers 0x7B8 to 0x7BF.
        return CopyUsbFifoData(f - p30, f, buffer, image, address, length, size);
    }
    if (!e.oprdy) {
        zero();
        return s;
    }
    if (endpoint != 0 && e.dboen && (regs[0x3D] & 0x80)) {
        setCount(p3e - p3c);
        return CopyUsbFifoData(g - p3e - eff, g - p3c - eff, buffer, image, address, length, size);
    }
    setCount(p3a - p38);
    // Both pointers count down from the top: on unsplit endpoint 1, p38 = 2 and p3a = 10 give 8
    // bytes, 0x7B6 to 0x7BD.
    return CopyUsbFifoData(g - p3a, g - p38, buffer, image, address, length, size);
}

AdapterStatus MemorySpaces::ReadEndpointState(std::uint8_t endpoint, EndpointState &state)
{
    if (!m_usb || endpoint > 3)
        return st::InvalidArgument;
    std::array<std::uint8_t, 0x40> regs{};
    const AdapterStatus s = m_usb->readUsbRegisters(endpoint, 0x07, 0x17, regs);
    // On failure the caller's state is left as it was.
    if (!failed(s))
        state = endpointStateFrom(regs, endpoint, m_device.record().familyCode);
    return s;
}

AdapterStatus MemorySpaces::UpdateUsbFifoWindow(std::uint8_t endpoint)
{
    if (!m_usb || endpoint > 3)
        return st::InvalidArgument;
    // The window first gets a default state with only the family's fixed split filled in. If the
    // register read then fails, that default stays instead of the values of an earlier update.
    EndpointState shown;
    shown.split = devices::hasSplitEndpointOne(m_device.record().familyCode) && endpoint == 1;
    m_usb->setEndpointState(endpoint, shown);
    // Endpoint 0 has no split or double-buffer modes to show, so its registers are not read here.
    if (endpoint == 0) {
        m_usb->setSingleFifoMode(endpoint);
        return st::Ok;
    }
    EndpointState state;
    const AdapterStatus s = ReadEndpointState(endpoint, state);
    if (!failed(s))
        m_usb->setEndpointState(endpoint, state);
    return s;
}

} // namespace qm::debug
