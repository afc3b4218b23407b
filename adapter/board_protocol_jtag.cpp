/*
 * Carries out the debug and flash operations of the JTAG interface. Most methods build one counted
 * frame and exchange it for a status or a short reply, and many register accesses pass through
 * JtagReadIndirect and JtagWriteIndirect. Block transfers are cut into chunks, and flash reads set
 * the address before each one. SFR access by scan is built from JtagIrScan followed by JtagDrScan;
 * the instruction scan also carries the run state last stored by JtagRunControl.
 */
#include "board_protocol.h"

#include "adapter/wire/adapter_wire.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qm::adapter {

namespace j = wire::jtag;

// Each chunk sends its own start address, the base plus the bytes already done, and fills the
// matching part of the buffer.
AdapterStatus CBoardProtocol::jtagReadBlock(uint8_t cmd, uint32_t count, uint8_t *buffer,
                                            uint8_t address)
{
    return forEachChunk(count, jtagReadChunk(), [&](uint32_t done, uint32_t n) {
        return exchangeReply(frames::counted(cmd, {uint8_t(address + done), uint8_t(n)}),
                             buffer + done, n);
    });
}

AdapterStatus CBoardProtocol::JtagResetStart()
{
    return SendBareCommand(j::ResetStart);
}

AdapterStatus CBoardProtocol::JtagWriteSfr(uint8_t sfr, uint8_t value)
{
    return SendWordCommand(j::WriteSfrByte, sfr, value);
}

AdapterStatus CBoardProtocol::JtagCmd09()
{
    return whenConnected([&] { return exchangeStatus(frames::counted(j::ExitDebugMode, {})); });
}

AdapterStatus CBoardProtocol::JtagGetIdCode(uint16_t *family, uint8_t *revision,
                                            uint8_t *firmware, uint8_t *dsrVersion,
                                            uint8_t *derivative)
{
    *family = 0;
    *revision = 0;
    *firmware = 0;
    *dsrVersion = 0;
    *derivative = 0;
    // The outputs are zeroed before this call, so a failure ahead of the reply leaves zeros
    // instead of the caller's old values.
    return whenConnected([&] {
        return jtagIdentify(family, revision, firmware, dsrVersion, derivative);
    });
}

AdapterStatus CBoardProtocol::jtagIdentify(uint16_t *family, uint8_t *revision,
                                           uint8_t *firmware, uint8_t *dsrVersion,
                                           uint8_t *derivative)
{
    uint8_t id[6] = {};
    AdapterStatus r = exchangeReply(frames::counted(j::GetIdCode, {}), id, 6);
    if (r != status::Ok)
        return r;
    // Both words arrive low byte first: 0x34, 0x12 gives 0x1234. Family, revision and firmware are
    // filled in before the ID test, so they are available even when it fails.
    const uint16_t code = uint16_t(id[0] | id[1] << 8);
    *family = uint16_t(id[2] | id[3] << 8);
    *revision = id[4];
    *firmware = id[5];
    if (code != j::ExpectedIdCode) {
        m_host.warn("Invalid ID code returned from device.\nConfirm hardware power connection.");
        return status::CommandFailed;
    }
    r = QueryByte(j::GetDsrVersion, dsrVersion);
    if (r != status::Ok)
        return r;
    uint32_t v = 0;
    // Of the 18 bits, bits 2 to 9 are the version and bits 10 to 17 the derivative. A value of
    // 0x1408 gives version 2 and derivative 5.
    r = JtagReadIndirect(j::IrDsrPort, 18, &v);
    if (r != status::Ok)
        return r;
    *dsrVersion = uint8_t(v >> 2);
    *derivative = uint8_t(v >> 10);
    return status::Ok;
}

AdapterStatus CBoardProtocol::JtagRunControl(uint8_t state, uint8_t argument)
{
    return jtagOnly([&] {
        // Both values are kept for the second byte of later instruction scans, the state in the
        // high nibble: state 2 with argument 1 gives 0x21. They are stored before the exchange,
        // whatever its result.
        m_runArgument = argument;
        m_runState = uint8_t(state << 4);
        return exchangeStatus(
            frames::counted(j::SetDutState, {uint8_t(state & 0x7F), argument}));
    });
}

AdapterStatus CBoardProtocol::JtagReadIndirect(uint8_t ir, uint8_t bits, uint32_t *value)
{
    return whenConnected([&] {
        return jtagOnly([&] {
            // Three bytes are read whatever the register width, and jtagRegisterValue picks out
            // the requested bits. *value is written even when the exchange fails, so only the
            // status tells whether it is usable.
            uint8_t reply[3] = {};
            const AdapterStatus r =
                exchangeReply(frames::counted(j::ReadRegister, {ir, bits}), reply, 3);
            *value = jtagRegisterValue(reply, bits);
            return r;
        });
    });
}

AdapterStatus CBoardProtocol::JtagWriteIndirect(uint8_t ir, uint8_t bits, uint32_t value)
{
    return whenConnected([&] {
        return jtagOnly(
            [&] { return exchangeStatus(frames::jtagWriteRegister(ir, bits, value)); });
    });
}

AdapterStatus CBoardProtocol::JtagReadFlashData(uint8_t *value)
{
    // The frame carries no address, so the flash address has to be set beforehand, as
    // JtagReadCodeBlock does with JtagSetFlashAddress.
    return whenConnected(
        [&] { return exchangeReply(frames::counted(j::ReadFlashByte, {}), value, 1); });
}

AdapterStatus CBoardProtocol::JtagWriteFlashData(uint8_t value)
{
    return whenConnected(
        [&] { return exchangeStatus(frames::counted(j::WriteFlashByte, {value})); });
}

AdapterStatus CBoardProtocol::JtagReadCodeBlock(uint32_t count, uint8_t *buffer,
                                                uint32_t address)
{
    return forEachChunk(count, jtagReadChunk(), [&](uint32_t done, uint32_t n) {
        // The address is set again for every chunk, so the read does not depend on where the
        // previous chunk left the target's address.
        const AdapterStatus r = JtagSetFlashAddress(address + done, m_state.addressWidth);
        if (r != status::Ok)
            return r;
        // The count goes low byte first: 256 is sent as 0x00, 0x01.
        return exchangeReply(frames::counted(j::ReadFlashBlock, {uint8_t(n), uint8_t(n >> 8)}),
                             buffer + done, n);
    });
}

AdapterStatus CBoardProtocol::JtagWriteBlock(uint32_t length, const uint8_t *data)
{
    return whenConnected([&] {
        // The length is low byte first here, unlike the high-byte-first length of
        // BootWriteSectorData. The status is read once, after the data.
        AdapterStatus r = send(
            frames::counted(j::WriteFlashBlock, {uint8_t(length), uint8_t(length >> 8)}));
        if (r < 0)
            return r;
        // The data follow as a second write with no purge between.
        r = m_link.Write(length, data);
        if (r < 0)
            return r;
        return m_link.ReadStatus();
    });
}

AdapterStatus CBoardProtocol::JtagPollHalted(uint8_t *halted)
{
    return whenConnected([&] {
        uint8_t b = 0;
        const AdapterStatus r = exchangeReply(frames::counted(j::GetDsrOutReady, {}), &b, 1);
        *halted = b & 1;
        return r;
    });
}

AdapterStatus CBoardProtocol::JtagBeginPollHalted()
{
    return whenConnected([&] {
        // Sends the same query as JtagPollHalted but leaves the reply unread, so the caller can do
        // other work meanwhile. One reply byte is registered as outstanding, and
        // JtagFinishPollHalted must collect it.
        const AdapterStatus r = send(frames::counted(j::GetDsrOutReady, {}));
        if (r >= 0)
            m_link.ExpectDeferredReply(1, 1);
        return r;
    });
}

AdapterStatus CBoardProtocol::JtagFinishPollHalted(uint8_t *halted)
{
    return whenConnected([&] {
        uint8_t b = 0;
        const AdapterStatus r = m_link.ReadDeferredReply(&b);
        *halted = b & 1;
        return r;
    });
}

AdapterStatus CBoardProtocol::JtagIrScan(uint8_t instruction, uint8_t *shifted)
{
    uint8_t ignored = 0;
    // The setup announces a 16-bit scan: the instruction byte, then the run state byte. Its one
    // reply byte has to be read, though its value is not used, or it would be taken for scan data.
    AdapterStatus r = exchangeReply(frames::counted(j::IrScanSetup, {16, 0}), &ignored, 1);
    if (r != status::Ok)
        return r;
    const uint8_t data[2] = {instruction, uint8_t(m_runState | m_runArgument)};
    uint8_t out[2] = {};
    r = exchangeReply(frames::jtagScanData(data, 2), out, 2);
    // Callers that need only the instruction loaded may pass null.
    if (shifted)
        std::memcpy(shifted, out, 2);
    return r;
}

AdapterStatus CBoardProtocol::JtagDrScan(uint8_t bits, const uint8_t *input, uint8_t *output)
{
    if (bits == 0 || bits > 32)
        return status::InvalidArgument;
    // The scan is rounded up to whole bytes: 19 bits become 24, or 3 bytes. The output must have
    // room for the rounded count, not just the requested bits.
    const uint8_t rounded = uint8_t((bits + 7) / 8 * 8);
    const uint8_t bytes = rounded / 8;
    AdapterStatus r = send(frames::counted(j::DrScanSetup, {rounded, 0}));
    if (r < 0) {
        m_host.warn("DRSCAN setup command failed.");
        return r;
    }
    // The adapter's answer is the largest chunk it accepts. It is held in output[0] only for the
    // moment; the scan data overwrite it.
    r = m_link.ReadReply(output, 1);
    if (r != status::Ok)
        return r;
    const uint8_t limit = output[0];
    if (limit == 0)
        return status::InvalidResponse; // a zero chunk limit would never finish the scan
    const auto packed = jtagPackScanInput(input, bits);
    // Each chunk's reply is read before the next is sent, so the shifted-out bytes land at the
    // same offsets as the input.
    return forEachChunk(bytes, limit, [&](uint32_t done, uint32_t n) {
        const AdapterStatus w = send(frames::jtagScanData(packed.data() + done, uint8_t(n)));
        if (w < 0) {
            m_host.warn("IRSCAN data command failed");
            return w;
        }
        return m_link.ReadReply(output + done, n);
    });
}

AdapterStatus CBoardProtocol::JtagCheckPageCrc(uint8_t page, uint16_t crc, bool verbose)
{
    return whenConnected([&] {
        uint8_t got[2] = {};
        // This command uses the boot frame with its code and two argument bytes, not a counted
        // frame; the page is the second argument.
        const AdapterStatus r = exchangeReply(frames::boot(j::CrcPage, 0x00, page), got, 2);
        return pageCrcResult(r, got, page, crc, verbose);
    });
}

// *value stays 0xFF unless the target delivers a result, and 0xFF can also be real data, so
// callers must go by the status.
AdapterStatus CBoardProtocol::JtagReadSfrByScan(uint8_t address, uint8_t *value)
{
    *value = 0xFF;
    // The port has to be selected by an instruction scan first; the data scans that follow then
    // all address it.
    AdapterStatus r = JtagIrScan(j::IrXsfrPort);
    if (r != status::Ok)
        return r;
    const uint8_t request[3] = {0, address, 4};
    uint8_t out[4] = {};
    r = JtagDrScan(19, request, out);
    if (r != status::Ok)
        return r;
    const uint8_t poll[3] = {0, 0, 0};
    // The busy bit has no bound of its own; a target that stays busy fails after a while.
    for (int i = 0; i < ScanBusyPolls; ++i) {
        // An all-zero scan starts no new access; it only shifts out the state of the one requested
        // above.
        r = JtagDrScan(19, poll, out);
        if (r != status::Ok)
            return r;
        // Bit 0 is the busy flag and the byte sits one bit higher, across two bytes: out[0] = 0x6A
        // and out[1] = 0x01 give 0xB5.
        if ((out[0] & 1) == 0) {
            *value = uint8_t(out[1] << 7 | out[0] >> 1);
            return status::Ok;
        }
    }
    return status::TargetNotResponding;
}

AdapterStatus CBoardProtocol::JtagWriteSfrByScan(uint8_t address, uint8_t value)
{
    AdapterStatus r = JtagIrScan(j::IrXsfrPort);
    if (r != status::Ok)
        return r;
    // The value and address are scanned three times with only the third byte changing, so they are
    // steady before, during and after the strobe. The order must be kept.
    const uint8_t strobes[3] = {0, 6, 0};
    uint8_t out[4] = {};
    for (uint8_t s : strobes) {
        const uint8_t in[3] = {value, address, s};
        r = JtagDrScan(19, in, out);
        if (r != status::Ok)
            return r; // a write whose strobe failed must not read as done
    }
    return status::Ok;
}

AdapterStatus CBoardProtocol::JtagSetDevice(uint8_t before, uint8_t after, uint16_t irBefore,
                                            uint16_t irAfter)
{
    const AdapterStatus r = send(frames::jtagSetDevice(before, after, irBefore, irAfter));
    if (r < 0) {
        m_host.warn("Set JTAG Device Command failed.");
        return r;
    }
    return m_link.ReadStatus();
}

AdapterStatus CBoardProtocol::JtagWriteDsrPort(uint32_t value)
{
    return JtagWriteIndirect(j::IrDsrPort, 18, value);
}

AdapterStatus CBoardProtocol::JtagReadFlashControl(uint8_t *value)
{
    uint32_t v = 0;
    const AdapterStatus r = JtagReadIndirect(j::IrFlashControl, 8, &v);
    *value = uint8_t(v);
    return r;
}

AdapterStatus CBoardProtocol::JtagWriteFlashControl(uint8_t value)
{
    // The bits in m_flashControlBits are merged into every write, so a caller cannot clear them by
    // passing 0.
    return JtagWriteIndirect(j::IrFlashControl, 8, uint8_t(value | m_flashControlBits));
}

AdapterStatus CBoardProtocol::JtagWriteFlashScale(uint8_t value)
{
    return JtagWriteIndirect(j::IrFlashScale, 8, value);
}

AdapterStatus CBoardProtocol::JtagSetFlashAddress(uint32_t address, uint8_t width)
{
    return JtagWriteIndirect(j::IrFlashAddress, width, address);
}

AdapterStatus CBoardProtocol::WriteBreakpointAddressRegisters(uint32_t reg, uint8_t bits,
                                                              uint32_t value)
{
    // Register numbers map to instruction codes by a fixed offset of 0x70; 0x90 becomes 0x20.
    return jtagOnly([&] { return JtagWriteIndirect(uint8_t(reg - 0x70), bits, value); });
}

} // namespace qm::adapter
