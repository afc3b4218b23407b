// The tables' names: one text of bytes, zeros included, whatever their length.
#include "objfiles/name_text.h"
#include "objfiles/sym_file.h"
#include "objfiles/symbol_tables.h"

#include "tests/support/omf_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace qm::objfiles;
using qm::test::OmfBuilder;

namespace {

// Bytes 1, 2, 3, ... with zeros among them: names are bytes, not C strings.
std::string bytesOf(std::size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = char(i % 7 == 3 ? 0 : (seed + i * 13) % 251 + 1);
    return s;
}

} // namespace

// Names of every length up to well past a short name's, added as own names and as shared ones
// while the text grows: each reads back exactly, in the tables and in their copies.
TEST(TableText, NamesKeepExactlyTheirBytesAtEveryLength)
{
    SymbolTables t;
    std::vector<std::string> names;
    std::vector<NameRef> own;
    std::vector<std::uint32_t> shared;
    {
        TableBuilder b(t);
        for (std::size_t n = 0; n <= 70; ++n) {
            names.push_back(bytesOf(n, unsigned(n)));
            own.push_back(b.append(names.back()));
            shared.push_back(b.intern(names.back()));
        }
        EXPECT_EQ(b.intern(names[40]), shared[40]) << "a repeated name is stored once";
    }
    const SymbolTables copy = t;
    SymbolTables moved = SymbolTables(t);
    for (std::size_t n = 0; n < names.size(); ++n) {
        for (const SymbolTables *tables : {&std::as_const(t), &copy, &std::as_const(moved)}) {
            ASSERT_EQ(tables->name(own[n]), names[n]) << n;
            ASSERT_EQ(tables->name(shared[n]), names[n]) << n;
        }
    }
}

// A symbol record whose names hold zero bytes and run from one byte to sixty: every symbol
// keeps its name's bytes, and each is found by it.
TEST(TableText, LoadedNamesWithZeroBytesAreFoundByTheirBytes)
{
    OmfBuilder::Payload items = OmfBuilder::P().u8(0);
    std::vector<std::string> names;
    for (std::size_t n = 1; n <= 60; ++n) {
        names.push_back(bytesOf(n, unsigned(n) + 100));
        items.u8(0).u8(2).u16(unsigned(n)).u8(0).name(names.back());
    }
    OmfBuilder b;
    b.header("m").scope(0, "M").record(0x12, items).scope(3, "M").end("m");
    CSymFile sym;
    bool types = false;
    const std::string &s = b.bytes();
    ASSERT_TRUE(sym.loadBytes("names.omf", {s.begin(), s.end()}, types)) << sym.lastError();
    ASSERT_EQ(sym.tables().symbols.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(sym.tables().name(sym.tables().symbols[i].name), names[i]) << i;
        std::int32_t address = -1;
        EXPECT_TRUE(sym.FindSymbolAddress(names[i], address)) << i;
        EXPECT_EQ(address, std::int32_t(i + 1)) << i;
    }
}

// Every length through the short-copy sizes and past the chunk, appended by both roads, from a
// block whose readable end lies right after the name or well past it: the text holds exactly
// the bytes appended, and nothing past a name shows.
TEST(NameText, AppendsKeepExactlyTheBytesOfEveryLength)
{
    for (int from = 0; from < 2; ++from) {
        SCOPED_TRACE(from ? "appendFrom" : "append");
        NameText text;
        std::string expected;
        for (std::size_t n = 0; n <= 2 * NameText::kChunk + 3; ++n) {
            for (std::size_t after : {std::size_t(0), std::size_t(NameText::kChunk)}) {
                const std::string block = bytesOf(n + after, unsigned(n));
                if (from)
                    text.appendFrom(block.data(), n, block.data() + block.size());
                else
                    text.append(block.data(), n);
                expected.append(block.data(), n);
                ASSERT_EQ(std::string_view(text), expected) << "length " << n;
            }
        }
        NameText copy(text);
        NameText assigned;
        assigned = copy;
        NameText moved(std::move(copy));
        EXPECT_EQ(std::string_view(assigned), expected);
        EXPECT_EQ(std::string_view(moved), expected);
        text.clear();
        EXPECT_TRUE(text.empty());
        EXPECT_GE(text.capacity(), expected.size());
    }
}

// A name taken from the text itself survives the growth that moves the text.
TEST(NameText, AppendOfItsOwnBytesSurvivesGrowth)
{
    NameText text;
    text.append(bytesOf(40, 5));
    std::string expected(text);
    for (int i = 0; i < 12; ++i) {
        const std::size_t size = text.size();
        text.append(text.data() + size / 3, size / 2);
        expected += expected.substr(size / 3, size / 2);
        ASSERT_EQ(std::string_view(text), expected);
    }
}
