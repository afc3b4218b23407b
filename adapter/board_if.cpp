/*
 * Opens and closes the byte link to the adapter, over a serial port or USB HID, and passes reads,
 * writes, time-outs and deferred replies to it. The interface type chooses the route when opening;
 * from then on m_link owns the live link, and m_serial points into it only when it is a serial
 * port. Baud rate, handshake and port are merely stored until the next opening. Writing or purging
 * first reads away a reply still owed, so its bytes are not taken for the next command's answer.
 */
#include "board_if.h"

#include "platform/hid_library.h"
#include "platform/log.h"
#include "platform/serial_port.h"
#include "adapter/hid_channel.h"
#include "adapter/serial_byte_link.h"
#include "adapter/small_adapter.h"
#include "adapter/wire/adapter_wire.h"

#include <chrono>
#include <thread>
#include <vector>

namespace qm::adapter {

CBoardIF::CBoardIF(LinkHost &host, LinkState &state, HidChannel &channel)
    : m_host(host), m_state(state), m_channel(channel)
{}

CBoardIF::~CBoardIF()
{
    if (m_open)
        Open(false);
}

int CBoardIF::SetBaudRate(uint32_t baud)
{
    m_baud = baud;
    return 1;
}

int CBoardIF::SetAutoBaud(int flag)
{
    m_autoBaud = flag;
    return flag;
}

int CBoardIF::SetHandshake(int flag)
{
    m_handshake = flag;
    return 1;
}

void CBoardIF::SetInterfaceType(int linkType)
{
    m_linkType = linkType;
}

void CBoardIF::SetPortNumber(uint32_t port)
{
    const int n = int(port & 0xFF);
    m_devicePath = platform::comPortDevicePath(n);
    // The COM prefix also shows that a port was assigned: openSerial refuses a display name
    // without it.
    m_displayName = "COM" + std::to_string(n);
}

bool CBoardIF::IsPortAvailable(uint32_t port) const
{
    return platform::SerialPort::isAvailable(platform::comPortDevicePath(int(port & 0xFF)));
}

int CBoardIF::Open(bool open)
{
    if (!open) {
        if (!m_open && !m_link)
            return 1;
        // The type may have been switched to USB while a serial port was still open; m_serial is
        // then set and the port is closed by the serial path below.
        if (m_linkType == wire::AdapterKindUsb && !m_serial && m_open) {
            // When the close fails, m_open and the link stay, and 0 is returned, so closing can be
            // tried again.
            if (CloseUsbAdapter() >= 0) {
                m_open = 0;
                m_link.reset();
            }
            return m_open ? 0 : 1;
        }
        // Must come before the reset, because m_serial points into the object m_link owns.
        closeSerial();
        m_link.reset();
        m_open = 0;
        return 1;
    }
    if (m_linkType == wire::AdapterKindUsb) {
        m_open = 0;
        const AdapterStatus r = OpenUsbAdapter();
        if (r >= 0) {
            m_link = std::make_unique<HidByteLink>(m_channel);
            m_serial = nullptr;
            m_open = 1;
            return 1;
        }
        if (m_channel.isRunning())
            CloseUsbAdapter(); // opened but unusable: do not leave it and its thread behind
        // Only these two errors are explained to the user here; any other just returns 0.
        if (r == status::HidNoDeviceSelected)
            m_host.warn("USB debug adapter/Daisytab base adapter has not been specified. Please "
                        "disconnect unused adapters \nor select desired adapter before "
                        "re-attempting connection.");
        else if (r == status::HidInvalidHandle) {
            std::string text = "Cannot connect to the selected USB debug adapter/Daisytab base "
                               "adapter.\n\nPlease check that the device is plugged in and not "
                               "already in use.";
            if (const std::string note = platform::hidLibrary()->openFailureNote(); !note.empty())
                text += "\n\n" + note;
            m_host.warn(text);
        }
        return 0;
    }
    return openSerial();
}

int CBoardIF::openSerial()
{
    // Frees a port held from an earlier opening, which could otherwise make the same port look in
    // use.
    closeSerial();
    // Assumed open from here on; a failed purge or configuration only clears the flag, and the
    // check after them closes the port and warns once.
    m_open = 1;
    if (m_displayName.find("COM") == std::string::npos) {
        m_host.warn("COM port number has not been assigned yet.");
        m_open = 0;
        return 0;
    }
    auto link = std::make_unique<SerialByteLink>();
    platform::SerialPort &port = link->port();
    if (!port.open(m_devicePath).ok()) {
        m_open = 0;
        switch (port.lastOpenError()) {
        case platform::SerialPort::OpenError::NotFound:
            m_host.warn("Error opening " + m_displayName + ".\r\nInvalid Port selected.");
            break;
        case platform::SerialPort::OpenError::InUse:
            m_host.warn("Error opening " + m_displayName
                        + ".\r\nPort already in use or not available.");
            break;
        default:
            m_host.warn("Error opening " + m_displayName + ".");
            break;
        }
        return 0;
    }
    if (!port.purge(true, true).ok())
        m_open = 0;
    uint32_t baud = m_baud;
    // With automatic baud the stored rate is used if it lies in the allowed range, else the port's
    // current rate if that does. If neither fits, the default is stored and automatic baud is
    // switched off. Without it the stored rate is used as it is.
    if (m_autoBaud) {
        const uint32_t current = port.currentBaudRate();
        if (m_baud >= wire::AutoBaudMin && m_baud <= wire::AutoBaudMax) {
            baud = m_baud;
        } else if (current >= wire::AutoBaudMin && current <= wire::AutoBaudMax) {
            baud = current;
        } else {
            m_autoBaud = 0;
            m_baud = wire::DefaultBaudRate;
            baud = m_baud;
        }
    }
    if (!port.configure(baud, m_handshake != 0).ok())
        m_open = 0;
    if (!m_open) {
        // A port whose set-up failed is closed at once, so it is not held by nobody.
        port.close();
        m_host.warn("Error opening " + m_displayName + ".");
        return 0;
    }
    // Hands over a time-out that may have been set while no link existed.
    link->setReplyTimeout(m_serialTimeout);
    // Taken before the move, after which the local pointer is null.
    m_serial = link.get();
    m_link = std::move(link);
    return m_open;
}

// Closes the port but leaves its object in m_link, so it has to run before m_link is reset or
// replaced; afterwards m_serial would dangle.
void CBoardIF::closeSerial()
{
    if (!m_serial)
        return;
    // A close that fails has found the line gone already (an adapter unplugged or dead), and
    // the failure that lost it was said: the close's own failures are only logged.
    platform::SerialPort &port = m_serial->port();
    if (port.isOpen() && !port.purge(true, true).ok())
        log::warning("serial", "closing " + m_displayName + ": purging the buffers failed");
    if (port.isOpen() && !port.restoreTimeouts().ok())
        log::warning("serial", "closing " + m_displayName + ": the original time-outs failed");
    port.close();
    m_serial = nullptr;
}

// Takes ownership of a ready-made link; a null one leaves the interface closed. SetDtr then
// returns false, since m_serial is null.
void CBoardIF::OpenWithLink(std::unique_ptr<ByteLink> link)
{
    closeSerial();
    m_link = std::move(link);
    m_open = m_link ? 1 : 0;
}

// Remembers which link owes the reply, so that a link opened in its place is not asked for it.
// With n = 4 and extra = 1, five bytes must arrive, but the buffer given to ReadDeferredReply
// needs room for four.
void CBoardIF::ExpectDeferredReply(size_t n, size_t extra)
{
    m_deferredLink = m_link.get();
    m_deferredData = n;
    m_deferredExtra = extra;
}

bool CBoardIF::DeferredReplyPending() const
{
    return m_deferredLink && m_deferredLink == m_link.get();
}

// Also true when nothing is pending, so a polling loop ends; the read that follows then returns
// TooFewBytes.
bool CBoardIF::DeferredReplyArrived()
{
    return !DeferredReplyPending() || m_link->replyArrived(m_deferredData + m_deferredExtra);
}

AdapterStatus CBoardIF::ReadDeferredReply(uint8_t *buffer)
{
    if (!DeferredReplyPending()) {
        m_deferredLink = nullptr;
        return status::TooFewBytes;
    }
    // Cleared before the read, so a reply is fetched at most once, even when reading it fails.
    m_deferredLink = nullptr;
    return m_link->read(buffer, m_deferredData, m_deferredExtra);
}

// Tells the link to give the reply up, where dropDeferredReply reads it and throws it away.
void CBoardIF::AbandonDeferredReply()
{
    if (DeferredReplyPending())
        m_link->abandonReply();
    m_deferredLink = nullptr;
}

bool CBoardIF::LinkSettled()
{
    return !m_link || m_link->settled();
}

void CBoardIF::dropDeferredReply()
{
    if (!DeferredReplyPending()) {
        m_deferredLink = nullptr;
        return;
    }
    std::vector<uint8_t> dropped(m_deferredData);
    ReadDeferredReply(dropped.data());
}

AdapterStatus CBoardIF::Write(size_t length, const uint8_t *buffer)
{
    dropDeferredReply();
    if (!m_link)
        return m_linkType == wire::AdapterKindUsb ? status::HidInvalidHandle
                                                  : status::PortErrorClear;
    return m_link->write(buffer, length);
}

AdapterStatus CBoardIF::PurgeReceive()
{
    dropDeferredReply();
    // With no link there is nothing to purge: that counts as success for USB but as a port error
    // for serial.
    if (!m_link)
        return m_linkType == wire::AdapterKindUsb ? status::Ok : status::PortErrorPurge;
    return m_link->purgeReceive();
}

AdapterStatus CBoardIF::ReadReply(uint8_t *buffer, size_t n)
{
    if (!m_link)
        return status::TooFewBytes;
    // The 1 announces one more byte after the n data bytes; ReadExact passes 0 for replies without
    // it.
    return m_link->read(buffer, n, 1);
}

AdapterStatus CBoardIF::ReadExact(uint8_t *buffer, size_t n)
{
    if (!m_link)
        return status::TooFewBytes;
    return m_link->read(buffer, n, 0);
}

AdapterStatus CBoardIF::ReadQueued(uint8_t *buffer, size_t n)
{
    if (!m_link)
        return status::TooFewBytes;
    return m_link->readQueued(buffer, n);
}

AdapterStatus CBoardIF::ReadStatus()
{
    uint8_t b = 0;
    // A missing link, a failed read and an unknown status byte all give InvalidResponse, so
    // callers cannot tell them apart.
    if (!m_link || m_link->read(&b, 1, 0) != status::Ok)
        return status::InvalidResponse;
    switch (b) {
    case wire::StatusDone: return status::Ok;
    case wire::StatusNotHalted: return status::TargetNotHalted;
    case wire::StatusCommandFailed: return status::CommandFailed;
    case wire::StatusFlashFailure: return status::FlashFailure;
    case wire::StatusNotResponding: return status::TargetNotResponding;
    default: return status::InvalidResponse;
    }
}

bool CBoardIF::SetDtr(bool high)
{
    if (!m_serial)
        return false;
    return m_serial->port().setDtr(high).ok();
}

void CBoardIF::SetReplyTimeout(uint32_t ms)
{
    // The USB time-out lives in the channel, which exists without an open link. The serial one is
    // kept in m_serialTimeout for the next opening and also given to a link that is open now.
    if (m_linkType == wire::AdapterKindUsb && !m_serial) {
        m_channel.setReplyTimeout(ms);
        return;
    }
    m_serialTimeout = ms;
    if (m_link)
        m_link->setReplyTimeout(ms);
}

uint32_t CBoardIF::ReplyTimeout() const
{
    if (m_link)
        return m_link->replyTimeout();
    return m_linkType == wire::AdapterKindUsb ? m_channel.replyTimeout() : m_serialTimeout;
}

AdapterStatus CBoardIF::OpenUsbAdapter()
{
    auto lib = platform::hidLibrary();
    AdapterStatus r = lib->openSelected();
    if (r < 0)
        return r;
    std::string serial;
    // The serial number is optional: failing to read it does not fail the opening, whereas the
    // product id's result is what this method returns.
    if (lib->openSerial(serial) >= 0)
        m_state.adapterSerial = serial.substr(0, platform::HidSerialMax);
    uint16_t pid = 0;
    r = lib->productId(pid);
    if (r >= 0) {
        m_state.productId = pid;
        m_state.smallAdapter = wire::isSmallAdapterPid(pid);
    }
    // Started even when the product id could not be read; Open checks isRunning for that case and
    // closes the adapter again.
    m_channel.start();
    return r;
}

AdapterStatus CBoardIF::CloseUsbAdapter()
{
    // The channel's thread must end before the device it reads from is closed.
    m_channel.stop();
    return platform::hidLibrary()->close();
}

bool CBoardIF::ResetUsbAdapter()
{
    if (m_state.smallAdapter) {
        // Starts as neither 0 nor 1, the two states tested below.
        uint8_t state = 0xFF;
        if (HidSetAdapterMode(2) < 0 || HidGetAdapterState(&state) < 0)
            return false;
        if (state == 0)
            return true;
        // State 1 after mode 2 gets one more try with mode 1: if the state then reads 0 the reset
        // succeeded, and any other value is a failure.
        if (state == 1) {
            if (HidSetAdapterMode(1) < 0 || HidGetAdapterState(&state) < 0)
                return false;
            return state == 0;
        }
        return false;
    }
    const AdapterStatus r = m_state.adapterModel == 1 ? ResetUsbAdapterByInterrupt()
                                                      : ResetUsbAdapterByCommand();
    return r >= 0;
}

AdapterStatus CBoardIF::reopenUsb()
{
    CloseUsbAdapter();
    AdapterStatus r = status::HidInvalidHandle;
    for (int i = 0; i < UsbReopenAttempts; ++i) {
        r = OpenUsbAdapter();
        if (r >= 0)
            return r;
        // Waits through the host, which keeps the program's messages moving between attempts. The
        // pause follows each failed attempt, the last one included.
        m_host.waitTicks(uint32_t(usbReopenPauseMs));
    }
    return r;
}

// Succeeds only on the expected answer byte. A failed wait passes its own error on, and a wrong
// byte becomes InvalidResponse.
static AdapterStatus awaitResetAnswer(HidChannel &channel)
{
    uint8_t b = 0;
    const AdapterStatus w = channel.waitReply(&b, 1, 1);
    if (w >= 0 && b == wire::hid::ResetAnswer)
        return w;
    return w < 0 ? w : status::InvalidResponse;
}

AdapterStatus CBoardIF::ResetUsbAdapterByInterrupt()
{
    auto lib = platform::hidLibrary();
    const uint8_t report[2] = {wire::hid::ResetInterruptId, wire::hid::ResetInterruptValue};
    // The interrupt report is tried first; if sending it fails or the right answer does not come,
    // the feature report below is used instead.
    if (lib->setInterruptReport(report, sizeof report) >= 0) {
        const AdapterStatus w = awaitResetAnswer(m_channel);
        if (w >= 0)
            return w;
    }
    // The elements not listed are zero, so the full 64-byte report has defined contents.
    uint8_t out[64] = {wire::hid::ResetOutputId, 0x01};
    const AdapterStatus s = lib->setFeatureReport(out, sizeof out);
    if (s < 0)
        return s;
    // No answer is awaited after this report; a successful reopening is what counts as the reset.
    return reopenUsb();
}

AdapterStatus CBoardIF::ResetUsbAdapterByCommand()
{
    auto lib = platform::hidLibrary();
    uint8_t out[64] = {wire::hid::ResetOutputId, 0x02};
    // Differs from the interrupt way in its first try, a feature report with 0x02; the fallback
    // with 0x01 and the reopening are the same.
    if (lib->setFeatureReport(out, sizeof out) >= 0) {
        const AdapterStatus w = awaitResetAnswer(m_channel);
        if (w >= 0)
            return w;
    }
    uint8_t again[64] = {wire::hid::ResetOutputId, 0x01};
    const AdapterStatus s = lib->setFeatureReport(again, sizeof again);
    if (s < 0)
        return s;
    return reopenUsb();
}

} // namespace qm::adapter
