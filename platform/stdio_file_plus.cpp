/*
 * Reads and writes text files line by line, with the number routines built on the line ones.
 * Output goes through write(), which only notes a failure in m_writeFailed, so a writer must call
 * Close() to learn of it; the destructor closes without reporting.
 */
#include "stdio_file_plus.h"

#include "platform/system_error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qm::platform {

CStdioFilePlus::~CStdioFilePlus()
{
    if (m_file)
        std::fclose(m_file);
}

Status CStdioFilePlus::Open(const std::string &path, Mode mode)
{
    if (m_file)
        (void)Close();
    m_path = path;
    m_writeFailed = false;
    m_file = std::fopen(path.c_str(), mode == Mode::Read ? "rb" : "wb");
    if (!m_file)
        return makeError(path + ": cannot open: " + systemErrorText(errno));
    return Ok{};
}

Status CStdioFilePlus::Close()
{
    if (!m_file)
        return Ok{};
    // The stream's error flag must be read before fclose() ends the stream; fclose() itself fails
    // when the last buffered bytes cannot be flushed.
    const bool failed = m_writeFailed || std::ferror(m_file) != 0;
    const bool closeFailed = std::fclose(m_file) != 0;
    m_file = nullptr;
    if (failed || closeFailed)
        return makeError(m_path + ": cannot be written completely");
    return Ok{};
}

bool CStdioFilePlus::ReadLine(std::string &line)
{
    if (!m_file)
        return false;
    line.clear();
    int c = 0;
    // Tells an empty line, which returns true, from the end of the file. A last line without a
    // newline is still returned.
    bool any = false;
    while ((c = std::fgetc(m_file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

bool CStdioFilePlus::ReadDecimal(int &value)
{
    std::string line;
    if (!ReadLine(line)) {
        value = 0;
        return false;
    }
    // Saturates as strtol does where long is 32 bits; a cast would wrap a huge number.
    const long parsed = std::strtol(line.c_str(), nullptr, 10);
    value = static_cast<int>(std::clamp<long>(parsed, INT_MIN, INT_MAX));
    return true;
}

bool CStdioFilePlus::ReadHexWord(std::uint16_t &value)
{
    std::string line;
    if (!ReadLine(line))
        return false;
    // The cast keeps the low 16 bits, so 12345 reads as 0x2345. Base 16 accepts the 0x prefix that
    // WriteHexWord() writes, and a line without hex digits gives 0.
    value = static_cast<std::uint16_t>(std::strtoul(line.c_str(), nullptr, 16));
    return true;
}

void CStdioFilePlus::write(const std::string &bytes)
{
    if (!m_file) {
        m_writeFailed = true;
        return;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        m_writeFailed = true;
}

void CStdioFilePlus::WriteLine(const std::string &text)
{
    write(text + "\n");
}

void CStdioFilePlus::WriteDecimal(long value)
{
    write(std::to_string(value) + "\n");
}

void CStdioFilePlus::WriteHexWord(unsigned long value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04lX\n", value & 0xFFFFul);
    write(buffer);
}

} // namespace qm::platform
