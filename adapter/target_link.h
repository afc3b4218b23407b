#pragma once

#include "adapter/board_if.h"
#include "adapter/board_protocol.h"
#include "adapter/hid_channel.h"
#include "adapter/link_host.h"
#include "adapter/link_state.h"
#include "adapter/uart_bridge.h"

#include <string>

namespace qm::adapter {

// The whole adapter link as the main frame owns it: connection state, HID channel, the
// physical link, the protocol and the UART bridge, with the link-opening and USB adapter
// operations of the main frame. Members are destroyed bridge first, HID channel last, so every
// adapter thread has ended before its locks go.
class TargetLink
{
public:
    explicit TargetLink(LinkHost &host);
    ~TargetLink();
    TargetLink(const TargetLink &) = delete;
    TargetLink &operator=(const TargetLink &) = delete;

    /// 1 when the link is open (and the connected flag set), else 0 after a warning.
    int OpenAdapterLink();
    static bool IsValidComPort(int port) { return port >= 1 && port <= 512; }
    static std::string IllegalComPortText(int port)
    {
        return "Illegal COM port " + std::to_string(port) + " selected.";
    }
    // 1 to 512: stores port & 0xFF; otherwise -1 and a warning.
    int SetComPort(int port);

    // Number of attached USB adapters, and the product id of the first.
    AdapterStatus CountUsbAdapters(uint32_t *count);
    // Opens the remembered adapter when it is attached; clears the remembered serial otherwise.
    bool SelectSavedUsbAdapter();
    AdapterStatus OpenUsbAdapter(const std::string &serial);
    // Stores the id; true for the small adapters.
    bool SetAdapterProductId(uint16_t id);
    // Stores 0 when the option is set, 8 otherwise; returns 1.
    int SetUsbAdapterPower(bool option);

    void SetAdapterTimeout(uint32_t ms) { board.SetReplyTimeout(ms); }
    AdapterStatus WaitAdapterReply(uint8_t *dest, size_t n)
    {
        return channel.waitReply(dest, n, n);
    }
    AdapterStatus FreeAdapterReply() { return channel.freeReply(); }
    void StartHidReadThread() { channel.start(); }
    void StopHidReadThread() { channel.stop(); }
    int StartUartBridge() { return uart.StartUartBridge(state.productId); }
    int QueueUartTransmit(const uint8_t *data, size_t length, bool buffered)
    {
        return uart.QueueUartTransmit(data, length, buffered);
    }

    /// Serial adapter: clear (true) or set DTR, 100 ms after setting; USB: the adapter reset.
    bool SetAdapterDTR(bool clear);
    // Disconnect and target failure on USB: drop a pending reply, stop the UART bridge.
    void releaseUsb();

    LinkHost &host;
    LinkState state;
    HidChannel channel;
    CBoardIF board;
    CBoardProtocol protocol;
    CDaisytab daisytab;
    UartBridge uart;
};

AdapterStatus GetUsbAdapterSerial(uint32_t index, std::string &out);

} // namespace qm::adapter
