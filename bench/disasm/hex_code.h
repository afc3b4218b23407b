#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qm::bench {

// The code bytes of an Intel HEX file from its lowest to its highest address; gaps read as
// erased flash (FF). The download road's reader sits in a library that loads Qt Core, whose
// loading alone takes longer than a whole disassembly run here, so the bench reads HEX itself:
// every record's digits, length and checksum are checked, as there.
struct CodeBytes
{
    std::uint32_t start = 0;
    std::vector<std::uint8_t> bytes;
};

namespace detail {

inline std::optional<std::string> readFile(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::string text;
    char chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        text.append(chunk, n);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed)
        return std::nullopt;
    return text;
}

} // namespace detail

inline std::optional<CodeBytes> readHexCode(const std::string &path)
{
    constexpr std::uint32_t kLimit = 0x20000; // the largest code image of any part
    const auto text = detail::readFile(path);
    if (!text) {
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
        return std::nullopt;
    }
    std::vector<std::uint8_t> image(kLimit, 0xFF);
    std::uint32_t low = kLimit, high = 0, upper = 0;
    int line = 0;
    auto fail = [&](const char *why) -> std::optional<CodeBytes> {
        std::fprintf(stderr, "%s, line %d: %s\n", path.c_str(), line, why);
        return std::nullopt;
    };
    std::size_t pos = 0;
    while (pos < text->size()) {
        std::size_t end = text->find('\n', pos);
        if (end == std::string::npos)
            end = text->size();
        std::size_t last = end;
        while (last > pos && ((*text)[last - 1] == '\r' || (*text)[last - 1] == ' '))
            --last;
        const char *rec = text->data() + pos;
        const std::size_t n = last - pos;
        pos = end + 1;
        ++line;
        if (n == 0)
            continue;
        if (rec[0] != ':' || n < 11 || n % 2 == 0)
            return fail("not a HEX record");
        std::uint8_t bytes[261];
        std::uint8_t sum = 0;
        const std::size_t count = (n - 1) / 2;
        for (std::size_t i = 0; i < count; ++i) {
            const char *digits = rec + 1 + 2 * i;
            unsigned value = 0;
            if (i >= sizeof bytes
                || std::from_chars(digits, digits + 2, value, 16).ptr != digits + 2)
                return fail("not a HEX record");
            bytes[i] = std::uint8_t(value);
            sum = std::uint8_t(sum + bytes[i]);
        }
        if (count != std::size_t(bytes[0]) + 5)
            return fail("record length does not match its data");
        if (sum != 0)
            return fail("checksum error");
        const std::uint32_t offset = std::uint32_t(bytes[1] << 8 | bytes[2]);
        switch (bytes[3]) {
        case 0x00:
            for (std::uint32_t i = 0; i < bytes[0]; ++i) {
                const std::uint32_t address = (upper << 16) + offset + i;
                if (address >= kLimit)
                    return fail("address beyond the code space");
                image[address] = bytes[4 + i];
                low = std::min(low, address);
                high = std::max(high, address);
            }
            break;
        case 0x01: {
            CodeBytes code;
            if (low <= high) {
                code.start = low;
                code.bytes.assign(image.begin() + low, image.begin() + high + 1);
            }
            return code;
        }
        case 0x04:
            if (bytes[0] != 2)
                return fail("record length does not match its data");
            upper = std::uint32_t(bytes[4] << 8 | bytes[5]);
            break;
        case 0x02:
            // A segment base would move the data elsewhere than the code space reads it.
            if (bytes[0] != 2 || bytes[4] || bytes[5])
                return fail("segment address other than 0");
            break;
        default:
            break; // start addresses say nothing about the code
        }
    }
    return fail("no end record");
}

} // namespace qm::bench
