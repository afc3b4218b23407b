#include "com_port.h"

#include "platform/message_box.h"
#include "platform/message_pump.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace qm::resetutil {

// A receive waits in slices this long and keeps the interface alive between them.
static constexpr int kReceiveSliceMs = 10;

CComPort::~CComPort()
{
    Close();
}

void CComPort::SetPortNumber(int n)
{
    m_name = std::string("COM") + char('0' + n);
}

int CComPort::SetHardwareFlowControl(bool on)
{
    m_hardwareFlowControl = on;
    return 1;
}

bool CComPort::Open()
{
    m_open = true;
    if (m_name.rfind("COM", 0) != 0 || m_name.size() < 4) {
        platform::ShowMessage("COM port number has not been assigned yet!");
        m_open = false;
        return false;
    }
    if (!m_port.open(platform::comPortDevicePath(m_name[3] - '0')).ok()) {
        switch (m_port.lastOpenError()) {
        case platform::SerialPort::OpenError::NotFound:
            platform::ShowMessage("Error opening " + m_name + ".\r\nInvalid Port selected.");
            break;
        case platform::SerialPort::OpenError::InUse:
            platform::ShowMessage("Error opening " + m_name
                                  + ".\r\nPort already in use or not available.");
            break;
        default:
            platform::ShowMessage("Error opening " + m_name + ".");
            break;
        }
        m_open = false;
        return false;
    }
    // Every step runs even after one failed, as the adapter's own set-up always has.
    bool ok = m_port.purge(true, true).ok();
    ok = m_port.configure(m_baud, m_hardwareFlowControl).ok() && ok;
    // Opening raises RTS on most drivers; without handshake the bootloader expects it low.
    if (!m_hardwareFlowControl)
        ok = m_port.setRts(false).ok() && ok;
    if (!ok) {
        // A port that did not take its settings is not left locked by nobody.
        (void)m_port.restoreSettings();
        m_port.close();
        m_open = false;
    }
    return m_open;
}

int CComPort::Close()
{
    if (m_open && m_port.isOpen()) {
        if (!m_port.purge(true, true).ok())
            platform::ShowMessage("Error purging COM port buffers");
        if (!m_port.restoreTimeouts().ok())
            platform::ShowMessage("Error setting original COM port timeouts");
        if (!m_port.restoreSettings().ok())
            platform::ShowMessage("Error setting original COM port DCB settings");
        m_port.close();
    }
    m_open = false;
    return 1;
}

int CComPort::Transmit(int count, const uint8_t *bytes)
{
    if (count < 0 || !m_port.isOpen() || !m_port.purge(false, true).ok())
        return TransmitShort;
    if (m_port.write(bytes, size_t(count), WriteTimeoutMs) != size_t(count)) {
        platform::ShowMessage("Errors occured during transmit!\r\n");
        return TransmitShort;
    }
    return TransferOk;
}

int CComPort::takeExactly(uint8_t *bytes, int count)
{
    // A longer reply than asked for is a failure too; nothing is taken then.
    if (count <= 0 || m_port.queued() != size_t(count))
        return ReceiveShort;
    std::vector<uint8_t> taken(static_cast<size_t>(count));
    if (m_port.take(taken.data(), taken.size()) != taken.size())
        return ReceiveShort;
    std::memcpy(bytes, taken.data(), taken.size());
    return TransferOk;
}

int CComPort::Receive(uint8_t *bytes, int count)
{
    if (count <= 0 || !m_port.isOpen())
        return ReceiveShort;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    auto elapsedMs = [start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
            .count();
    };
    while (m_port.queued() < size_t(count)) {
        const auto left = m_receiveTimeoutMs - elapsedMs();
        if (left < 0)
            break;
        m_port.waitQueued(size_t(count), int(std::min<long long>(left, kReceiveSliceMs)));
        // Safe to pump: a run shuts the dialog's controls while it waits here.
        platform::PumpMessages();
    }
    return takeExactly(bytes, count);
}

int CComPort::ReceiveNow(uint8_t *bytes, int count)
{
    return takeExactly(bytes, count);
}

void CComPort::PurgeReceive()
{
    if (m_port.isOpen())
        (void)m_port.purge(true, false);
}

bool CComPort::SetDtr(bool high)
{
    return m_port.setDtr(high).ok();
}

} // namespace qm::resetutil
