/*
 * Reads and writes settings files that hold one field per line. readLineFile fetches the bytes,
 * the RecordLines constructor splits them, and text, decimal, hex and version consume the lines in
 * file order through next. The first failure stays in m_damage and makes later reads return
 * nothing, so a caller can read a whole record and look at damage once at the end. RecordWriter
 * builds the same form in memory; its ok must be asked before the bytes are used.
 */
#include "record_lines_p.h"

#include "platform/log.h"
#include "platform/user_file.h"

#include <cstdio>

namespace qm::toolchain {

std::string readLineFile(const std::string &path, std::uint64_t maxBytes, bool *skipped)
{
    if (skipped)
        *skipped = false;
    std::string bytes;
    const std::optional<platform::FileRefusal> refused
        = platform::readUserFile(path, maxBytes, bytes);
    if (refused && !refused->missing()) {
        log::warning("toolchain", refused->message() + "; read as empty");
        if (skipped)
            *skipped = true;
    }
    return bytes;
}

RecordLines::RecordLines(const std::string &bytes)
{
    std::size_t from = 0;
    while (from < bytes.size()) {
        std::size_t end = bytes.find('\n', from);
        // The last line may lack its line feed: "a\r\nb" gives "a" and "b". A closing line feed
        // adds no empty line after it.
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        m_lines.push_back(std::move(line));
        from = end + 1;
    }
}

void RecordLines::fail(const std::string &reason)
{
    if (m_damage.empty())
        m_damage = "line " + std::to_string(m_at) + ": " + reason;
}

const std::string *RecordLines::next()
{
    if (!m_damage.empty())
        return nullptr;
    if (m_at >= m_lines.size()) {
        // Steps past the end so that the message names the absent line: after 3 lines have been
        // read, m_at goes from 3 to 4.
        ++m_at;
        fail("the file ends inside a record");
        return nullptr;
    }
    return &m_lines[m_at++];
}

std::optional<std::string> RecordLines::text(std::size_t maxLength)
{
    const std::string *line = next();
    if (!line)
        return std::nullopt;
    if (line->size() > maxLength) {
        fail("a field is longer than " + std::to_string(maxLength) + " characters");
        return std::nullopt;
    }
    return *line;
}

std::optional<long long> RecordLines::decimal()
{
    const std::string *line = next();
    if (!line)
        return std::nullopt;
    std::size_t i = !line->empty() && (*line)[0] == '-' ? 1 : 0;
    // With at most 18 digits the largest value, 999999999999999999, fits a long long, so stoll
    // cannot throw. A lone "-" has no digit and is refused.
    const bool digits = line->size() > i && line->size() - i <= 18
                        && line->find_first_not_of("0123456789", i) == std::string::npos;
    if (!digits) {
        fail("\"" + *line + "\" is not a number");
        return std::nullopt;
    }
    return std::stoll(*line);
}

std::optional<unsigned long long> RecordLines::hex()
{
    const std::string *line = next();
    if (!line)
        return std::nullopt;
    const std::size_t i = line->starts_with("0x") || line->starts_with("0X") ? 2 : 0;
    // Fifteen digits are 60 bits, so stoull cannot overflow; "0x" alone is refused.
    const bool digits = line->size() > i && line->size() - i <= 15
                        && line->find_first_not_of("0123456789abcdefABCDEF", i)
                               == std::string::npos;
    if (!digits) {
        fail("\"" + *line + "\" is not a hexadecimal number");
        return std::nullopt;
    }
    return std::stoull(line->substr(i), nullptr, 16);
}

void RecordLines::version(unsigned expected)
{
    const auto found = hex();
    if (found && *found != expected) {
        char text[64];
        std::snprintf(text, sizeof text, "version 0x%04llX is not 0x%04X", *found, expected);
        fail(text);
    }
}

void RecordWriter::text(const std::string &field)
{
    // The field is appended all the same, and the flag never returns to true: one bad field spoils
    // the whole output.
    if (field.find_first_of("\r\n") != std::string::npos)
        m_ok = false;
    m_bytes += field;
    m_bytes += "\r\n";
}

void RecordWriter::decimal(long long value)
{
    m_bytes += std::to_string(value);
    m_bytes += "\r\n";
}

void RecordWriter::hex4(unsigned value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04X", value);
    m_bytes += buffer;
    m_bytes += "\r\n";
}

} // namespace qm::toolchain
