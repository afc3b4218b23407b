/*
 * Brings the adapter link up and down and keeps the choice of adapter in the shared LinkState.
 * Opening checks the adapter kind, and for a serial adapter the port, before the board is touched.
 * A USB adapter is found through the HID library by serial number, and its product id decides the
 * small-adapter flag. The board, protocol and bridge hold references to the state and channel
 * owned here, so construction and shutdown order matter.
 */
#include "target_link.h"

#include "platform/hid_library.h"
#include "adapter/wire/adapter_wire.h"

#include <algorithm>
#include <cctype>

namespace qm::adapter {

// The members are built in the order the header declares them, so state, channel and daisytab
// exist before the objects that take references to them. Keep that order when adding a member.
TargetLink::TargetLink(LinkHost &h)
    : host(h), board(h, state, channel), protocol(board, state, h), uart(channel, daisytab, h)
{}

TargetLink::~TargetLink()
{
    // The bridge and the board both work on the channel, so they are shut down before it stops.
    uart.stop();
    board.Open(false);
    channel.stop();
}

// A link that is already open is not set up again; only the connected flag is refreshed. A failed
// check or open leaves that flag as it was.
int TargetLink::OpenAdapterLink()
{
    if (board.IsOpen()) {
        state.connected = 1;
        return 1;
    }
    if (!IsValidAdapterType(state.adapterKind)) {
        host.warn("Valid Adapter selection has not been assigned yet.");
        return 0;
    }
    // Only the low byte of adapterKind names the interface; the higher bits are masked off.
    const bool usb = (state.adapterKind & 0xFF) == wire::AdapterKindUsb;
    board.SetInterfaceType(usb ? wire::AdapterKindUsb : wire::AdapterKindSerial);
    if ((state.adapterKind & 0xFF) == wire::AdapterKindSerial) {
        if (!IsValidComPort(state.serialPort)) {
            host.warn("Valid COM port number has not been assigned yet.");
            return 0;
        }
        board.SetPortNumber(uint32_t(state.serialPort) & 0xFF);
        state.smallAdapter = false;
    }
    if (!board.Open(true))
        return 0;
    state.connected = 1;
    return 1;
}

int TargetLink::SetComPort(int port)
{
    if (IsValidComPort(port)) {
        state.serialPort = port & 0xFF;
        return 1;
    }
    state.serialPort = -1;
    host.warn(IllegalComPortText(port));
    return 0;
}

// count must not be null and is written only on success. A product id that cannot be read is no
// failure: the count still stands and the small-adapter flag keeps its value.
AdapterStatus TargetLink::CountUsbAdapters(uint32_t *count)
{
    auto lib = platform::hidLibrary();
    uint32_t n = 0;
    const AdapterStatus r = lib->countDevices(n);
    if (r < 0)
        return r;
    *count = n;
    uint16_t pid = 0;
    if (lib->productId(pid) >= 0)
        state.smallAdapter = SetAdapterProductId(pid);
    return status::Ok;
}

// Compares without regard to case. The uint8_t casts matter because tolower is undefined for a
// negative char.
static bool sameSerial(const std::string &a, const std::string &b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                  return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
              });
}

// A failed count, no match or a failed open all end in forgetting the serial, so the next call
// returns false at once.
bool TargetLink::SelectSavedUsbAdapter()
{
    if (state.rememberedSerial.empty())
        return false;
    uint32_t count = 0;
    if (CountUsbAdapters(&count) >= 0) {
        for (uint32_t i = 0; i < count; ++i) {
            std::string serial;
            if (GetUsbAdapterSerial(i, serial) < 0 || !sameSerial(serial, state.rememberedSerial))
                continue;
            if (OpenUsbAdapter(serial) < 0)
                break;
            // Counting stored the product id of the first adapter, which may be another one, so
            // the id is read again at the matching index.
            uint16_t pid = 0;
            if (platform::hidLibrary()->productIdAt(i, pid) >= 0)
                state.smallAdapter = SetAdapterProductId(pid);
            return true;
        }
    }
    state.rememberedSerial.clear();
    return false;
}

AdapterStatus TargetLink::OpenUsbAdapter(const std::string &serial)
{
    const AdapterStatus r = platform::hidLibrary()->openBySerial(serial);
    if (r >= 0)
        state.rememberedSerial = serial;
    return r;
}

bool TargetLink::SetAdapterProductId(uint16_t id)
{
    state.productId = id;
    return wire::isSmallAdapterPid(id);
}

int TargetLink::SetUsbAdapterPower(bool option)
{
    state.usbPower = option ? 0 : 8;
    return 1;
}

bool TargetLink::SetAdapterDTR(bool clear)
{
    // On USB the argument has no effect: true and false both reset the adapter.
    if ((state.adapterKind & 0xFF) == wire::AdapterKindUsb)
        return board.ResetUsbAdapter();
    if (!board.SetDtr(!clear))
        return false;
    if (!clear)
        host.waitTicks(100);
    return true;
}

void TargetLink::releaseUsb()
{
    channel.freeReply();
    uart.stop();
}

// Cuts the serial to HidSerialMax characters; out stays untouched on failure.
AdapterStatus GetUsbAdapterSerial(uint32_t index, std::string &out)
{
    std::string s;
    const AdapterStatus r = platform::hidLibrary()->serialAt(index, s);
    if (r >= 0)
        out = s.substr(0, platform::HidSerialMax);
    return r;
}

} // namespace qm::adapter
