#pragma once

#include "adapter/status_codes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qm::devices {
struct TargetDeviceRecord;
}

namespace qm::platform {
class FileWriteCall;
} // namespace qm::platform

namespace qm::debug {

class DownloadProgress;

/// Upload Memory to File's remembered choices, kept by the debug session for the program's
/// run. The Browse folder is the dialog's own, the others are written after every GO.
struct UploadSettings
{
    bool addressesDecimal = false;
    bool outputDecimal = false;
    std::string start = "0x00";
    std::string end = "0xFF";
    std::string file;
    int memory = 0; ///< 0 internal RAM, 1 code, 2 external RAM
    std::string browseFolder;
};

/// Where the upload reads: the debug session's ReadTargetMemory in the program.
class UploadSource
{
public:
    virtual ~UploadSource() = default;
    /// One read of `length` (at most 255) bytes of the space at the address; the target is
    /// halted. Returns 0 or an adapter status.
    virtual adapter::AdapterStatus readMemory(std::uint8_t *buffer, std::uint32_t address,
                                              std::uint32_t length, std::uint8_t space) = 0;
};

/// The memory choices of the dialog in their list order.
enum UploadMemory { UploadRam = 0, UploadCode = 1, UploadExternal = 2 };

/// The memory-space read code of a choice; 0 for none.
std::uint8_t uploadSpace(int memory);
/// The end a memory choice proposes: internal RAM size - 1, the read-lock byte address - 3,
/// external RAM size - 1.
std::uint32_t uploadDefaultEnd(int memory, const devices::TargetDeviceRecord &device);
/// The last address the memory has: internal RAM size - 1, code size - 1, 0xFFFF.
std::uint32_t uploadTop(int memory, const devices::TargetDeviceRecord &device);
/// One byte's line: two lower-case hex digits or at least two decimal ones, then CR LF.
std::string uploadLine(std::uint8_t value, bool decimal);
/// An address text in the other radix (the text read in `fromRadix`); unchanged when empty or
/// not a number.
std::string convertAddressText(const devices::TargetDeviceRecord &device,
                               const std::string &text, bool isCode, int fromRadix,
                               int toRadix);

/// What GO reads: the checked range of one memory space.
struct UploadPlan
{
    std::uint8_t space = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

/// GO's checks, in the dialog's order: a memory chosen, both addresses numbers in the chosen
/// radix (an empty start is 0, an empty end the memory's proposed end), start <= end <= the
/// memory's top, a file named. The plan, or the message to show.
struct UploadCheck
{
    std::optional<UploadPlan> plan;
    std::string message;
};
UploadCheck checkUpload(const UploadSettings &settings,
                        const devices::TargetDeviceRecord &device);

/// Reads the range in pieces of 255 bytes into the file, one line per byte, through the atomic
/// writer. Empty when the file is written; otherwise the message to show, and the old file (or
/// none) is left as it was. `progress` and `writeCall` (tests' short writes) may be null.
std::optional<std::string> writeUpload(const UploadPlan &plan, const std::string &path,
                                       bool outputDecimal, UploadSource &source,
                                       DownloadProgress *progress,
                                       platform::FileWriteCall *writeCall = nullptr);

} // namespace qm::debug
