/*
 * Runs the object file readers on damaged input. The first test takes prepared bad files and
 * expects exactly one message for each, with the partly filled tables still usable. The second
 * mutates good and bad files at random and sends the same bytes through the symbol reader, the
 * browse reader and the disassembler, where surviving is the whole test.
 */
#include "objfiles/browse_info.h"
#include "objfiles/disassembly.h"
#include "objfiles/sym_file.h"

#include "tests/support/omf_builder.h"
#include "platform/log.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

using namespace qm::objfiles;

namespace {

// Also holds some of the seeds for the mutation test, so removing a sample can affect both.
const std::filesystem::path kBad = std::filesystem::path(QM_FIXTURES_DIR) / "objfiles" / "bad";

std::vector<std::uint8_t> bytesOf(const std::filesystem::path &path)
{
    const std::string s = qm::test::readFile(path);
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

} // namespace

TEST(BadObjectFiles, EveryDamagedFileGivesAMessage)
{
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(kBad)) {
        if (entry.path().extension() != ".omf")
            continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        std::vector<std::string> texts;
        ObjectContext ctx;
        // The callback collects the messages by reference, so `texts` is declared before the
        // reader that uses it.
        ctx.message = [&](const std::string &text, const std::string &) { texts.push_back(text); };
        CSymFile sym(ctx);
        bool types = false;
        EXPECT_FALSE(sym.LoadSymbols(entry.path().string(), types));
        // Exactly one: damage must not pass in silence, nor set off a chain of follow-up messages.
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(entry.path().string()), std::string::npos) << texts[0];
        // The partial tables still answer lookups safely.
        OmfSymbolRecord rec;
        std::size_t index = 0;
        // Nothing in the body changes `index`, so the call itself has to advance it for the loop
        // to end.
        while (sym.GetSymbolByIndex(index, rec)) {
            std::size_t nodes = countTypeNodes(rec.type);
            // Types may refer to each other in a loop or nest deeply; the bound shows that
            // expanding them stops.
            EXPECT_LT(nodes, 100u);
        }
        CBrowseInfo browse;
        // The browse reader succeeds on the same files, because it fails only when a file cannot
        // be read, not when records are missing.
        EXPECT_TRUE(browse.Load(entry.path().string()));
    }
    EXPECT_GE(files, 12);
}

// Mutates good object files (flipped bytes, cut tails, repeated slices) and runs every reader
// on the result. A crash or a sanitizer report fails the run; the loop is time-bounded.
TEST(BadObjectFiles, MutatedFilesNeverCrashTheReaders)
{
    // Includes files that are already damaged, so that mutations start close to the difficult
    // paths.
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const char *name : {"blink.omf", "ticker.omf", "bad/type_loop.omf",
                             "bad/ext_struct_runaway.omf", "bad/deep_inline_type.omf"})
        seeds.push_back(bytesOf(std::filesystem::path(QM_FIXTURES_DIR) / "objfiles" / name));
    // An extended file with scopes, lines, symbols and types, so mutations reach its reader.
    {
        using qm::test::OmfBuilder;
        OmfBuilder b;
        b.record(0xC8, OmfBuilder::P().u8(0)).record(0x9C, OmfBuilder::P());
        b.record(0x82, OmfBuilder::P().u16(2).name("DATA"));
        b.record(0x9A, OmfBuilder::P().u16(1).u8(0).name("m.c").name("").u32(0));
        b.record(0x98, OmfBuilder::P().u8(0x25).u8(0).u32(4).u16(0x40).name("s"));
        b.record(0x98, OmfBuilder::P().u8(0x20).addr(0).u16(0).u16(4).u16(0).name("a"));
        b.record(0x98, OmfBuilder::P().u8(0x20).addr(2).u16(0).u16(4).u16(0).name("b"));
        b.record(0x98, OmfBuilder::P().u8(0x22).u8(16).u8(0).u16(0).u16(1).u16(0).u16(128));
        b.record(0x8E, OmfBuilder::P().u16(1).u16(0).u16(0).addr(0x10100).name("f"));
        b.record(0x92, OmfBuilder::P().u16(1).u16(0).u16(3).addr(0x10100).u16(0xFFFF)
                           .addr(0x10104).u32(4));
        b.record(0x8C, OmfBuilder::P().u16(0).addr(0x30).u16(128).u16(131).name("v"));
        b.record(0x90, OmfBuilder::P().addr(8));
        b.record(0x94, OmfBuilder::P().u16(0).u16(0).u8(2).addr(0x10100).raw("\x22\x22"));
        b.record(0xC6, OmfBuilder::P());
        // The bytes are copied, as the builder ends with this block.
        seeds.emplace_back(b.bytes().begin(), b.bytes().end());
    }
    // The generator's sequence is fixed by the standard and used without a distribution, so a seed
    // gives the same edits with each library.
    std::mt19937 rng(12345);
    const qm::log::Level level = qm::log::level();
    // The level is global to the process. Nothing between here and the restoring call may return
    // early, or later tests would run with warnings switched off.
    qm::log::setLevel(qm::log::Level::Error); // thousands of damage warnings are expected
    CDisassembly dis;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int runs = 0;
    // Ends at whichever comes first, three seconds or 20000 runs.
    while (std::chrono::steady_clock::now() < deadline && runs < 20000) {
        std::vector<std::uint8_t> bytes = seeds[rng() % seeds.size()];
        const int edits = 1 + int(rng() % 8);
        // Truncation at position 0 empties the buffer, and the next modulo would divide by zero.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const std::size_t at = rng() % bytes.size();
            switch (rng() % 4) {
            case 0: bytes[at] = std::uint8_t(rng()); break;
            case 1: bytes.resize(at); break;
            // Flips a single bit, which keeps a length or index near its old value.
            case 2: bytes[at] ^= std::uint8_t(1u << (rng() % 8)); break;
            default: {
                const std::size_t n = std::min<std::size_t>(rng() % 16, bytes.size() - at);
                bytes.insert(bytes.begin() + long(at), bytes.begin() + long(at),
                             bytes.begin() + long(at + n));
                break;
            }
            }
        }
        // A new reader for each run, so no table survives from the previous input.
        CSymFile sym;
        bool types = false;
        (void)sym.loadBytes("mutated.omf", bytes, types);
        OmfSymbolRecord rec;
        std::string file;
        // The lookups run whether or not loading succeeded, to cover half-filled tables.
        sym.FindSymbol("main", rec);
        sym.FindSourceLine(0x100, file);
        CBrowseInfo browse;
        browse.Parse(bytes.data(), bytes.size());
        std::vector<DisassemblyLine> lines;
        // Treats the whole object file as code, which gives the disassembler arbitrary bytes and
        // instructions cut off at the end.
        dis.DisassembleBlock(lines, 0, bytes.data(), bytes.size(), bytes.size());
        ++runs;
    }
    qm::log::setLevel(level);
    // Guards against a loop so slow that it tested next to nothing.
    EXPECT_GT(runs, 100);
}
