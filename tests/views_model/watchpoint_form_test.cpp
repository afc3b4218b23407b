/*
 * Checks how WatchpointForm turns typed rows into watchpoint requests and fills rows from existing
 * watchpoints. A test sets the base flags, picks a type with setType, overwrites single texts and
 * calls parse, which gives the requests or an error. The order matters: setType writes fresh
 * defaults in the bases on show, so it comes after the flags and before the texts. The fake target
 * supplies the register names and the watchpoint list.
 */
#include "views/model/watchpoint_form.h"

#include "fake_watchpoint_target.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace qm::views;
using qm::views::test::WatchpointTarget;

namespace {

// Kind 0 is an SFR and 1 is RAM, page 256 means no page, op 0 is == and 1 is !=, and slots count
// from 1.
WatchpointRequest request(std::uint32_t kind, std::uint32_t address, std::uint32_t page,
                          std::uint32_t op, std::uint32_t value, std::uint32_t mask,
                          std::uint32_t slot, std::uint32_t all = 0)
{
    // The struct takes all before slot, the reverse of the parameters, where all comes last so
    // that it can have a default.
    return {kind, address, page, op, value, mask, all, slot};
}

} // namespace

// What OK turns the rows into, and what it refuses with a message naming the row and field.
TEST(WatchpointForm, RowsParseIntoWatchpointsOrAreRefused)
{
    using Setup = std::function<void(WatchpointForm &)>;
    const auto ram = [](int row, const char *address) {
        return [row, address](WatchpointForm &f) {
            f.setType(row, WatchpointRow::Ram);
            f.rows[std::size_t(row)].addressText = address;
        };
    };
    const auto sfr = [](int row, const char *name) {
        return [row, name](WatchpointForm &f) {
            f.setType(row, WatchpointRow::Sfr);
            f.rows[std::size_t(row)].addressText = name;
        };
    };
    // Runs a before b. The inner lambda copies both, since the parameters are gone by the time a
    // case runs its setup.
    const auto both = [](Setup a, Setup b) {
        return [a, b](WatchpointForm &f) {
            a(f);
            b(f);
        };
    };
    const auto field = [](int row, std::string WatchpointRow::*member, const char *text) {
        return [=](WatchpointForm &f) { f.rows[std::size_t(row)].*member = text; };
    };
    struct Case
    {
        const char *name;
        std::uint16_t family;
        Setup setup;
        std::vector<WatchpointRequest> want;
        const char *error; // a part of the refusal; null: accepted
    };
    // RAM text follows ramHex, so 3F in hex and 63 in decimal are both 0x3F, and decimal 256 is
    // one past the last address. Values are hex unless valueBinary is set: 7f fits, while 100 is
    // 0x100 and too wide for a byte. A row that is untouched or has comparison -1 is skipped, not
    // refused, and the others keep their own slots, so rows 0 and 2 give slots 1 and 3.
    const Case cases[] = {
        {"3F in a hex RAM base", 0,
         both([](WatchpointForm &f) { f.ramHex = true; }, ram(0, "3F")),
         {request(1, 0x3F, 256, 0, 0, 0xFF, 1)}, nullptr},
        {"63 in a decimal RAM base", 0, ram(0, "63"), {request(1, 0x3F, 256, 0, 0, 0xFF, 1)},
         nullptr},
        {"an SFR name in any case", 0, sfr(0, "acc"), {request(0, 0xE0, 256, 0, 0, 0xFF, 1)},
         nullptr},
        {"a paged SFR gives its page", 5, sfr(0, "cpt0cn"),
         {request(0, 0x88, 1, 0, 0, 0xFF, 1)}, nullptr},
        {"an empty value reads 0, != and a value", 0,
         both(ram(1, "16"),
              both(field(1, &WatchpointRow::value, ""),
                   [](WatchpointForm &f) { f.rows[1].compare = 1; })),
         {request(1, 16, 256, 1, 0, 0xFF, 2)}, nullptr},
        {"untouched rows are skipped, slots are row numbers", 0,
         both(ram(0, "1"), both(ram(2, "3"), field(2, &WatchpointRow::value, "7f"))),
         {request(1, 1, 256, 0, 0, 0xFF, 1), request(1, 3, 256, 0, 0x7F, 0xFF, 3)}, nullptr},
        {"a row without a comparison is skipped", 0,
         both(ram(0, "1"), [](WatchpointForm &f) { f.rows[0].compare = -1; }), {}, nullptr},
        {"the binary default mask is full", 0,
         both([](WatchpointForm &f) { f.maskBinary = true; }, ram(0, "9")),
         {request(1, 9, 256, 0, 0, 0xFF, 1)}, nullptr},
        {"all expressions", 0, both([](WatchpointForm &f) { f.all = true; }, ram(0, "9")),
         {request(1, 9, 256, 0, 0, 0xFF, 1, 1)}, nullptr},
        {"an SFR the device lacks", 0, sfr(1, "NOPE"), {}, "row 2: this device has no SFR "
                                                          "named \"NOPE\""},
        {"digits past the number", 0, both(ram(0, "1"), field(0, &WatchpointRow::value, "1g")),
         {}, "row 1: the value is not a hexadecimal"},
        {"a value wider than a byte", 0,
         both(ram(0, "1"), field(0, &WatchpointRow::value, "100")), {}, "the value"},
        {"a binary value with a 2", 0,
         both([](WatchpointForm &f) { f.valueBinary = true; },
              both(ram(0, "1"), field(0, &WatchpointRow::value, "102"))),
         {}, "the value is not a binary"},
        {"a mask that is not hex", 0,
         both(ram(3, "1"), field(3, &WatchpointRow::mask, "fg")), {}, "row 4: the bit mask"},
        {"a RAM address past 255", 0, ram(0, "256"), {}, "the address is not a decimal"},
        {"a hex digit in a decimal base", 0, ram(0, "3F"), {}, "the address"},
        {"a refusal drops the rows before it", 0, both(ram(0, "1"), sfr(1, "NOPE")), {},
         "NOPE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WatchpointTarget target(c.family, c.family == 5 ? 0x30 : 0);
        WatchpointForm form(target.names());
        c.setup(form);
        const WatchpointForm::Parsed parsed = form.parse();
        // Compared for refusals as well: one bad row must leave no requests, or the valid rows
        // before it could be applied alone.
        EXPECT_EQ(parsed.requests, c.want);
        if (c.error) {
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
        } else {
            EXPECT_EQ(parsed.error, "");
        }
    }
}

TEST(WatchpointForm, ANewTypeStartsAsEqualZeroUnderTheFullMask)
{
    WatchpointTarget target(0);
    WatchpointForm form(target.names());
    form.setType(0, WatchpointRow::Ram);
    const WatchpointRow &row = form.rows[0];
    EXPECT_EQ(row.compare, 0);
    EXPECT_EQ(row.value, "0");
    EXPECT_EQ(row.mask, "ff");
    EXPECT_EQ(row.addresses, std::vector<std::string>{"0"});
    EXPECT_EQ(row.addressText, "0");

    // SFR names in case-insensitive order, the first chosen.
    form.setType(1, WatchpointRow::Sfr);
    const std::vector<std::string> &names = form.rows[1].addresses;
    ASSERT_GT(names.size(), 10u);
    for (std::size_t i = 1; i < names.size(); ++i) {
        std::string a = names[i - 1], b = names[i];
        for (char &ch : a)
            ch = char(std::tolower(ch));
        for (char &ch : b)
            ch = char(std::tolower(ch));
        // Strictly less in lower case, so two names that differ only in case would fail too.
        EXPECT_LT(a, b);
    }
    EXPECT_EQ(form.rows[1].selected, 0);
    EXPECT_EQ(form.rows[1].addressText, names[0]);

    // The default mask has to be written in the base on show, here as eight ones, because ff could
    // not be read as binary.
    form.maskBinary = true;
    form.setType(2, WatchpointRow::Ram);
    EXPECT_EQ(form.rows[2].mask, "11111111");
}

TEST(WatchpointForm, BaseSwitchesConvertNumbersAndKeepOtherText)
{
    WatchpointTarget target(0);
    WatchpointForm form(target.names());
    form.rows[0].value = "1010";
    form.rows[1].value = "zz";
    form.rows[2].mask = "11110000";
    // Setting the flags directly converts nothing; it only says which base the texts are in. The
    // next call then reads 1010 as binary and turns it into a.
    form.valueBinary = true;
    form.maskBinary = true;
    form.setValueBase(false);
    EXPECT_EQ(form.rows[0].value, "a");
    EXPECT_EQ(form.rows[1].value, "zz") << "a text that is no number stays for OK to refuse";
    // An empty value stays empty and does not turn into 0.
    EXPECT_EQ(form.rows[3].value, "");
    form.setMaskBase(false);
    EXPECT_EQ(form.rows[2].mask, "f0");
    form.setMaskBase(true);
    EXPECT_EQ(form.rows[2].mask, "11110000");

    // The typed hex address joins the list before the list turns decimal.
    form.ramHex = true;
    form.setType(0, WatchpointRow::Ram);
    // 3F is typed while the list holds just 0. It becomes the second entry, so the selection is
    // index 1, and parse still gives 0x3F after the switch.
    form.rows[0].addressText = "3F";
    form.setRamBase(false);
    EXPECT_EQ(form.rows[0].addresses, (std::vector<std::string>{"0", "63"}));
    EXPECT_EQ(form.rows[0].addressText, "63");
    EXPECT_EQ(form.rows[0].selected, 1);
    const WatchpointForm::Parsed parsed = form.parse();
    ASSERT_EQ(parsed.requests.size(), 1u);
    EXPECT_EQ(parsed.requests[0].address, 0x3Fu);
}

// The list's watchpoints fill the rows in order, in the bases on show, with their matches.
TEST(WatchpointForm, LoadingFillsRowsFromTheList)
{
    // ramHex follows binary too, so two passes cover both bases of address and value: 0x30 shows
    // as 48 or 30, and 5 as 5 or 101.
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "hex");
        WatchpointTarget target(0);
        target.context.data[0x30] = 5;
        target.context.sfrs[0x90] = 0x12;
        ASSERT_TRUE(target.list.AddWatchpoint(1, 0x30, 256, 0, 5, 0xFF, 1, 1));
        // 0x12 under the mask 0x0F is 2 on both sides, so they are equal and the != test does not
        // match.
        ASSERT_TRUE(target.list.AddWatchpoint(0, 0x90, 256, 1, 0x12, 0x0F, 1, 2));
        ASSERT_TRUE(target.list.AddWatchpoint(0, 0xE0, 256, 1, 0, 0xFF, 1, 3));
        WatchpointForm form(target.names());
        // The bases are set before load, which writes the texts in them. The mask base stays hex
        // in both passes.
        form.valueBinary = binary;
        form.ramHex = binary;
        form.load(target.list);
        EXPECT_EQ(form.loaded, 3);
        EXPECT_TRUE(form.all);
        EXPECT_EQ(form.rows[0].addressText, binary ? "30" : "48");
        EXPECT_EQ(form.rows[0].value, binary ? "101" : "5");
        EXPECT_TRUE(form.rows[0].matched);
        EXPECT_EQ(form.rows[1].type, WatchpointRow::Sfr);
        EXPECT_EQ(form.rows[1].addressText, "P1");
        EXPECT_EQ(form.rows[1].compare, 1);
        EXPECT_EQ(form.rows[1].mask, "f");
        EXPECT_FALSE(form.rows[1].matched) << "P1 equals the value and the test is !=";
        EXPECT_EQ(form.rows[2].addressText, "ACC");
        EXPECT_EQ(form.rows[3], WatchpointRow{});
        // Read back unchanged.
        const WatchpointForm::Parsed parsed = form.parse();
        ASSERT_EQ(parsed.requests.size(), 3u) << parsed.error;
        EXPECT_EQ(parsed.requests[1], request(0, 0x90, 256, 1, 0x12, 0x0F, 2, 1));
    }
}

TEST(WatchpointForm, APagedRegisterIsChosenByItsPage)
{
    WatchpointTarget target(5, 0x30);
    // Address 0x88 is CPT1CN on page 2 and CPT0CN on page 1, so the address alone cannot choose
    // the name. The page must also survive to parse, or the request would name the other register.
    ASSERT_TRUE(target.list.AddWatchpoint(0, 0x88, 2, 0, 1, 0xFF, 0, 1));
    WatchpointForm form(target.names());
    form.load(target.list);
    EXPECT_EQ(form.rows[0].addressText, "CPT1CN");
    const WatchpointForm::Parsed parsed = form.parse();
    ASSERT_EQ(parsed.requests.size(), 1u);
    EXPECT_EQ(parsed.requests[0].page, 2u);
}
