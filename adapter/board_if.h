#pragma once

#include "adapter/byte_link.h"
#include "adapter/link_host.h"
#include "adapter/link_state.h"
#include "adapter/status_codes.h"

#include <memory>
#include <string>

namespace qm::adapter {

class HidChannel;
class SerialByteLink;

// The byte pipe to the debug adapter: a COM port (link type 2) or the USB HID channel (link
// type 3). Every command goes PurgeReceive, Write, then one of the reads. UI thread only.
class CBoardIF
{
public:
    CBoardIF(LinkHost &host, LinkState &state, HidChannel &channel);
    virtual ~CBoardIF();
    CBoardIF(const CBoardIF &) = delete;
    CBoardIF &operator=(const CBoardIF &) = delete;

    int SetBaudRate(uint32_t baud);
    int SetAutoBaud(int flag);
    int SetHandshake(int flag);
    void SetInterfaceType(int linkType);
    // Builds the device path (through the COM-port mapping) and the display name "COM<n>".
    void SetPortNumber(uint32_t port);
    bool IsPortAvailable(uint32_t port) const;
    bool IsOpen() const { return m_open != 0; }

    /// open true: opens the link, returns the open flag (warnings for every failure).
    /// open false: closes it, returns 1.
    int Open(bool open);

    AdapterStatus Write(size_t length, const uint8_t *buffer);
    AdapterStatus PurgeReceive();
    // n data bytes followed by a status byte (left for the next purge).
    AdapterStatus ReadReply(uint8_t *buffer, size_t n);
    // Exactly n bytes, nothing after them.
    AdapterStatus ReadExact(uint8_t *buffer, size_t n);
    // Exactly n bytes that must be waiting already.
    AdapterStatus ReadQueued(uint8_t *buffer, size_t n);
    // One status byte, mapped: 0x0D done, 0x01/0x02/0x03/0x57 their codes, else (or none)
    // InvalidResponse.
    AdapterStatus ReadStatus();

    // A reply collected later (the halt poll), so the interface runs while it is on the way.
    // After the frame's Write: ExpectDeferredReply, then DeferredReplyArrived until it holds or
    // the caller's time-out passed, then ReadDeferredReply or AbandonDeferredReply. Any other
    // purge or write first reads a reply still expected (waiting the reply time-out at most)
    // and drops it, so it is never taken as another command's answer.
    void ExpectDeferredReply(size_t n, size_t extra);
    bool DeferredReplyPending() const;
    /// Without waiting.
    bool DeferredReplyArrived();
    /// As ReadReply for the deferred frame.
    AdapterStatus ReadDeferredReply(uint8_t *buffer);
    void AbandonDeferredReply();
    /// Without waiting: false while the line still settles after a lost reply.
    bool LinkSettled();

    // Serial adapter: sets (high) or clears the DTR line. A pty has no DTR; that is not a
    // failure.
    bool SetDtr(bool high);

    // USB adapter: open, close and reset through the HID library.
    AdapterStatus OpenUsbAdapter();
    AdapterStatus CloseUsbAdapter();
    bool ResetUsbAdapter();
    AdapterStatus ResetUsbAdapterByInterrupt();
    AdapterStatus ResetUsbAdapterByCommand();

    // The reply time-out of the current link in ms (USB: also given to the library).
    void SetReplyTimeout(uint32_t ms);
    uint32_t ReplyTimeout() const;

    // Opens the link over a given byte link (tests and in-process adapters).
    void OpenWithLink(std::unique_ptr<ByteLink> link);

    int linkType() const { return m_linkType; }
    uint32_t baudRate() const { return m_baud; }
    int autoBaud() const { return m_autoBaud; }
    const std::string &devicePath() const { return m_devicePath; }
    const std::string &displayName() const { return m_displayName; }
    ByteLink *link() { return m_link.get(); }

    // Attempts of the close-and-reopen that follows a USB reset, and the pause after each.
    static constexpr int UsbReopenAttempts = 12;
    static constexpr int UsbReopenPauseMs = 500;
    int usbReopenPauseMs = UsbReopenPauseMs;

private:
    int openSerial();
    void closeSerial();
    AdapterStatus reopenUsb();
    void dropDeferredReply();

    LinkHost &m_host;
    LinkState &m_state;
    HidChannel &m_channel;
    std::unique_ptr<ByteLink> m_link;
    SerialByteLink *m_serial = nullptr; // m_link when the serial road is open
    int m_open = 0;
    int m_autoBaud = 0;
    int m_handshake = 1;
    uint32_t m_baud = 115200;
    int m_linkType = 2;
    uint32_t m_serialTimeout = 5000;
    std::string m_devicePath;
    std::string m_displayName;
    // The deferred reply: its link (a reopened link expects nothing), data and extra bytes.
    ByteLink *m_deferredLink = nullptr;
    size_t m_deferredData = 0;
    size_t m_deferredExtra = 0;
};

} // namespace qm::adapter
