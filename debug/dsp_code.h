#pragma once

#include "adapter/tool_host.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::debug {

class CodeImage;

/// The files of one DSP source: the assembler's three word files beside it (its file name's
/// extension replaced) and its output "dsp.out" in its folder.
struct DspFiles
{
    std::string x;      ///< ".x.hex": 1024 words of 4 digits, code at 0xE000
    std::string y;      ///< ".y.hex": 1024 words of 4 digits, code at 0xE800
    std::string p;      ///< ".p.hex": 1024 words of 7 digits, code at 0xD000
    std::string output; ///< the assembler's captured output
    std::string folder;
};
DspFiles dspFilesOf(const std::string &sourcePath);

/// Assemble: the assembler gets the source as its one argument, never through a shell, so a
/// blank in a path stays in it.
adapter::ToolRunRequest dspAssembleRequest(const std::string &assemblerPath,
                                           const std::string &sourcePath);

/// The image bytes of a word file: each of its 1024 lines exactly `digits` hex digits (CR LF or
/// LF ends a line), each word least significant byte first. Empty for a file that is short,
/// long, damaged or cannot be read.
std::optional<std::vector<std::uint8_t>> readDspWordFile(const std::string &path, int digits);

/// Download DSP Code's loading: all three files are read and checked before any byte enters the
/// image, and a byte the image refuses undoes the whole load. Empty when loaded; otherwise the
/// message to show, with the image as it was.
std::optional<std::string> loadDspCode(const DspFiles &files, CodeImage &image);

/// An XMEM or YMEM file's text from the DSP memory read: 1024 CR LF lines of the two bytes
/// of each word in the order the read gives them, as lower-case hex.
std::string dspMemoryText(const std::vector<std::uint8_t> &words);

} // namespace qm::debug
