/*
 * Checks how IAR compiler and linker flags become a set of controls, and how changing one control
 * rewrites both texts. parseIarOptions reads the pair into controls; a case then edits a field,
 * and applyIarChange writes anew the option that belongs to the named control. A change of code
 * model also rewrites the data model, the calling convention and the bank options. Choices are
 * held as list positions and addresses as text, so expected values are mostly small numbers rather
 * than option words.
 */
#include "toolchain/iar_options.h"

#include "toolchain/option_text.h"

#include <gtest/gtest.h>

using namespace qm::toolchain;
using I = IarControl;

namespace {

// The search resumes one character after each hit, so overlapping matches count separately: "aa"
// is found twice in "aaa". A result of 2 means that an old copy of an option was left behind.
int occurrences(const std::string &text, const std::string &what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(IarOptions, ParseTable)
{
    const struct
    {
        const char *compiler;
        const char *linker;
        // Fields a row does not name keep the defaults of IarControls, so {} says the flags
        // changed nothing. virtualRegisters is the register count less 8: 16 reads as 8 and 12 as
        // 4. When both texts give a number the linker define wins, as in the row with 16 and 12
        // that expects 4.
        IarControls expected;
    } cases[] = {
        {"", "", {}},
        {"--code_model=banked --calling_convention=xdata_reentrant", "",
         {.codeModel = 1, .callingConvention = 1}},
        {"--code_model=near --calling_convention=xdata_reentrant", "",
         {.codeModel = 0, .callingConvention = 2}},
        // Words in folders name no model; only the word after the option counts.
        {"-I C:\\nearby\\small\\inc --code_model=banked --data_model=large", "",
         {.codeModel = 1, .dataModel = 2}},
        {"-I /src/tiny --data_model=fair --code_model=nearby", "",
         {.codeModel = 1, .dataModel = 4}},
        {"--data_model=smallest", "", {}},
        {"--nr_virtual_regs 16", "", {.virtualRegisters = 8}},
        {"--nr_virtual_regs 16", "-D_NR_OF_VIRTUAL_REGISTERS=12", {.virtualRegisters = 4}},
        {"--nr_virtual_regs 40", "-D_NR_OF_VIRTUAL_REGISTERS=x", {}},
        {"--nr_virtual_regs", "-D_NR_OF_VIRTUAL_REGISTERS=", {}},
        {"", "-D_CODEBANK_START=0 -D_CODEBANK_END= 0x7FFF -Y1 -D?CBANK=0XA0",
         {.registerAddress = "0XA0", .bankEnd = "0x7FFF"}},
        {"", "-D_CODEBANK_START= -D_CODEBANK_END=0x7FFF", {.bankEnd = "0x7FFF"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.compiler) + " | " + c.linker);
        const IarControls got = parseIarOptions(c.compiler, c.linker).controls;
        const IarControls &e = c.expected;
        EXPECT_EQ(got.codeModel, e.codeModel);
        EXPECT_EQ(got.dataModel, e.dataModel);
        // The code model has a say here too: xdata_reentrant reads as 1 with banked code but as 2
        // with near.
        EXPECT_EQ(got.callingConvention, e.callingConvention);
        EXPECT_EQ(got.virtualRegisters, e.virtualRegisters);
        EXPECT_EQ(got.registerAddress, e.registerAddress);
        // No row names bankStart, so both START=0 and an empty START= have to read as the default.
        EXPECT_EQ(got.bankStart, e.bankStart);
        EXPECT_EQ(got.bankEnd, e.bankEnd);
    }
}

TEST(IarOptions, ChangeReplacesTheOptionItHolds)
{
    const struct
    {
        const char *name;
        const char *compiler;
        const char *linker;
        I control;
        // A captureless lambda converts to this plain function pointer, which lets each row carry
        // its own edit.
        void (*set)(IarControls &);
        const char *compilerAfter;
        // A replaced option leaves its place and returns at the end of its text, so the expected
        // order can differ from the input's. The register count lives in both texts: position 4
        // gives 12 in the compiler option and in the linker define.
        const char *linkerAfter;
    } cases[] = {
        {"twelve registers", "--code_model=near --nr_virtual_regs 8",
         "-D_NR_OF_VIRTUAL_REGISTERS=8 -D_CODEBANK_START=0", I::VirtualRegisters,
         [](IarControls &c) { c.virtualRegisters = 4; }, "--code_model=near --nr_virtual_regs 12",
         "-D_CODEBANK_START=0 -D_NR_OF_VIRTUAL_REGISTERS=12"},
        {"bank end typed", "--code_model=banked",
         "-D_CODEBANK_START=0x8000 -D_CODEBANK_END=0xFFFF -Y1 -D?CBANK=0xB1", I::BankEnd,
         [](IarControls &c) { c.bankEnd = "0x7FFF"; }, "--code_model=banked",
         "-D_CODEBANK_START=0x8000  -Y1 -D?CBANK=0xB1 -D_CODEBANK_END=0x7FFF"},
        {"near to banked",
         "--code_model=near --data_model=small --calling_convention=idata_reentrant",
         "-D_CODEBANK_START=0 -D_CODEBANK_END=0", I::CodeModel,
         [](IarControls &c) { c.codeModel = 1; },
         "--code_model=banked --data_model=large --calling_convention=xdata_reentrant",
         "-Y1 -D?CBANK=0xB1 -D_CODEBANK_START=0x0000 -D_CODEBANK_END=0xFFFF"},
        // The selected model is taken, not the opposite of a "near" in a folder name.
        {"banked to near", "-I C:\\nearby --code_model=banked",
         "-D_CODEBANK_START=0x8000 -D_CODEBANK_END=0xFFFF -Y1 -D?CBANK=0xA0", I::CodeModel,
         [](IarControls &c) { c.codeModel = 0; },
         "-I C:\\nearby --code_model=near --data_model=small "
         "--calling_convention=idata_reentrant",
         "-D_CODEBANK_START=0 -D_CODEBANK_END=0"},
        // A define without a value does not take the next option with it.
        {"empty bank start", "", "-D_CODEBANK_START= -D_CODEBANK_END=0x7FFF", I::BankStart,
         [](IarControls &c) { c.bankStart = "0x8000"; }, "",
         "-D_CODEBANK_END=0x7FFF -D_CODEBANK_START=0x8000"},
        {"data model kept apart from a folder", "-I /small --data_model=tiny", "",
         I::DataModel, [](IarControls &c) { c.dataModel = 3; },
         "-I /small --data_model=generic", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IarOptions o = parseIarOptions(c.compiler, c.linker);
        // The edit has to come first, because applyIarChange writes the new option from the
        // controls.
        c.set(o.controls);
        applyIarChange(o, c.control);
        // The dialog trims both texts on OK; blanks inside stay as the removal left them.
        EXPECT_EQ(trimmed(o.compilerFlags), c.compilerAfter);
        EXPECT_EQ(trimmed(o.linkerFlags), c.linkerAfter);
    }
}

TEST(IarOptions, NearShowsIdataButReplacesTheConventionFound)
{
    IarOptions o = parseIarOptions("--code_model=near --calling_convention=pdata_reentrant", "");
    // The text says pdata_reentrant, yet the control shows 2 because the code is near. Text and
    // control disagree from here on, so a removal that looked just for the word of the shown
    // convention would leave the pdata option behind, and the count below would be 2.
    EXPECT_EQ(o.controls.callingConvention, 2);
    o.controls.codeModel = 1;
    applyIarChange(o, I::CodeModel);
    EXPECT_EQ(occurrences(o.compilerFlags, "--calling_convention="), 1) << o.compilerFlags;
    EXPECT_EQ(occurrences(o.compilerFlags, "--calling_convention=xdata_reentrant"), 1);
    // Applying a control without an edit must not pile up copies. Options the text lacked at
    // first, such as --nr_virtual_regs, are in the flags after this pass and must also appear
    // once.
    for (const I control : {I::CodeModel, I::DataModel, I::CallingConvention,
                            I::VirtualRegisters, I::RegisterAddress, I::BankStart, I::BankEnd})
        applyIarChange(o, control);
    EXPECT_EQ(occurrences(o.compilerFlags, "--code_model="), 1) << o.compilerFlags;
    EXPECT_EQ(occurrences(o.compilerFlags, "--data_model="), 1);
    EXPECT_EQ(occurrences(o.compilerFlags, "--nr_virtual_regs "), 1);
    // -Y1 and the CBANK define are searched as one string, so they have to stay side by side in
    // this order.
    for (const char *define : {"-Y1 -D?CBANK=", "-D_CODEBANK_START=", "-D_CODEBANK_END=",
                               "-D_NR_OF_VIRTUAL_REGISTERS="})
        EXPECT_EQ(occurrences(o.linkerFlags, define), 1) << define << " in " << o.linkerFlags;
}
