#include "toolchain/tool_argv.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qm::toolchain;
using Args = std::vector<std::string>;

TEST(SplitCommandLine, WindowsQuotingRules)
{
    const struct
    {
        const char *text;
        Args args;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a   b  ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"-I\"dir\"", {"-Idir"}},
        {"-I\"my dir\"x", {"-Imy dirx"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"C:\\path\\file.c", {"C:\\path\\file.c"}},
        {"a\\\\\"b c\"", {"a\\b c"}}, // 2n backslashes: n, the quote toggles
        {"a\\\\\\\"b", {"a\\\"b"}}, // 2n+1: n and a literal quote
        {"a\\\"b", {"a\"b"}},
        {"\"ends with\\\\\"", {"ends with\\"}},
        {"\"unterminated arg", {"unterminated arg"}},
        {"\"--errformat=Error  [%n] %f %l %s\" --Chip=none",
         {"--errformat=Error  [%n] %f %l %s", "--Chip=none"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitCommandLine(c.text), c.args);
    }
}

TEST(SplitCommandLine, QuotedArgumentsComeBackWhole)
{
    const Args hostile = {"plain",
                          "with blank",
                          "quote\"in",
                          "back\\slash\\",
                          "trail\\\\",
                          "",
                          "semi;colon & pipe | $(cmd) `tick`",
                          "line\nend"};
    EXPECT_EQ(splitCommandLine(joinCommandLine(hostile)), hostile);
}

TEST(ExpandCommandTemplate, PlaceholdersTakeTheirValuesForm)
{
    const std::vector<TemplateBinding> b = {
        {"<Executable Name>", TemplateValue::file("/usr/bin/sdcc")},
        {"<Flags>", TemplateValue::flags("-c  --debug -I\"inc dir\"", {"-I/src/my dir"})},
        {"<Output File>", TemplateValue::file("/out/my main.hex")},
        {"<Input File(s)>", TemplateValue::files({"/src/a b.rel", "/src/c.rel"})},
    };
    const char *sdccLink = "<Executable Name> <Flags> -o<Output File> <Input File(s)> ";
    EXPECT_EQ(expandCommandTemplate(sdccLink, b),
              (Args{"/usr/bin/sdcc", "-c", "--debug", "-Iinc dir", "-I/src/my dir",
                    "-o/out/my main.hex", "/src/a b.rel", "/src/c.rel"}));
    // Joined text multiplies over a file list; an unknown template text stays literal.
    EXPECT_EQ(expandCommandTemplate("x TO( <Output File> ) -L<Input File(s)>", b),
              (Args{"x", "TO(", "/out/my main.hex", ")", "-L/src/a b.rel", "-L/src/c.rel"}));
    // Unbound placeholders and empty values give no argument.
    EXPECT_EQ(expandCommandTemplate("<Executable Name> <Flags> <Input File(s)> ",
                                    {{"<Executable Name>", TemplateValue::file("t")},
                                     {"<Flags>", TemplateValue::flags("")}}),
              Args{"t"});
    // A value is never split or unquoted, even inside template quotes.
    EXPECT_EQ(expandCommandTemplate("t \"<Input File(s)>\"",
                                    {{"<Input File(s)>", TemplateValue::files({"a\" b"})}}),
              (Args{"t", "a\" b"}));
}

// Sound: a source named "-x.c" reaches the tool as a file; faulty: the tool reads it as an
// option and fails or builds something else.
TEST(ExpandCommandTemplate, AFileNamedLikeAnOptionIsPassedAsAPath)
{
    const std::vector<TemplateBinding> b = {
        {"<Executable Name>", TemplateValue::file("c51")},
        {"<Flags>", TemplateValue::flags("-x", {"-Idir"})},
        {"<Output File>", TemplateValue::file("-a.hex")},
        {"<Input File(s)>", TemplateValue::files({"-a.rel", "b.rel", "/src/-c.rel"})},
    };
    EXPECT_EQ(expandCommandTemplate("<Executable Name> <Input File(s)> <Flags> <Output File> ", b),
              (Args{"c51", "./-a.rel", "b.rel", "/src/-c.rel", "-x", "-Idir", "./-a.hex"}));
    // Joined to option letters the name is the option's value and stays as written.
    EXPECT_EQ(expandCommandTemplate("t -o<Output File>", b), (Args{"t", "-o-a.hex"}));
}

TEST(ReplacePlaceholder, KeepsTheTrailingBlank)
{
    std::string t = "<Executable Name> <Input File(s)> <Flags> ";
    EXPECT_EQ(ReplacePlaceholder("<Flags> ", "", t), 1);
    EXPECT_EQ(t, "<Executable Name> <Input File(s)>  ");
    EXPECT_EQ(ReplacePlaceholder("<Executable Name> ", "c51", t), 1);
    EXPECT_EQ(t, "c51 <Input File(s)>  ");
    EXPECT_EQ(ReplacePlaceholder("<Output File> ", "x", t), 0);
    EXPECT_EQ(t, "c51 <Input File(s)>  ");

    std::string iar = "a -O<Output File> b";
    EXPECT_EQ(ReplaceWholePlaceholder("<Output File>", "/src/", iar), 1);
    EXPECT_EQ(iar, "a -O/src/ b");
}

#include "toolchain/tool_defaults.h"

// Sound: in every vendor's templates a hostile file name is one argument (alone or joined to
// its option letters); faulty: a name with blanks or quotes splits into several.
TEST(ExpandCommandTemplate, HostileNamesStayWholeInEveryVendorsTemplates)
{
    const std::string hostile[]
        = {"a b.c", "q\"uote.c", "s;c&|.c", "$(rm -rf x).c", "`id`.c", "line\nend.c", "tab\t.c"};
    for (int vendor = kVendorKeil; vendor <= kVendorIar; ++vendor) {
        for (ToolKind tool : {ToolKind::Assembler, ToolKind::Compiler, ToolKind::Linker}) {
            const std::string templ = defaultTemplate(vendor, tool);
            for (const std::string &name : hostile) {
                SCOPED_TRACE(std::to_string(vendor) + " " + templ + " " + name);
                const Args args = expandCommandTemplate(
                    templ,
                    {{"<Executable Name>", TemplateValue::file("/bin/tool")},
                     {"<Input File(s)>", TemplateValue::files({name, name})},
                     {"<Output File>", TemplateValue::file(name)},
                     {"<Flags>", TemplateValue::flags("-x")}});
                ASSERT_FALSE(args.empty());
                EXPECT_EQ(args.front(), "/bin/tool");
                int whole = 0;
                for (std::size_t i = 1; i < args.size(); ++i) {
                    const std::string &a = args[i];
                    if (a.ends_with(name))
                        ++whole;
                    else
                        EXPECT_TRUE(a == "-x" || templ.find(a) != std::string::npos) << a;
                }
                EXPECT_GE(whole, 2);
            }
        }
    }
}

// A project made on Windows names its include folder "..\INC" from SRC; here the folders are
// src/ and inc/. Only an include or library option's folder that exists on disk is rewritten.
TEST(WithFoldersOnDisk, WindowsMadeFolderOptionsReachTheFolderOnDisk)
{
    qm::test::TempDir temp;
    const std::filesystem::path root = temp.path();
    for (const char *folder : {"src", "inc", "lib", "Exact"})
        std::filesystem::create_directories(root / folder);
    const std::string src = (root / "src").string();
    const struct
    {
        Args in;
        Args out;
    } cases[] = {
        {{"-I..\\INC"}, {"-I../inc"}},
        {{"-L..\\Lib", "--lib-path", "..\\LIB"}, {"-L../lib", "--lib-path", "../lib"}},
        {{"-I", "..\\inc", "-I"}, {"-I", "../inc", "-I"}},
        {{"-I" + (root / "INC").string()}, {"-I" + (root / "inc").string()}},
        // Fine as written, no folder here, or not a folder option: as written.
        {{"-I../Exact", "-I..\\Missing", "-IC:\\SDCC\\include", "-I"},
         {"-I../Exact", "-I..\\Missing", "-IC:\\SDCC\\include", "-I"}},
        {{"-DDIR=..\\INC", "..\\INC", "-o", "..\\INC", "-Iinc"},
         {"-DDIR=..\\INC", "..\\INC", "-o", "..\\INC", "-Iinc"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withFoldersOnDisk(c.in, src), c.out) << c.in.front();
    // A file of the name is no folder.
    std::ofstream(root / "notes");
    EXPECT_EQ(withFoldersOnDisk({"-I..\\NOTES"}, src), Args{"-I..\\NOTES"});
}
