/*
 * Turns the word files of a DSP assembler run into bytes of the code image. The file names are all
 * derived from the source path, so the assembler request and the later load agree on them without
 * sharing state. Loading parses every file first and then writes byte by byte under a snapshot, so
 * a failure at either stage leaves the image as it was. The last function goes the other way and
 * formats DSP memory bytes as text.
 */
#include "dsp_code.h"

#include "debug/code_image.h"
#include "platform/format.h"
#include "platform/user_file.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace qm::debug {

namespace {

constexpr std::size_t kWords = 1024;
// Its words with CR LF line ends, and room to spare.
constexpr std::uint64_t kMaxWordFileBytes = std::uint64_t(64) << 10;

// One row per word file: where its path is found, how many digits a line has and where its first
// byte goes in the image.
struct WordFile
{
    // A pointer to member lets the constant table serve whichever DspFiles is passed, through
    // `files.*path`.
    const std::string DspFiles::*path;
    int digits;
    std::uint32_t address;
};

// Four digits make 2 bytes a word, so X fills 0xE000-0xE7FF and Y 0xE800-0xEFFF. Seven digits are
// padded to 4 bytes, so P fills 0xD000-0xDFFF. The ranges adjoin without overlapping.
constexpr WordFile kWordFiles[] = {
    {&DspFiles::x, 4, 0xE000},
    {&DspFiles::y, 4, 0xE800},
    {&DspFiles::p, 7, 0xD000},
};

// The character must already have passed isxdigit; 'B' is lowered to 'b' and gives 1 + 10 = 11.
int hexValue(char c)
{
    return std::isdigit(static_cast<unsigned char>(c))
        ? c - '0'
        : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

std::string beside(const std::string &source, const std::string &extension)
{
    // Without a separator find_last_of gives npos, and adding 1 wraps to 0, the start of the name.
    const std::size_t name = source.find_last_of("/\\") + 1;
    const std::size_t dot = source.rfind('.');
    // A dot in a folder name is no extension: "a.b/src" keeps its full length and becomes
    // "a.b/src.x.hex".
    const std::size_t stem = dot == std::string::npos || dot < name ? source.size() : dot;
    return source.substr(0, stem) + extension;
}

} // namespace

DspFiles dspFilesOf(const std::string &sourcePath)
{
    DspFiles files;
    files.x = beside(sourcePath, ".x.hex");
    files.y = beside(sourcePath, ".y.hex");
    files.p = beside(sourcePath, ".p.hex");
    const std::size_t cut = sourcePath.find_last_of("/\\");
    files.folder = cut == std::string::npos ? std::string(".") : sourcePath.substr(0, cut);
    files.output = files.folder + "/dsp.out";
    return files;
}

adapter::ToolRunRequest dspAssembleRequest(const std::string &assemblerPath,
                                           const std::string &sourcePath)
{
    const DspFiles files = dspFilesOf(sourcePath);
    return {assemblerPath, {sourcePath}, files.folder, files.output, "Invoking DSP Assembler."};
}

std::optional<std::vector<std::uint8_t>> readDspWordFile(const std::string &path, int digits)
{
    std::string text;
    // A true result means the read failed.
    if (platform::readUserFile(path, kMaxWordFileBytes, text))
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0, lines = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack its line feed. A final line feed adds no empty line, but a blank
        // line elsewhere fails the length check.
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Read by lines, each exactly the word's digits, so one odd line cannot shift the
        // words after it.
        if (line.size() != std::size_t(digits) || ++lines > kWords)
            return std::nullopt;
        for (char c : line)
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
        // An odd digit count gets a leading 0 so that the pairs line up: "1234567" becomes 01 23
        // 45 67, and the reversed insert below stores 67 45 23 01.
        const std::string padded = (digits % 2 ? "0" : "") + std::string(line);
        std::vector<std::uint8_t> word;
        for (std::size_t i = 0; i < padded.size(); i += 2)
            word.push_back(std::uint8_t(hexValue(padded[i]) << 4 | hexValue(padded[i + 1])));
        bytes.insert(bytes.end(), word.rbegin(), word.rend());
    }
    // Surplus lines were refused in the loop, so this catches files that are too short, an empty
    // one included.
    if (lines != kWords)
        return std::nullopt;
    return bytes;
}

std::optional<std::string> loadDspCode(const DspFiles &files, CodeImage &image)
{
    // Filled in the order of kWordFiles, so index i below pairs the bytes with their row.
    std::vector<std::vector<std::uint8_t>> loaded;
    for (const WordFile &f : kWordFiles) {
        std::optional<std::vector<std::uint8_t>> bytes = readDspWordFile(files.*f.path, f.digits);
        if (!bytes)
            return platform::format("Error occured processing: %s", files.*f.path);
        loaded.push_back(std::move(*bytes));
    }
    const CodeImage::Snapshot before = image.snapshot();
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        const WordFile &f = kWordFiles[i];
        for (std::size_t k = 0; k < loaded[i].size(); ++k) {
            std::string message;
            const WriteOutcome outcome = image.WriteCodeImageByte(
                f.address + std::uint32_t(k), loaded[i][k], true, message, image.flashPersist());
            // Any other outcome lets the load go on.
            if (outcome == WriteOutcome::Refused || outcome == WriteOutcome::PageLoadFailed) {
                // Pages left dirty would be programmed by the next write-back unasked.
                image.restore(before);
                return (message.empty() ? std::string() : message + "\r\n")
                    + platform::format("Error occured processing: %s", files.*f.path);
            }
        }
    }
    return std::nullopt;
}

std::string dspMemoryText(const std::vector<std::uint8_t> &words)
{
    std::string text;
    // An odd last byte is left out; the bytes 0x0A 0xFF give the line "0aff".
    for (std::size_t i = 0; i + 1 < words.size(); i += 2)
        text += platform::format("%.2x%.2x\r\n", unsigned(words[i]), unsigned(words[i + 1]));
    return text;
}

} // namespace qm::debug
