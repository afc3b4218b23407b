/*
 * Checks how the edited tool chain values are carried back into a build configuration. The tests
 * take the values out with integrationValuesOf(), change the vendor or other fields as a dialog
 * would, and pass them to applyToolChainIntegration(). The first test follows the link list, whose
 * object names change extension with the vendor. The second follows templates, formats, output
 * mask and banking, and what of the user's settings has to survive.
 */
#include "toolchain/toolchain_integration.h"

#include <gtest/gtest.h>

using namespace qm::toolchain;

TEST(ToolChainIntegration, LinkListRenameTable)
{
    // An entry is renamed only if it ends in the old vendor's object extension. From 0 to 5,
    // main.obj becomes main.rel, while lib.a stays. Vendor 4 uses .p1 in PRO mode and .obj
    // otherwise, so the same change to 0 renames in one row and does nothing in the other.
    const struct
    {
        int oldVendor;
        int newVendor;
        bool pro;
        const char *entry;
        const char *expected;
    } cases[] = {
        {0, 5, false, "/p/main.obj", "/p/main.rel"},
        {5, 0, false, "/p/main.rel", "/p/main.obj"},
        {4, 0, true, "/p/main.p1", "/p/main.obj"},
        {4, 0, false, "/p/main.obj", "/p/main.obj"},
        {0, 6, false, "C:\\P\\MAIN.OBJ", "C:\\P\\MAIN.r51"},
        // Only the entry's own extension: a dotted folder stays whole.
        {0, 5, false, "/home/u/x.objects/main.obj", "/home/u/x.objects/main.rel"},
        {0, 5, false, "/home/u/x.objects/lib.a", "/home/u/x.objects/lib.a"},
        {0, 0, false, "/p/main.obj", "/p/main.obj"},
        {0, 1, false, "/p/main.obj", "/p/main.obj"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        ProjectBuildConfig r;
        r.toolChainType = c.oldVendor;
        r.libraryFiles = {c.entry};
        // Taken while the configuration still has the old vendor. Only the copy gets the new one,
        // so the apply step can see both and knows which extension to replace.
        IntegrationValues v = integrationValuesOf(r, c.pro);
        v.definition.vendor = c.newVendor;
        applyToolChainIntegration(r, v, c.pro);
        EXPECT_EQ(r.libraryFiles.at(0), c.expected);
    }
}

TEST(ToolChainIntegration, TemplatesMaskAndBankingPerVendor)
{
    const struct
    {
        int vendor;
        const char *assembler;
        const char *linker;
        const char *errorFormat;
        const char *scan;
        const char *mask;
        bool keepsBanking;
    } cases[] = {
        {0, "<Executable Name> <Input File(s)> <Flags> ",
         "<Executable Name> <Input File(s)> TO <Output File> <Flags> ", "CS CS CS CS CS LN",
         "%s %s %s %s %s %d", "*.", true},
        {1, "<Executable Name> <Input File(s)> <Flags> ",
         "<Executable Name> <Input File(s)> TO( <Output File> ) <Flags> ", "CS CS CS CS CS LN",
         "%s %s %s %s %s %d", "*.", true},
        {2, "<Executable Name> <Input File(s)> <Flags> ep(tmp.out)",
         "<Executable Name> <Input File(s)> -o <Output File> <Flags> ", "CS LN CS CS CS CS",
         "%s %d %s %s %s %s", "*.omf", false},
        {3, "<Executable Name> <Input File(s)> <Flags> ",
         "<Executable Name> <Input File(s)> <Flags> <Output File> ", "CS CS CS CS CS LN",
         "%s %s %s %s %s %d", "*.", false},
        {4, "<Executable Name> <Flags> <Input File(s)> ",
         "<Executable Name> <Flags> -O<Output File> <Input File(s)> ", "CS CS CS CS CS LN",
         "%s %s %s %d", "*.omf", false},
        {5, "<Executable Name> <Flags> <Input File(s)> ",
         "<Executable Name> <Flags> -o<Output File> <Input File(s)> ", "CS:LN: CS CS CS CS ",
         "kept", "*.", false},
        {6, "<Executable Name> <Flags> -O<Output File> <Input File(s)> ",
         "<Executable Name> <Input File(s)> -o <Output File> <Flags> ", "CS:LN: CS CS CS CS ",
         "kept", "*.", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vendor);
        ProjectBuildConfig r;
        r.toolChainType = 0;
        // Markers that show which fields are overwritten: the mask is replaced for each vendor,
        // the scan format stays for 5 and 6.
        r.errorString = "kept";
        r.outputMask = "x";
        r.linkerFlags = "user flags";
        r.bankMap = {{"/p/a.obj", 1}};
        IntegrationValues v = integrationValuesOf(r, false);
        v.definition.vendor = c.vendor;
        // A real part number, so the reset to 0x7FFF for vendors without banking can be told from
        // a value passed through.
        v.definition.bankedPart = 3;
        applyToolChainIntegration(r, v, false);
        EXPECT_EQ(r.assemblerFormat, c.assembler);
        EXPECT_EQ(r.linkerFormat, c.linker);
        EXPECT_EQ(r.errorFormat, c.errorFormat);
        EXPECT_EQ(r.errorString, c.scan);
        EXPECT_EQ(r.outputMask, c.mask);
        // Vendors 0 and 1 keep part 3. The others get 0x7FFF, but the bank map stays, because
        // emptying it depends on the number passed in, not on the one stored.
        EXPECT_EQ(r.bankingPartNumber, c.keepsBanking ? 3 : 0x7FFF);
        EXPECT_EQ(r.bankMap.size(), 1u) << "only the dialog's 0x7FFF empties the map";
        EXPECT_EQ(r.linkerFlags, "user flags");
        EXPECT_EQ(!r.preprocessorFormat.empty(), c.vendor == 3);
    }

    ProjectBuildConfig r;
    r.toolChainType = 0;
    r.bankMap = {{"/p/a.obj", 1}};
    // The vendor stays 0 in this part, yet the edited template is replaced by the vendor's own:
    // applying resets templates even without a change of vendor.
    r.compilerFormat = "edited";
    IntegrationValues v = integrationValuesOf(r, false);
    // Now the 0x7FFF comes from the values themselves, which is what empties the bank map.
    v.definition.bankedPart = 0x7FFF;
    v.definition.compilerFlags = "DB";
    // The preprocessor flags lie beside the definition, not in it, so they need a check of their
    // own that they arrive.
    v.preprocessorFlags = "passed";
    applyToolChainIntegration(r, v, false);
    EXPECT_TRUE(r.bankMap.empty());
    EXPECT_EQ(r.compilerFormat, "<Executable Name> <Input File(s)> <Flags> ");
    EXPECT_EQ(r.compilerFlags, "DB");
    EXPECT_EQ(r.preprocessorFlags, "passed");
}
