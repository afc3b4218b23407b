/*
 * Turns the text of an Intel HEX file into a flat byte image, a mask of the addresses set and a
 * 16-bit sum that counts each address once.
 */
#include "debug_test_support.h"

#include <sstream>

namespace qm::debug::test {

// An independent reading of the fixture, so the reader under test is not its own oracle.
IhxImage readIhx(const std::string &path)
{
    IhxImage out;
    std::istringstream in(readFile(path));
    std::string line;
    std::uint32_t upper = 0;
    while (std::getline(in, line)) {
        // The shortest record is a colon and five hex bytes, 11 characters; shorter lines are
        // skipped.
        if (line.size() < 11 || line[0] != ':')
            continue;
        auto byte = [&](std::size_t i) {
            return std::uint8_t(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16));
        };
        const std::uint8_t n = byte(0), type = byte(3);
        const std::uint32_t address = upper + (std::uint32_t(byte(1)) << 8 | byte(2));
        // Applies to the records that follow: data bytes 00 01 give an upper part of 0x10000.
        if (type == 4)
            upper = std::uint32_t(byte(4) << 8 | byte(5)) << 16;
        if (type != 0)
            continue;
        for (std::uint8_t i = 0; i < n; ++i) {
            if (!out.set[address + i])
                out.sum = std::uint16_t(out.sum + byte(4 + i));
            out.bytes[address + i] = byte(4 + i);
            out.set[address + i] = true;
        }
    }
    return out;
}

} // namespace qm::debug::test
