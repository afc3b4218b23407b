#pragma once

#include "adapter/board_if.h"
#include "adapter/frames.h"
#include "adapter/link_host.h"
#include "adapter/link_state.h"
#include "adapter/status_codes.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qm::adapter {

// One hardware breakpoint as the breakpoint manager hands it to the C2 register set-up.
struct HwBreakpoint
{
    uint32_t address = 0; // linear code address
    uint8_t slot = 0;     // 0-7
    uint16_t maskBit = 0; // the entry's bit in the enable mask
};

// What the C2 breakpoint set-up needs of the debug engine: the breakpoint list, the four
// low-address register bytes of slots 0-3, and the SFR interface's page-aware write.
struct BreakpointContext
{
    std::vector<HwBreakpoint> breakpoints;
    std::array<uint8_t, 4> registers{};
    std::function<AdapterStatus(uint8_t sfr, uint8_t value, uint16_t page)> pagedWrite;
    /// The page of the address registers: the SFR interface's default page, which differs
    /// from the control register's on some families; empty takes the control register's.
    std::optional<uint16_t> addressPage;
};

// Target operations as adapter command frames: the C2 and JTAG command sets and the adapter's
// bootloader. Each command is purge, one write, one read; nothing is pipelined. The dispatchers
// choose the command set by the debug-interface selector. UI thread only.
class CBoardProtocol
{
public:
    CBoardProtocol(CBoardIF &link, LinkState &state, LinkHost &host);
    virtual ~CBoardProtocol() = default;

    // ---- Command helpers
    AdapterStatus SendBareCommand(uint8_t cmd);
    AdapterStatus SendByteCommand(uint8_t cmd, uint8_t a);
    AdapterStatus QueryByte(uint8_t cmd, uint8_t *out);
    AdapterStatus SendWordCommand(uint8_t cmd, uint8_t a, uint8_t b);

    // ---- Dispatchers (NotConnected while the connected flag is 0)
    // The commands carry a data or RAM count in one byte and a code count in two: a larger
    // count is InvalidArgument, with nothing sent, never a shorter read passed off as whole.
    static constexpr uint32_t MaxByteCount = 0xFF;
    static constexpr uint32_t MaxCodeCount = 0xFFFF;
    AdapterStatus ReadDirect(uint32_t count, uint8_t *buffer, uint8_t address);
    AdapterStatus ReadSfr(uint8_t sfr, uint8_t *value);
    AdapterStatus WriteSfr(uint8_t sfr, uint8_t value);
    AdapterStatus ReadRam(uint32_t count, uint8_t *buffer, uint8_t address);
    AdapterStatus WriteRam(uint32_t count, uint8_t address, const uint8_t *data);
    AdapterStatus ReadCode(uint32_t count, uint8_t *buffer, uint32_t address, uint8_t *status);
    AdapterStatus GetDeviceId(uint16_t *family, uint8_t *revision, uint8_t *dsrVersion,
                              uint8_t *derivative, uint8_t *firmware, bool isC2);

    // ---- C2 command set (the low-level commands do not test the connected flag)
    AdapterStatus C2Connect();
    AdapterStatus C2Disconnect();
    AdapterStatus C2Run();
    AdapterStatus C2Halt();
    AdapterStatus C2Step();
    AdapterStatus C2PollHalt(uint8_t *halted);
    // The same poll in two halves (CBoardIF's deferred reply): the frame goes out, and its
    // answer is read once the link has it; the interface runs in between.
    AdapterStatus C2BeginPollHalt();
    AdapterStatus C2FinishPollHalt(uint8_t *halted);
    AdapterStatus C2ReadBlock(uint8_t cmd, uint32_t count, uint16_t address, uint8_t *buffer,
                              bool wideAddress, uint8_t *status, bool advance);
    AdapterStatus C2WriteBlock(uint8_t cmd, uint32_t count, uint16_t address,
                               const uint8_t *data, bool wideAddress, bool advance);
    AdapterStatus C2ReadDirectBlock(uint32_t count, uint8_t address, uint8_t *buffer);
    AdapterStatus C2WriteDirectBlock(uint32_t count, uint8_t address, const uint8_t *data);
    AdapterStatus C2ReadIndirectBlock(uint32_t count, uint8_t address, uint8_t *buffer);
    AdapterStatus C2WriteIndirectBlock(uint32_t count, uint8_t address, const uint8_t *data);
    AdapterStatus C2ReadExternalBlock(uint32_t count, uint16_t address, uint8_t *buffer);
    AdapterStatus C2WriteExternalBlock(uint32_t count, uint16_t address, const uint8_t *data);
    AdapterStatus C2EmifReadExternalBlock(uint32_t count, uint16_t address, uint8_t *buffer);
    AdapterStatus C2EmifWriteExternalBlock(uint32_t count, uint16_t address,
                                           const uint8_t *data);
    AdapterStatus C2ReadProgramBlock(uint32_t count, uint32_t address, uint8_t *buffer,
                                     uint8_t *status);
    AdapterStatus C2WriteProgramBlock(uint32_t count, uint32_t address, const uint8_t *data);
    AdapterStatus C2ErasePage(uint8_t page);
    AdapterStatus C2CheckPageCrc(uint8_t page, uint16_t crc, bool verbose);
    AdapterStatus C2CheckPageCrc32(uint8_t page, uint32_t crc, bool verbose);
    AdapterStatus C2ReadSfr(uint8_t sfr, uint8_t *value);
    AdapterStatus C2WriteSfr(uint8_t sfr, uint8_t value);
    AdapterStatus C2WriteAddressRegister(uint8_t value);
    AdapterStatus C2ReadAddressRegister(uint8_t *value);
    AdapterStatus C2WriteDataRegister(uint8_t value);
    AdapterStatus C2ReadDataRegister(uint8_t *value);
    AdapterStatus C2EraseUserSpace();
    AdapterStatus C2SetStrobeTime(uint8_t time);
    AdapterStatus C2SetUsbPower(uint8_t power);

    static uint8_t GetCodeBank(uint32_t address, uint16_t familyCode);
    uint8_t GetCodeBank(uint32_t address) const;
    AdapterStatus C2SelectCodeBank(uint8_t bankSfr, uint32_t *address);
    AdapterStatus C2WritePagedSfr(uint8_t sfr, uint8_t value, uint8_t pageSfr, uint8_t page);
    AdapterStatus C2WriteSfrC6Page1(uint8_t value);
    AdapterStatus C2WriteSfrA2Page1(uint8_t value);
    AdapterStatus ReadOtpStatus(uint8_t *value);
    AdapterStatus BeginOtpProgramming();
    AdapterStatus EndOtpProgramming();
    AdapterStatus SetHardwareBreakpoints(uint16_t enableMask, const BreakpointContext &context);
    AdapterStatus C2WriteBreakpointAddress(uint32_t address, uint8_t slot, bool enabled,
                                           const BreakpointContext &context);

    // ---- JTAG command set
    AdapterStatus JtagResetStart();
    AdapterStatus JtagWriteSfr(uint8_t sfr, uint8_t value);
    AdapterStatus JtagCmd09();
    AdapterStatus JtagGetIdCode(uint16_t *family, uint8_t *revision, uint8_t *firmware,
                                uint8_t *dsrVersion, uint8_t *derivative);
    AdapterStatus JtagRunControl(uint8_t state, uint8_t argument);
    void SetRunArgument(uint8_t argument) { m_runArgument = argument; }
    void SetRunState(uint8_t stateByte) { m_runState = stateByte; }
    uint8_t runArgument() const { return m_runArgument; }
    uint8_t runState() const { return m_runState; }
    AdapterStatus JtagReadIndirect(uint8_t ir, uint8_t bits, uint32_t *value);
    AdapterStatus JtagWriteIndirect(uint8_t ir, uint8_t bits, uint32_t value);
    AdapterStatus JtagReadFlashData(uint8_t *value);
    AdapterStatus JtagWriteFlashData(uint8_t value);
    AdapterStatus JtagReadCodeBlock(uint32_t count, uint8_t *buffer, uint32_t address);
    AdapterStatus JtagWriteBlock(uint32_t length, const uint8_t *data);
    AdapterStatus JtagPollHalted(uint8_t *halted);
    AdapterStatus JtagBeginPollHalted();
    AdapterStatus JtagFinishPollHalted(uint8_t *halted);
    AdapterStatus JtagIrScan(uint8_t instruction, uint8_t *shifted = nullptr);
    AdapterStatus JtagDrScan(uint8_t bits, const uint8_t *input, uint8_t *output);
    AdapterStatus JtagCheckPageCrc(uint8_t page, uint16_t crc, bool verbose);
    AdapterStatus JtagReadSfrByScan(uint8_t address, uint8_t *value);
    AdapterStatus JtagWriteSfrByScan(uint8_t address, uint8_t value);
    AdapterStatus JtagSetDevice(uint8_t before, uint8_t after, uint16_t irBefore,
                                uint16_t irAfter);
    AdapterStatus JtagWriteDsrPort(uint32_t value);
    AdapterStatus JtagReadFlashControl(uint8_t *value);
    AdapterStatus JtagWriteFlashControl(uint8_t value);
    AdapterStatus JtagWriteFlashScale(uint8_t value);
    AdapterStatus JtagSetFlashAddress(uint32_t address, uint8_t width);
    // JTAG: writes IR (reg - 0x70) with bits; C2: nothing, 0.
    AdapterStatus WriteBreakpointAddressRegisters(uint32_t reg, uint8_t bits, uint32_t value);
    void SetFlashControlBits(uint8_t bits) { m_flashControlBits = bits; }
    uint8_t flashControlBits() const { return m_flashControlBits; }

    // The reply time-out over USB while the device identifies itself.
    static constexpr uint32_t IdentifyTimeoutMs = 2000;
    // The busy poll of an SFR read by scan gives up after this many scans.
    static constexpr int ScanBusyPolls = 64;

    // ---- Adapter bootloader ([cmd, b1, b2], exact answers)
    AdapterStatus BootSend(uint8_t code, uint8_t b1, uint8_t b2);
    AdapterStatus BootGetVersion(uint8_t *mode);
    AdapterStatus BootSetSector(uint8_t sector, uint8_t *answer);
    AdapterStatus BootEraseSector(uint8_t *answer);
    AdapterStatus BootWriteSectorData(uint32_t length, const uint8_t *data, uint8_t *answer);
    AdapterStatus BootCheckSectorCrc(const SectorRecord &record);
    AdapterStatus BootReadByte(uint16_t address, uint8_t *value);
    AdapterStatus BootGo(uint8_t *version, uint32_t waitMs);
    AdapterStatus BootWriteSector(const SectorRecord &record, uint8_t bootloaderMode);
    AdapterStatus BootVerifySectorByReadBack(const SectorRecord &record);
    AdapterStatus HidSetAdapterMode(uint8_t mode);
    AdapterStatus HidPrepareBootloader();
    AdapterStatus HidGetAdapterState(uint8_t *state);

    CBoardIF &link() { return m_link; }

private:
    AdapterStatus send(const Frame &frame);
    AdapterStatus exchangeStatus(const Frame &frame);
    AdapterStatus exchangeReply(const Frame &frame, uint8_t *buffer, size_t n);
    AdapterStatus exchangeExact(const Frame &frame, uint8_t *buffer, size_t n);
    bool connected() const { return m_state.connected != 0; }

    // The core wrapper of the commands that need a connection: NotConnected, with nothing
    // sent, while the connected flag is 0.
    template<typename Command>
    AdapterStatus whenConnected(Command &&command)
    {
        return connected() ? command() : status::NotConnected;
    }
    // The one place that picks the command set by the debug-interface selector.
    template<typename C2Command, typename JtagCommand>
    AdapterStatus byInterface(C2Command &&c2, JtagCommand &&jtag)
    {
        return m_state.isC2() ? c2() : jtag();
    }
    // A JTAG command that has no C2 counterpart: Ok over C2, with nothing sent.
    template<typename JtagCommand>
    AdapterStatus jtagOnly(JtagCommand &&jtag)
    {
        return byInterface([] { return AdapterStatus(status::Ok); }, jtag);
    }
    // Splits count bytes into pieces of at most chunk bytes and calls step(offset, n) for each
    // in turn; the first failure ends it.
    template<typename Step>
    static AdapterStatus forEachChunk(uint32_t count, uint32_t chunk, Step &&step)
    {
        if (chunk == 0)
            return count == 0 ? status::Ok : status::InvalidArgument;
        for (uint32_t done = 0; done < count;) {
            const uint32_t n = std::min(count - done, chunk);
            const AdapterStatus r = step(done, n);
            if (r != status::Ok)
                return r;
            done += n;
        }
        return status::Ok;
    }
    // The verdict on a 16-bit page CRC reply (C2 and JTAG alike), with their warnings.
    AdapterStatus pageCrcResult(AdapterStatus reply, const uint8_t *got, uint8_t page,
                                uint16_t crc, bool verbose);
    uint32_t c2WriteChunk() const;
    uint32_t jtagReadChunk() const;
    AdapterStatus c2SetHardwareBreakpoints(uint16_t enableMask,
                                           const BreakpointContext &context);
    AdapterStatus jtagIdentify(uint16_t *family, uint8_t *revision, uint8_t *firmware,
                               uint8_t *dsrVersion, uint8_t *derivative);
    AdapterStatus jtagReadBlock(uint8_t cmd, uint32_t count, uint8_t *buffer, uint8_t address);
    AdapterStatus bankedProgramBlock(uint32_t address,
                                     const std::function<AdapterStatus(uint16_t)> &block);

    CBoardIF &m_link;
    LinkState &m_state;
    LinkHost &m_host;
    uint8_t m_flashControlBits = 0;
    uint8_t m_runArgument = 0;
    uint8_t m_runState = 0;
};

} // namespace qm::adapter
