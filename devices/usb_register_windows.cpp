/*
 * Builds the definitions of the USB0 register and FIFO windows from constants alone, without
 * reading a device. usbRegisterWindowCount turns a chip's number of FIFO windows into a number of
 * register windows, and the indexes below that number are the ones to pass to usbRegisterWindow.
 * usbFifoWindow works by endpoint and computes sizes and codes from its number. Both builders
 * answer an index outside their range with an empty definition.
 */
#include "usb_register_windows.h"

#include <array>

namespace qm::devices {

namespace {

struct Line
{
    std::uint8_t number;
    const char *name;
};

// The names are ours: registers 2-10 hold interrupt flags, 11 their control (bit 7 freezes
// them while they are read), 14 selects the endpoint of the index registers 0x10-0x1F.
constexpr Line kInterrupt[] = {{2, "intflags2"},  {3, "intflags3"}, {4, "intflags4"},
                               {5, "intflags5"},  {6, "intflags6"}, {7, "intflags7"},
                               {8, "intflags8"},  {9, "intflags9"}, {10, "intflags10"},
                               {11, "intcontrol"}};
constexpr Line kCommon[] = {{0, "common0"},  {1, "common1"}, {12, "common12"},
                            {13, "common13"}, {14, "index"},  {15, "common15"}};
// Windows 2 to 5 share this table, since the four endpoints use the same register numbers; only
// title and command tell them apart.
constexpr Line kEndpoint[] = {{0x11, "epcontrol1"}, {0x12, "epcontrol2"}, {0x13, "epreg13"},
                              {0x14, "epoutctl1"},  {0x15, "epoutctl2"},  {0x16, "epcount16"},
                              {0x17, "epcount17"}};

// Indexed by window, in step with kCommands: an entry moved in one table must move in the other.
constexpr std::array<std::string_view, kUsbRegisterWindowCount> kTitles = {
    "Interrupt Registers", "Common Registers",    "EP0 Index Registers",
    "EP1 Index Registers", "EP2 Index Registers", "EP3 Index Registers"};
// A table rather than a sum, because the numbers skip 33187.
constexpr std::array<int, kUsbRegisterWindowCount> kCommands = {33185, 33186, 33188,
                                                                 33189, 33190, 33191};

template<std::size_t N>
std::vector<RegisterDescriptor> lines(const Line (&table)[N])
{
    std::vector<RegisterDescriptor> out;
    for (const Line &l : table) {
        RegisterDescriptor d;
        d.address = l.number;
        d.label = registerLabel(l.name);
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace

UsbRegisterWindowDef usbRegisterWindow(int window)
{
    if (window < 0 || window >= kUsbRegisterWindowCount)
        return {};
    UsbRegisterWindowDef def;
    def.title = kTitles[std::size_t(window)];
    def.command = kCommands[std::size_t(window)];
    def.registers = window == 0 ? lines(kInterrupt) : window == 1 ? lines(kCommon)
                                                                  : lines(kEndpoint);
    return def;
}

// Endpoints 0 and 1 count together: 1 or 2 FIFOs give 4 windows, 3 give 5, 4 or more give 6, and
// zero or less gives none.
int usbRegisterWindowCount(int fifoCount)
{
    if (fifoCount <= 0)
        return 0;
    return fifoCount >= 4 ? 6 : fifoCount == 3 ? 5 : 4;
}

UsbFifoWindowDef usbFifoWindow(int endpoint)
{
    static constexpr std::array<std::string_view, 4> kTitles = {"FIFO 0", "FIFO 1", "FIFO 2",
                                                                "FIFO 3"};
    static constexpr std::array<std::string_view, 4> kNames = {"ENDPOINT 0", "ENDPOINT 1",
                                                               "ENDPOINT 2", "ENDPOINT 3"};
    if (endpoint < 0 || endpoint > 3)
        return {};
    const auto e = std::size_t(endpoint);
    UsbFifoWindowDef def;
    def.title = kTitles[e];
    def.endpointName = kNames[e];
    def.command = 33194 + endpoint;
    // Doubles with each endpoint: 64, 128, 256, 512.
    def.bytes = 64 << endpoint;
    // 512 bytes need a fourth digit.
    def.addressDigits = endpoint == 3 ? 4 : 3;
    // Two consecutive codes per endpoint: endpoint 0 has 32 and 33, endpoint 3 has 38 and 39.
    def.inSpace = std::uint8_t(32 + 2 * endpoint);
    def.outSpace = std::uint8_t(def.inSpace + 1);
    return def;
}

} // namespace qm::devices
