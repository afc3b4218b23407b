/*
 * Packs the outcome of an adapter operation into one signed 32-bit number, so a caller tests the
 * sign and can still tell what went wrong. The constants are built at compile time from their
 * unsigned hexadecimal spelling, two small predicates classify a value, and GetErrorText turns it
 * into a message. Callers also compare with r < 0 or r >= 0 directly, so a new failure code must
 * have bit 31 set.
 */
#pragma once

#include <cstdint>
#include <string>

namespace qm::adapter {

// The 32-bit result of every link, protocol and engine operation: 0 and positive are success,
// failures are negative (0x81GGxxxx; GG is the group). Bit 15 marks the "not connected" codes.
using AdapterStatus = int32_t;

// Reinterprets the 32 bits as signed, which makes a code with bit 31 set negative: 0x81000011
// becomes -2130706415. The parameter is unsigned because such a literal does not fit in int32_t.
constexpr AdapterStatus statusCode(uint32_t code)
{
    return AdapterStatus(code);
}

constexpr bool failed(AdapterStatus s)
{
    return s < 0;
}

// Looks at bit 15 alone and not at the sign, so test for failure first, as ReadOnboardRam does.
// 0x8100801B has the bit; 0x80004005 does not, since its low half 0x4005 sets bit 14.
constexpr bool isNotConnectedCode(AdapterStatus s)
{
    return (uint32_t(s) & 0x8000u) != 0;
}

namespace status {
inline constexpr AdapterStatus Ok = 0;
// This value and the next are the common Windows codes E_FAIL and E_INVALIDARG, outside the 0x81
// numbering but negative all the same.
inline constexpr AdapterStatus GenericFailure = statusCode(0x80004005);
inline constexpr AdapterStatus InvalidArgument = statusCode(0x80070057);
inline constexpr AdapterStatus NotHaltedState = statusCode(0x81000003);
inline constexpr AdapterStatus UnknownDevice = statusCode(0x8100000E);
inline constexpr AdapterStatus InvalidResponse = statusCode(0x8100000F);
inline constexpr AdapterStatus NoResponse = statusCode(0x81000011);
inline constexpr AdapterStatus TooFewBytes = statusCode(0x81000012);
inline constexpr AdapterStatus WriteIncomplete = statusCode(0x81000016);
inline constexpr AdapterStatus TargetNotHalted = statusCode(0x81000019);
inline constexpr AdapterStatus FlashFailure = statusCode(0x8100001A);
inline constexpr AdapterStatus TargetNotResponding = statusCode(0x8100001C);
inline constexpr AdapterStatus CommandFailed = statusCode(0x8100001D);
inline constexpr AdapterStatus PortErrorClear = statusCode(0x8100001F);
inline constexpr AdapterStatus ReceiveBufferFailure = statusCode(0x81000021);
inline constexpr AdapterStatus PortErrorPurge = statusCode(0x81000022);
inline constexpr AdapterStatus FirmwareUpdateFailed = statusCode(0x81000023);
inline constexpr AdapterStatus CrcMismatch = statusCode(0x81000024);
inline constexpr AdapterStatus AdapterResetFailed = statusCode(0x81000025);
inline constexpr AdapterStatus IncorrectBootAnswer = statusCode(0x81000028);
inline constexpr AdapterStatus NoValidAdapter = statusCode(0x81000029);
inline constexpr AdapterStatus UnknownFamily = statusCode(0x8100002E);
inline constexpr AdapterStatus UsbReplyTimeout = statusCode(0x81000032);
inline constexpr AdapterStatus BadHidReportArgument = statusCode(0x81000035);
inline constexpr AdapterStatus SmallAdapterResetNeeded = statusCode(0x81000036);
// The one constant in this list with bit 15 set.
inline constexpr AdapterStatus NotConnected = statusCode(0x8100801B);
inline constexpr AdapterStatus NoAdapterDefined = statusCode(0x81030001);
inline constexpr AdapterStatus TargetResetFailed = statusCode(0x81030002);
inline constexpr AdapterStatus ComPortSetupFailed = statusCode(0x81030003);
inline constexpr AdapterStatus HaltFailed = statusCode(0x81030004);
inline constexpr AdapterStatus HidInvalidHandle = statusCode(0x81040001);
inline constexpr AdapterStatus HidReadError = statusCode(0x81040002);
inline constexpr AdapterStatus HidSystemError = statusCode(0x81040006);
inline constexpr AdapterStatus HidReadTimeout = statusCode(0x81040007);
inline constexpr AdapterStatus HidNoDeviceSelected = statusCode(0x8104000D);
inline constexpr AdapterStatus HidNoData = statusCode(0x8104000E);
} // namespace status

// The user-visible text of a status code. Unlisted codes give "Unknown error code: 0x%x".
std::string GetErrorText(AdapterStatus code);
// The same, filling text and returning it, for callers that keep a text object.
const std::string &GetErrorText(AdapterStatus code, std::string &text);

} // namespace qm::adapter
