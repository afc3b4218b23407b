/*
 * Turns target operations into adapter frames and runs each one over the byte link. The
 * dispatchers at the top check the connected flag and pick the C2 or JTAG command; the C2 methods
 * below them build a frame and pass it to one of the exchange helpers, which purge, write and then
 * read the kind of answer that command gives. Longer transfers are cut into chunks, and program
 * access also maps the code bank. Methods that switch a bank, a page or the reply time-out read
 * the old setting first and put it back afterwards.
 */
#include "board_protocol.h"

#include "adapter/wire/adapter_wire.h"
#include "devices/banked_address.h"
#include "devices/family_capabilities.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qm::adapter {

CBoardProtocol::CBoardProtocol(CBoardIF &link, LinkState &state, LinkHost &host)
    : m_link(link), m_state(state), m_host(host)
{}

// Shared first half of every exchange. It reads nothing, so the caller must follow with the read
// that fits the command, or announce a deferred reply as C2BeginPollHalt does.
AdapterStatus CBoardProtocol::send(const Frame &frame)
{
    // A purge that failed may leave an old reply to be read as this command's answer.
    const AdapterStatus purged = m_link.PurgeReceive();
    // Just negative results count as failures here; a positive one from the purge or the write
    // goes on as success.
    if (purged < 0)
        return purged;
    const AdapterStatus w = m_link.Write(frame.size(), frame.data());
    return w < 0 ? w : status::Ok;
}

// For commands answered by a single status byte. ReadStatus maps that byte, so the result tells
// whether the adapter carried the command out, not merely that the frame was sent.
AdapterStatus CBoardProtocol::exchangeStatus(const Frame &frame)
{
    const AdapterStatus w = send(frame);
    if (w < 0)
        return w;
    return m_link.ReadStatus();
}

// For commands answered by n data bytes and a status byte. ReadReply leaves the status byte behind
// and the purge in the next send drops it, so Ok means the data arrived, not that the status byte
// was good.
AdapterStatus CBoardProtocol::exchangeReply(const Frame &frame, uint8_t *buffer, size_t n)
{
    const AdapterStatus w = send(frame);
    if (w < 0)
        return w;
    return m_link.ReadReply(buffer, n);
}

// For answers whose whole length the caller wants to see. C2ReadBlock uses it with n + 1 to
// receive the trailing status byte together with the data.
AdapterStatus CBoardProtocol::exchangeExact(const Frame &frame, uint8_t *buffer, size_t n)
{
    const AdapterStatus w = send(frame);
    if (w < 0)
        return w;
    return m_link.ReadExact(buffer, n);
}

// Asked anew for every transfer, so the chunk size follows the link type that is in use at that
// moment.
uint32_t CBoardProtocol::c2WriteChunk() const
{
    return m_state.isUsb() ? wire::C2WriteChunkUsb : wire::C2WriteChunkSerial;
}

uint32_t CBoardProtocol::jtagReadChunk() const
{
    return m_state.isUsb() ? wire::JtagReadChunkUsb : wire::JtagReadChunkSerial;
}

AdapterStatus CBoardProtocol::SendBareCommand(uint8_t cmd)
{
    return exchangeStatus(frames::bare(cmd));
}

AdapterStatus CBoardProtocol::SendByteCommand(uint8_t cmd, uint8_t a)
{
    return exchangeStatus(frames::counted(cmd, {a}));
}

AdapterStatus CBoardProtocol::QueryByte(uint8_t cmd, uint8_t *out)
{
    return exchangeReply(frames::counted(cmd, {}), out, 1);
}

AdapterStatus CBoardProtocol::SendWordCommand(uint8_t cmd, uint8_t a, uint8_t b)
{
    return exchangeStatus(frames::counted(cmd, {a, b}));
}

// ---- Dispatchers ------------------------------------------------------------------------------

AdapterStatus CBoardProtocol::ReadDirect(uint32_t count, uint8_t *buffer, uint8_t address)
{
    // Tested before the connection, so an oversized count gives InvalidArgument even while
    // disconnected.
    if (count > MaxByteCount)
        return status::InvalidArgument;
    return whenConnected([&] {
        return byInterface(
            [&] { return C2ReadDirectBlock(count, address, buffer); },
            [&] { return jtagReadBlock(wire::jtag::ReadSfrBlock, count, buffer, address); });
    });
}

// A one-byte block read, so it shares the connection test and the choice of interface with
// ReadDirect.
AdapterStatus CBoardProtocol::ReadSfr(uint8_t sfr, uint8_t *value)
{
    return ReadDirect(1, value, sfr);
}

AdapterStatus CBoardProtocol::WriteSfr(uint8_t sfr, uint8_t value)
{
    return whenConnected([&] {
        // Over C2 this goes out as a direct block write of length 1, not as the SFR frame that
        // C2WriteSfr sends.
        return byInterface([&] { return C2WriteDirectBlock(1, sfr, &value); },
                           [&] { return JtagWriteSfr(sfr, value); });
    });
}

AdapterStatus CBoardProtocol::ReadRam(uint32_t count, uint8_t *buffer, uint8_t address)
{
    if (count > MaxByteCount)
        return status::InvalidArgument;
    return whenConnected([&] {
        return byInterface(
            [&] { return C2ReadIndirectBlock(count, address, buffer); },
            [&] { return jtagReadBlock(wire::jtag::ReadRamBlock, count, buffer, address); });
    });
}

AdapterStatus CBoardProtocol::WriteRam(uint32_t count, uint8_t address, const uint8_t *data)
{
    if (count > MaxByteCount)
        return status::InvalidArgument;
    // The JTAG road has its own chunk size. The address moves on with the data and is kept to 8
    // bits, so a range that passes 0xFF goes on at 0x00: 4 bytes from 0xFE reach 0xFE, 0xFF, 0x00
    // and 0x01.
    const auto jtagWrite = [&] {
        return forEachChunk(count, wire::JtagRamWriteChunk, [&](uint32_t done, uint32_t n) {
            return exchangeStatus(
                frames::jtagRamWrite(uint8_t(address + done), uint8_t(n), data + done));
        });
    };
    return whenConnected([&] {
        return byInterface([&] { return C2WriteIndirectBlock(count, address, data); },
                           jtagWrite);
    });
}

// The parameter named status hides the namespace of the same name, which is why the error code
// below is spelled adapter::status. A null status is accepted on both interfaces.
AdapterStatus CBoardProtocol::ReadCode(uint32_t count, uint8_t *buffer, uint32_t address,
                                       uint8_t *status)
{
    if (count > MaxCodeCount)
        return adapter::status::InvalidArgument;
    return whenConnected([&] {
        return byInterface([&] { return C2ReadProgramBlock(count, address, buffer, status); },
                           [&] {
                               // The JTAG read has no status parameter, so done is stored before
                               // it runs. The stored byte therefore says nothing about a failed
                               // read; the return value does.
                               if (status)
                                   *status = wire::StatusDone;
                               return JtagReadCodeBlock(count, buffer, address);
                           });
    });
}

// Fills the outputs step by step, so after a failure some may already be written. Over C2 firmware
// is left untouched, and dsrVersion is set only when the second query runs and succeeds.
AdapterStatus CBoardProtocol::GetDeviceId(uint16_t *family, uint8_t *revision,
                                          uint8_t *dsrVersion, uint8_t *derivative,
                                          uint8_t *firmware, bool isC2)
{
    const auto identify = [&] {
        if (!isC2)
            return JtagGetIdCode(family, revision, firmware, dsrVersion, derivative);
        uint8_t id[2] = {};
        AdapterStatus r = exchangeReply(frames::bare(wire::c2::GetDeviceId), id, 2);
        if (r != status::Ok)
            return r;
        *family = id[0];
        *revision = id[1];
        // With derivative identification switched off, the second query is not sent: the caller
        // gets the configured fallback and dsrVersion keeps its old value.
        if (!m_state.identifyDerivative) {
            *derivative = m_state.fallbackDerivative;
            return r;
        }
        uint8_t dsr[2] = {};
        // If this query fails, its error is returned although family and revision already hold
        // good values.
        r = exchangeReply(frames::bare(wire::c2::GetDsrVersion), dsr, 2);
        if (r == status::Ok) {
            *dsrVersion = dsr[0];
            *derivative = dsr[1];
        }
        return r;
    };
    return whenConnected([&] {
        // Over USB the identification waits IdentifyTimeoutMs at most; then the time-out it
        // found is put back.
        if (!m_state.isUsb())
            return identify();
        const uint32_t kept = m_link.ReplyTimeout();
        m_link.SetReplyTimeout(IdentifyTimeoutMs);
        const AdapterStatus r = identify();
        // Runs for a failed identification as well, since the result is kept in r first; otherwise
        // later commands would run with the identification time-out.
        m_link.SetReplyTimeout(kept);
        return r;
    });
}

// ---- C2 command set ---------------------------------------------------------------------------

AdapterStatus CBoardProtocol::C2Connect() { return SendBareCommand(wire::c2::Connect); }
AdapterStatus CBoardProtocol::C2Disconnect() { return SendBareCommand(wire::c2::Disconnect); }
AdapterStatus CBoardProtocol::C2Run() { return SendBareCommand(wire::c2::Run); }
AdapterStatus CBoardProtocol::C2Halt() { return SendBareCommand(wire::c2::Halt); }
AdapterStatus CBoardProtocol::C2Step() { return SendBareCommand(wire::c2::Step); }

AdapterStatus CBoardProtocol::C2PollHalt(uint8_t *halted)
{
    return exchangeReply(frames::bare(wire::c2::PollHalt), halted, 1);
}

// Sends the poll frame without reading. The reply is announced as one data byte plus one extra
// byte, the same shape C2PollHalt reads, and only after the frame went out; otherwise the link
// would wait for an answer that cannot come.
AdapterStatus CBoardProtocol::C2BeginPollHalt()
{
    const AdapterStatus r = send(frames::bare(wire::c2::PollHalt));
    if (r >= 0)
        m_link.ExpectDeferredReply(1, 1);
    return r;
}

AdapterStatus CBoardProtocol::C2FinishPollHalt(uint8_t *halted)
{
    return m_link.ReadDeferredReply(halted);
}

// Reads count bytes in chunks of at most C2ReadChunk. A non-null status selects the answer form in
// which a status byte follows the data and is read with it. advance moves the address along with
// the data; without it each chunk names the same address. A count of 0 sends nothing, leaves
// status as it was and returns Ok.
AdapterStatus CBoardProtocol::C2ReadBlock(uint8_t cmd, uint32_t count, uint16_t address,
                                          uint8_t *buffer, bool wideAddress, uint8_t *status,
                                          bool advance)
{
    bool locked = false;
    const AdapterStatus r = forEachChunk(count, wire::C2ReadChunk, [&](uint32_t done,
                                                                      uint32_t n) {
        // The sum is cut to 16 bits, so a range that passes 0xFFFF goes on at 0x0000.
        const uint16_t a = advance ? uint16_t(address + done) : address;
        const Frame f = frames::c2Block(cmd, a, wideAddress, uint8_t(n));
        if (!status)
            return exchangeReply(f, buffer + done, n);
        // The extra byte goes through this local buffer because the caller's buffer has room for
        // count bytes only; read directly, the last chunk would write one byte past its end.
        uint8_t scratch[wire::C2ReadChunk + 1];
        const AdapterStatus read = exchangeExact(f, scratch, size_t(n) + 1);
        if (read == status::Ok) {
            std::memcpy(buffer + done, scratch, n);
            *status = scratch[n];
            // Remembers a lock reported by any chunk, since a later chunk overwrites *status.
            locked = locked || scratch[n] == wire::ProgramReadLocked;
        }
        return read;
    });
    if (r != status::Ok)
        return r;
    // A lock outranks the last chunk's status: if the first of two chunks was locked and the
    // second was not, the caller still sees ProgramReadLocked. The return value remains Ok, so
    // callers must look at status to notice it.
    if (status && locked)
        *status = wire::ProgramReadLocked;
    return status::Ok;
}

// Counterpart of C2ReadBlock. Each chunk waits for its own status byte and the first bad one ends
// the transfer, so after a failure the earlier chunks are already written.
AdapterStatus CBoardProtocol::C2WriteBlock(uint8_t cmd, uint32_t count, uint16_t address,
                                           const uint8_t *data, bool wideAddress, bool advance)
{
    return forEachChunk(count, c2WriteChunk(), [&](uint32_t done, uint32_t n) {
        const uint16_t a = advance ? uint16_t(address + done) : address;
        return exchangeStatus(frames::c2Block(cmd, a, wideAddress, uint8_t(n), data + done));
    });
}

AdapterStatus CBoardProtocol::C2ReadDirectBlock(uint32_t count, uint8_t address, uint8_t *buf)
{
    return C2ReadBlock(wire::c2::ReadDirectBlock, count, address, buf, false, nullptr, true);
}

AdapterStatus CBoardProtocol::C2WriteDirectBlock(uint32_t count, uint8_t address,
                                                 const uint8_t *data)
{
    return C2WriteBlock(wire::c2::WriteDirectBlock, count, address, data, false, true);
}

AdapterStatus CBoardProtocol::C2ReadIndirectBlock(uint32_t count, uint8_t address, uint8_t *buf)
{
    return C2ReadBlock(wire::c2::ReadIndirectBlock, count, address, buf, false, nullptr, true);
}

AdapterStatus CBoardProtocol::C2WriteIndirectBlock(uint32_t count, uint8_t address,
                                                   const uint8_t *data)
{
    return C2WriteBlock(wire::c2::WriteIndirectBlock, count, address, data, false, true);
}

AdapterStatus CBoardProtocol::C2ReadExternalBlock(uint32_t count, uint16_t address,
                                                  uint8_t *buf)
{
    // The address names an auto-incrementing data SFR, so it stays put between chunks.
    return C2ReadBlock(wire::c2::ReadExternalBlock, count, address, buf, true, nullptr, false);
}

AdapterStatus CBoardProtocol::C2WriteExternalBlock(uint32_t count, uint16_t address,
                                                   const uint8_t *data)
{
    // Fixed address between chunks, for the same reason as in C2ReadExternalBlock.
    return C2WriteBlock(wire::c2::WriteExternalBlock, count, address, data, true, false);
}

AdapterStatus CBoardProtocol::C2EmifReadExternalBlock(uint32_t count, uint16_t address,
                                                      uint8_t *buf)
{
    // Unlike C2ReadExternalBlock, the address here moves on with each chunk.
    return C2ReadBlock(wire::c2::EmifReadExtBlock, count, address, buf, true, nullptr, true);
}

AdapterStatus CBoardProtocol::C2EmifWriteExternalBlock(uint32_t count, uint16_t address,
                                                       const uint8_t *data)
{
    return C2WriteBlock(wire::c2::EmifWriteExtBlock, count, address, data, true, true);
}

uint8_t CBoardProtocol::GetCodeBank(uint32_t address, uint16_t familyCode)
{
    return uint8_t(devices::codeBank(familyCode, address));
}

uint8_t CBoardProtocol::GetCodeBank(uint32_t address) const
{
    return GetCodeBank(address, m_state.familyCode);
}

// Switches the bank and rewrites *address to the 16-bit address under which the byte then appears.
// On failure *address is unchanged, but the register may already be written, so the caller must
// save and restore it, as bankedProgramBlock does.
AdapterStatus CBoardProtocol::C2SelectCodeBank(uint8_t bankSfr, uint32_t *address)
{
    uint8_t v = 0;
    AdapterStatus r = C2ReadSfr(bankSfr, &v);
    if (r != status::Ok)
        return r;
    const uint8_t bank = GetCodeBank(*address);
    // The bank number goes into both halves of the register: bank 2 is written as 0x22.
    r = C2WriteSfr(bankSfr, uint8_t(bank | bank << 4));
    if (r != status::Ok)
        return r;
    r = C2ReadSfr(bankSfr, &v);
    if (r != status::Ok)
        return r;
    // Banks 1-3 appear in the upper 32 KB window.
    if (bank == 2)
        *address = (*address & 0xFFFF) + 0x8000;
    else if (bank >= 1)
        *address = *address & 0xFFFF;
    return status::Ok;
}

// Runs block with the right code bank selected. The bank comes from the start address alone and
// the chunk addresses wrap at 16 bits, so a range must not run past the end of its bank's window.
AdapterStatus CBoardProtocol::bankedProgramBlock(
    uint32_t address, const std::function<AdapterStatus(uint16_t)> &block)
{
    const uint8_t bankSfr = devices::codeBankSfr(m_state.familyCode);
    // Zero means that the family has no bank register; the address is passed on cut to 16 bits.
    if (bankSfr == 0)
        return block(uint16_t(address));
    uint8_t kept = 0;
    AdapterStatus r = C2ReadSfr(bankSfr, &kept);
    if (r != status::Ok)
        return r;
    uint32_t mapped = address;
    // Example: when bank 2 is chosen for 0x10123, the block gets 0x0123 + 0x8000 = 0x8123; for
    // bank 0 the address stays as it is.
    r = C2SelectCodeBank(bankSfr, &mapped);
    if (r == status::Ok)
        r = block(uint16_t(mapped));
    // The bank register is put back whatever happened; the first failure is what counts.
    const AdapterStatus restore = C2WriteSfr(bankSfr, kept);
    return r != status::Ok ? r : restore;
}

AdapterStatus CBoardProtocol::C2ReadProgramBlock(uint32_t count, uint32_t address,
                                                 uint8_t *buffer, uint8_t *status)
{
    uint8_t scratchStatus = 0;
    // Even when the caller wants no status, a pointer is passed on, because a null one would make
    // C2ReadBlock use the other answer form.
    uint8_t *st = status ? status : &scratchStatus;
    return bankedProgramBlock(address, [&](uint16_t a) {
        return C2ReadBlock(wire::c2::ReadProgramBlock, count, a, buffer, true, st, true);
    });
}

AdapterStatus CBoardProtocol::C2WriteProgramBlock(uint32_t count, uint32_t address,
                                                  const uint8_t *data)
{
    return bankedProgramBlock(address, [&](uint16_t a) {
        if (!m_state.writeOnce)
            return C2WriteBlock(wire::c2::WriteProgramBlock, count, a, data, true, true);
        // Write-once parts use a different write command and then an extra check: the block write
        // can answer Ok and the OTP status still report a failure. Both steps run before
        // bankedProgramBlock puts the bank back.
        AdapterStatus r = C2WriteBlock(wire::c2::WriteFlashBlock, count, a, data, true, true);
        if (r != status::Ok)
            return r;
        uint8_t otp = 0;
        r = ReadOtpStatus(&otp);
        if (r != status::Ok)
            return r;
        return (otp & 1) ? status::FlashFailure : status::Ok;
    });
}

AdapterStatus CBoardProtocol::C2ErasePage(uint8_t page)
{
    return exchangeStatus(frames::withByte(wire::c2::ErasePage, page));
}

static std::string crcMismatchText(uint8_t page, uint8_t calcHi, uint8_t calcLo, uint8_t got0,
                                   uint8_t got1)
{
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "CRC Comparison failed on Page %d.\nCalculated CRC = %02X%02X\nReturned CRC = "
                  "%02X%02X\n",
                  page, calcHi, calcLo, got0, got1);
    return buf;
}

// Compares the reply with the high byte first: a crc of 0x12AB matches got[0] = 0x12 and got[1] =
// 0xAB. A failed command warns in any case, while a mismatch warns only when verbose is set.
AdapterStatus CBoardProtocol::pageCrcResult(AdapterStatus reply, const uint8_t *got,
                                            uint8_t page, uint16_t crc, bool verbose)
{
    if (reply != status::Ok) {
        m_host.warn("Firmware CRC Command failed.");
        return reply;
    }
    if (got[0] == uint8_t(crc >> 8) && got[1] == uint8_t(crc))
        return status::Ok;
    if (verbose)
        m_host.warn(crcMismatchText(page, uint8_t(crc >> 8), uint8_t(crc), got[0], got[1]));
    return status::CrcMismatch;
}

// Tests the connected flag itself, unlike the plain C2 commands, and returns NotConnected without
// a warning.
AdapterStatus CBoardProtocol::C2CheckPageCrc(uint8_t page, uint16_t crc, bool verbose)
{
    return whenConnected([&] {
        uint8_t got[2] = {};
        const AdapterStatus r = exchangeReply(frames::withByte(wire::c2::CrcPage, page), got, 2);
        return pageCrcResult(r, got, page, crc, verbose);
    });
}

AdapterStatus CBoardProtocol::C2CheckPageCrc32(uint8_t page, uint32_t crc, bool verbose)
{
    return whenConnected([&] {
        uint8_t got[4] = {};
        const AdapterStatus r = exchangeReply(frames::withByte(wire::c2::CrcPage32, page), got,
                                              4);
        if (r != status::Ok) {
            if (verbose)
                m_host.warn("Firmware CRC Command failed.");
            return r;
        }
        for (int i = 0; i < 4; ++i) {
            // The highest byte comes first: the shift runs 24, 16, 8, 0, so 0x12345678 is compared
            // as 12, 34, 56, 78.
            if (got[i] != uint8_t(crc >> (24 - 8 * i))) {
                if (verbose)
                    m_host.warn(crcMismatchText(page, uint8_t(crc >> 24), uint8_t(crc >> 16),
                                                got[0], got[1]));
                return AdapterStatus(status::CrcMismatch);
            }
        }
        return AdapterStatus(status::Ok);
    });
}

AdapterStatus CBoardProtocol::C2ReadSfr(uint8_t sfr, uint8_t *value)
{
    return exchangeReply(frames::c2SfrRead(sfr), value, 1);
}

AdapterStatus CBoardProtocol::C2WriteSfr(uint8_t sfr, uint8_t value)
{
    return exchangeStatus(frames::c2SfrWrite(sfr, value));
}

AdapterStatus CBoardProtocol::C2WriteAddressRegister(uint8_t value)
{
    return exchangeStatus(frames::withByte(wire::c2::WriteAddressRegister, value));
}

AdapterStatus CBoardProtocol::C2ReadAddressRegister(uint8_t *value)
{
    return exchangeReply(frames::bare(wire::c2::ReadAddressRegister), value, 1);
}

AdapterStatus CBoardProtocol::C2WriteDataRegister(uint8_t value)
{
    return exchangeStatus(frames::withByte(wire::c2::WriteDataRegister, value));
}

AdapterStatus CBoardProtocol::C2ReadDataRegister(uint8_t *value)
{
    return exchangeReply(frames::bare(wire::c2::ReadDataRegister), value, 1);
}

AdapterStatus CBoardProtocol::C2EraseUserSpace()
{
    const bool big = devices::hasSlowUserSpaceErase(m_state.familyCode);
    const uint32_t timeoutMs = big ? 15000 : 2500;
    // The step only sets the length of the progress display: 2500 / 100 gives 25 steps, and 15000
    // / 400 gives 37, rounded down.
    const uint32_t stepMs = big ? 400 : 100;
    AdapterStatus r = send(frames::bare(wire::c2::EraseUserSpace));
    // Leaves before the progress display is opened, so progressBegin and progressEnd stay paired.
    if (r < 0)
        return r;
    // The erase answers with its status only when it is done: wait that long for it.
    m_host.progressBegin("Preparing for user space erase...", "Erasing flash blocks...",
                         int(timeoutMs / stepMs));
    const uint32_t old = m_link.ReplyTimeout();
    // The long time-out covers just this one read. It is put back before the result is looked at,
    // so a timed-out erase does not slow down later commands.
    m_link.SetReplyTimeout(timeoutMs);
    r = m_link.ReadStatus();
    m_link.SetReplyTimeout(old);
    m_host.progressEnd();
    return r;
}

AdapterStatus CBoardProtocol::C2SetStrobeTime(uint8_t time)
{
    return exchangeStatus(frames::withByte(wire::c2::SetStrobeTime, time));
}

AdapterStatus CBoardProtocol::C2SetUsbPower(uint8_t power)
{
    return exchangeStatus(frames::withByte(wire::c2::SetUsbPower, power));
}

AdapterStatus CBoardProtocol::C2WritePagedSfr(uint8_t sfr, uint8_t value, uint8_t pageSfr,
                                              uint8_t page)
{
    uint8_t saved = 0;
    AdapterStatus r = C2ReadSfr(pageSfr, &saved);
    if (r != status::Ok)
        return r;
    r = C2WriteSfr(pageSfr, page);
    if (r == status::Ok)
        r = C2WriteSfr(sfr, value);
    // Sent even if selecting the page or writing the value failed, so that later accesses find the
    // page they expect. The first failure is the one returned.
    const AdapterStatus restore = C2WriteSfr(pageSfr, saved);
    return r != status::Ok ? r : restore;
}

// Writes an SFR with 0xA7 set to 1 for the duration and restored at the end. The register is read
// before it is written; if that read fails, the write is not sent.
static AdapterStatus writePage1(CBoardProtocol &p, uint8_t sfr, uint8_t value)
{
    uint8_t saved = 0;
    AdapterStatus r = p.C2ReadSfr(0xA7, &saved);
    if (r != status::Ok)
        return r;
    r = p.C2WriteSfr(0xA7, 1);
    uint8_t old = 0;
    if (r == status::Ok)
        r = p.C2ReadSfr(sfr, &old);
    if (r == status::Ok)
        r = p.C2WriteSfr(sfr, value);
    const AdapterStatus restore = p.C2WriteSfr(0xA7, saved);
    return r != status::Ok ? r : restore;
}

AdapterStatus CBoardProtocol::C2WriteSfrC6Page1(uint8_t value)
{
    return writePage1(*this, 0xC6, value);
}

AdapterStatus CBoardProtocol::C2WriteSfrA2Page1(uint8_t value)
{
    return writePage1(*this, 0xA2, value);
}

// The family decides where the status lies: in 0xB3 with 0xBF set to 1, or directly in 0xB7.
// C2WriteProgramBlock tests bit 0 of the result.
AdapterStatus CBoardProtocol::ReadOtpStatus(uint8_t *value)
{
    if (devices::hasPagedOtpStatus(m_state.familyCode)) {
        uint8_t old = 0;
        AdapterStatus r = C2ReadSfr(0xBF, &old);
        if (r != status::Ok)
            return r;
        // Skips the write when the page is already 1, which also spares the restore below.
        if (old != 1 && (r = C2WriteSfr(0xBF, 1)) != status::Ok)
            return r;
        r = C2ReadSfr(0xB3, value);
        if (old != 1) {
            const AdapterStatus restore = C2WriteSfr(0xBF, old);
            // A failed restore is reported only if the read itself went well, so the earlier error
            // is not hidden.
            if (r == status::Ok)
                r = restore;
        }
        return r;
    }
    return C2ReadSfr(0xB7, value);
}

// Does nothing and returns Ok on parts that are not write-once, so callers need no test of their
// own.
AdapterStatus CBoardProtocol::BeginOtpProgramming()
{
    if (!m_state.writeOnce)
        return status::Ok;
    struct Step
    {
        uint8_t sfr, value;
        const char *warning;
    };
    // The order matters: the writes go out from top to bottom, and 0xDF gets 0x40 before 0x58. The
    // first failure stops the sequence with the earlier writes left in place.
    static constexpr Step steps[] = {
        {0x02, 0x04, "Error occur writing SFR 0x02 = 0x04!"},
        {0xDF, 0x40, "Error occur writing SFR 0xDF = 0x40!"},
        {0xDF, 0x58, "Error occur writing SFR 0xDF = 0x58!"},
    };
    for (const Step &s : steps) {
        const AdapterStatus r = C2WriteSfr(s.sfr, s.value);
        if (r != status::Ok) {
            m_host.warn(s.warning);
            return r;
        }
    }
    return status::Ok;
}

// Closing sequence to BeginOtpProgramming, with the same early return for parts that are not
// write-once.
AdapterStatus CBoardProtocol::EndOtpProgramming()
{
    if (!m_state.writeOnce)
        return status::Ok;
    struct Step
    {
        uint8_t sfr, value;
        const char *warning;
    };
    // 0xDF goes back through 0x40 to 0x00 before 0x02 is touched. A failure ends the sequence, so
    // the rows after it are not sent.
    static constexpr Step steps[] = {
        {0xDF, 0x40, "Error occured writing SFR 0xDF = 0x40!"},
        {0xDF, 0x00, "Error occured writing SFR 0xDF = 0x00!"},
        {0x02, 0x02, "Error occured writing SFR 0x02 = 0x02!"},
        {0x02, 0x04, "Error occured writing SFR 0x02 = 0x04!"},
        {0x02, 0x01, nullptr},
    };
    for (const Step &s : steps) {
        const AdapterStatus r = C2WriteSfr(s.sfr, s.value);
        if (r != status::Ok) {
            // The last row has no text: its failure is returned like the others but shows no
            // warning.
            if (s.warning)
                m_host.warn(s.warning);
            return r;
        }
    }
    return status::Ok;
}

} // namespace qm::adapter
