/*
 * Checks the symbol loader against what the same SDCC builds say in other formats. One test turns
 * the loaded code records and the Intel HEX file into address-to-byte maps, so both can be
 * compared whole. The other reads the text debug file line by line, looks up each symbol in the
 * loaded tables and collects the C lines. It then goes the other way, from each loaded line record
 * back to that collection, and ends with fixed lookups in blink.
 */
#include "objfiles/sym_file.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

using namespace qm::objfiles;

namespace {

std::string fixture(const std::string &name)
{
    return std::string(QM_FIXTURES_DIR) + "/objfiles/" + name;
}

// The code image of an Intel HEX file, address -> byte.
std::map<int, unsigned char> hexImage(const std::string &path)
{
    std::map<int, unsigned char> image;
    std::istringstream in(qm::test::readFile(path));
    for (std::string rec; std::getline(in, rec);) {
        // The shortest record has 11 characters: the colon, then two digits of length, four of
        // address, two of type and two of checksum. Only data records, type 00, add bytes.
        if (rec.size() < 11 || rec[0] != ':' || rec.substr(7, 2) != "00")
            continue;
        const int n = std::stoi(rec.substr(1, 2), nullptr, 16);
        const int addr = std::stoi(rec.substr(3, 4), nullptr, 16);
        // Data starts at character 9, two digits a byte: ":03000000020006F5" puts 02, 00 and 06 at
        // addresses 0, 1 and 2.
        for (int i = 0; i < n; ++i)
            image[addr + i] = (unsigned char)std::stoi(rec.substr(9 + 2 * i, 2), nullptr, 16);
    }
    return image;
}

// Record boundaries vanish in the map, so the two files may split the same code differently and
// still compare equal.
std::map<int, unsigned char> omfImage(const CSymFile &sym)
{
    std::map<int, unsigned char> image;
    for (const OmfCodeRecord &c : sym.tables().code) {
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            image[c.address + int(i)] = (unsigned char)c.bytes[i];
    }
    return image;
}

} // namespace

TEST(SdccFixtures, CodeImageEqualsTheHexImage)
{
    for (const char *name : {"blink", "ticker"}) {
        SCOPED_TRACE(name);
        CSymFile sym;
        // Starts as true so that the check below shows the load really cleared it.
        bool types = true;
        ASSERT_TRUE(sym.LoadSymbols(fixture(std::string(name) + ".omf"), types))
            << sym.lastError();
        EXPECT_EQ(sym.format(), CSymFile::FormatOmf51);
        EXPECT_FALSE(types);
        EXPECT_EQ(omfImage(sym), hexImage(fixture(std::string(name) + ".ihx")));
        // The map holds an address once, so bytes counted twice would show here even with equal
        // images.
        EXPECT_EQ(sym.GetCodeByteCount(), hexImage(fixture(std::string(name) + ".ihx")).size());
    }
}

TEST(SdccFixtures, SymbolsAndLinesAgreeWithTheDebugFile)
{
    CSymFile sym;
    bool types = false;
    ASSERT_TRUE(sym.LoadSymbols(fixture("blink.omf"), types)) << sym.lastError();

    // L:G$name$..:addr (globals), L:F<module>$name$..:addr (file statics),
    // L:C$file$line$..:addr (C lines).
    const std::regex global(R"(^L:G\$(\w+)\$[^:]*:([0-9A-F]+)$)");
    // The module takes the first group here, so name and address move to groups 2 and 3.
    const std::regex fileStatic(R"(^L:F(\w+)\$(\w+)\$[^:]*:([0-9A-F]+)$)");
    const std::regex cline(R"(^L:C\$([\w.]+)\$(\d+)\$[^:]*:([0-9A-F]+)$)");
    std::map<int, int> lastLineAt;
    std::vector<std::pair<int, int>> lines;
    int symbols = 0;
    std::istringstream cdb(qm::test::readFile(fixture("blink.cdb")));
    for (std::string l; std::getline(cdb, l);) {
        std::smatch m;
        OmfSymbolRecord rec;
        if (std::regex_match(l, m, global)) {
            SCOPED_TRACE(l);
            ASSERT_TRUE(sym.FindSymbol(m[1], rec));
            EXPECT_EQ(rec.address, std::stoi(m[2], nullptr, 16));
            ++symbols;
        } else if (std::regex_match(l, m, fileStatic)) {
            SCOPED_TRACE(l);
            ASSERT_TRUE(sym.FindSymbol(m[2], rec));
            EXPECT_EQ(rec.address, std::stoi(m[3], nullptr, 16));
            ++symbols;
        } else if (std::regex_match(l, m, cline)) {
            const int line = std::stoi(m[2]);
            const int addr = std::stoi(m[3], nullptr, 16);
            lines.emplace_back(line, addr);
            // A later line at the same address overwrites the earlier one, as in the loaded table.
            lastLineAt[addr] = line;
        }
    }
    // Without a minimum, patterns that match nothing would let the loop pass unnoticed.
    EXPECT_GE(symbols, 10);
    // SDCC writes no line entry for start-up initialisers and loop tests that the debug file
    // lists; every line the object file has must sit where the debug file puts it.
    ASSERT_GE(sym.tables().lines.size(), 19u);
    for (std::size_t i = 0; i < sym.tables().lines.size(); ++i) {
        const OmfLineRecord r = sym.tables().line(i);
        SCOPED_TRACE("line " + std::to_string(r.line));
        // Line and address must match as a pair; either alone could belong to another entry.
        const auto hit = std::find(lines.begin(), lines.end(), std::make_pair(int(r.line),
                                                                             int(r.address)));
        EXPECT_NE(hit, lines.end());
        std::string file;
        EXPECT_EQ(sym.FindSourceLine(r.address, file), int(r.line));
        EXPECT_EQ(file, "blink");
        // Folder, letter case and extension of the path must not matter: this one has to match
        // module "blink".
        EXPECT_EQ(sym.FindLineAddress(int(r.line), "C:\\Proj\\Src\\Blink.C"), r.address);
    }
    // Lines 31 and 34 share main's first address; the table keeps the later one.
    std::string file;
    EXPECT_EQ(sym.FindSourceLine(0xAF, file), 34);
    EXPECT_EQ(lastLineAt[0xAF], 34);

    // A local is found in its function; a function symbol carries its scope's lines.
    OmfSymbolRecord rec;
    ASSERT_TRUE(sym.FindScopedSymbol("k", "C:\\proj\\blink.c", "main", rec));
    EXPECT_EQ(rec.function, "main");
    EXPECT_TRUE(sym.FindSymbolInScope("k", nullptr, 40, rec));
    EXPECT_EQ(rec.function, "main");
    ASSERT_TRUE(sym.FindSymbol("main", rec));
    // The range still starts at 31, although the line table kept only 34 at that address.
    EXPECT_EQ(rec.lineLo, 31);
    EXPECT_EQ(rec.lineHi, 45);
    std::int32_t address = 0;
    EXPECT_TRUE(sym.FindSymbolAddress("main", address));
    EXPECT_EQ(address, 0xAF);
    // The address lookup is case-sensitive.
    EXPECT_FALSE(sym.FindSymbolAddress("MAIN", address));
}
