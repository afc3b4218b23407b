// New SDCC projects built in the real frame with real SDCC: sources whose names tools misread,
// and builds that follow a change of the tools' flags.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "tests/e2e/connected_frame.h"

#include "app/build_commands.h"
#include "app/output_control_bar.h"
#include "platform/gui/modal_dialog.h"
#include "toolchain/build_manager.h"
#include "toolchain/build_road.h"
#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/new_file_dialog.h"
#include "toolchain/project_build_config.h"
#include "tests/support/scripted_file_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

using namespace qm;
namespace fs = std::filesystem;

namespace {

std::string fileBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SDCC with empty tool paths: the build finds sdcc and sdas8051 on PATH.
class NewSdccProject : public test::ConnectedFrame
{
protected:
    NewSdccProject() : ConnectedFrame(20, test::FrameSettings().unconnected().with("Vendor", "5"))
    {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ConnectedFrame::SetUp());
        platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &) {
            auto &create = dynamic_cast<toolchain::CNewFileDialog &>(dialog);
            create.SetLocation(project.path().string());
            create.nameEdit()->setText("names");
            create.projectTypeBox()->setCurrentIndex(2);
            create.accept();
            return create.result();
        });
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::NewProject));
        frame->buildManager().road().setToolTimeoutMs(60000);
    }

    // Adds the sources to the project and to its build, as the tree's commands do.
    void addSources(const std::vector<std::string> &names)
    {
        std::vector<std::string> paths;
        for (const std::string &name : names)
            paths.push_back(project.file(name).string());
        test::ScriptedFileDialog files;
        files.choose(platform::FileDialogKind::OpenMany, paths);
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::AddFilesToProject));
        for (const std::string &path : paths)
            ASSERT_EQ(frame->buildCommands().addFileToBuild(path, true), 1) << path;
    }
    bool build()
    {
        EXPECT_TRUE(frame->hub()->execute(resources::cmd::BuildMake));
        return frame->buildManager().lastBuildSucceeded();
    }
    std::string buildPane() const
    {
        return frame->outputBar()
            ->pane(app::OutputControlBar::BuildTab)
            ->toPlainText()
            .toStdString();
    }
    // The compiler's flags edited in Tool Chain Integration and OK'd.
    void editCompilerFlags(const std::function<std::string(std::string)> &edit)
    {
        platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
            EXPECT_EQ(name, "ToolChainIntegrationDialog");
            auto &dialog = static_cast<toolchain::CComIntegrate &>(d);
            toolchain::FlagEdit *flags = dialog.flagsEdit(1);
            flags->setPlainText(QString::fromStdString(edit(flags->flags())));
            dialog.accept();
            return dialog.result();
        });
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::ToolChainIntegration));
    }

    test::TempDir project;
};

} // namespace

// Sound: every source below compiles, and the program links, with real SDCC; faulty: sdcc calls
// its assembler with "-x.rel -x.asm", which sdas8051 reads as options. SDCC's debug records take
// a source's name as it stands, and its own assembler refuses a "(" or "'" in them: those two
// build once "--debug" is left out of the compiler's flags, and until then the build fails
// with the assembler's words in the Build pane.
TEST_F(NewSdccProject, SourcesWithAwkwardNamesCompileAndLink)
{
    struct Case
    {
        const char *name;
        bool takesDebugRecords;
    };
    const Case cases[] = {{"-x", true}, {"a b", true}, {"(p", false}, {"q'", false}};
    std::string calls;
    std::vector<std::string> sources{"main.c"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string function = "f" + std::to_string(i);
        project.write(std::string(cases[i].name) + ".c",
                      "int " + function + "(void) { return " + std::to_string(i) + "; }\n");
        calls += "int " + function + "(void);\n";
        sources.push_back(std::string(cases[i].name) + ".c");
    }
    project.write("main.c", calls + "volatile int sum;\nvoid main(void) { sum = f0() + f1() + "
                                    "f2() + f3(); }\n");
    test::ScriptedMessageBox boxes;
    ASSERT_NO_FATAL_FAILURE(addSources(sources));

    EXPECT_FALSE(build());
    EXPECT_NE(buildPane().find("(p.asm"), std::string::npos) << buildPane();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.takesDebugRecords) {
            EXPECT_TRUE(fs::exists(project.file(std::string(c.name) + ".rel"))) << buildPane();
        }
    }

    ASSERT_NO_FATAL_FAILURE(editCompilerFlags([](std::string flags) {
        const std::size_t debug = flags.find(" --debug");
        EXPECT_NE(debug, std::string::npos) << flags;
        return debug == std::string::npos ? flags : flags.erase(debug, 8);
    }));
    ASSERT_TRUE(build()) << buildPane();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(fs::exists(project.file(std::string(c.name) + ".rel"))) << buildPane();
    }
    EXPECT_TRUE(fs::exists(project.file("main.hex"))) << buildPane();
    EXPECT_TRUE(boxes.texts().empty());
}

// Sound: a define added in Tool Chain Integration recompiles the source at the next F7, and its
// object changes; the same flags again compile nothing. Faulty: only time stamps count, and F7
// links the object built with the old define.
TEST_F(NewSdccProject, AChangedDefineRebuildsTheObject)
{
    project.write("main.c", "#ifndef LEVEL\n#define LEVEL 1\n#endif\n"
                            "volatile unsigned char level;\n"
                            "void main(void) { level = LEVEL; }\n");
    test::ScriptedMessageBox boxes;
    ASSERT_NO_FATAL_FAILURE(addSources({"main.c"}));
    ASSERT_TRUE(build()) << buildPane();
    const std::string before = fileBytes(project.file("main.rel"));
    ASSERT_FALSE(before.empty());

    ASSERT_NO_FATAL_FAILURE(
        editCompilerFlags([](const std::string &flags) { return flags + " -DLEVEL=0x5A"; }));
    ASSERT_TRUE(build()) << buildPane();
    EXPECT_NE(buildPane().find("Compiling"), std::string::npos) << buildPane();
    const std::string after = fileBytes(project.file("main.rel"));
    EXPECT_NE(after, before);
    EXPECT_NE(after.find("5A"), std::string::npos) << "the object holds the new value";

    ASSERT_TRUE(build()) << buildPane();
    EXPECT_EQ(buildPane().find("Compiling"), std::string::npos) << buildPane();
    EXPECT_TRUE(boxes.texts().empty());
}
