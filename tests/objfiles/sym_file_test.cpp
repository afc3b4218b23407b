#include "objfiles/sym_file.h"

#include "tests/support/omf_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

using namespace qm::objfiles;
using qm::test::OmfBuilder;

namespace {

struct Messages
{
    std::vector<std::string> texts;
    ObjectContext context()
    {
        ObjectContext c;
        c.message = [this](const std::string &text, const std::string &caption) {
            EXPECT_EQ(caption, "Notice!");
            texts.push_back(text);
        };
        return c;
    }
};

OmfBuilder::Payload P()
{
    return OmfBuilder::P();
}

// Public symbol entry of a debug items record 0x12 (its type byte is skipped).
OmfBuilder::Payload &sym12(OmfBuilder::Payload &p, unsigned info, unsigned offset,
                           const std::string &name)
{
    return p.u8(0).u8(info).u16(offset).u8(0).name(name);
}

// A module "prog" with a global "count", a function "work" holding a local "count" and
// lines 10..12, and a global function "main" with lines 20..21.
std::string sampleProgram(unsigned codeByte = 0x22)
{
    OmfBuilder b;
    b.header("prog").scope(0, "PROG");
    OmfBuilder::Payload pub = P().u8(1);
    sym12(pub, 2, 0x30, "count");
    sym12(pub, 0, 0x100, "work");
    sym12(pub, 0, 0x120, "main");
    b.record(0x12, pub);
    b.record(0x24, P().u16(0).u8(0).name("C:\\Src\\Prog.C"));
    b.scope(2, "work");
    OmfBuilder::Payload loc = P().u8(0);
    sym12(loc, 2, 0x08, "count");
    b.record(0x12, loc);
    b.record(0x12, P().u8(3).u8(0).u16(0x100).u16(10).u8(0).u16(0x104).u16(11)
                       .u8(0).u16(0x104).u16(12).u8(0).u16(0x110).u16(12));
    b.scope(5, "work");
    b.scope(2, "main");
    b.record(0x12, P().u8(3).u8(0).u16(0x120).u16(20).u8(0).u16(0x124).u16(21));
    b.scope(5, "main").scope(3, "PROG");
    b.content(0, 0x100, std::string(4, char(codeByte)));
    b.content(0, 0x200, "");
    b.end("prog");
    return b.bytes();
}

} // namespace

TEST(SymFile, RecognisesBothFormatsAndRejectsOthers)
{
    qm::test::TempDir dir;
    struct Case
    {
        const char *name;
        std::string bytes;
        CSymFile::Format format;
    };
    const Case cases[] = {
        {"omf51", OmfBuilder().header("m").end("m").bytes(), CSymFile::FormatOmf51},
        {"debug enable first", OmfBuilder().record(0x40, P().u8(1)).end("m").bytes(),
         CSymFile::FormatOmf51},
        {"extended after other records",
         OmfBuilder().record(0x80, P().u8(0)).record(0xC8, P().u8(0)).record(0xC6, P()).bytes(),
         CSymFile::FormatExtended},
        {"no known record", OmfBuilder().record(0x33, P().u8(1)).bytes(),
         CSymFile::FormatUnknown},
        {"empty", "", CSymFile::FormatUnknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Messages m;
        CSymFile sym(m.context());
        const std::string path = dir.write(std::string(c.name) + ".omf", c.bytes).string();
        EXPECT_EQ(sym.IsObjectFile(path), c.format != CSymFile::FormatUnknown);
        bool types = false;
        const bool loaded = sym.LoadSymbols(path, types);
        EXPECT_EQ(sym.format(), c.format);
        if (c.format == CSymFile::FormatUnknown) {
            EXPECT_FALSE(loaded);
            ASSERT_EQ(m.texts.size(), 1u);
            EXPECT_EQ(m.texts[0], "Could not determine file format '" + path + "'!");
        }
    }
    Messages m;
    CSymFile sym(m.context());
    bool types = false;
    EXPECT_FALSE(sym.LoadSymbols(dir.file("missing.omf").string(), types));
    ASSERT_EQ(m.texts.size(), 1u);
    EXPECT_EQ(m.texts[0], "Could not open file '" + dir.file("missing.omf").string() + "'!");
}

// Neither is read: a pipe without a writer must not hold the load until one comes.
TEST(SymFile, ADirectoryOrAPipeIsNotReadAsAnObjectFile)
{
    qm::test::TempDir dir;
    const std::string folder = dir.file("folder.omf").string();
    const std::string pipe = dir.file("pipe.omf").string();
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string &path : {folder, pipe}) {
        Messages m;
        CSymFile sym(m.context());
        bool types = false;
        EXPECT_FALSE(sym.IsObjectFile(path));
        EXPECT_FALSE(sym.LoadSymbols(path, types));
        ASSERT_EQ(m.texts.size(), 2u);
        EXPECT_EQ(m.texts[1], "Could not open file '" + path + "'!");
    }
}

TEST(SymFile, LineTablesAndLookups)
{
    qm::test::TempDir dir;
    const std::string path = dir.write("prog.omf", sampleProgram()).string();
    ObjectContext ctx;
    ctx.findSourceFile = [](const std::string &module) {
        return module == "prog.c" ? std::string("/home/dev/src/Prog.c") : std::string();
    };
    CSymFile sym(ctx);
    bool types = true;
    ASSERT_TRUE(sym.LoadSymbols(path, types)) << sym.lastError();
    EXPECT_FALSE(types);

    // Of lines 11 and 12 at 0x104 only the later one is kept; sizes stop at a function change.
    ASSERT_EQ(sym.tables().lines.size(), 5u);
    OmfLineRecord line;
    ASSERT_TRUE(sym.GetLineRecordAt(0x104, line));
    EXPECT_EQ(line.line, 12u);
    EXPECT_EQ(line.size, 0xCu);
    EXPECT_EQ(line.module, "prog.c");
    EXPECT_EQ(line.function, "work");
    ASSERT_TRUE(sym.GetLineRecordAt(0x110, line));
    EXPECT_EQ(line.size, 0u);
    EXPECT_FALSE(sym.GetLineRecordAt(0x102, line));
    EXPECT_EQ(line.line, 12u); // left as it was

    std::string file;
    EXPECT_EQ(sym.FindSourceLine(0x120, file), 20);
    EXPECT_EQ(file, "/home/dev/src/Prog.c");
    EXPECT_EQ(sym.FindSourceLine(0x121, file), -1);
    EXPECT_EQ(sym.FindLineAddress(21, "D:\\Work\\PROG.C"), 0x124);
    EXPECT_EQ(sym.FindLineAddress(21, "/work/prog.c"), 0x124);
    EXPECT_EQ(sym.FindLineAddress(13, "/work/prog.c"), -1);
    // The line the later one replaced at 0x104 still takes a breakpoint there.
    EXPECT_EQ(sym.FindLineAddress(11, "/work/prog.c"), 0x104);

    // Scope: inside work's lines the local wins, outside it the global.
    OmfSymbolRecord rec;
    ASSERT_TRUE(sym.FindSymbolInScope("count", nullptr, 11, rec));
    EXPECT_EQ(rec.address, 0x08);
    EXPECT_EQ(rec.function, "work");
    ASSERT_TRUE(sym.FindSymbolInScope("count", nullptr, 20, rec));
    EXPECT_EQ(rec.address, 0x30);
    const std::string module = "C:\\Src\\prog.c";
    ASSERT_TRUE(sym.FindSymbolInScope("COUNT", &module, 11, rec));
    EXPECT_EQ(rec.address, 0x08);
    ASSERT_TRUE(sym.FindScopedSymbol("count", module, "work", rec));
    EXPECT_EQ(rec.address, 0x08);
    ASSERT_TRUE(sym.FindScopedSymbol("count", module, "main", rec));
    EXPECT_EQ(rec.address, 0x08); // a fallback: the last candidate of another function

    // Exact names first, then folded names; the address lookup never folds.
    ASSERT_TRUE(sym.FindSymbol("WORK", rec));
    EXPECT_EQ(rec.address, 0x100);
    EXPECT_EQ(rec.lineLo, 10);
    EXPECT_EQ(rec.lineHi, 12);
    std::int32_t address = 0;
    EXPECT_FALSE(sym.FindSymbolAddress("MAIN", address));
    EXPECT_TRUE(sym.FindSymbolAddress("main", address));
    EXPECT_EQ(address, 0x120);
    EXPECT_FALSE(sym.FindSymbol("nothing", rec));

    std::size_t index = 0;
    int n = 0;
    while (sym.GetSymbolByIndex(index, rec))
        ++n;
    EXPECT_EQ(n, 4);
    EXPECT_EQ(index, 4u);

    // An empty content record still gives a code record at its address.
    ASSERT_EQ(sym.tables().code.size(), 2u);
    EXPECT_EQ(sym.tables().code[1].address, 0x200);
    EXPECT_TRUE(sym.tables().code[1].bytes.empty());
    EXPECT_EQ(sym.GetCodeByteCount(), 4u);
}

// Content records short and long, the shortest last with fewer bytes after it than a chunk of
// the copy, in a whole file and in one that ends right after it: every code record views its
// own bytes. Faulty: a record's bytes overwritten by the chunk of the one before it, or a read
// past the end of the file.
TEST(SymFile, CodeRecordsKeepTheirBytesWhateverTheirLength)
{
    const std::size_t lengths[] = {16, 0, 1, 15, 17, 40, 16, 2};
    std::vector<std::string> want;
    OmfBuilder b;
    b.header("prog");
    for (std::size_t k = 0; k < std::size(lengths); ++k) {
        std::string data;
        for (std::size_t j = 0; j < lengths[k]; ++j)
            data.push_back(char(k * 40 + j + 1));
        b.content(0, unsigned(0x100 * k), data);
        want.push_back(data);
    }
    const std::string open = b.bytes();
    const std::string whole = b.end("prog").bytes();
    for (const bool ends : {true, false}) {
        SCOPED_TRACE(ends ? "whole file" : "no end record");
        Messages m;
        CSymFile sym(m.context());
        bool types = false;
        // Bytes of their exact size, so that a read past them shows under the address
        // sanitizer.
        const std::string &file = ends ? whole : open;
        EXPECT_EQ(sym.loadBytes("code.omf", {file.begin(), file.end()}, types), ends);
        EXPECT_EQ(m.texts.size(), ends ? 0u : 1u);
        const SymbolTables &t = sym.tables();
        ASSERT_EQ(t.code.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(t.code[k].address, std::int32_t(0x100 * k)) << k;
            EXPECT_EQ(t.code[k].bytes, want[k]) << k;
        }
    }
}

TEST(SymFile, CacheServesAFileOnlyWhileItIsUnchanged)
{
    qm::test::TempDir dir;
    const std::string a = dir.write("a.omf", sampleProgram(0x22)).string();
    const std::string b = dir.write("b.omf", OmfBuilder().header("b").content(0, 0, "\x01")
                                                 .end("b").bytes()).string();
    CSymFile sym;
    sym.setCacheEnabled(true);
    bool types = false;
    ASSERT_TRUE(sym.LoadSymbols(a, types));
    ASSERT_TRUE(sym.LoadSymbols(b, types));
    EXPECT_EQ(sym.GetCodeByteCount(), 1u);
    ASSERT_TRUE(sym.LoadSymbols(a, types));
    EXPECT_EQ(sym.GetCodeByteCount(), 4u);
    EXPECT_EQ(sym.cachedPaths(), (std::vector<std::string>{a, b}));

    // Sound: a rebuilt file is read again. Faulty: the old tables are served from the cache.
    {
        std::ofstream out(a, std::ios::binary | std::ios::trunc);
        const std::string rebuilt = sampleProgram(0x33);
        out.write(rebuilt.data(), std::streamsize(rebuilt.size()));
    }
    ASSERT_TRUE(sym.LoadSymbols(a, types));
    EXPECT_EQ(sym.tables().code[0].bytes, std::string(4, '\x33'));

    sym.ClearCache();
    EXPECT_TRUE(sym.cachedPaths().empty());
    EXPECT_EQ(sym.tables().code[0].bytes, std::string(4, '\x33')); // live tables untouched
}

TEST(SymFile, DamagedFileIsReportedAndKeepsWhatWasRead)
{
    qm::test::TempDir dir;
    const std::string whole = sampleProgram();
    std::string badChecksum = whole;
    // The first content record's data byte: its checksum no longer matches.
    const auto at = badChecksum.find(std::string(4, '\x22'));
    ASSERT_NE(at, std::string::npos);
    badChecksum[at] = '\x23';
    struct Case
    {
        const char *name;
        std::string bytes;
        const char *says;
    };
    const Case cases[] = {
        {"truncated", whole.substr(0, whole.size() - 5), "claims"},
        {"no end record", whole.substr(0, whole.size() - 13), "module end"},
        {"bad checksum", badChecksum, "checksum"},
        {"short field", OmfBuilder().header("m").record(0x06, P().u8(0)).end("m").bytes(),
         "ends before"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Messages m;
        CSymFile sym(m.context());
        sym.setCacheEnabled(true);
        const std::string path = dir.write(std::string(c.name) + ".omf", c.bytes).string();
        bool types = false;
        EXPECT_FALSE(sym.LoadSymbols(path, types));
        ASSERT_EQ(m.texts.size(), 1u);
        EXPECT_NE(m.texts[0].find(path), std::string::npos) << m.texts[0];
        EXPECT_NE(m.texts[0].find(c.says), std::string::npos) << m.texts[0];
        EXPECT_NE(m.texts[0].find("offset"), std::string::npos) << m.texts[0];
        EXPECT_TRUE(sym.cachedPaths().empty()); // a partial load is never cached
    }
    // What came before the damage is still there for source association.
    Messages m;
    CSymFile sym(m.context());
    bool types = false;
    EXPECT_FALSE(sym.LoadSymbols(dir.file("truncated.omf").string(), types));
    OmfSymbolRecord rec;
    EXPECT_TRUE(sym.FindSymbol("main", rec));
}

TEST(SymFile, WritesTheLoadLogBesideTheFile)
{
    qm::test::TempDir dir;
    const std::string path = dir.write("prog.omf", sampleProgram()).string();
    ObjectContext ctx;
    ctx.recordLog = true;
    CSymFile sym(ctx);
    bool types = false;
    ASSERT_TRUE(sym.LoadSymbols(path, types));
    const std::string log = qm::test::readFile(dir.file("prog.log"));
    EXPECT_NE(log.find("Module Header processed: Name = prog"), std::string::npos);
    EXPECT_NE(log.find("LINE: 0012  ADDR: 0104  SIZE: 0012  FUNCTION: work MODULE: prog.c"),
              std::string::npos)
        << log;

    // A log that cannot be created is reported and the load goes on without it.
    const std::string sub = (dir.path() / "ro").string();
    std::filesystem::create_directory(sub);
    const std::string other = sub + "/prog.omf";
    std::filesystem::copy_file(path, other);
    std::filesystem::create_directory(sub + "/prog.log"); // a folder where the log would go
    Messages m;
    ObjectContext ctx2 = m.context();
    ctx2.typeLog = true;
    CSymFile sym2(ctx2);
    EXPECT_TRUE(sym2.LoadSymbols(other, types));
    ASSERT_EQ(m.texts.size(), 1u);
    EXPECT_EQ(m.texts[0], "Could not open file '" + sub + "/prog.log'!\r\nOutput file logging "
                          "cancelled.");
}

TEST(SymFile, BankedOmf51AddressesAndScopeTypes)
{
    // Line entries in segments 17, 2 and 0; a scope of block type 0x12 names a function only
    // in a banked file (or for vendor code 6).
    const auto build = [](bool banked) {
        OmfBuilder b;
        b.header("bank");
        if (banked)
            b.record(0x2E, P().raw(std::string(24, '\0')));
        b.scope(0x12, "far_fn");
        b.record(0x12, P().u8(3).u8(17).u16(0x8123).u16(1).u8(2).u16(0x9000).u16(2)
                           .u8(0).u16(0x9000).u16(3));
        b.content(2, 0x9000, "\x22");
        b.end("bank");
        b.record(0x12, P().u8(3).u8(0).u16(0x4444).u16(9)); // after the end: not read
        return b.bytes();
    };
    struct Case
    {
        bool banked;
        int vendor;
        std::vector<std::int32_t> addresses;
        const char *function;
    };
    const Case cases[] = {
        {true, -1, {0x8123, 0x11000, 0x9000}, "far_fn"},
        {false, 6, {0x8123, 0x11000, 0x9000}, "far_fn"},
        {false, 0, {0x8123, 0x9000}, ""}, // unbanked: 0x9000 twice, the later line kept
    };
    qm::test::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vendor);
        ObjectContext ctx;
        ctx.vendorCode = c.vendor;
        CSymFile sym(ctx);
        bool types = false;
        ASSERT_TRUE(sym.LoadSymbols(dir.write("b.omf", build(c.banked)).string(), types))
            << sym.lastError();
        std::vector<std::int32_t> addresses;
        for (std::size_t i = 0; i < sym.tables().lines.size(); ++i) {
            const OmfLineRecord l = sym.tables().line(i);
            addresses.push_back(l.address);
            EXPECT_EQ(l.function, c.function);
        }
        EXPECT_EQ(addresses, c.addresses);
        EXPECT_EQ(sym.tables().code[0].address, c.addresses.size() == 3 ? 0x11000 : 0x9000);
        std::string file;
        // Banked lines fall in address; each is still found by its address.
        for (const LineEntry &l : sym.tables().lines)
            EXPECT_EQ(sym.FindSourceLine(l.address, file), int(l.line)) << l.address;
        EXPECT_EQ(sym.FindSourceLine(0x4444, file), -1);
    }
}

// Line records are read in bulk unless the record log is on; both ways must give the same
// tables, scope ranges and result, also when a record ends inside a line item.
TEST(SymFile, RecordLogChangesNothingThatIsRead)
{
    const auto withLines = [](const OmfBuilder::Payload &lines) {
        OmfBuilder b;
        b.header("m").scope(0, "M").scope(2, "fn");
        OmfBuilder::Payload loc = P().u8(0);
        sym12(loc, 2, 0x08, "local");
        b.record(0x12, loc);
        b.record(0x12, P().u8(3).u8(0).u16(0x200).u16(7)); // the scope's first line
        b.record(0x12, lines);
        b.scope(5, "fn").scope(3, "M");
        b.end("m");
        return b.bytes();
    };
    struct Case
    {
        const char *name;
        std::string bytes;
    };
    const Case cases[] = {
        {"sample", sampleProgram()},
        {"one more line", withLines(P().u8(3).u8(0).u16(0x210).u16(9))},
        {"several", withLines(P().u8(3).u8(0).u16(0x210).u16(9).u8(0).u16(0x210).u16(10)
                                  .u8(0).u16(0x218).u16(12))},
        {"partial item", withLines(P().u8(3).u8(0).u16(0x210).u16(9).u8(0).u16(0x214))},
        {"only a partial item", withLines(P().u8(3).u8(0).u16(0x210))},
        {"no items", withLines(P().u8(3))},
    };
    qm::test::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("m.omf", c.bytes).string();
        ObjectContext logged;
        logged.recordLog = true;
        CSymFile plain, withLog(logged);
        bool types = false;
        const bool whole = plain.LoadSymbols(path, types);
        EXPECT_EQ(withLog.LoadSymbols(path, types), whole);
        EXPECT_EQ(withLog.lastError(), plain.lastError());
        const SymbolTables &a = plain.tables(), &b = withLog.tables();
        ASSERT_EQ(a.lines.size(), b.lines.size());
        for (std::size_t i = 0; i < a.lines.size(); ++i) {
            const OmfLineRecord x = a.line(i), y = b.line(i);
            EXPECT_EQ(std::tie(x.line, x.address, x.size, x.module, x.function),
                      std::tie(y.line, y.address, y.size, y.module, y.function));
        }
        ASSERT_EQ(a.symbols.size(), b.symbols.size());
        for (std::size_t i = 0; i < a.symbols.size(); ++i) {
            const OmfSymbolRecord x = a.symbol(i), y = b.symbol(i);
            EXPECT_EQ(std::tie(x.name, x.function, x.lineLo, x.lineHi),
                      std::tie(y.name, y.function, y.lineLo, y.lineHi));
        }
    }
}

// A global symbol takes the lines of the function scope of its name, ignoring case; of two
// such scopes the first one in the file.
TEST(SymFile, GlobalSymbolTakesTheFirstScopeOfItsName)
{
    OmfBuilder b;
    b.header("prog").scope(0, "PROG");
    OmfBuilder::Payload pub = P().u8(1);
    sym12(pub, 0, 0x100, "tick");
    b.record(0x12, pub);
    for (const auto &[name, line] : {std::pair{"Tick", 10u}, std::pair{"TICK", 20u}}) {
        b.scope(2, name);
        b.record(0x12, P().u8(3).u8(0).u16(0x100 + line).u16(line).u8(0).u16(0x104 + line)
                           .u16(line + 1));
        b.scope(5, name);
    }
    b.scope(3, "PROG").end("prog");
    CSymFile sym;
    bool types = false;
    const std::string &s = b.bytes();
    ASSERT_TRUE(sym.loadBytes("prog.omf", std::vector<std::uint8_t>(s.begin(), s.end()), types))
        << sym.lastError();
    OmfSymbolRecord rec;
    ASSERT_TRUE(sym.FindSymbol("tick", rec));
    EXPECT_EQ(rec.lineLo, 10);
    EXPECT_EQ(rec.lineHi, 11);
}

// A small file read after a large one on the same thread gives exactly the tables it gives on
// a thread that loaded nothing before: nothing of the earlier load stays behind.
TEST(SymFile, LoadAfterALargerLoadGivesTheSameTables)
{
    const auto object = [](int functions) {
        OmfBuilder b;
        b.header("prog").scope(0, "PROG");
        for (int f = 0; f < functions; ++f) {
            const std::string fn = "fn" + std::to_string(functions - f);
            OmfBuilder::Payload pub = P().u8(1);
            sym12(pub, 0, unsigned(0x100 + 8 * f), fn);
            b.record(0x12, pub);
            b.scope(2, fn);
            OmfBuilder::Payload loc = P().u8(0);
            sym12(loc, 2, unsigned(f % 100), "i");
            sym12(loc, 2, unsigned(f % 50), "Total" + std::to_string(f % 7));
            b.record(0x12, loc);
            b.record(0x12, P().u8(3).u8(0).u16(unsigned(0x100 + 8 * f)).u16(unsigned(f + 1))
                               .u8(0).u16(unsigned(0x104 + 8 * f)).u16(unsigned(f + 2)));
            b.scope(5, fn);
        }
        b.scope(3, "PROG").end("prog");
        return b.bytes();
    };
    struct Loaded
    {
        std::vector<OmfSymbolRecord> symbols;
        std::vector<OmfLineRecord> lines;
        std::vector<std::uint32_t> nameIndex, foldedIndex, fileIndex, addressIndex;
    };
    const auto load = [](const std::string &bytes, Loaded &out) {
        CSymFile sym;
        bool types = false;
        ASSERT_TRUE(sym.loadBytes("p.omf", {bytes.begin(), bytes.end()}, types))
            << sym.lastError();
        const SymbolTables &t = sym.tables();
        t.buildFoldedIndex();
        t.buildFileIndex();
        for (std::size_t i = 0; i < t.symbols.size(); ++i)
            out.symbols.push_back(t.symbol(i));
        for (std::size_t i = 0; i < t.lines.size(); ++i)
            out.lines.push_back(t.line(i));
        out.nameIndex = t.nameIndex;
        out.foldedIndex = t.foldedIndex;
        out.fileIndex = t.fileIndex;
        out.addressIndex = t.addressIndex;
    };
    const std::string large = object(3000), small = object(40);
    Loaded cold, warm, first;
    std::thread([&] { load(small, cold); }).join();
    load(large, first);
    load(small, warm);
    ASSERT_EQ(warm.symbols.size(), cold.symbols.size());
    for (std::size_t i = 0; i < cold.symbols.size(); ++i) {
        const OmfSymbolRecord &a = warm.symbols[i], &b = cold.symbols[i];
        EXPECT_EQ(std::tie(a.name, a.module, a.function, a.address, a.lineLo, a.lineHi),
                  std::tie(b.name, b.module, b.function, b.address, b.lineLo, b.lineHi))
            << i;
    }
    ASSERT_EQ(warm.lines.size(), cold.lines.size());
    for (std::size_t i = 0; i < cold.lines.size(); ++i) {
        const OmfLineRecord &a = warm.lines[i], &b = cold.lines[i];
        EXPECT_EQ(std::tie(a.line, a.address, a.size, a.module, a.function),
                  std::tie(b.line, b.address, b.size, b.module, b.function))
            << i;
    }
    EXPECT_EQ(warm.nameIndex, cold.nameIndex);
    EXPECT_EQ(warm.foldedIndex, cold.foldedIndex);
    EXPECT_EQ(warm.fileIndex, cold.fileIndex);
    EXPECT_EQ(warm.addressIndex, cold.addressIndex);
}

// Every record's checksum is checked, whatever its length: one changed byte anywhere in a
// short or a long content record is found, and the intact record loads.
TEST(SymFile, ChecksumCoversEveryByteOfRecordsOfAnyLength)
{
    for (const std::size_t size : {0u, 1u, 7u, 8u, 9u, 1023u, 1024u, 1031u, 5000u, 65000u}) {
        SCOPED_TRACE(size);
        std::string data(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            data[i] = char(0xFF - i * 7);
        const std::string whole
            = OmfBuilder().header("m").content(0, 0, data).end("m").bytes();
        CSymFile sym;
        bool types = false;
        ASSERT_TRUE(sym.loadBytes("m.omf", {whole.begin(), whole.end()}, types))
            << sym.lastError();
        EXPECT_EQ(sym.GetCodeByteCount(), size);
        const std::size_t first = 8 + 6; // the header record, then type, length, segment, offset
        for (const std::size_t at : {std::size_t(0), size / 2, size ? size - 1 : 0}) {
            if (size == 0)
                break;
            std::string bad = whole;
            bad[first + at] = char(bad[first + at] ^ 0x10);
            EXPECT_FALSE(sym.loadBytes("m.omf", {bad.begin(), bad.end()}, types));
            EXPECT_NE(sym.lastError().find("checksum"), std::string::npos) << sym.lastError();
        }
    }
}

// A file is read into the buffer the last load left, whose size is kept: one read after a
// longer, a shorter or an equal one is read as itself, its damage and its code included.
TEST(SymFile, FileReadAfterAnotherIsReadAsItself)
{
    qm::test::TempDir dir;
    const std::string whole = sampleProgram(0x22), cut = whole.substr(0, whole.size() - 7);
    const std::string longer = OmfBuilder().header("prog").content(0, 0, std::string(300, '\x5A'))
                                   .end("prog").bytes();
    struct Case
    {
        std::string name, bytes;
    };
    const Case cases[] = {{"whole.omf", whole},   {"cut.omf", cut},        {"whole2.omf", whole},
                          {"longer.omf", longer}, {"other.omf", sampleProgram(0x44)},
                          {"cut2.omf", cut}};
    for (const Case &c : cases) {
        const std::string path = dir.write(c.name, c.bytes).string();
        CSymFile fromFile, fromBytes;
        bool types = false;
        const bool read = fromFile.LoadSymbols(path, types);
        EXPECT_EQ(read, fromBytes.loadBytes(path, {c.bytes.begin(), c.bytes.end()}, types))
            << c.name;
        EXPECT_EQ(fromFile.lastError(), fromBytes.lastError()) << c.name;
        const SymbolTables &a = fromFile.tables(), &b = fromBytes.tables();
        ASSERT_EQ(a.code.size(), b.code.size()) << c.name;
        for (std::size_t i = 0; i < a.code.size(); ++i)
            EXPECT_EQ(a.code[i].bytes, b.code[i].bytes) << c.name << " record " << i;
        EXPECT_EQ(a.symbols.size(), b.symbols.size()) << c.name;
    }
}
