#pragma once

// The adapter's wire vocabulary: command codes, frame sizes, status bytes and the constants the
// host and the adapter firmware must agree on. Shared with the simulated adapter, which links no
// host code, so this header stays free of everything but <cstdint> and <array>.

#include <array>
#include <cstdint>

namespace qm::wire {

// ---- Adapter kinds and USB product ids --------------------------------------------------------

enum AdapterKind : uint32_t {
    AdapterKindGeneric = 1, // valid, but has no firmware expectations
    AdapterKindSerial = 2,
    AdapterKindUsb = 3,
};

// The small USB adapters (UART bridge, feature-report bootloader) are known by their product id.
inline constexpr uint16_t PidSmallAdapter = 0x8253;     // the one with the UART bridge
inline constexpr uint16_t PidSmallAdapterOld = 0x8045;  // older small adapter, 17-sector image
inline constexpr uint16_t PidUsbDebugAdapter = 0x8044;  // the full USB debug adapter

constexpr bool isSmallAdapterPid(uint16_t pid)
{
    return pid == PidSmallAdapter || pid == PidSmallAdapterOld;
}

// ---- Command status bytes ---------------------------------------------------------------------

// One byte ends every command that answers with a status (and follows data replies).
inline constexpr uint8_t StatusDone = 0x0D;
inline constexpr uint8_t StatusNotHalted = 0x01;
inline constexpr uint8_t StatusCommandFailed = 0x02;
inline constexpr uint8_t StatusFlashFailure = 0x03;
inline constexpr uint8_t StatusNotResponding = 0x57;

// The C2 program-block read hands its per-chunk status byte back raw; 3 means locked flash.
inline constexpr uint8_t ProgramReadLocked = 0x03;

// ---- Autobaud (serial adapter bootloader, after the DTR reset pulse) -------------------------

inline constexpr uint8_t AutobaudProbe = 0x55;  // 'U'
inline constexpr uint8_t AutobaudAnswer = 0x5A; // 'Z'

// ---- Serial line ------------------------------------------------------------------------------

inline constexpr uint32_t DefaultBaudRate = 115200;
inline constexpr uint32_t AutoBaudMin = 38400;
inline constexpr uint32_t AutoBaudMax = 115200;

// ---- Chunk sizes of block transfers -----------------------------------------------------------

inline constexpr uint32_t C2ReadChunk = 60;          // both adapters
inline constexpr uint32_t C2WriteChunkUsb = 60;
inline constexpr uint32_t C2WriteChunkSerial = 8;
inline constexpr uint32_t JtagReadChunkUsb = 60;     // 0x02, 0x06, 0x11
inline constexpr uint32_t JtagReadChunkSerial = 12;
inline constexpr uint32_t JtagRamWriteChunk = 60;    // 0x07, both adapters

// ---- C2 command set (frames: see each comment; addresses low byte first) -----------------------

namespace c2 {
inline constexpr uint8_t Connect = 0x20;            // [cmd] -> status
inline constexpr uint8_t Disconnect = 0x21;         // [cmd] -> status
inline constexpr uint8_t GetDeviceId = 0x22;        // [cmd] -> family, revision, status
inline constexpr uint8_t GetDsrVersion = 0x23;      // [cmd] -> DSR version, derivative, status
inline constexpr uint8_t Run = 0x24;                // [cmd] -> status
inline constexpr uint8_t Halt = 0x25;               // [cmd] -> status
inline constexpr uint8_t Step = 0x26;               // [cmd] -> status
inline constexpr uint8_t PollHalt = 0x27;           // [cmd] -> 1 byte (1 halted), status
inline constexpr uint8_t ReadDirectBlock = 0x28;    // [cmd, a, n] -> n bytes, status
inline constexpr uint8_t WriteDirectBlock = 0x29;   // [cmd, a, n, data] -> status
inline constexpr uint8_t ReadIndirectBlock = 0x2A;  // [cmd, a, n] -> n bytes, status
inline constexpr uint8_t WriteIndirectBlock = 0x2B; // [cmd, a, n, data] -> status
inline constexpr uint8_t ReadExternalBlock = 0x2C;  // [cmd, lo, hi, n] -> n bytes, status
inline constexpr uint8_t WriteExternalBlock = 0x2D; // [cmd, lo, hi, n, data] -> status
inline constexpr uint8_t ReadProgramBlock = 0x2E;   // [cmd, lo, hi, n] -> n bytes, status
inline constexpr uint8_t WriteProgramBlock = 0x2F;  // [cmd, lo, hi, n, data] -> status
inline constexpr uint8_t ErasePage = 0x30;          // [cmd, page] -> status
inline constexpr uint8_t CrcPage = 0x31;            // [cmd, page] -> CRC hi, CRC lo, status
inline constexpr uint8_t ReadFlashBlock = 0x32;     // [cmd, lo, hi, n] -> n bytes, status
inline constexpr uint8_t WriteFlashBlock = 0x33;    // [cmd, lo, hi, n, data] -> status (OTP)
inline constexpr uint8_t MassErase = 0x34;
inline constexpr uint8_t PageEraseObsolete = 0x35;
inline constexpr uint8_t ReadIndDataRegister = 0x36;  // [cmd, reg, 1] -> 1 byte, status
inline constexpr uint8_t WriteIndDataRegister = 0x37; // [cmd, reg, 1, value] -> status
inline constexpr uint8_t WriteAddressRegister = 0x38; // [cmd, value] -> status
inline constexpr uint8_t ReadAddressRegister = 0x39;  // [cmd] -> 1 byte, status
inline constexpr uint8_t WriteDataRegister = 0x3A;    // [cmd, value] -> status
inline constexpr uint8_t ReadDataRegister = 0x3B;     // [cmd] -> 1 byte, status
inline constexpr uint8_t EraseUserSpace = 0x3C;       // [cmd] -> status, after the erase
inline constexpr uint8_t MakeOtp = 0x3D;              // [cmd] -> status
inline constexpr uint8_t EmifReadExtBlock = 0x3E;     // [cmd, lo, hi, n] -> n bytes, status
inline constexpr uint8_t EmifWriteExtBlock = 0x3F;    // [cmd, lo, hi, n, data] -> status
inline constexpr uint8_t SetStrobeTime = 0x40;        // [cmd, time] -> status (USB only)
inline constexpr uint8_t CrcPage32 = 0x41;            // [cmd, page] -> 4 bytes MSB first, status
inline constexpr uint8_t Attach = 0x42;               // [cmd] -> status
inline constexpr uint8_t Detach = 0x43;               // [cmd] -> status
inline constexpr uint8_t LedBlink = 0xFC;             // [cmd] -> status
inline constexpr uint8_t SetOtpVoltage = 0xFD;        // [cmd, 0|1] -> status
inline constexpr uint8_t SetUsbPower = 0xFE;          // [cmd, 0|8] -> status

// C2 data registers reachable with 0x36/0x37.
inline constexpr uint8_t RegDeviceId = 0x00;
inline constexpr uint8_t RegRevisionId = 0x01;
inline constexpr uint8_t RegDebug = 0x02;
inline constexpr uint8_t RegTest = 0x03;
inline constexpr uint8_t RegFlashAddrLow = 0x04;
inline constexpr uint8_t RegFlashAddrHigh = 0x05;
} // namespace c2

// ---- JTAG command set (counted frames: [cmd, n, n argument bytes]) -----------------------------

namespace jtag {
// Only the firmware console sends it: the address the count-only SFR and RAM frames use.
inline constexpr uint8_t SetAddressPointer = 0x01; // [cmd, 1, address] -> nothing read
inline constexpr uint8_t ReadSfrBlock = 0x02;     // [cmd, 2, a, n] -> n bytes, status
inline constexpr uint8_t WriteSfrByte = 0x03;     // [cmd, 2, sfr, value] -> status
inline constexpr uint8_t ResetStart = 0x04;       // [cmd] -> status
inline constexpr uint8_t ReadRamBlock = 0x06;     // [cmd, 2, a, n] -> n bytes, status
inline constexpr uint8_t WriteRamBlock = 0x07;    // [cmd, a, n, data] -> status (not counted)
inline constexpr uint8_t CrcPage = 0x08;          // [cmd, 0, page] -> CRC hi, CRC lo, status
inline constexpr uint8_t ExitDebugMode = 0x09;    // [cmd, 0] -> status
inline constexpr uint8_t GetIdCode = 0x0A;        // [cmd, 0] -> 6 bytes, status
inline constexpr uint8_t SetDutState = 0x0B;      // [cmd, 2, state & 0x7F, argument] -> status
inline constexpr uint8_t ReadRegister = 0x0C;     // [cmd, 2, IR, bits] -> 3 bytes, status
inline constexpr uint8_t WriteRegister = 0x0D;    // [cmd, 5, IR, bits, v0, v1, v2] -> status
inline constexpr uint8_t ReadFlashByte = 0x0E;    // [cmd, 0] -> 1 byte, status
inline constexpr uint8_t WriteFlashByte = 0x0F;   // [cmd, 1, byte] -> status
inline constexpr uint8_t GetDsrVersion = 0x10;    // [cmd, 0] -> 1 byte, status
inline constexpr uint8_t ReadFlashBlock = 0x11;   // [cmd, 2, n lo, n hi] -> n bytes, status
inline constexpr uint8_t WriteFlashBlock = 0x12;  // [cmd, 2, len lo, len hi], data -> status
inline constexpr uint8_t GetDsrOutReady = 0x13;   // [cmd, 0] -> 1 byte (bit 0 halted), status
inline constexpr uint8_t IrScanSetup = 0x14;      // [cmd, 2, 16, 0] -> 1 byte, status
inline constexpr uint8_t DrScanSetup = 0x15;      // [cmd, 2, bits rounded to 8, 0] -> max chunk
inline constexpr uint8_t ScanData = 0x16;         // [cmd, n, data] -> n bytes shifted out, status
inline constexpr uint8_t SetJtagState = 0x18;
inline constexpr uint8_t ClockJtag = 0x19;
inline constexpr uint8_t SetJtagDevice = 0x1A;    // [cmd, 6, before, after, irb lo/hi, ira lo/hi]

// Identification answers this id in the first two bytes of GetIdCode.
inline constexpr uint16_t ExpectedIdCode = 0x0121;

// Indirect registers (IR numbers).
inline constexpr uint8_t IrDsrPort = 0x80;
inline constexpr uint8_t IrDsrFlag = 0x81;
inline constexpr uint8_t IrFlashControl = 0x82;
inline constexpr uint8_t IrFlashData = 0x83;
inline constexpr uint8_t IrFlashAddress = 0x84;
inline constexpr uint8_t IrFlashScale = 0x85;
inline constexpr uint8_t IrBreakpointEnable = 0x86;
inline constexpr uint8_t IrBreakpointAddress0 = 0x90; // + slot 0-7
inline constexpr uint8_t IrXsfrPort = 0xC1;

// Device-under-test states of SetDutState; only the low 7 bits go on the wire.
inline constexpr uint8_t DutNormal = 0;
inline constexpr uint8_t DutHalt = 1;
inline constexpr uint8_t DutSystemReset = 2;
inline constexpr uint8_t DutCoreReset = 3;
inline constexpr uint8_t DutCoreSuspend = 4;
inline constexpr uint8_t DutJtagInterrupt = 5;
} // namespace jtag

// ---- Adapter bootloader ([cmd, b1, b2]; answers are exact, nothing follows) -------------------

namespace boot {
inline constexpr uint8_t GetVersion = 0x00;    // -> 1 byte: bootloader mode
inline constexpr uint8_t SetSector = 0x01;     // [cmd, sector, 0] -> 1 byte, 0 = done
inline constexpr uint8_t EraseSector = 0x02;   // -> 1 byte, 0 = done
inline constexpr uint8_t WriteSector = 0x03;   // [cmd, len hi, len lo] -> 0; data -> 0
inline constexpr uint8_t CrcSector = 0x04;     // -> 2 bytes: checksum hi, lo
inline constexpr uint8_t ReadFlashByte = 0x05; // [cmd, addr hi, addr lo] -> 1 byte
inline constexpr uint8_t Go = 0x06;            // -> after a while, 1 byte: firmware version

inline constexpr uint8_t AnswerDone = 0x00;
inline constexpr uint32_t FrameSize = 3;

inline constexpr uint32_t SectorSize = 512;
inline constexpr uint32_t RecordSize = 515; // sector number, 512 masked bytes, checksum hi, lo

// Every sector data byte travels XORed with this; the adapter stores it unmasked.
inline constexpr uint8_t SectorMask = 0xA7;

// Firmware versions, sectors and bootloader modes the host expects of each adapter.
inline constexpr uint8_t SerialFirmwareSector = 3;
inline constexpr uint8_t SerialFirmwareVersion = 23;
inline constexpr uint8_t SerialBootloaderMode = 3;
inline constexpr uint8_t UsbFirmwareSector = 12;
inline constexpr uint8_t UsbFirmwareVersion = 39;
inline constexpr uint8_t UsbBootloaderMode = 2;
inline constexpr uint8_t UsbMode1FirmwareSector = 11; // a USB adapter still in its first loader
inline constexpr uint8_t UsbMode1FirmwareVersion = 2;
inline constexpr uint8_t SmallOldFirmwareVersion = 5;  // product id 0x8045
inline constexpr uint8_t SmallFirmwareVersion = 19;    // other small adapters
inline constexpr uint8_t SmallBootloaderMode = 1;

// Serial adapters at bootloader mode 2 or below verify each sector by reading it back.
inline constexpr uint8_t ReadBackVerifyMaxMode = 2;

// Number of sector records in each firmware image.
inline constexpr uint32_t SerialImageRecords = 17;
inline constexpr uint32_t SmallOldImageRecords = 17;
inline constexpr uint32_t SmallImageRecords = 20;
inline constexpr uint32_t UsbImageRecords = 19;
inline constexpr uint32_t SerialBootloaderRecords = 4; // the last written without erase or check

// USB adapters keep a power byte in the last byte of this sector.
inline constexpr uint8_t PowerSectorMode1 = 10; // small adapter, or USB adapter in mode 1
inline constexpr uint8_t PowerSectorOther = 11;

// The reset utility erases these firmware pages; 0 and 1 hold the bootloader.
inline constexpr uint8_t FirstFirmwarePage = 2;
inline constexpr uint8_t LastFirmwarePage = 19;

// Every sector of a firmware image carries, in its first (unmasked) data byte, the firmware
// version the image installs.
inline constexpr uint32_t ImageVersionOffset = 0;

// First sector of each image (records are consecutive sectors). The serial bootloader update
// writes sectors 0, 1 and 20 normally and sector 21 without erase or check.
inline constexpr uint8_t SerialImageFirstSector = 3;
inline constexpr uint8_t SmallImageFirstSector = 1;
inline constexpr uint8_t UsbMode1ImageFirstSector = 10;
inline constexpr uint8_t UsbImageFirstSector = 11;
inline constexpr std::array<uint8_t, 4> SerialBootloaderSectors{0, 1, 20, 21};

// Go: the host waits this long before it reads the version byte.
inline constexpr uint32_t GoWaitMs = 100;
inline constexpr uint32_t GoWaitAfterBootloaderMs = 500;
} // namespace boot

// ---- USB HID reports --------------------------------------------------------------------------

namespace hid {
inline constexpr uint32_t ReportSize = 64;
inline constexpr uint32_t MaxPayload = 63;
// Input report byte 0: 0x00-0x80 debug reply of n bytes, 0x81-0xC0 UART data (n = b0 - 0x80),
// 0xC1-0xFF ignored.
inline constexpr uint8_t UartReportBase = 0x80;
inline constexpr uint8_t LastReplyLength = 0x80;
inline constexpr uint8_t LastUartKind = 0xC0;

// Feature reports of the small adapter's bootloader and UART bridge.
inline constexpr uint8_t FeatureSetMode = 0x40;       // [0x40, mode 1|2]
inline constexpr uint8_t FeaturePrepareBoot = 0x41;   // [0x41, 0]
inline constexpr uint8_t FeatureGetState = 0x42;      // get: [0x42, state]
inline constexpr uint8_t FeatureBootMode = 0x43;      // get by id: bootloader mode
inline constexpr uint8_t FeatureFirmwareVersion = 0x44; // get by id: firmware version
inline constexpr uint8_t FeatureUartEnable = 0x45;    // 'E' [0x45, 0|1]
inline constexpr uint8_t FeatureUartConfig = 0x46;    // 'F' [0x46, 8 config bytes]
inline constexpr uint8_t FeatureInterface = 0x49;     // 'I' [0x49, 4 bytes]
inline constexpr uint8_t FeatureReport4A = 0x4A;
inline constexpr uint8_t FeatureReport4B = 0x4B;      // 'K' [0x4B, a, b]
inline constexpr uint32_t UartConfigSize = 8;
inline constexpr uint32_t InterfaceSettingsSize = 4;

// USB adapter reset: interrupt report [1, 0xFF] or output report [0x40, 1|2]; the adapter
// answers a reset it carries out with the one-byte reply 0xFF.
inline constexpr uint8_t ResetInterruptId = 0x01;
inline constexpr uint8_t ResetInterruptValue = 0xFF;
inline constexpr uint8_t ResetOutputId = 0x40;
inline constexpr uint8_t ResetAnswer = 0xFF;

// The library version texts the host accepts.
inline constexpr std::array<const char *, 2> AcceptedLibraryVersions{"1.9.1.0", "1.9.2.0"};
inline constexpr const char *LibraryVersion = "1.9.2.0";
} // namespace hid

} // namespace qm::wire
