/*
 * Turns adapter status codes into text for the user. The messages stand in a hand-written table,
 * from which a copy ordered by code is built at compile time; GetErrorText searches that copy by
 * halves. One code bypasses the table and takes the operating system's text, and a code without an
 * entry is shown as a hex number.
 */
#include "status_codes.h"

#include "platform/system_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qm::adapter {

namespace {

// The text must point to a string literal: copying an entry copies just the pointer, and
// GetErrorText builds a std::string from it, which a null pointer would break.
struct Entry
{
    uint32_t code;
    const char *text;
};

// Sorted by code for a binary search; one exact match per code, no group fallback.
constexpr Entry kTable[] = {
    {0x0, "Requested operation completed successfully."},
    {0x80070057, "Invalid argument."},
    {0x81000001, "Unable to write to Flash."},
    {0x81000002, "Unable to lock Flash."},
    {0x81000003, "Target device is not halted."},
    {0x81010003, "Target device is not halted."},
    {0x81000004, "Invalid path"},
    {0x81000005, "Unable to open COM Port."},
    {0x81000006, "Unable to download program."},
    {0x81000007, "Reset failed."},
    {0x81000008, "Erase failed."},
    {0x81000009, "Unable to close COM Port."},
    {0x8100000A, "USB Debug Adapter DLL not found."},
    {0x8100000B, "Unable to open USB Debug Adapter."},
    {0x8100000C, "External Memory is not supported\non this device."},
    {0x8100000D, "Target device is connected."},
    {0x8100000E, "Unknown device."},
    {0x8100000F, "Invalid target response."},
    {0x81000010, "Invalid arguments."},
    {0x81000011, "Target did not respond and may\nbe disconnected."},
    {0x81000012, "Target did not respond with enough data."},
    {0x81000013, "The communication port is busy."},
    {0x81000014, "The communication port is not open."},
    {0x81000015, "Timer resource not available."},
    {0x81000016, "Unable to write all the\ndata to the target."},
    {0x81000017, "Serial Interface had\nno new data to return."},
    {0x81000018, "UART has not been enabled\nvia GPIO configuration."},
    {0x81000019, "Target is not in the HALT state\nand did not respond to the query."},
    {0x8100001A, "A Flash failure has occurred."},
    {0x8100001C, "The target is not responding."},
    {0x8100001D, "The target reported that\nthe command failed."},
    {0x8100001E, "Communication port timeout."},
    {0x8100001F, "Could not clear communication port error."},
    {0x81000020, "Error receiving byte."},
    {0x81000021, "Receive Buffer Failure."},
    {0x81000022, "Error occurred during purge\nof communication port."},
    {0x81000023, "Error occurred during firmware update."},
    {0x81000024, "A CRC comparison failure has occurred."},
    {0x81000025, "An error occurred during device reset."},
    {0x81000026, "This operation is not supported on this device."},
    {0x81000027, "Flash is locked."},
    {0x81000028, "An incorrect response has been recevied."},
    {0x81000029, "Valid Adapter selection has not been assigned."},
    {0x8100002A, "The USB debug adapter handle is void."},
    {0x8100002B, "USB Debug Adapter unknown function."},
    {0x8100002C, "Flash erase has been cancelled."},
    {0x8100002D, "Part not loaded in XML Services."},
    {0x8100002E, "The MCU Product Configuration data\nis missing information about this device."},
    {0x8100002F, "Unable to access MCU Product Configuration Data."},
    {0x81000030,
     "The version of the device you connected to\nis older than the minimum version supported."},
    {0x81000031, "Packet allocation failure."},
    {0x81000032, "Packet not available failure."},
    {0x81000033, "Packet read failure."},
    {0x81000034, "Packet timer failure."},
    {0x8100801B, "Not connected to target."},
    {0x81010001, "A breakpoint may not be set\nin Reserved Space."},
    {0x81010002, "A breakpoint may not be set\nbeyond the Code Space range."},
    {0x81010004, "Failed executing FeatureReport 0x49."},
    {0x81010005, "Failed executing GetFeatureReport 0x4A."},
    {0x81010006, "Failed executing SetFeatureReport 0x4B."},
    {0x81020001, "Download cancelled."},
    {0x81020002, "Read failed."},
    {0x81030001, "A valid adapter has not been defined."},
    {0x81030002, "Target could not be reset."},
    {0x81030003, "Unable to set up and open COM Port."},
    {0x81030004, "Unable to halt the target device."},
    {0x81030005, "Maximum number of breakpoints reached."},
    {0x81030006, "Target configuration failure."},
    {0x81030007, "Bootloader failure."},
    {0x81040001, "Invalid handle."},
    {0x81040002, "Read error."},
    {0x81040003, "Write error."},
    {0x81040005, "Device I/O failed."},
    {0x81040007, "Read timeout error."},
    {0x81040008, "SN access error."},
    {0x81040009, "Reset response failure."},
    {0x8104000A, "TLS invalid."},
    {0x8104000C, "Quenlib.dll not initialized."},
    {0x8104000D, "No device selected."},
    {0x8104000E, "No data is available."},
    {0x810400FF, "Device not found."},
    {0x8104800B, "Target not connected."},
    // Codes the link produces that the adapter table has no text for.
    {0x80004005, "The operation failed."},
    {0x81000035, "Invalid argument for a USB adapter feature report."},
    {0x81000036, "The USB adapter must be reset before it can be used."},
    {0x81050001, "The device named in the workspace could not be read."},
    {0x81050002, "The connected device is not the one the workspace names."},
};

// The binary search needs strictly ordered codes, but kTable as written isn't in order: 0x81010003
// follows 0x81000003, and the link's own codes stand last. Sorting a copy means a new entry can go
// wherever it reads best. Codes must stay unique, since std::sort doesn't keep the order of equal
// ones and the search would then find either text.
constexpr auto sortedTable()
{
    // The size comes from kTable, so adding an entry needs no count changed.
    std::array<Entry, std::size(kTable)> t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = kTable[i];
    std::sort(t.begin(), t.end(), [](const Entry &a, const Entry &b) { return a.code < b.code; });
    return t;
}

// Being constexpr, the sort costs nothing at run time and the table is ready before any other
// static object could ask for a text.
constexpr auto kSorted = sortedTable();

} // namespace

// Gives a text for whatever code is passed, so callers needn't check first whether a code is
// known.
std::string GetErrorText(AdapterStatus code)
{
    // Failures are negative as a status but listed as unsigned codes, so the search compares
    // unsigned values. As a signed 32-bit number, 0x81000007 is -2130706425.
    const uint32_t c = uint32_t(code);
    // This code has no table entry. errno belongs to the calling thread and later library calls
    // may change it, so ask for the text on the thread that failed, before doing other work.
    if (c == 0x81040006) {
        // The library failed in a system call: the system's own text for the last error.
        return platform::systemErrorText(errno);
    }
    auto it = std::lower_bound(kSorted.begin(), kSorted.end(), c,
                               [](const Entry &e, uint32_t v) { return e.code < v; });
    // lower_bound gives the first entry not below c, which may be the end or a different code. For
    // 0x8100001B it stops at 0x8100001C, and the comparison keeps that neighbour's text from being
    // shown.
    if (it != kSorted.end() && it->code == c)
        return it->text;
    // The fixed words and eight hex digits take 30 characters plus the terminator, so 48 bytes are
    // enough.
    char buf[48];
    std::snprintf(buf, sizeof buf, "Unknown error code: 0x%x", c);
    return buf;
}

// Stores the message in the caller's string and returns that same string, so the reference stays
// valid as long as text does.
const std::string &GetErrorText(AdapterStatus code, std::string &text)
{
    // One argument selects the overload that returns by value, so this doesn't call itself.
    text = GetErrorText(code);
    return text;
}

} // namespace qm::adapter
