#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::debug {

class DownloadProgress;
class MemorySpaces;

/// How a memory-file download ended.
enum class MemFileResult { Done, Failed, Cancelled };

/// The memory-file downloader: a ".mem" file holds one byte per 4-character record, record i
/// for external RAM address i, each written to the target and read back. The debug session
/// owns one for its whole life; it keeps no state between downloads. User-interface thread.
class CPellumMemFile
{
public:
    /// The part of that family is loaded from memory files; the path is not looked at.
    bool IsTargetSupported(std::uint16_t familyCode) const;

    /// Writes the file's bytes through `memory` (its external RAM image and the target) with
    /// the read-back check; `progress` may be null. `ramSize` bounds the record count (at
    /// most 65,536 are taken). The whole file is checked before the first byte is written. A
    /// refused file, an empty one, a stop at a write or verify question and a Cancel are not
    /// Done. A Cancel has shown its box; the caller adds the Build-pane line.
    MemFileResult Download(const std::string &path, DownloadProgress *progress,
                           MemorySpaces &memory, std::uint32_t ramSize) const;

    /// The byte a record's text gives, read as "%x" reads it (leading blanks, a sign, an
    /// optional 0x, hex digits up to the first other character); empty when it has no digit.
    static std::optional<std::uint8_t> parseRecord(std::string_view record);
};

} // namespace qm::debug
