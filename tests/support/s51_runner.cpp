/*
 * Runs a program in the external s51 simulator and turns its printed output into an S51State. The
 * commands go into a file that s51 is started with, and its output comes back through a pipe, one
 * line at a time. Register lines overwrite the earlier ones, so the state that stays is the last
 * one printed, while the memory dumps fill the arrays by address.
 */
#include "s51_runner.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qm::test {

bool runS51(const std::string &hexPath, const std::vector<std::string> &commands,
            const std::string &dir, S51State &state, std::string &transcript, uint32_t xramBytes)
{
    const std::string file = dir + "/s51-commands";
    {
        // The block closes the stream, which flushes the file before s51 opens it.
        std::ofstream out(file);
        out << "load \"" << hexPath << "\"\nfill iram 0 0xff 0\nfill xram 0 0xffff 0\n";
        for (const std::string &c : commands)
            out << c << "\n";
        // Every stop and step prints the registers; "di" the internal RAM.
        out << "di 0 0xff\nds 0x80 0xff\n";
        // The end address is inclusive: 256 bytes give "dx 0 255". Zero must be left out, as 0 - 1
        // would wrap around.
        if (xramBytes > 0)
            out << "dx 0 " << xramBytes - 1 << "\n";
        out << "quit\n";
    }
    // The time limit ends a program that never stops, and the empty input keeps s51 from waiting
    // at a prompt. Error output joins the transcript.
    const std::string command = "timeout 30 s51 -t 8052 -b -C '" + file + "' < /dev/null 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char line[512];
    bool havePc = false, haveRegisters = false;
    char section = 0; // 'i', 's' or 'x' while a dump's lines come
    state.xram.assign(xramBytes, 0);
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string s = line;
        transcript += s;
        unsigned v = 0, w = 0;
        if (s.rfind("di ", 0) == 0 || s.rfind("ds ", 0) == 0 || s.rfind("dx ", 0) == 0) {
            // The second letter names the dump: "di" gives 'i'.
            section = s[1];
            continue;
        }
        if (std::sscanf(line, "F 0x%x", &v) == 1) {
            state.pc = uint16_t(v);
            havePc = true;
            continue;
        }
        const char *acc = std::strstr(line, "ACC= 0x");
        if (acc && std::sscanf(acc, "ACC= 0x%x", &v) == 1) {
            state.acc = uint8_t(v);
            haveRegisters = true;
        }
        if (const char *p = std::strstr(line, "PSW= 0x"); p && std::sscanf(p, "PSW= 0x%x", &v) == 1)
            state.psw = uint8_t(v);
        if (const char *p = std::strstr(line, "SP 0x"); p && std::sscanf(p, "SP 0x%x", &v) == 1)
            state.sp = uint8_t(v);
        const char *dptr = std::strstr(line, "DPTR= 0x");
        if (dptr && std::sscanf(dptr, "DPTR= 0x%x", &w) == 1)
            state.dptr = uint16_t(w);
        if (!section || s.rfind("0x", 0) != 0)
            continue;
        std::istringstream in(s);
        std::string addressText;
        in >> addressText;
        const unsigned address = unsigned(std::stoul(addressText, nullptr, 16));
        for (unsigned i = 0; i < 8; ++i) {
            std::string byteText;
            // A token that is not two characters long ends the bytes of this row, so a row may
            // hold fewer than eight.
            if (!(in >> byteText) || byteText.size() != 2)
                break;
            const uint8_t v = uint8_t(std::stoul(byteText, nullptr, 16));
            const unsigned a = address + i;
            if (section == 'i' && a < 256)
                state.iram[a] = v;
            else if (section == 's' && a >= 0x80 && a < 0x100)
                state.sfrs[uint8_t(a)] = v;
            else if (section == 'x' && a < xramBytes)
                state.xram[a] = v;
        }
    }
    const int rc = ::pclose(pipe);
    // timeout exits with 124 when it had to stop s51, so that run counts as failed even if
    // registers were printed.
    return rc == 0 && havePc && haveRegisters;
}

} // namespace qm::test
