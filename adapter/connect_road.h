#pragma once

#include "adapter/adapter_firmware.h"
#include "adapter/status_codes.h"
#include "adapter/target_link.h"
#include "devices/device_session.h"

#include <cstdint>
#include <string>

namespace qm::adapter {

// The run-state bytes, the one list of them: the road, the flash engine and the status bar
// use these values, and the debug session's run-state enum is spelled from them.
namespace runstate {
inline constexpr uint8_t Running = 0x00;
inline constexpr uint8_t Halted = 0x01;
inline constexpr uint8_t Reset = 0x02;
inline constexpr uint8_t CoreReset = 0x03;
inline constexpr uint8_t CoreSuspend = 0x04;
inline constexpr uint8_t FlashErased = 0x05;
inline constexpr uint8_t Watching = 0x81;
inline constexpr uint8_t Unknown = 0xFF;
} // namespace runstate

// Shown when a target that answered stops answering; the session disconnects after it.
inline constexpr const char *TargetFailedText =
    "Target failed to respond.\r\nSystem is being disconnected.";
inline constexpr const char *TargetResetFailedText =
    "Target could not be reset.\r\nConfirm cable and power connections and retry.\r\n";
inline constexpr const char *AdapterUnreachableText =
    "Communication could not be established with the specified adapter.\nPlease confirm the "
    "current adapter selection and cable connection.";
inline constexpr const char *NoAdapterKindText =
    "Valid Adapter selection has not been assigned yet.";

// The multi-device JTAG chain: devices and IR bits before and after the target.
struct JtagChain
{
    uint8_t devicesBefore = 0;
    uint8_t devicesAfter = 0;
    uint16_t irBitsBefore = 0;
    uint16_t irBitsAfter = 0;
};

// What the connect road needs of the layers above adapter/: the debug session implements it
// over its SFR interface, breakpoints, code image and run-state cell; road tests record it.
// Every member is required, so nothing the road relies on is left out silently.
class ConnectRoadSession
{
public:
    virtual ~ConnectRoadSession() = default;

    // Removes every hardware breakpoint before the lock bytes are read.
    virtual void clearBreakpoints() = 0;
    // Page-aware SFR access of the SFR interface; the trace recorder's SFRs sit on page 0xFF.
    virtual AdapterStatus writeSfr(uint8_t sfr, uint8_t value, uint16_t page) = 0;
    virtual AdapterStatus readSfr(uint8_t sfr, uint8_t *value, uint16_t page) = 0;
    // Zeroes the external-RAM block cache (disconnect and halt).
    virtual void clearXdataCache() = 0;
    // Reads one lock byte into dest (and the code image).
    virtual AdapterStatus readLockByte(uint32_t address, uint8_t *dest) = 0;
    // Family 14 after a JTAG reset: the hidden debug mode's SFR 0xCE bits.
    virtual AdapterStatus forceSfrCEBits() = 0;
    // The session's part of a target failure: message, marks, commands, status bar. The road
    // itself drops the link afterwards.
    virtual void targetFailure(const std::string &text) = 0;
    // The run state lives in the session's run-state cell, its one owner.
    virtual void setRunState(uint8_t state) = 0;
    virtual uint8_t runState() const = 0;
};

// The road from Connect to a halted, identified target and back, with the halt every debug
// command uses and the trace-recorder set-up. It works over the link, the firmware updater and
// the device session; what lives above adapter/ comes in through the ConnectRoadSession.
// User-interface thread only.
class ConnectRoad : private AdapterFirmware::Road
{
public:
    ConnectRoad(TargetLink &link, devices::DeviceSession &device,
                ConnectRoadSession &session);
    ConnectRoad(const ConnectRoad &) = delete;
    ConnectRoad &operator=(const ConnectRoad &) = delete;

    // Connect: adapter checks, firmware, reset and halt, identification, lock bytes. Ends
    // connected with the run state Halted, or disconnected with the link closed.
    AdapterStatus ConnectAndIdentify();
    // Connects and halts without identification (engineering tools, code-space erase).
    AdapterStatus ConnectTarget();
    // 0 disconnects (DTR pulses, link closed); 1 opens the link and resets the target.
    AdapterStatus SetConnected(bool connect);
    bool AutobaudAdapter();
    AdapterStatus CheckAdapterFirmware(bool resetAfterwards);
    AdapterStatus ResetTarget(bool pulseDtr, bool leaveHalted, uint8_t haltArgument);
    bool SetAdapterDTR(bool clear) { return m_link.SetAdapterDTR(clear); }
    AdapterStatus HaltTarget(uint8_t argument);
    AdapterStatus C2HaltTarget();
    // The JTAG debug flag register (0 clears the flags); a failure is shown and returned.
    AdapterStatus WriteDebugFlagRegister(uint8_t value);
    AdapterStatus JtagHaltTarget();
    AdapterStatus InitTraceRecorder(bool doIt);
    AdapterStatus ClearTraceBuffer();
    // The adapter side of a target failure: the session's part, then the link goes.
    void OnTargetFailure(const std::string &text);

    uint8_t runState() const;
    void setRunState(uint8_t state);

    bool connectInProgress() const { return m_connectInProgress; }
    bool autobaudDone() const { return m_autobaudDone; }
    TargetLink &link() { return m_link; }
    AdapterFirmware &firmware() { return m_firmware; }
    devices::DeviceSession &device() { return m_device; }

    // Settings the connection options and the project give.
    bool multiConnect = false;
    // The link's family, address width and write-once flag, from the device record.
    void syncLinkState();

    uint8_t traceConfiguration = 0;
    bool debugMode = false; // the hidden debug-mode setting of family 14
    JtagChain jtagChain;

    // Halt polls before a JTAG target counts as not halting.
    static constexpr int HaltPolls = 8;
    // Reply time-outs of the USB adapter: identification and halt, and afterwards.
    static constexpr uint32_t UsbShortTimeoutMs = 2000;
    static constexpr uint32_t UsbTimeoutMs = 5000;
    static constexpr uint32_t UsbLongHaltTimeoutMs = 50000; // family 36 halts slowly

private:
    // The firmware updater's road: the autobaud and the reset that leaves the target halted.
    bool autobaud() override;
    AdapterStatus resetTarget() override;

    AdapterStatus loadDefaults();
    void dropLink();
    AdapterStatus identify();
    AdapterStatus readLockBytes();
    AdapterStatus updateFirmware(uint8_t mode, bool goAnswered);
    // The trace recorder's SFRs, on their page through the session's SFR interface.
    AdapterStatus sfrWrite(uint8_t sfr, uint8_t value);
    AdapterStatus sfrRead(uint8_t sfr, uint8_t *value);
    AdapterStatus jtagResetSequence();
    bool isUsb() const { return (m_link.state.adapterKind & 0xFF) == wire::AdapterKindUsb; }
    uint16_t family() const { return m_device.record().familyCode; }

    TargetLink &m_link;
    devices::DeviceSession &m_device;
    ConnectRoadSession &m_session;
    AdapterFirmware m_firmware;
    bool m_connectInProgress = false;
    bool m_autobaudDone = false;
};

} // namespace qm::adapter
