/*
 * Covers the external register window from definition file to bus traffic. A parsed definition
 * holds a base address, registers by name and a script; loading it into the view runs the script
 * against a fake bus, and the rows appear when the script reaches ReadData. Refresh and editValue
 * go through the script again, so an edit is written at ReadData, between the steps of PreRead and
 * PostRead. The fake bus keeps register contents, a log of accesses and a hook on reads, and tests
 * clear the log after loading to see only the traffic of the step they check.
 */
#include "views/model/ext_reg_file.h"
#include "views/model/ext_reg_view.h"

#include "tests/views_model/fake_ext_reg_bus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace qm::views;
using Kind = FakeExtRegBus::Kind;

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(QM_FIXTURES_DIR) / "views"
                                        / "ext_regs";

// Binary mode matters: text mode may translate line ends on some platforms, and the fixtures
// differ in exactly those. A file that cannot be opened gives an empty string.
std::string fileBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The name is handed on as well because the parser puts it at the front of each problem it
// reports.
ExtRegDefinition fixture(const std::string &name)
{
    return parseExtRegDefinition(fileBytes(kFixtures / name), name);
}

// Keeps the view's own row order, so callers can compare sorting as well as content.
std::vector<std::string> labels(const ExtRegView &view)
{
    std::vector<std::string> out;
    for (const ExtRegRow &row : view.rows())
        out.push_back(row.label());
    return out;
}

} // namespace

TEST(ExtRegFile, ReadsTheFixtureFiles)
{
    using Registers = std::map<std::string, std::uint32_t>;
    struct Case
    {
        const char *file;
        // Full addresses, with the base already added: offset 0x11 on base 0x2000 is expected as
        // 0x2011. Without a base line the offset stands alone.
        Registers registers;
        std::uint32_t base;
        int access, indirect;
        std::size_t scriptLines;
    };
    const Case cases[] = {
        {"rxcn_crlf.ini", {{"RXCN", 0x2011}}, 0x2000, 0, 0, 3},
        // The TAB label, the first of two RXCN lines, an offset without 0x, a blank after TAB.
        {"labels_lf.ini",
         {{"TXCN", 0x2004}, {"RXCN", 0x2011}, {"MACADR", 0x204A}, {"TXBUF", 0x207B}}, 0x2000,
         0, 0, 3},
        // A lone CR ends a line and the reading goes on.
        {"lone_cr.ini", {{"FLSTA", 0x207B}, {"FLKEY", 0x2067}}, 0x2000, 0, 0, 3},
        {"base_upper.ini", {{"R", 0x2010}}, 0x2000, 0, 0, 2},
        {"base_plain.ini", {{"R", 0x2010}}, 0x2000, 0, 0, 2},
        {"base_blank.ini", {{"R", 0x2010}}, 0x2000, 0, 0, 2},
        {"base_none.ini", {{"R", 0x0010}}, 0, 0, 0, 2},
        {"no_readdata.ini", {{"RXCN", 0x2011}}, 0x2000, 0, 0, 2},
        {"mac16.ini", {{"MACCN", 0x2000}, {"MACCF", 0x2001}, {"MACIPG", 0x2002}}, 0x2000, 1, 1,
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const ExtRegDefinition def = fixture(c.file);
        EXPECT_EQ(def.registers, c.registers);
        EXPECT_EQ(def.baseAddress, c.base);
        EXPECT_EQ(def.accessFlag, c.access);
        EXPECT_EQ(def.indirectNumber, c.indirect);
        EXPECT_EQ(def.script.size(), c.scriptLines);
        // Stops this test before front() is called on an empty script.
        ASSERT_FALSE(def.script.empty());
        EXPECT_EQ(def.script.front(), "PreRead");
        // A missing ReadData is reported as a problem, but the registers and the rest of the
        // script are still taken.
        EXPECT_EQ(def.problems.size(), std::string(c.file) == "no_readdata.ini" ? 1u : 0u);
    }
    EXPECT_EQ(fixture("no_readdata.ini").problems.front(),
              "no_readdata.ini: the script has no ReadData line, so no register is shown");
}

TEST(ExtRegFile, NamesTheLinesItCannotTake)
{
    // Tests the upper edge of the 16-bit address space: 0xFFF0 + 0x0F = 0xFFFF is the last address
    // that fits, and one more gives 0x10000. The register that does not fit is left out and named
    // with its line, while the others stay.
    const ExtRegDefinition def = parseExtRegDefinition(
        "BaseAddr=0xFFF0\nLAST 0x0F\nPAST 0x10\nPreRead\nReadData\n", "FullExtRegs.ini");
    EXPECT_EQ(def.registers, (std::map<std::string, std::uint32_t>{{"LAST", 0xFFFF}}));
    ASSERT_EQ(def.problems.size(), 1u);
    EXPECT_EQ(def.problems[0],
              "FullExtRegs.ini line 3: the register PAST at 0x10000 lies outside external data");
}

TEST(ExtRegFile, ScriptNumbersAndLines)
{
    // Blanks inside a number are dropped, so " 1 2 " is 12. Decimal text stops at the first
    // character that is no digit and sticks at 0xFFFFFFFF instead of wrapping round. An x marks
    // hexadecimal even without the leading zero.
    const std::pair<const char *, std::uint32_t> numbers[] = {
        {"0x10", 0x10}, {"10", 10},        {"X1f", 0x1F}, {" 1 2 ", 12},
        {"", 0},        {"0x123456789", 0x1234567}, // at most seven digits after the x
        {"99999999999", 0xFFFFFFFF},       {"12ab", 12},
    };
    for (const auto &[text, value] : numbers) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseScriptNumber(text), value);
    }
    // Arguments may mix hexadecimal and decimal and have blanks around them. A command without
    // parentheses is valid and has no arguments.
    const ScriptLine line = splitScriptLine("SetSFR( 0xA3 , 20, 0x0F )");
    EXPECT_EQ(line.command, "SetSFR");
    EXPECT_EQ(line.arguments, (std::vector<std::uint32_t>{0xA3, 20, 0x0F}));
    EXPECT_EQ(splitScriptLine("ReadData").command, "ReadData");
    EXPECT_TRUE(splitScriptLine("ReadData").arguments.empty());
}

TEST(ExtRegView, ShowsRowsWithValueAndOffset)
{
    FakeExtRegBus bus;
    // The byte is set before load, since loading already runs the script and reads the row's
    // value.
    bus.xdata[0x2011] = 0x5A;
    ExtRegView view;
    view.setBus(&bus);
    view.load(fixture("rxcn_crlf.ini"));
    ASSERT_EQ(view.rows().size(), 1u);
    EXPECT_EQ(view.rows()[0].label(), "RXCN");
    EXPECT_EQ(view.rows()[0].value, "0x5a");
    // The offset column shows the address less the base: 0x2011 - 0x2000.
    EXPECT_EQ(view.rows()[0].offset, "0x11");
    const WatchSymbol &record = view.rows()[0].record;
    EXPECT_EQ(record.memoryClass(), 1);
    EXPECT_EQ(record.address, 0x2011);
    EXPECT_EQ(record.typeCode, 3);
    EXPECT_EQ(record.sfrPage, 0);

    bus.xdata[0x2011] = 7;
    // Radix 1 is decimal. A one-byte value is padded to two digits, so 7 reads "07".
    view.SetRadix(1);
    view.Refresh();
    EXPECT_EQ(view.rows()[0].value, "07");
}

TEST(ExtRegView, RowsComeInDescendingLabelOrder)
{
    FakeExtRegBus bus;
    ExtRegView view;
    view.setBus(&bus);
    view.load(fixture("labels_lf.ini"));
    // Descending by name: TXCN comes before TXBUF because C sorts after B in the third place.
    EXPECT_EQ(labels(view), (std::vector<std::string>{"TXCN", "TXBUF", "RXCN", "MACADR"}));
    // A second ReadData re-reads the rows instead of adding them again.
    view.load(parseExtRegDefinition("B 1\nA 2\nPreRead\nReadData\nReadData\n", "t.ini"));
    // Loading also replaces the earlier definition; none of its four rows is left.
    EXPECT_EQ(labels(view), (std::vector<std::string>{"B", "A"}));
}

TEST(ExtRegView, NoReadDataShowsNoRows)
{
    FakeExtRegBus bus;
    ExtRegView view;
    view.setBus(&bus);
    view.load(fixture("no_readdata.ini"));
    // The view counts as loaded once it has a definition, whether or not its script yields rows.
    EXPECT_TRUE(view.loaded());
    EXPECT_TRUE(view.rows().empty());
}

TEST(ExtRegView, RefreshBeforeLoadingTouchesNothing)
{
    FakeExtRegBus bus;
    ExtRegView view;
    view.setBus(&bus);
    view.Refresh();
    EXPECT_TRUE(bus.log.empty());
    view.load(fixture("rxcn_crlf.ini"));
    view.ClearRegisters();
    // Loading has filled the log, so it is emptied to show that a refresh after ClearRegisters
    // makes no access of its own.
    bus.log.clear();
    view.Refresh();
    EXPECT_TRUE(bus.log.empty());
    EXPECT_TRUE(view.rows().empty());
}

// Sound: a value that cannot be read shows "??"; faulty: whatever the buffer held (or, for a
// 16-bit register, its register number) looks like the register's value.
TEST(ExtRegView, FailedReadShowsUnknown)
{
    FakeExtRegBus bus;
    bus.failReads = {0x2011};
    ExtRegView direct;
    direct.setBus(&bus);
    direct.load(fixture("rxcn_crlf.ini"));
    EXPECT_EQ(direct.rows()[0].value, "??");

    // Each address breaks a different step of the indirect read: the index register at 0x200A, the
    // access at 0x200D that fetches the value, and the value byte at 0x200B. A failure in one of
    // them must mark all three rows.
    for (std::uint32_t failing : {0x200Au, 0x200Du, 0x200Bu}) {
        SCOPED_TRACE(failing);
        FakeExtRegBus mac;
        mac.failReads = {failing};
        ExtRegView view;
        view.setBus(&mac);
        view.load(fixture("mac16.ini"));
        ASSERT_EQ(view.rows().size(), 3u);
        for (const ExtRegRow &row : view.rows())
            EXPECT_EQ(row.value, "??");
    }
    // Without a bus the rows are still built, so the names stay visible while the value is
    // unknown.
    ExtRegView unbound;
    unbound.load(fixture("rxcn_crlf.ini"));
    EXPECT_EQ(unbound.rows()[0].value, "??");
}

TEST(ExtRegView, ReadsSixteenBitRegistersThroughTheIndex)
{
    FakeExtRegBus bus;
    // Three different values, so that a register restored from the wrong place, or not at all,
    // shows up at the end.
    bus.xdata[0x200A] = 0x55; // the program's index, value bytes
    bus.xdata[0x200B] = 0x66;
    bus.xdata[0x200C] = 0x77;
    // The controller puts the selected register's value behind the data pair.
    bus.onRead = [](FakeExtRegBus &b, std::uint32_t address) {
        // Reading 0x200D is what makes the value appear. The low byte carries the selected index,
        // so each row proves that its own register was chosen: index 2 gives 0x1232 for MACIPG,
        // index 0 gives 0x1230 for MACCN.
        if (address == 0x200D) {
            b.xdata[0x200B] = 0x12;
            b.xdata[0x200C] = std::uint8_t(0x30 + b.xdata[0x200A]);
        }
    };
    ExtRegView view;
    view.setBus(&bus);
    view.load(fixture("mac16.ini"));
    EXPECT_EQ(labels(view), (std::vector<std::string>{"MACIPG", "MACCN", "MACCF"}));
    EXPECT_EQ(view.rows()[0].value, "0x1232");
    EXPECT_EQ(view.rows()[1].value, "0x1230");
    EXPECT_EQ(view.rows()[1].offset, "0x00");
    // Index and value registers are given back.
    EXPECT_EQ(bus.xdata[0x200A], 0x55);
    EXPECT_EQ(bus.xdata[0x200B], 0x66);
    EXPECT_EQ(bus.xdata[0x200C], 0x77);
    view.SetRadix(1);
    view.Refresh();
    // MACCF has index 1, so its value is 0x1231, which is 4657 in decimal.
    EXPECT_EQ(view.rows()[2].value, "4657");
}

// Sound: the value goes to the target once, at ReadData, with the bus timing still slowed;
// faulty: a second write after PostRead, at the program's timing.
TEST(ExtRegView, SixteenBitEditIsWrittenOnce)
{
    FakeExtRegBus bus;
    bus.xdata[0x200A] = 0x55;
    bus.xdata[0x200B] = 0x66;
    bus.xdata[0x200C] = 0x77;
    // The program's own SFR values, keyed by address and page. PostRead has to bring back exactly
    // these two.
    bus.sfrs[{0xA3, 0}] = 0x01;
    bus.sfrs[{0xA1, 0}] = 0x02;
    ExtRegView view;
    view.setBus(&bus);
    view.load(fixture("mac16.ini"));
    bus.log.clear();
    ASSERT_EQ(view.rows()[1].label(), "MACCN");
    ASSERT_TRUE(view.editValue(1, "0x1234"));
    using A = FakeExtRegBus::Access;
    // Each access writes two neighbouring bytes, so changing one register also sends the byte
    // after it. The first line selects index 0 and carries 0x66 along, the second sends the value
    // high byte first, and the third repeats the low byte with 0x01 for 0x200D. The last two put
    // back the index and both value bytes.
    EXPECT_EQ(bus.xdataWrites(), (std::vector<A>{
                                     {Kind::WriteX, 0x200A, {0x00, 0x66}},
                                     {Kind::WriteX, 0x200B, {0x12, 0x34}},
                                     {Kind::WriteX, 0x200C, {0x34, 0x01}},
                                     {Kind::WriteX, 0x200A, {0x55, 0x66}},
                                     {Kind::WriteX, 0x200B, {0x66, 0x77}},
                                 }));
    // PreRead slowed the bus before the write, PostRead gave it back after.
    std::vector<A> sfrWrites;
    for (const A &a : bus.log) {
        if (a.kind == Kind::WriteSfr)
            sfrWrites.push_back(a);
    }
    // 0x14 and 0xFF are the script's values; 0x01 and 0x02 are those found before it ran.
    EXPECT_EQ(sfrWrites, (std::vector<A>{{Kind::WriteSfr, 0xA3, {0x14}},
                                         {Kind::WriteSfr, 0xA1, {0xFF}},
                                         {Kind::WriteSfr, 0xA3, {0x01}},
                                         {Kind::WriteSfr, 0xA1, {0x02}}}));
}

TEST(ExtRegView, DirectEditWritesThePairOnce)
{
    using A = FakeExtRegBus::Access;
    FakeExtRegBus bus;
    bus.xdata[0x2012] = 0x99;
    ExtRegView view;
    view.setBus(&bus);
    // The script meets ReadData twice on purpose: an edit belongs to the first one, and the second
    // may only read.
    view.load(parseExtRegDefinition(
        "BaseAddr=0x2000\nRXCN 0x11\nPreRead\nReadData\nPostRead\nReadData\n", "t.ini"));
    ASSERT_EQ(view.rows().size(), 1u);
    bus.log.clear();
    EXPECT_TRUE(view.editValue(0, "66"));
    // The text "66" is decimal. The byte at 0x2012 is written along with it and must keep its
    // 0x99.
    EXPECT_EQ(bus.xdataWrites(), (std::vector<A>{{Kind::WriteX, 0x2011, {66, 0x99}}}));
    EXPECT_EQ(bus.xdata[0x2011], 66);
}

// Sound: a value wider than its register is refused and nothing is written; faulty: its
// digits are cut to the register's width, so 0x123 into one byte writes 0x12.
TEST(ExtRegView, ValueTooWideIsRefused)
{
    // The limits are 255 for a one-byte register and 65535 for a 16-bit one. Text without a number
    // and empty text are refused too, rather than taken as 0.
    const std::pair<const char *, const char *> cases[] = {
        {"rxcn_crlf.ini", "0x123"}, {"rxcn_crlf.ini", "256"}, {"rxcn_crlf.ini", "RX"},
        {"mac16.ini", "0x12345"},   {"mac16.ini", "65536"},   {"mac16.ini", ""},
    };
    for (const auto &[file, text] : cases) {
        SCOPED_TRACE(std::string(file) + " " + text);
        FakeExtRegBus bus;
        ExtRegView view;
        view.setBus(&bus);
        view.load(fixture(file));
        bus.log.clear();
        EXPECT_FALSE(view.editValue(0, text));
        // An empty log means more than no write: the text is checked before the script starts, so
        // there are no reads either.
        EXPECT_TRUE(bus.log.empty());
    }
    FakeExtRegBus bus;
    ExtRegView view;
    view.setBus(&bus);
    view.load(fixture("mac16.ini"));
    // The largest value that still fits is accepted, which fixes the limit from the other side.
    EXPECT_TRUE(view.editValue(0, "0xFFFF"));
    EXPECT_FALSE(view.editValue(3, "1")); // no such row
}

TEST(ExtRegView, ScriptCommandsReachTheBus)
{
    using A = FakeExtRegBus::Access;
    FakeExtRegBus bus;
    bus.xdata[0x2020] = 0xF0;
    bus.xdata[0x2021] = 0xAB;
    bus.sfrs[{0xB0, 2}] = 0x80;
    ExtRegView view;
    view.setBus(&bus);
    // At 0x2020 the byte goes through 0x155 cut to 0x55, then 0x5D with bit 3 set, 0x4D with bit 4
    // cleared, and 0. The SFR on page 2 goes from 0x12 to 0x13 and then 0x03. Command names must
    // match exactly: lower case, or a blank before the parenthesis, makes the line unknown, and
    // the script carries on with the next.
    view.load(parseExtRegDefinition("BaseAddr=0x2000\nPreRead\n"
                                    "SetReg(0x20, 0x155)\nSetBit(0x20, 3)\nClrBit(0x20,4)\n"
                                    "ClrReg(0x20)\nSetSFR(0xB0, 0x12, 2)\nSetSFRBit(0xB0,0,2)\n"
                                    "ClrSFRBit(0xB0, 4, 2)\nsetreg(0x20, 1)\nSetReg (0x20,1)\n"
                                    "SetBit(0x20, 8)\nSetSFR(0x7F, 1)\n",
                                    "t.ini"));
    std::vector<A> writes;
    for (const A &a : bus.log) {
        if (a.kind == Kind::WriteX || a.kind == Kind::WriteSfr)
            writes.push_back(a);
    }
    // The next register keeps the byte read; unknown names, bit 8 and non-SFRs do nothing.
    EXPECT_EQ(writes, (std::vector<A>{
                          {Kind::WriteX, 0x2020, {0x55, 0xAB}},
                          {Kind::WriteX, 0x2020, {0x5D, 0xAB}},
                          {Kind::WriteX, 0x2020, {0x4D, 0xAB}},
                          {Kind::WriteX, 0x2020, {0x00, 0xAB}},
                          {Kind::WriteSfr, 0xB0, {0x12}, 2},
                          {Kind::WriteSfr, 0xB0, {0x13}, 2},
                          {Kind::WriteSfr, 0xB0, {0x03}, 2},
                      }));
    // A pair whose neighbour cannot be read is not written at all.
    bus.log.clear();
    // The write needs the neighbour's present value to send it back unchanged. If that read fails,
    // there is nothing correct to put in the second byte.
    bus.failReads = {0x2021};
    view.load(parseExtRegDefinition("BaseAddr=0x2000\nPreRead\nSetReg(0x20, 1)\n", "t.ini"));
    EXPECT_TRUE(bus.xdataWrites().empty());
}

// Sound: the poll ends on its bit or after its bound on the steady clock, with 0x81000011;
// faulty: a bound counted in processor time, or none.
TEST(ExtRegView, PollForBitEndsOnTheBitOrTheBound)
{
    // The register R has the same address as the polled one, so reading its row adds one to the
    // same counter. The SetReg after the poll shows whether the script went on.
    const char *script = "BaseAddr=0x2000\nR 0x7B\nPreRead\nReadRegUntilBitSet(0x7B, 1)\n"
                         "SetReg(0x10, 1)\nReadData\n";
    FakeExtRegBus bus;
    bus.xdata[0x207B] = 0;
    bus.onRead = [](FakeExtRegBus &b, std::uint32_t address) {
        // Bit 1 is mask 0x02. It comes up only while polling is under way, so a view that looked
        // once would miss it.
        if (address == 0x207B && b.readCount[address] == 2)
            b.xdata[0x207B] = 0x02;
    };
    ExtRegView view;
    view.setBus(&bus);
    view.load(parseExtRegDefinition(script, "t.ini"));
    EXPECT_EQ(view.lastPollStatus(), 0);
    EXPECT_EQ(bus.readCount[0x207B], 4); // three polls, then the row's read

    FakeExtRegBus stuck;
    // 0xFD has every bit set except bit 1, so a poll that tested for any non-zero value would end
    // at once.
    stuck.xdata[0x207B] = 0xFD;
    ExtRegView slow;
    slow.setBus(&stuck);
    // A short bound keeps the test quick; the elapsed time is then checked against the same 30 ms.
    slow.setPollBound(std::chrono::milliseconds(30));
    const auto start = std::chrono::steady_clock::now();
    slow.load(parseExtRegDefinition(script, "t.ini"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(slow.lastPollStatus(), qm::adapter::status::NoResponse);
    // The script goes on after the time-out.
    EXPECT_EQ(stuck.xdataWrites().size(), 1u);
    EXPECT_EQ(slow.rows().size(), 1u);
}

// Runs every definition in the bad folder through load, refresh and edit. What each file yields is
// left open; only limits that hold for any input are checked.
TEST(ExtRegView, BadDefinitionFilesLoadRowsOrNone)
{
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(kFixtures / "bad")) {
        if (entry.path().extension() != ".ini")
            continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        FakeExtRegBus bus;
        ExtRegView view;
        view.setBus(&bus);
        // A damaged script may still hold a poll, which would wait out its full bound on this bus.
        view.setPollBound(std::chrono::milliseconds(5));
        const ExtRegDefinition def
            = parseExtRegDefinition(fileBytes(entry.path()), entry.path().filename());
        // Taken from the definition before loading, as the most rows the view may show.
        const std::size_t registers = def.registers.size();
        view.load(def);
        EXPECT_LE(view.rows().size(), registers);
        for (const ExtRegRow &row : view.rows()) {
            EXPECT_FALSE(row.value.empty());
            EXPECT_LE(row.address(), 0xFFFFu);
        }
        view.Refresh();
        // Whether the edit is accepted depends on the file, so its result is ignored; the call
        // only has to return.
        if (!view.rows().empty())
            view.editValue(0, "1");
    }
    // Without this the test would pass on an empty folder, having checked nothing.
    EXPECT_GE(files, 10);
}
