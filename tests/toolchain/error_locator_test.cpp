/*
 * Checks how a clicked line of build output leads to a source position. parseBuildErrorLine reads
 * a file and line number from the text by the vendor's format, and LocateBuildError sets such a
 * result against the project's files and the active document to choose an action. The paths are
 * plain text; no source file is created.
 */
#include "toolchain/error_locator.h"

#include "toolchain/project_record.h"
#include "toolchain/tool_defaults.h"

#include <gtest/gtest.h>

using namespace qm::toolchain;
using Action = LocateResult::Action;

TEST(ParseBuildErrorLine, LinesToFileAndLine)
{
    // Twenty nines exceed the largest long long, which has nineteen digits, so the case using them
    // expects LLONG_MAX instead of a wrapped number.
    const std::string twenty(20, '9');
    const struct
    {
        int vendor;
        // The neighbouring text fills in what the clicked line lacks. For Tasking, above can give
        // both file and line, or upward gives the file when the clicked line starts with just a
        // number, as in "12: error". For Dunfield, the twelfth word of above is the line number,
        // 42 in the first such case.
        std::string clicked, above, upward;
        bool found;
        std::string file;
        long long line;
    } cases[] = {
        {kVendorKeil, "*** ERROR C202 IN LINE 12 OF MAIN.C: 'x': undefined identifier", "", "",
         true, "MAIN.C", 12},
        {kVendorKeil, "START.A51(7): ERROR #A45 IN 7 (START.A51, LINE 7): UNDEFINED SYMBOL", "", "",
         true, "START.A51", 7},
        {kVendorKeil, "*** WARNING C280 IN LINE 3 OF /src/util.c: unreferenced", "", "", true,
         "/src/util.c", 3},
        {kVendorKeil, "compiling main.c...", "", "", false, "", 0},
        {kVendorKeil, "ERROR", "", "", true, "", 0},
        {kVendorKeil, "ERROR C1 IN LINE " + twenty + " OF A.C:", "", "", true, "A.C", LLONG_MAX},
        {kVendorRaisonance, "*** ERROR C202 IN LINE 9 OF main.c : x", "", "", true, "main.c", 9},
        {kVendorTasking, "E 209: undefined", "cc51 E209 in \"main.c\" line #12): bad", "", true,
         "main.c", 12},
        {kVendorTasking, "12 error unbalanced ((", "", "main.c", false, "", 0},
        {kVendorTasking, "12: error", "", "main.c", true, "main.c", 12},
        {kVendorTasking, "", "", "", false, "", 0},
        {kVendorDunfield, "(main.c) ** ERROR ** - bad", "0001 0002 3 4 5 6 7 8 9 10 11 42 x", "",
         true, "main.c", 42},
        {kVendorDunfield, "(b.c)** Line   17: x", "", "", true, "b.c", 17},
        {kVendorDunfield, "prog.c(23): bad thing", "", "", true, "prog.c", 23},
        {kVendorDunfield, ")(x): weird", "", "", true, ")", 0},
        {kVendorHiTech, "Error  [192] main.c: 14 undefined", "", "", true, "main.c", 14},
        {kVendorSdcc, "C:\\src\\main.c:12: error 1: syntax", "", "", true, "C:\\src\\main.c", 12},
        {kVendorSdcc, "/tmp/my dir/main.c:3: syntax error", "", "", true, "/tmp/my dir/main.c", 3},
        {kVendorSdcc, "main.c:no second colon", "", "", false, "", 0},
        {kVendorSdcc, "::", "", "", false, "", 0},
        {kVendorIar, "main.c:3: error", "", "", false, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clicked);
        const auto loc = parseBuildErrorLine(c.vendor, c.clicked, c.above, c.upward);
        // A mismatch here ends the whole test, so later cases are not run.
        ASSERT_EQ(loc.has_value(), c.found);
        if (loc) {
            EXPECT_EQ(loc->file, c.file);
            EXPECT_EQ(loc->line, c.line);
        }
    }
}

// The results are dropped on purpose; the test passes if no call crashes or throws.
TEST(ParseBuildErrorLine, DamagedLinesNeverCrash)
{
    const std::string lines[] = {"",
                                 "ERROR",
                                 "WARNING",
                                 "ERROR #A",
                                 "(",
                                 ")",
                                 "((((",
                                 "))",
                                 ":",
                                 "::::",
                                 "line #:",
                                 std::string(20, '9'),
                                 "** ERROR ** -",
                                 "** Line",
                                 "):(",
                                 "E",
                                 std::string(5000, 'x') + ":1:"};
    // Starts at -1 so that a negative vendor number is tried as well.
    for (int vendor = -1; vendor <= 7; ++vendor) {
        for (const auto &line : lines) {
            (void)parseBuildErrorLine(vendor, line, line, line);
            // A fresh record with just the vendor set, so the lookup also runs on a project
            // without files.
            ProjectBuildConfig r;
            r.toolChainType = vendor;
            (void)LocateBuildError(&r, "", line, line, "");
        }
    }
}

TEST(LocateBuildError, ProjectFileActiveDocumentOrNothing)
{
    RememberedTools tools{kVendorKeil, "a", "c", "l"};
    auto r = NewBuildConfig(true, {}, tools);
    // Lower case here against MAIN.C in the message: the match ignores case, and the result
    // carries the project's spelling of the path.
    AddFileToGroup(*r, "", "/src/main.c", 0);

    LocateResult res
        = LocateBuildError(r.get(), "", "*** ERROR C202 IN LINE 12 OF MAIN.C: x", "", "");
    EXPECT_EQ(res.action, Action::Open);
    EXPECT_EQ(res.path, "/src/main.c");
    EXPECT_EQ(res.line, 12);

    // OTHER.C is not in the project, but it matches the active document, so the line is marked
    // there. With no active document the same message leads to nothing.
    res = LocateBuildError(r.get(), "other.c", "*** ERROR C202 IN LINE 4 OF OTHER.C: x", "", "");
    EXPECT_EQ(res.action, Action::MarkActive);
    EXPECT_EQ(
        LocateBuildError(r.get(), "", "*** ERROR C202 IN LINE 4 OF OTHER.C: x", "", "").action,
        Action::Nothing);
    // The line parses, but with an empty file name, which is reported apart from a file that
    // cannot be matched.
    EXPECT_EQ(LocateBuildError(r.get(), "", "ERROR", "", "").action, Action::ScanFailed);

    // The same record is reused with another vendor, so only the line format changes. Here no text
    // names a file, and the active document is used.
    r->toolChainType = kVendorTasking;
    EXPECT_EQ(LocateBuildError(r.get(), "", "12: error", "", "").action, Action::MarkActive);
    r->toolChainType = kVendorSdcc;
    // The path is opened as printed, blank included, although the project holds a different
    // main.c.
    res = LocateBuildError(r.get(), "", "/tmp/a b/main.c:3: syntax error", "", "");
    EXPECT_EQ(res.action, Action::Open);
    EXPECT_EQ(res.path, "/tmp/a b/main.c");
    // The table above expects no position from an IAR line, hence no action.
    r->toolChainType = kVendorIar;
    EXPECT_EQ(LocateBuildError(r.get(), "", "/x/main.c:3: e", "", "").action, Action::Nothing);
}
