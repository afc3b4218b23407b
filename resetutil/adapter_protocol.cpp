/*
 * Sends three-byte commands over a borrowed port and collects one-byte replies. SelectPage() and
 * ErasePage() share command(), whose send first purges old input so that a late earlier reply is
 * not taken for the new one.
 */
#include "adapter_protocol.h"

#include "resetutil/com_port.h"

namespace qm::resetutil {

int CAdapterProtocol::SendCommand(uint8_t code, uint8_t argument1, uint8_t argument2)
{
    m_port.PurgeReceive();
    const uint8_t frame[3] = {code, argument1, argument2};
    return m_port.Transmit(3, frame);
}

int CAdapterProtocol::command(uint8_t code, uint8_t argument1, uint8_t &reply)
{
    const int sent = SendCommand(code, argument1, 0);
    if (sent != CComPort::TransferOk) {
        // Not 0, which would read as done.
        reply = 1;
        return sent;
    }
    return m_port.Receive(&reply, 1);
}

int CAdapterProtocol::SelectPage(uint8_t page, uint8_t &reply)
{
    return command(kSelectPageCode, page, reply);
}

int CAdapterProtocol::ErasePage(uint8_t &reply)
{
    return command(kErasePageCode, 0, reply);
}

} // namespace qm::resetutil
