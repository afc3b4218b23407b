/*
 * Turns connection settings and plain numbers into the lists, enables, selections and texts that
 * the connection dialogs show. Nothing is kept between calls. refreshConnectOptions writes to its
 * argument, so a caller must go on with the corrected options as well as the returned view.
 * isPortListed is the default test behind connectionPortList and only looks at the device node,
 * while checkPortStatusText goes further and opens it.
 */
#include "adapter/connection_models.h"

#include "platform/serial_port.h"
#include "adapter/wire/adapter_wire.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace qm::adapter {

// A port that another program holds open can still pass this test; checkPortStatusText tells that
// case apart. access() judges by the real user id, not the effective one.
bool isPortListed(int port)
{
    const std::string path = platform::comPortDevicePath(port);
    return !path.empty() && ::access(path.c_str(), R_OK | W_OK) == 0;
}

std::vector<std::string> connectionPortList(int currentPort,
                                            const std::function<bool(int)> &listed)
{
    std::vector<std::string> out;
    for (int port = 1; port <= kProbedPorts; ++port) {
        if (listed(port))
            out.push_back("COM" + std::to_string(port));
    }
    const std::string current = "COM" + std::to_string(currentPort);
    // A current port beyond the probed range, or one whose device is gone, still gets an entry:
    // with 1 and 3 listed and 20 current, the list is COM1, COM3, COM20 and the closing entry. A
    // number below 1 adds nothing.
    if (currentPort >= 1 && std::find(out.begin(), out.end(), current) == out.end())
        out.push_back(current);
    // Must stay last: CConnectDlg::refresh inserts a missing port just before the final entry.
    out.push_back(kOtherComPortText);
    return out;
}

std::string checkPortStatusText(int port)
{
    const std::string name = "COM" + std::to_string(port);
    const std::string path = platform::comPortDevicePath(port);
    platform::SerialPort serial;
    if (!path.empty() && serial.open(path).ok()) {
        serial.close();
        return name + " is working properly.";
    }
    if (serial.lastOpenError() == platform::SerialPort::OpenError::InUse)
        return name + " is in use.";
    return name + " is invalid.";
}

int baudIndex(std::uint32_t baud)
{
    return baud == 38400 ? 0 : baud == 57600 ? 1 : 2;
}

std::uint32_t baudForIndex(int index)
{
    switch (index) {
    case 0: return 38400;
    case 1: return 57600;
    case 2: return 115200;
    default: return 0;
    }
}

ConnectOptionsView refreshConnectOptions(ConnectOptions &o)
{
    ConnectOptionsView v;
    // Comes before usb is read, so an empty adapter list switches the whole view to the serial
    // controls.
    if (o.adapterSerials.empty())
        o.adapterKind = wire::AdapterKindSerial;
    if (o.selectedAdapter.empty() && !o.adapterSerials.empty())
        o.selectedAdapter = o.adapterSerials.front();
    const bool usb = o.adapterKind == wire::AdapterKindUsb;
    v.serialControls = !usb;
    v.usbControls = usb;
    v.powerBox = usb;
    v.jtagChainButton = o.debugInterface == 0;
    v.strobeButtonShown = o.strobeButtonVisible;
    v.strobeButtonEnabled = o.strobeButtonVisible && o.debugInterface == 1;
    v.baudSelection = baudIndex(o.baud);
    v.portSelection = "COM" + std::to_string(o.comPort);
    // A selected serial that is not in the list leaves adapterSelection at -1 and the product id
    // unchanged. The power rule below needs the id found here, so it has to follow this loop.
    for (std::size_t i = 0; i < o.adapterSerials.size(); ++i) {
        if (o.adapterSerials[i] == o.selectedAdapter) {
            v.adapterSelection = int(i);
            if (i < o.adapterProductIds.size())
                o.selectedProductId = o.adapterProductIds[i];
        }
    }
    // The small adapter with the UART bridge cannot switch the target's power.
    if (o.selectedProductId == wire::PidSmallAdapter)
        v.powerBox = false;
    return v;
}

std::string strobeTimeText(int value)
{
    // Each step adds an eighth of a microsecond: 20 gives 19 * 0.125 + 0.25 = 2.625. Values below
    // 1 are held at 0.25.
    const double us = value > 1 ? (value - 1) * 0.125 + 0.25 : 0.25;
    char text[32];
    std::snprintf(text, sizeof text, "%f us", us);
    return text;
}

TransferProgress transferProgress(std::uint64_t sent, std::uint64_t total)
{
    TransferProgress p;
    // Capping sent keeps the percentage at 100 or less, and the division rounds down: 1 of 3 shows
    // 33, and 150 of 100 shows 100 but ends as DoneWithErrors.
    p.percent = total == 0 ? 100 : int(std::min<std::uint64_t>(sent, total) * 100 / total);
    p.caption = "File Transfer - " + std::to_string(p.percent) + "%";
    if (sent == total || total == 0) {
        p.end = TransferProgress::End::Done;
        p.endText = "File transferred successfully";
    } else if (sent > total) {
        p.end = TransferProgress::End::DoneWithErrors;
        p.endText = "File transferred, but errors may have occurred during transmission";
    }
    return p;
}

std::optional<std::uint32_t> chainFieldValue(const std::string &text, std::uint32_t max)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::nullopt;
    const std::size_t end = text.find_last_not_of(" \t") + 1;
    std::uint64_t value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(text[i] - '0');
        // Tested after each digit, so value cannot outgrow 64 bits however long the text is. With
        // a max of 255, "300" passes at 3 and 30 and is refused at 300.
        if (value > max)
            return std::nullopt;
    }
    return std::uint32_t(value);
}

std::string chainFieldMessage(std::uint32_t max)
{
    return "Please enter an integer between 0 and " + std::to_string(max) + ".";
}

} // namespace qm::adapter
