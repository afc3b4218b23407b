/*
 * Drives the flash bootloader: each command goes out as a code with two argument bytes, and the
 * answer is then read back from the link. A negative send status stops a command before any read.
 * BootWriteSector chains the single commands into select, erase, write and verify, and stops at
 * the first step that fails or is answered with anything but AnswerDone. For the small adapter,
 * the version query and the start of the application go through HID features instead of boot
 * frames.
 */
#include "board_protocol.h"

#include "platform/hid_library.h"
#include "adapter/small_adapter.h"
#include "adapter/wire/adapter_wire.h"

#include <cstdio>

namespace qm::adapter {

namespace b = wire::boot;

AdapterStatus CBoardProtocol::BootSend(uint8_t code, uint8_t b1, uint8_t b2)
{
    return send(frames::boot(code, b1, b2));
}

AdapterStatus CBoardProtocol::BootGetVersion(uint8_t *mode)
{
    // The small adapter supplies its mode byte from a HID feature, so no boot frame is sent and
    // nothing is read from the link.
    if (m_state.smallAdapter)
        return platform::hidLibrary()->getFeatureByte(wire::hid::FeatureBootMode, *mode);
    const AdapterStatus w = BootSend(b::GetVersion, 0, 0);
    if (w < 0) {
        *mode = 1;
        return w;
    }
    return m_link.ReadExact(mode, 1);
}

AdapterStatus CBoardProtocol::BootSetSector(uint8_t sector, uint8_t *answer)
{
    const AdapterStatus w = BootSend(b::SetSector, sector, 0);
    if (w < 0) {
        *answer = 1;
        return w;
    }
    return m_link.ReadExact(answer, 1);
}

AdapterStatus CBoardProtocol::BootEraseSector(uint8_t *answer)
{
    const AdapterStatus w = BootSend(b::EraseSector, 0, 0);
    if (w < 0) {
        *answer = 1;
        return w;
    }
    return m_link.ReadExact(answer, 1);
}

AdapterStatus CBoardProtocol::BootWriteSectorData(uint32_t length, const uint8_t *data,
                                                  uint8_t *answer)
{
    // The length goes high byte first: 0x0200 is sent as 0x02, 0x00.
    AdapterStatus r = BootSend(b::WriteSector, uint8_t(length >> 8), uint8_t(length));
    if (r < 0) {
        *answer = 1;
        return r;
    }
    r = m_link.ReadExact(answer, 1);
    // A refusal returns Ok with the refusing byte in *answer, so a caller must check both the
    // status and the answer. No data are sent after a refusal.
    if (r != status::Ok || *answer != b::AnswerDone)
        return r;
    // The data go as one write straight after the first answer; no purge between.
    r = m_link.Write(length, data);
    if (r < 0) {
        *answer = 1;
        return r;
    }
    return m_link.ReadExact(answer, 1);
}

AdapterStatus CBoardProtocol::BootCheckSectorCrc(const SectorRecord &record)
{
    uint8_t got[2] = {};
    AdapterStatus r = BootSend(b::CrcSector, 0, 0);
    if (r >= 0)
        r = m_link.ReadExact(got, 2);
    if (r != status::Ok) {
        m_host.warn("CRC Command failed.");
        return r;
    }
    // A record holds the sector number in byte 0, the data from byte 1 and the stored CRC in bytes
    // 513 and 514, in the same order as the device returns it.
    if (got[0] == record[513] && got[1] == record[514])
        return status::Ok;
    char buf[128];
    std::snprintf(buf, sizeof buf,
                  "CRC Comparison Failure!\nStored CRC = %02X%02X\nReturned CRC = %02X%02X\n",
                  record[513], record[514], got[0], got[1]);
    m_host.warn(buf);
    return status::CrcMismatch;
}

AdapterStatus CBoardProtocol::BootReadByte(uint16_t address, uint8_t *value)
{
    // The bootloader takes its address high byte first.
    const AdapterStatus w = BootSend(b::ReadFlashByte, uint8_t(address >> 8), uint8_t(address));
    if (w < 0)
        return w;
    return m_link.ReadExact(value, 1);
}

AdapterStatus CBoardProtocol::BootGo(uint8_t *version, uint32_t waitMs)
{
    if (!m_state.smallAdapter) {
        const AdapterStatus w = BootSend(b::Go, 0, 0);
        if (w < 0)
            return w;
        m_host.waitTicks(waitMs);
        return m_link.ReadQueued(version, 1);
    }
    auto lib = platform::hidLibrary();
    uint8_t state = 0;
    // The qualified names pick the free functions; unqualified ones would find the members of this
    // class first. The bootloader is prepared only if the adapter reports state 0 after the switch
    // to mode 2.
    AdapterStatus r = adapter::HidSetAdapterMode(2);
    if (r >= 0)
        r = adapter::HidGetAdapterState(&state);
    if (r >= 0 && state == 0)
        r = adapter::HidPrepareBootloader();
    if (r < 0) {
        *version = 1;
        return r;
    }
    // The state is read again because the preparation above may have changed it, and this second
    // reading decides which branch follows.
    r = adapter::HidGetAdapterState(&state);
    if (r < 0) {
        *version = 1;
        return r;
    }
    if (state == 1)
        return lib->getFeatureByte(wire::hid::FeatureFirmwareVersion, *version);
    // In any state but 1, mode 1 is set and the version becomes 0. The status can still be Ok, so
    // the zero is what tells the caller that no version was read.
    r = lib->setFeatureByte(wire::hid::FeatureSetMode, 1);
    *version = 0;
    return r;
}

AdapterStatus CBoardProtocol::BootWriteSector(const SectorRecord &record, uint8_t mode)
{
    uint8_t answer = 0;
    AdapterStatus r = BootSetSector(record[0], &answer);
    if (r != status::Ok)
        return r;
    // The status covers only the transfer; the bootloader's own verdict is in the answer byte, so
    // each step tests both.
    if (answer != b::AnswerDone)
        return status::IncorrectBootAnswer;
    r = BootEraseSector(&answer);
    if (r != status::Ok)
        return r;
    if (answer != b::AnswerDone)
        return status::IncorrectBootAnswer;
    r = BootWriteSectorData(b::SectorSize, &record[1], &answer);
    if (r != status::Ok)
        return r;
    if (answer != b::AnswerDone)
        return status::IncorrectBootAnswer;
    // Reading back costs one command per byte, so it is kept for serial adapters in the lower
    // modes; the others compare a two-byte CRC.
    if (m_state.adapterKind == wire::AdapterKindSerial && mode <= b::ReadBackVerifyMaxMode)
        return BootVerifySectorByReadBack(record);
    return BootCheckSectorCrc(record);
}

AdapterStatus CBoardProtocol::BootVerifySectorByReadBack(const SectorRecord &record)
{
    uint8_t read[b::SectorSize];
    // With 512-byte sectors, sector 3 starts at 0x0600.
    const uint16_t base = uint16_t(record[0] * b::SectorSize);
    for (uint32_t i = 0; i < b::SectorSize; ++i) {
        const AdapterStatus r = BootReadByte(uint16_t(base + i), &read[i]);
        if (r != status::Ok)
            return r;
    }
    for (uint32_t i = 0; i < b::SectorSize; ++i) {
        // The record keeps its data in the masked form in which they were sent, so the byte read
        // from flash is masked before the comparison.
        const uint8_t masked = uint8_t(read[i] ^ b::SectorMask);
        if (masked != record[1 + i]) {
            char buf[128];
            std::snprintf(buf, sizeof buf,
                          "Read verification Failure on byte %02X of page %02X!\nRead:%02X "
                          "Expected:%02X\n",
                          unsigned(i), record[0], masked, record[1 + i]);
            m_host.warn(buf);
            // A read-back difference gives the same status as a CRC difference, so callers need
            // not know which check ran.
            return status::CrcMismatch;
        }
    }
    return status::Ok;
}

AdapterStatus CBoardProtocol::HidSetAdapterMode(uint8_t mode)
{
    // Without the qualifier this call would find the member itself and recurse without end; the
    // two wrappers below depend on it in the same way.
    return adapter::HidSetAdapterMode(mode);
}

AdapterStatus CBoardProtocol::HidPrepareBootloader()
{
    return adapter::HidPrepareBootloader();
}

AdapterStatus CBoardProtocol::HidGetAdapterState(uint8_t *state)
{
    return adapter::HidGetAdapterState(state);
}

} // namespace qm::adapter
