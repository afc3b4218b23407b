/*
 * Feeds raw trace bytes to the trace model and checks the two-column listing and the address found
 * at a text position. Bank mode, derivative and record count are set before the layout, and
 * ShowTraceBuffer then fills the cells. The buffer runs from oldest to newest while the listing
 * starts with the newest, and a record of all ones counts as empty.
 */
#include "views/model/trace_rec_model.h"

#include <gtest/gtest.h>

#include <array>

using namespace qm::views;

namespace {

struct Trace
{
    // The default of 6 records gives three lines, so the tests that use it place three records in
    // the buffer, the third of which lands on line [00].
    explicit Trace(int records = 6, bool banked = false, char derivative = 0)
    {
        m.SetBanked(banked);
        m.SetDerivative(std::uint8_t(derivative));
        m.SetRecordCount(records);
        m.OnInitialUpdate();
        m.Relayout();
    }
    std::string line(int n) const
    {
        const std::string &d = m.display();
        std::size_t from = 0;
        for (int i = 0; i < n; ++i)
            from = d.find('\n', from) + 1;
        return d.substr(from, d.find('\n', from) - from);
    }
    std::string cells(const TraceEntry &e) const
    {
        // Takes the last four characters of the field, which leaves out a bank prefix such as
        // "B3:".
        return m.display().substr(std::size_t(e.field.textEnd - 4), 4);
    }
    TracRecModel m;
};

// Plain records: little-endian words, the newest last in the buffer.
std::array<std::uint8_t, 192> plainBuffer(std::initializer_list<std::uint16_t> oldestFirst)
{
    std::array<std::uint8_t, 192> raw;
    // Words not listed stay 0xFFFF and so read as empty.
    raw.fill(0xFF);
    std::size_t i = 0;
    for (std::uint16_t v : oldestFirst) {
        raw[i++] = std::uint8_t(v);
        raw[i++] = std::uint8_t(v >> 8);
    }
    return raw;
}

TEST(TracRecModel, ConfigurationChoosesTheColumns)
{
    const auto raw = plainBuffer({0x0100, 0x0200, 0x0300});
    // With one branch flag each line takes one record, so [00] shows the third word, 0x0300. With
    // both flags a line takes two, the older as source and the newer as destination: 0x0200 and
    // 0x0300 pair up, and 0x0100 is left as a destination with a blank source. Without a branch
    // flag both columns stay blank.
    const struct
    {
        std::uint8_t configuration;
        const char *line1;
        const char *line2;
    } cases[] = {
        {trace::kBranchDestination, "[00]            [00] 0300", "[01]            [01] 0200"},
        {trace::kBranchSource, "[00] 0300       [00]     ", "[01] 0200       [01]     "},
        {trace::kBranchSource | trace::kBranchDestination, "[00] 0200       [00] 0300",
         "[01]            [01] 0100"},
        {trace::kCompression, "[00]            [00]     ", "[01]            [01]     "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.configuration);
        Trace t(6);
        t.m.ShowTraceBuffer(raw, c.configuration);
        EXPECT_EQ(t.line(0), "SOURCE        DESTINATION");
        EXPECT_EQ(t.line(1), c.line1);
        EXPECT_EQ(t.line(2), c.line2);
    }
}

TEST(TracRecModel, EmptyValuesShowNothingAndOpenNothing)
{
    Trace t(6);
    t.m.ShowTraceBuffer(plainBuffer({0x1234, 0xFFFF, 0x0042}), trace::kBranchDestination);
    EXPECT_TRUE(t.m.destination(0).valid);
    EXPECT_FALSE(t.m.destination(1).valid);
    EXPECT_EQ(t.cells(t.m.destination(1)), "    ");
    // Two back from textEnd falls inside the four digits.
    EXPECT_EQ(t.m.AddressAt(t.m.destination(0).field.textEnd - 2), 0x0042u);
    EXPECT_EQ(t.m.AddressAt(t.m.destination(1).field.textEnd - 2), std::nullopt);
    // Only destinations were configured: a click on the source column finds the destination.
    EXPECT_EQ(t.m.AddressAt(t.m.destination(2).field.textEnd - 20), 0x1234u);
}

TEST(TracRecModel, RecordCountGivesLinesWithinTheWindow)
{
    // Lines are half the record count, rounded up and held between 0 and 64: 123 gives 62, while
    // 255 would give 128 and is cut to 64.
    const struct
    {
        int records;
        int lines;
    } cases[] = {{123, 62}, {128, 64}, {200, 64}, {255, 64}, {0, 0}, {1, 1}, {-5, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.records);
        Trace t(c.records);
        EXPECT_EQ(t.m.lineCount(), c.lines);
        // Sound: at most 64 lines and no read past the buffer. Faulty: lines past the array.
        std::array<std::uint8_t, 192> raw{};
        t.m.ShowTraceBuffer(raw, trace::kBranchSource | trace::kBranchDestination);
        // The heading adds one newline to those of the records.
        EXPECT_EQ(std::count(t.m.display().begin(), t.m.display().end(), '\n'), c.lines + 1);
    }
    Trace shortRaw(123);
    const std::array<std::uint8_t, 3> three{0x34, 0x12, 0x00};
    // With 62 lines the newest record is word 61, at byte 122, far past these three bytes.
    shortRaw.m.ShowTraceBuffer(three, trace::kBranchSource);
    EXPECT_FALSE(shortRaw.m.source(0).valid) << "bytes past a short buffer read as empty";
}

TEST(TracRecModel, BankedRecordsCarryTheirBank)
{
    Trace t(6, true, 'H');
    std::array<std::uint8_t, 192> raw;
    raw.fill(0xFF);
    // Three 24-bit records, oldest first: 0x00123, an empty 0x1FFFF, 0x18123.
    const std::uint8_t records[] = {0x23, 0x01, 0x00, 0xFF, 0xFF, 0x01, 0x23, 0x81, 0x01};
    std::copy(std::begin(records), std::end(records), raw.begin());
    t.m.ShowTraceBuffer(raw, trace::kBranchSource);
    // The bank is the address shifted right by 15, so 0x18123 gives 3, while the digits keep the
    // low 16 bits. AddressAt returns the whole 0x18123.
    EXPECT_EQ(t.line(1).substr(0, 12), "[00] B3:8123");
    EXPECT_EQ(t.line(3).substr(0, 12), "[02] B0:0123");
    EXPECT_FALSE(t.m.source(1).valid);
    EXPECT_EQ(t.m.AddressAt(t.m.source(0).field.textEnd - 1), 0x18123u);
    EXPECT_EQ(t.m.AddressAt(t.m.source(2).field.textEnd - 1), 0x0123u);

    Trace other(6, true, 'a'); // banked, but a derivative without bank decoding
    other.m.ShowTraceBuffer(raw, trace::kBranchSource);
    EXPECT_EQ(other.cells(other.m.source(0)), "0000");
}

TEST(TracRecModel, TakesNoKeysOrTyping)
{
    Trace t(6);
    t.m.ShowTraceBuffer(plainBuffer({0x1234}), trace::kBranchSource);
    const std::string before = t.m.display();
    t.m.setCaret(t.m.source(0).field.textEnd - 4);
    // The key is reported as handled, yet the text must stay as it was.
    EXPECT_TRUE(t.m.OnKeyDown(MaskKey::Delete, false));
    t.m.OnChar('5');
    EXPECT_EQ(t.m.display(), before);
}

} // namespace
