#pragma once

#include "adapter/frames.h"

#include <string>
#include <vector>

namespace qm::debug {

struct HexImage;

/// The adapter the firmware is for; its tables are named after it.
enum class FirmwareModel { Kelt2, Kelt3, Kelt3V2, Daisytab };

/// The bootloader's sector records of a HEX image: one per 512-byte page in the order its
/// first byte comes in the file, bytes the file leaves out 0xFF, checksummed then masked.
std::vector<adapter::SectorRecord> firmwarePages(const HexImage &image);

/// The C header text of the firmware tables, byte for byte; `goText` and `versionText` go in
/// as typed (hex digits without "0x"); the models without a Go sector leave it out.
std::string firmwareHeaderText(FirmwareModel model, const std::string &goText,
                               const std::string &versionText,
                               const std::vector<adapter::SectorRecord> &pages);

/// Create: the typed fields.
struct FirmwareHeaderRequest
{
    std::string hexPath;
    std::string headerPath;
    std::string goText;
    std::string versionText;
    FirmwareModel model = FirmwareModel::Kelt2;
};

struct FirmwareHeaderOutcome
{
    bool created = false;
    std::string message; ///< what to tell: the refusal, or the completion
};

/// Checks the fields and the whole HEX file, then writes the header. A refused request or
/// file, and a header that cannot be made or written, leave no completion message.
FirmwareHeaderOutcome createFirmwareHeader(const FirmwareHeaderRequest &request);

} // namespace qm::debug
