// Writes the example headers New Project copies: for every family a C header for SDCC and an
// include file for sdas8051, under <out>/<family>/Header_Files/. A family without a table of
// its own SFR names gets the registers every 8051 core has, so that New Project offers it too.

#include "devices/part_names.h"
#include "devices/sfr_names.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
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
        if (core) {
            for (const SfrName &r : base8051SfrNames())
                registers.push_back({r.name, r.address});
        }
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
