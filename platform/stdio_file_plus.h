#pragma once

#include "platform/result.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace qm::platform {

// A line-oriented text file with decimal and hexadecimal number lines (the tool presets file).
// Lines end in "\n" when written; a "\r\n" written on Windows reads as one line end.
class CStdioFilePlus
{
public:
    enum class Mode { Read, Write };

    CStdioFilePlus() = default;
    ~CStdioFilePlus();
    CStdioFilePlus(const CStdioFilePlus &) = delete;
    CStdioFilePlus &operator=(const CStdioFilePlus &) = delete;

    /// Opens the file; the error names the file and the reason.
    Status Open(const std::string &path, Mode mode);
    /// Closes the file; for a written file, fails when any write or the final flush failed.
    Status Close();
    bool isOpen() const { return m_file != nullptr; }

    /// False at the end of the file.
    bool ReadLine(std::string &line);
    /// A line's decimal value (leading number, as strtol); at the end of the file 0 is stored.
    bool ReadDecimal(int &value);
    /// A line's hexadecimal value (as strtoul, base 16); at the end of the file `value` is left.
    bool ReadHexWord(std::uint16_t &value);

    void WriteLine(const std::string &text);
    /// "%ld\n"
    void WriteDecimal(long value);
    /// The low 16 bits as "0x%04lX\n", e.g. 0x00FF.
    void WriteHexWord(unsigned long value);

private:
    void write(const std::string &bytes);

    std::FILE *m_file = nullptr;
    std::string m_path;
    bool m_writeFailed = false;
};

} // namespace qm::platform
