#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::toolchain {

/// The bytes of a line file: empty for a missing one, and for one that cannot be read at all
/// (not a regular file, too large, unreadable), which is logged and sets `skipped`.
std::string readLineFile(const std::string &path, std::uint64_t maxBytes, bool *skipped);

// The line files of the tool settings (presets, user tools): one field per line, lines ended
// by CR LF (LF alone read too). A reader stops at the first damage with its line number.
class RecordLines
{
public:
    explicit RecordLines(const std::string &bytes);

    /// The next line as text; damage when missing or longer than `maxLength`.
    std::optional<std::string> text(std::size_t maxLength);
    /// The next line as a decimal number ("-" allowed), wholly.
    std::optional<long long> decimal();
    /// The next line as a hexadecimal number, "0x" allowed, wholly.
    std::optional<unsigned long long> hex();

    /// The version line: a hexadecimal number that must be `expected`.
    void version(unsigned expected);

    /// Set after a failed read: "line <n>: <reason>".
    const std::string &damage() const { return m_damage; }
    void fail(const std::string &reason);

private:
    const std::string *next();

    std::vector<std::string> m_lines;
    std::size_t m_at = 0;
    std::string m_damage;
};

// Writes one field per line, CR LF; refuses a field that holds a line break.
class RecordWriter
{
public:
    void text(const std::string &field);
    void decimal(long long value);
    void hex4(unsigned value);
    /// False when a field held a line break; nothing should be written then.
    bool ok() const { return m_ok; }
    const std::string &bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    bool m_ok = true;
};

} // namespace qm::toolchain
