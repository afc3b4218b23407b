// Scope, symbol, line and content records are read by a fast road unless the record log is
// on, when every record takes the general one. Both must fill the tables alike.
#include "objfiles/sym_file.h"

#include "tests/support/omf_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>

using namespace qm::objfiles;
using qm::test::OmfBuilder;

namespace {

// Everything a lookup can see of the tables, as text.
std::string describe(const CSymFile &sym)
{
    std::ostringstream out;
    std::size_t i = 0;
    OmfSymbolRecord s;
    while (sym.GetSymbolByIndex(i, s)) {
        out << "S " << s.name << '|' << s.module << '|' << s.function << '|' << s.symInfo << '|'
            << s.address << '|' << s.displayType << '|' << s.lineLo << '|' << s.lineHi << '|'
            << (s.type ? int(s.type->code) : -1) << '\n';
    }
    const SymbolTables &t = sym.tables();
    for (std::size_t l = 0; l < t.lines.size(); ++l) {
        const OmfLineRecord r = t.line(l);
        out << "L " << r.line << '|' << r.address << '|' << r.size << '|' << r.module << '|'
            << r.function << '\n';
    }
    for (const OmfCodeRecord &c : t.code)
        out << "C " << c.address << '|' << std::string(c.bytes) << '\n';
    // The address index against its definition: the first record of each address, by address.
    std::vector<std::uint32_t> byAddress(t.lines.size());
    std::iota(byAddress.begin(), byAddress.end(), 0u);
    std::stable_sort(byAddress.begin(), byAddress.end(), [&](std::uint32_t a, std::uint32_t b) {
        return t.lines[a].address < t.lines[b].address;
    });
    byAddress.erase(std::unique(byAddress.begin(), byAddress.end(),
                                [&](std::uint32_t a, std::uint32_t b) {
                                    return t.lines[a].address == t.lines[b].address;
                                }),
                    byAddress.end());
    out << "A " << (byAddress == t.addressIndex ? "as defined" : "wrong") << '\n';
    out << "E " << sym.lastError() << '\n';
    return out.str();
}

std::string loadBothRoads(const std::string &bytes, std::string &logged)
{
    qm::test::TempDir dir;
    const std::string path = dir.write("roads.omf", bytes).string();
    CSymFile plain;
    bool types = false;
    plain.LoadSymbols(path, types);
    CSymFile withLog;
    ObjectContext ctx;
    ctx.recordLog = true;
    withLog.setContext(ctx);
    withLog.LoadSymbols(path, types);
    logged = describe(withLog);
    return describe(plain);
}

OmfBuilder::Payload P()
{
    return OmfBuilder::P();
}

// Publics before the scopes that give their lines (as SDCC writes them), a global whose name
// only differs in case from a function, two functions of one name, locals, lines and code.
OmfBuilder program()
{
    OmfBuilder b;
    b.header("prog").scope(0, "PROG");
    b.record(0x12, P().u8(1)
                       .u8(0).u8(2).u16(0x10).u8(0).name("main")
                       .u8(0).u8(2).u16(0x90).u8(0).name("COUNT")
                       .u8(0).u8(5).u16(0x30).u8(0).name("Work")
                       .u8(0).u8(2).u16(0x08).u8(0).name("g"));
    for (const char *fn : {"main", "work", "main"}) {
        b.scope(2, fn);
        b.content(0, 0x100, std::string(19, '\x22'));
        b.record(0x12, P().u8(0).u8(0).u8(1).u16(0x21).u8(0).name("i"));
        b.record(0x12, P().u8(3).u8(0).u16(0x100).u16(10).u8(0).u16(0x104).u16(12)
                           .u8(0).u16(0x104).u16(13));
        b.scope(5, fn);
    }
    b.scope(3, "PROG");
    return b;
}

} // namespace

TEST(ReadRoads, FastAndGeneralRoadsFillTheTablesAlike)
{
    struct Case
    {
        const char *what;
        std::string bytes;
    };
    const std::string whole = program().end("prog").bytes();
    // A symbol item cut short inside the last symbol record: the items before it are kept.
    OmfBuilder cut = program();
    cut.record(0x12, P().u8(0).u8(0).u8(1).u16(0x22).u8(0).name("kept").u8(0).u8(1));
    const Case cases[] = {
        {"a whole program", whole},
        {"a symbol record that ends inside an item", cut.end("prog").bytes()},
        {"a file cut inside a record", whole.substr(0, whole.size() - 40)},
        {"a bad checksum", [&] {
             std::string b = whole;
             b[40] = char(b[40] ^ 1);
             return b;
         }()},
    };
    for (const Case &c : cases) {
        std::string logged;
        const std::string plain = loadBothRoads(c.bytes, logged);
        EXPECT_EQ(plain, logged) << c.what;
        EXPECT_NE(plain.find("A as defined"), std::string::npos) << c.what;
    }
}

// Every object file the tests hold, whole or damaged, reads alike on both roads.
TEST(ReadRoads, EveryFixtureReadsAlikeOnBothRoads)
{
    int files = 0, withSymbols = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(QM_FIXTURES_DIR)) {
        if (entry.path().extension() != ".omf")
            continue;
        std::string logged;
        const std::string plain = loadBothRoads(qm::test::readFile(entry.path()), logged);
        EXPECT_EQ(plain, logged) << entry.path();
        EXPECT_NE(plain.find("A as defined"), std::string::npos) << entry.path();
        ++files;
        withSymbols += plain.rfind("S ", 0) == 0;
    }
    EXPECT_GT(files, 10);
    EXPECT_GT(withSymbols, 1);
}

// Many small functions with a symbol record each, as SDCC writes them: their names, functions
// and modules read as on the general road, also those of a module that begins later and with
// damage further on.
TEST(ReadRoads, ManySmallFunctionsReadAlikeOnBothRoads)
{
    OmfBuilder b;
    b.header("many").scope(0, "FIRST");
    const auto function = [&](const std::string &name, unsigned at) {
        b.scope(2, name);
        b.record(0x12, P().u8(0).u8(0).u8(1).u16(0x20 + at % 64).u8(0).name("v" + name)
                           .u8(0).u8(2).u16(0x40).u8(0).name(name + "_tmp"));
        b.record(0x12, P().u8(3).u8(0).u16(4 * at).u16(at + 1).u8(0).u16(4 * at + 2)
                           .u16(at + 2));
        b.scope(5, name);
    };
    for (unsigned f = 0; f < 40; ++f)
        function("fn" + std::to_string(f), f);
    b.scope(3, "FIRST").scope(0, "SECOND");
    for (unsigned f = 40; f < 60; ++f)
        function("late" + std::to_string(f), f);
    b.scope(3, "SECOND");
    const std::string whole = b.end("many").bytes();
    const std::string damaged = [&] {
        std::string d = whole;
        d[d.size() - 200] = char(d[d.size() - 200] ^ 1);
        return d;
    }();
    for (const std::string &bytes : {whole, damaged, whole.substr(0, whole.size() - 300)}) {
        std::string logged;
        const std::string plain = loadBothRoads(bytes, logged);
        EXPECT_EQ(plain, logged);
        EXPECT_NE(plain.find("S late45_tmp|SECOND|late45|"), std::string::npos);
    }
}

// Symbol records of one item and of many, beside the bit-address boundary, a record of more
// items than the tables had room for, and one whose last name runs past its end: the entries
// read as on the general road.
TEST(ReadRoads, SymbolRecordsOfOneItemAndOfManyReadAlike)
{
    const auto item = [](OmfBuilder::Payload &p, unsigned info, unsigned offset,
                         const std::string &name) {
        p.u8(0).u8(info).u16(offset).u8(0).name(name);
    };
    OmfBuilder b;
    b.header("items").scope(0, "ITEMS").scope(2, "f");
    for (const unsigned offset : {0x7Fu, 0x80u, 0xFFFFu}) {
        OmfBuilder::Payload one = P().u8(0);
        item(one, 2, offset, "one" + std::to_string(offset));
        b.record(0x12, one);
    }
    OmfBuilder::Payload many = P().u8(1);
    for (unsigned i = 0; i < 600; ++i)
        item(many, i % 4, i * 37 % 0x10000, "s" + std::to_string(i));
    b.record(0x12, many);
    // The last item's head is whole, its name of ten bytes has two.
    OmfBuilder::Payload cut = P().u8(0);
    item(cut, 2, 0x90, "kept");
    b.record(0x12, cut.u8(0).u8(2).u16(0x91).u8(0).u8(10).raw("xy"));
    b.scope(5, "f").scope(3, "ITEMS");
    std::string logged;
    const std::string plain = loadBothRoads(b.end("items").bytes(), logged);
    EXPECT_EQ(plain, logged);
    for (const char *entry : {"S one127|ITEMS|f|2|127|0|", "S one128|ITEMS|f|2|128|17|",
                              "S s599|ITEMS|f|3|", "S kept|ITEMS|f|2|144|17|"})
        EXPECT_NE(plain.find(entry), std::string::npos) << entry;
    EXPECT_NE(plain.find("the record ends before its fields"), std::string::npos);
}

// A record of one item whose name fills a copy's chunk, or is longer, or that lies too near
// the file's end for a whole chunk to be read from it, reads as on the general road.
TEST(ReadRoads, OneItemRecordsOfEveryLengthAndPlaceReadAlike)
{
    struct Case
    {
        const char *what;
        std::size_t nameSize;
        bool last; // the file's last record before its module end
    };
    const Case cases[] = {
        {"a record of a whole chunk", 26, false},
        {"a record a byte longer than a chunk", 27, false},
        {"the longest name", 255, false},
        {"a short record near the file's end", 2, true},
        {"an empty name near the file's end", 0, true},
    };
    for (const Case &c : cases) {
        const std::string name(c.nameSize, 'q');
        OmfBuilder b;
        b.header("one").scope(0, "ONE").scope(2, "f");
        b.record(0x12, P().u8(0).u8(0).u8(2).u16(0x85).u8(0).name(name));
        if (!c.last)
            b.scope(5, "f").scope(3, "ONE");
        std::string logged;
        const std::string plain = loadBothRoads(b.end("e").bytes(), logged);
        EXPECT_EQ(plain, logged) << c.what;
        EXPECT_NE(plain.find("S " + name + "|ONE|f|2|133|17|"), std::string::npos) << c.what;
    }
}

// A record of many items keeps each whole item up to its very end, the last one with an
// empty name or the longest one too; a head cut short after them is damage, and loses none.
TEST(ReadRoads, ARecordOfManyItemsKeepsEveryWholeItemToItsEnd)
{
    struct Case
    {
        const char *what;
        std::string lastName; // of a third item after "first" and "second"
        std::string tail;     // bytes after the whole items
        int symbols;
    };
    const Case cases[] = {
        {"an empty name last", "", "", 3},
        {"the longest name last", std::string(255, 'n'), "", 3},
        {"an empty name, then a head of five bytes", "", std::string(5, '\0'), 3},
        {"a head of one byte", "last", std::string(1, '\0'), 3},
        {"a head of five bytes", "last", std::string(5, '\0'), 3},
        {"a whole head, its name short by one", "last", std::string("\0\2\x10\0\0\3ab", 8), 3},
    };
    for (const Case &c : cases) {
        OmfBuilder b;
        b.header("tail").scope(0, "TAIL");
        b.record(0x12, P().u8(1)
                           .u8(0).u8(2).u16(0x10).u8(0).name("first")
                           .u8(0).u8(2).u16(0x90).u8(0).name("second")
                           .u8(0).u8(5).u16(0x30).u8(0).name(c.lastName)
                           .raw(c.tail));
        b.scope(2, "first").scope(5, "first").scope(3, "TAIL");
        std::string logged;
        const std::string plain = loadBothRoads(b.end("tail").bytes(), logged);
        EXPECT_EQ(plain, logged) << c.what;
        int symbols = 0;
        for (std::size_t at = 0; (at = plain.find("S ", at)) != std::string::npos; ++at)
            symbols += at == 0 || plain[at - 1] == '\n';
        EXPECT_EQ(symbols, c.symbols) << c.what;
        EXPECT_NE(plain.find("S " + c.lastName + "|TAIL||5|48|"), std::string::npos) << c.what;
        EXPECT_EQ(plain.find("the record ends before its fields") != std::string::npos,
                  !c.tail.empty())
            << c.what;
    }
}

// Records of more than 32 bytes are framed on the fast road by their length and sum alone:
// whole, summed wrong, or claiming more than the file holds with more than 32 bytes left, they
// read as on the general road.
TEST(ReadRoads, LongRecordsReadAlikeOnBothRoads)
{
    OmfBuilder b;
    b.header("long").scope(0, "LONG").scope(2, "f");
    const std::size_t symbolsAt = b.bytes().size();
    OmfBuilder::Payload symbols = P().u8(1);
    for (unsigned i = 0; i < 8; ++i)
        symbols.u8(0).u8(2).u16(0x30 + i).u8(0).name("long_name_" + std::to_string(i));
    b.record(0x12, symbols);
    const std::size_t contentAt = b.bytes().size();
    b.content(0, 0x200, std::string(70, '\x5A'));
    b.record(0x12, P().u8(3).u8(0).u16(0x200).u16(7).u8(0).u16(0x210).u16(8));
    b.scope(5, "f").scope(3, "LONG");
    const std::string whole = b.end("long").bytes();
    ASSERT_GT(whole.size() - contentAt, 100u);
    const auto withLength = [&](std::size_t at, std::size_t length) {
        std::string d = whole;
        d[at + 1] = char(length & 0xFF);
        d[at + 2] = char(length >> 8);
        return d;
    };
    const auto flipped = [&](std::size_t at) {
        std::string d = whole;
        d[at] = char(d[at] ^ 0x10);
        return d;
    };
    struct Case
    {
        const char *what;
        std::string bytes;
    };
    const Case cases[] = {
        {"whole", whole},
        {"a long symbol record summed wrong", flipped(symbolsAt + 20)},
        {"a long content record summed wrong", flipped(contentAt + 40)},
        {"a long record past the file's end", withLength(contentAt, whole.size())},
        {"a long record one byte past the file's end",
         withLength(contentAt, whole.size() - contentAt - 2)},
        {"a long record that ends inside the next", withLength(symbolsAt, 90)},
    };
    for (const Case &c : cases) {
        std::string logged;
        const std::string plain = loadBothRoads(c.bytes, logged);
        EXPECT_EQ(plain, logged) << c.what;
        EXPECT_NE(plain.find("A as defined"), std::string::npos) << c.what;
        if (c.bytes == whole)
            EXPECT_NE(plain.find("S long_name_7|LONG|f|2|55|"), std::string::npos);
        else
            EXPECT_EQ(plain.find("E \n"), std::string::npos) << c.what; // a damage reported
    }
}
