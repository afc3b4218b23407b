// Writes the example headers New Project copies: for every family a C header for SDCC and an
// include file for sdas8051, under <out>/<family>/Header_Files/. A family without a table of
// its own SFR names gets the registers every 8051 core has, so that New Project offers it too.

#include "devices/part_names.h"
#include "devices/sfr_names.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace qm::devices;

namespace {

struct Register
{
    std::string name;
    unsigned address;
};

bool isIdentifier(const std::string &name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name) {
        const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
                          || (c >= '0' && c <= '9') || c == '_';
        if (!word)
            return false;
    }
    return true;
}

// Each name once, at the first address it is listed at (a paged family repeats names on
// several pages).
std::vector<Register> registersOf(std::uint16_t family, std::uint8_t derivative)
{
    const SfrNameTable *table = nullptr;
    CPagedSfrList list;
    std::vector<Register> out;
    if (!selectSfrNameTable(family, derivative, table, list))
        return out;
    std::set<std::string> seen;
    auto add = [&](const std::string &name, unsigned address) {
        if (isIdentifier(name) && seen.insert(name).second)
            out.push_back({name, address});
    };
    if (table) {
        for (unsigned i = 0; i < table->size(); ++i)
            add((*table)[i], 0x80 + i);
    }
    for (std::size_t i = 0; const PagedSfrEntry *entry = list.GetAt(i); ++i)
        add(entry->name, entry->address);
    return out;
}

// The registers of the 8051 core, at their addresses on every family.
const Register kCoreRegisters[] = {
    {"P0", 0x80},   {"SP", 0x81},   {"DPL", 0x82},  {"DPH", 0x83}, {"PCON", 0x87},
    {"TCON", 0x88}, {"TMOD", 0x89}, {"TL0", 0x8A},  {"TL1", 0x8B}, {"TH0", 0x8C},
    {"TH1", 0x8D},  {"P1", 0x90},   {"SCON", 0x98}, {"SBUF", 0x99}, {"P2", 0xA0},
    {"IE", 0xA8},   {"P3", 0xB0},   {"IP", 0xB8},   {"PSW", 0xD0}, {"ACC", 0xE0},
    {"B", 0xF0},
};

std::string hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

bool write(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out.flush());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <Examples folder>\n", argv[0]);
        return 2;
    }
    const fs::path root(argv[1]);
    const std::span<const char *const> texts = familyTexts();
    for (std::uint16_t family = 0; family < texts.size(); ++family) {
        // Family 6 names its registers per derivative: the lowest one with a list speaks for it.
        std::vector<Register> registers;
        for (unsigned derivative = 0; derivative < 256 && registers.empty(); ++derivative) {
            registers = registersOf(family, std::uint8_t(derivative));
            if (family != 6)
                break;
        }
        const std::string text = texts[family];
        const std::string name = text.substr(0, text.find(' '));
        if (name == "Reserved")
            continue; // a code no family has
        const bool core = registers.empty();
        if (core)
            registers.assign(std::begin(kCoreRegisters), std::end(kCoreRegisters));
        const fs::path folder = root / name / "Header_Files";
        std::error_code ec;
        fs::create_directories(folder, ec);
        const std::string what = core ? "SFR names of the 8051 core, for the " + name + " family"
                                      : "SFR names of the " + name + " family";
        std::string header = "/* " + what + ", for SDCC. */\n"
                             "#ifndef " + name + "_DEFS_H\n#define " + name + "_DEFS_H\n\n";
        std::string include = "; " + what + ", for sdas8051.\n\n";
        for (const Register &r : registers) {
            header += "__sfr __at (" + hex(r.address) + ") " + r.name + ";\n";
            include += r.name + " = " + hex(r.address) + "\n";
        }
        header += "\n#endif\n";
        if (ec || !write(folder / (name + "_defs.h"), header)
            || !write(folder / (name + ".INC"), include)) {
            std::fprintf(stderr, "cannot write the headers of %s in %s\n", name.c_str(),
                         folder.string().c_str());
            return 1;
        }
    }
    return 0;
}
