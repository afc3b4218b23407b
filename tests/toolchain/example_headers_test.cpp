// The example headers shipped beside the program, built by the real SDCC tools.
#include "toolchain/new_project.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

// Runs a tool in `folder`; its output on failure.
std::string run(const QString &program, const QStringList &arguments, const fs::path &folder)
{
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return "did not finish";
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "failed: " + process.readAll().toStdString();
    return {};
}

std::string firstRegister(const fs::path &header)
{
    std::ifstream in(header);
    const std::regex sfr(R"(^__sfr __at \(0x[0-9A-F]{2}\) (\w+);$)");
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, match, sfr))
            return match[1];
    }
    return {};
}

} // namespace

// Every shipped family's C header compiles with sdcc and its include file assembles with
// sdas8051, each used by a line that writes one of its registers.
TEST(ExampleHeaders, EveryShippedFamilyBuildsWithSdcc)
{
    const std::vector<std::string> families = qm::toolchain::exampleFamilies(QM_PROGRAM_FOLDER);
    ASSERT_GE(families.size(), 10u);
    EXPECT_EQ(families.front(), "Tarne00");
    // A family without SFR names of its own is offered with the core's registers.
    const fs::path core = fs::path(QM_PROGRAM_FOLDER) / "Examples" / "Tarne20" / "Header_Files";
    EXPECT_EQ(firstRegister(core / "Tarne20_defs.h"), "P0");
    qm::test::TempDir work;
    for (const std::string &family : families) {
        SCOPED_TRACE(family);
        const fs::path headers = fs::path(QM_PROGRAM_FOLDER) / "Examples" / family
                                 / "Header_Files";
        const fs::path header = headers / (family + "_defs.h");
        const std::string reg = firstRegister(header);
        ASSERT_FALSE(reg.empty());
        work.write(family + ".c", "#include \"" + family + "_defs.h\"\nvoid main(void) { "
                                      + reg + " = 0; }\n");
        EXPECT_EQ(run("sdcc", {"-mmcs51", "-c", "-I" + QString::fromStdString(headers.string()),
                               QString::fromStdString(family + ".c")},
                      work.path()),
                  "");
        work.write(family + ".asm", ".include \"" + (headers / (family + ".INC")).string()
                                        + "\"\n\tmov " + reg + ",#0\n");
        EXPECT_EQ(run("sdas8051", {"-plosgff", QString::fromStdString(family + ".rel"),
                                   QString::fromStdString(family + ".asm")},
                      work.path()),
                  "");
    }
}
