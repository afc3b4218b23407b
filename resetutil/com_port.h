#pragma once

#include "platform/serial_port.h"

#include <cstdint>
#include <string>

namespace qm::resetutil {

// The reset utility's own serial port: opens "COM<n>" with the settings the serial adapter's
// bootloader expects, puts the line's earlier settings back when it closes, and moves bytes
// with the waits the utility relies on. User-interface thread only; a receive keeps the
// interface alive while it waits.
class CComPort
{
public:
    // Results of the transfer operations.
    static constexpr int TransferOk = 0;
    static constexpr int ReceiveShort = 4;  // not exactly the bytes asked for
    static constexpr int TransmitShort = 8; // fewer bytes sent than asked

    static constexpr uint32_t DefaultBaudRate = 115200;
    static constexpr int DefaultReceiveTimeoutMs = 5000;
    static constexpr int WriteTimeoutMs = 1000;

    CComPort() = default;
    ~CComPort();
    CComPort(const CComPort &) = delete;
    CComPort &operator=(const CComPort &) = delete;

    /// "COM" and the digit '0' + n; ports 1 to 4 are meant.
    void SetPortNumber(int n);
    /// RTS/CTS for the next Open; returns 1.
    int SetHardwareFlowControl(bool on);
    bool IsOpen() const { return m_open; }
    /// Opens the mapped device exclusively, purges it and sets 115200 8N1 raw; the messages
    /// of a failed open are shown here. True when the port is open.
    bool Open();
    /// Purges, puts the saved settings back and closes; returns 1.
    int Close();
    int Transmit(int count, const uint8_t *bytes);
    /// Waits up to the receive time-out for count bytes; takes them only when exactly count
    /// are queued, else stores nothing.
    int Receive(uint8_t *bytes, int count);
    /// As Receive, without waiting.
    int ReceiveNow(uint8_t *bytes, int count);
    void PurgeReceive();
    /// Raises or drops DTR; a line without modem lines (a pty) counts as done.
    bool SetDtr(bool high);

    const std::string &portName() const { return m_name; }
    int receiveTimeoutMs() const { return m_receiveTimeoutMs; }
    void setReceiveTimeoutMs(int ms) { m_receiveTimeoutMs = ms; }

private:
    int takeExactly(uint8_t *bytes, int count);

    std::string m_name;
    bool m_open = false;
    uint32_t m_baud = DefaultBaudRate;
    bool m_hardwareFlowControl = true;
    int m_receiveTimeoutMs = DefaultReceiveTimeoutMs;
    platform::SerialPort m_port;
};

} // namespace qm::resetutil
