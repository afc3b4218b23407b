// HEX in, text out: the whole-process half of the disassembly bench, timed against other
// disassemblers on the same image. One line per instruction: address, bytes, text.
//   quillmark-disasm IMAGE.hex > IMAGE.txt
#include "hex_code.h"

#include "objfiles/disassembly.h"
#include "objfiles/isa8051/opcode_table.h"

#include <algorithm>
#include <cstdio>

namespace {

using qm::objfiles::CDisassembly;

char *hex(char *out, unsigned value, int digits)
{
    while (digits--)
        *out++ = "0123456789ABCDEF"[(value >> (4 * digits)) & 0x0F];
    return out;
}

// Lines go out through one buffer, written whenever it is nearly full.
class Output
{
public:
    bool flushIfFull()
    {
        return m_used + kLineMax <= sizeof m_buffer || flush();
    }
    bool flush()
    {
        const bool ok = std::fwrite(m_buffer, 1, m_used, stdout) == m_used;
        m_used = 0;
        return ok;
    }
    char *end() { return m_buffer + m_used; }
    void setEnd(char *end) { m_used = std::size_t(end - m_buffer); }

    // "1FA40  90 AB CD  " before the text, its line end after it
    static constexpr std::size_t kLineMax = 20 + CDisassembly::kMaxText;

private:
    char m_buffer[1 << 16];
    std::size_t m_used = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillmark-disasm IMAGE.hex\n");
        return 2;
    }
    const auto code = qm::bench::readHexCode(argv[1]);
    if (!code)
        return 1;

    const CDisassembly dis;
    static Output out;
    const std::uint8_t *bytes = code->bytes.data();
    const std::size_t size = code->bytes.size();
    bool ok = true;
    for (std::size_t pos = 0; pos < size && ok;) {
        const std::uint32_t address = code->start + std::uint32_t(pos);
        char *p = hex(out.end(), address, address > 0xFFFF ? 5 : 4);
        *p++ = ' ';
        const std::size_t length = qm::isa8051::instructionLength(bytes[pos]);
        for (std::size_t i = 0; i < 3; ++i) {
            *p++ = ' ';
            if (i < length)
                p = hex(p, pos + i < size ? bytes[pos + i] : 0, 2);
            else
                p = std::fill_n(p, 2, ' ');
        }
        *p++ = ' ';
        *p++ = ' ';
        p += dis.FormatOne(p, bytes, size, pos);
        *p++ = '\n';
        out.setEnd(p);
        ok = out.flushIfFull();
    }
    if (!ok || !out.flush() || std::fflush(stdout)) {
        std::fprintf(stderr, "quillmark-disasm: the text could not be written\n");
        return 1;
    }
    return 0;
}
