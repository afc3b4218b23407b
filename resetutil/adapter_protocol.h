#pragma once

#include <cstdint>

namespace qm::resetutil {

class CComPort;

// The serial adapter bootloader's codes as this utility speaks them. They are its own: the
// utility shares nothing with the IDE, so the simulated adapter checks them independently.
inline constexpr uint8_t kAutobaudByte = 0x55;   // 'U'
inline constexpr uint8_t kAutobaudAnswer = 0x5A; // 'Z'
inline constexpr uint8_t kSelectPageCode = 0x01;
inline constexpr uint8_t kErasePageCode = 0x02;
// The firmware pages; 0 and 1 hold the bootloader and are never touched.
inline constexpr int kFirstFirmwarePage = 2;
inline constexpr int kLastFirmwarePage = 19;

// Bootloader command frames [code, argument 1, argument 2] and their one-byte replies, 0 for
// done. The port is not owned and outlives the object.
class CAdapterProtocol
{
public:
    explicit CAdapterProtocol(CComPort &port) : m_port(port) {}

    /// Empties the receive queue, then sends the frame; the port's transmit result.
    int SendCommand(uint8_t code, uint8_t argument1, uint8_t argument2);
    /// Each sends its command and receives the reply byte within the port's time-out. A failed
    /// send stores 1 as the reply and returns the send's result; else the receive's result.
    int SelectPage(uint8_t page, uint8_t &reply);
    int ErasePage(uint8_t &reply);

private:
    int command(uint8_t code, uint8_t argument1, uint8_t &reply);

    CComPort &m_port;
};

} // namespace qm::resetutil
