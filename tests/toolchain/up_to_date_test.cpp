/*
 * Checks when an object file counts as out of date, how the dependencies recorded in a Keil object
 * are walked, and how the main module is found and moved to the front of a list. The tests work on
 * real files in a temporary folder and set file ages by hand, since files written in quick
 * succession could carry equal times. ObjectBuilder assembles the object bytes, so sound and
 * broken records come from the same code.
 */
#include "toolchain/up_to_date.h"

#include "toolchain/build_road.h"
#include "toolchain/tool_defaults.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qm::toolchain;
namespace fs = std::filesystem;

namespace {

// Ages are relative to now, so a larger number means an older file; only the gap between two files
// matters to the tests.
void setAge(const fs::path &file, int secondsAgo)
{
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// Builds Keil object records: type, 16-bit little-endian length, body.
struct ObjectBuilder
{
    std::string bytes;
    std::string body;

    // Adds one entry to the pending body: the kind, five zero bytes unless the kind is 0xFF, a
    // one-byte name length and the name. The single length byte limits a name to 255 bytes.
    ObjectBuilder &dependency(unsigned char kind, const std::string &name)
    {
        body += static_cast<char>(kind);
        if (kind != 0xFF)
            body += std::string(5, '\0');
        body += static_cast<char>(name.size());
        body += name;
        return *this;
    }
    // Writes the pending body as a record and empties it, so that calls can be chained for several
    // records. claimedLength changes only the length field, not the bytes that follow; a length of
    // 0x0123 is written as 23 01.
    ObjectBuilder &record(unsigned char type, std::size_t claimedLength = std::string::npos)
    {
        const std::size_t length = claimedLength == std::string::npos ? body.size() : claimedLength;
        bytes += static_cast<char>(type);
        bytes += static_cast<char>(length & 0xFF);
        bytes += static_cast<char>(length >> 8);
        bytes += body;
        body.clear();
        return *this;
    }
};

} // namespace

TEST(UpToDate, TimesDecide)
{
    qm::test::TempDir dir;
    const auto c = dir.write("m.c", "x");
    const auto obj = dir.write("m.obj", "x");
    setAge(c, 100);
    setAge(obj, 50);
    // The result has three values: 1 for not older, 0 for older and -1 when a file is missing.
    EXPECT_EQ(IsNotOlder(c.string(), obj.string()), 1);
    EXPECT_FALSE(IsOutOfDate(kVendorRaisonance, c.string(), ".obj"));
    // Full precision: an object older by a fraction of a second is out of date.
    fs::last_write_time(obj, fs::last_write_time(c) - std::chrono::milliseconds(300));
    EXPECT_EQ(IsNotOlder(c.string(), obj.string()), 0);
    EXPECT_TRUE(IsOutOfDate(kVendorRaisonance, c.string(), ".obj"));
    EXPECT_EQ(IsNotOlder(c.string(), dir.file("none").string()), -1);
    EXPECT_TRUE(IsOutOfDate(kVendorSdcc, c.string(), ".rel")); // missing object
}

TEST(UpToDate, KeilDependencyWalk)
{
    qm::test::TempDir dir;
    const auto header = dir.write("defs.h", "x");
    const auto old = dir.write("old.h", "x");
    setAge(old, 200);
    const std::string h = header.string(), o = old.string();
    const struct
    {
        const char *name;
        std::string bytes;
        bool changed;
    } cases[] = {
        {"newer dependency", ObjectBuilder().dependency(2, o).dependency(2, h).record(0x70).bytes,
         true},
        {"older only", ObjectBuilder().dependency(2, o).record(0x70).bytes, false},
        {"kind 0xFF entry", ObjectBuilder().dependency(0xFF, h).record(0x70).bytes, false},
        {"second record",
         ObjectBuilder().dependency(2, o).record(0x70).dependency(2, h).record(0x70).bytes, true},
        {"other first record", ObjectBuilder().dependency(2, h).record(0x02).bytes, false},
        {"entry past its record", ObjectBuilder().dependency(2, h).record(0x70, 4).bytes, false},
        {"short file", ObjectBuilder().dependency(2, h).record(0x70).bytes.substr(0, 6), false},
        {"empty", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto obj = dir.write("m.obj", c.bytes);
        // At 100 seconds the object lies between old.h at 200 and the fresh defs.h. Writing the
        // file renews its time, so the age is set again for each case.
        setAge(obj, 100);
        EXPECT_EQ(KeilDependencyChanged(obj.string()), c.changed);
    }
    EXPECT_FALSE(KeilDependencyChanged(dir.file("missing.obj").string()));
}

TEST(MainModule, MarkerFoundAcrossBlocksAndMovedFirst)
{
    qm::test::TempDir dir;
    dir.write("a.adb", std::string(200, 'x'));
    // The marker takes bytes 61 to 66, so a search that looked at 64-byte blocks one by one would
    // miss it.
    dir.write("b.adb", std::string(61, 'x') + "$main$" + std::string(10, 'y')); // spans 64
    dir.write("c.adb", "$main$");
    // Only .adb files exist here, so the marker must be looked up beside the named .rel file,
    // under the same base name.
    EXPECT_FALSE(HasMainModuleMarker(dir.file("a.rel").string()));
    EXPECT_TRUE(HasMainModuleMarker(dir.file("b.rel").string()));
    EXPECT_FALSE(HasMainModuleMarker(dir.file("none.rel").string()));

    // Both b and c hold the marker; the earlier one is moved.
    std::vector<std::string> list
        = {dir.file("a.rel").string(), dir.file("b.rel").string(), dir.file("c.rel").string()};
    EXPECT_TRUE(MoveMainModuleFirst(list));
    EXPECT_EQ(list.front(), dir.file("b.rel").string());
    EXPECT_EQ(list.size(), 3u);
    EXPECT_FALSE(MoveMainModuleFirst(list)); // already first
}
