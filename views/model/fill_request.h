#pragma once

#include "devices/target_device_record.h"

#include <cstdint>
#include <string>

namespace qm::views {

// The memory kinds of a fill, numbered as the memory windows' bars.
enum FillKind : int { FillCode = 61871, FillRam = 61875, FillExternal = 61956 };

enum class FillPattern { Ff, Zero, UserByte };

/// The fill dialog's way to the target. The dialog calls, in order: OpenResultsLog (only when
/// logging was asked for), FillMemory once, CloseResultsLog (only after an OpenResultsLog). Each
/// reports its own failures to the user.
class MemoryFiller
{
public:
    virtual ~MemoryFiller() = default;
    /// Fills start..end (both included) of the kind's memory with the low byte of `value`.
    virtual void FillMemory(int kind, std::uint32_t start, std::uint32_t end,
                            std::uint32_t value) = 0;
    virtual void OpenResultsLog(const std::string &path) = 0;
    virtual void CloseResultsLog() = 0;
};

// What the fill dialog holds when Fill is pressed.
struct FillRequest
{
    int kind = FillCode;
    std::uint32_t rangeStart = 0;
    std::uint32_t rangeEnd = 0;
    std::string startText;
    std::string endText;
    int addressRadix = 16;
    FillPattern pattern = FillPattern::Ff;
    std::string byteText;
    int byteRadix = 16;
};

// The FillMemory arguments, or why the request is refused (the dialog stays open).
struct FillPlan
{
    bool ok = false;
    std::string error;
    std::string warning;  ///< the end was clamped to the range end
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t value = 0;
};

FillPlan planFill(const FillRequest &request, const devices::TargetDeviceRecord &device);

/// An address text as the dialog shows it: upper-case, no padding.
std::string fillAddressText(const devices::TargetDeviceRecord &device, int kind,
                            std::uint32_t address, int radix);
/// The address text in the other radix; a text that does not parse is kept as typed.
std::string convertAddressText(const devices::TargetDeviceRecord &device, int kind,
                               const std::string &text, int from, int to);
/// The fill byte's text in the other radix; a text that does not parse is kept as typed.
std::string convertByteText(const std::string &text, int from, int to);

} // namespace qm::views
