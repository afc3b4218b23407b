/*
 * Walks the DSP dialog from browsing to running the assembler, then through the memory file
 * buttons with no hardware attached. The fake tool host records each run instead of starting a
 * program, so neither the assembler nor its source has to exist.
 */
#include "debug/gui/dsp_config_dlg.h"
#include "debug/debug_session.h"
#include "tests/adapter/fake_tool_host.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

namespace qm::debug::gui {
namespace {

using platform::FileDialogKind;

// Sound: the assembler gets its arguments as a vector, so folders with blanks stay whole; the
// faulty front end built one command string.
TEST(DspControlDialog, BrowsedPathsRunTheAssemblerAndMemoryFilesNeedATarget)
{
    qm::test::TempDir dir;
    std::filesystem::create_directory(dir.file("dsp tools"));
    const std::string assembler = dir.file("dsp tools/Vorskasm").string();
    const std::string source = dir.file("dsp tools/prog.asm").string();
    adapter::test::FakeToolHost tools;
    DebugSession session{objfiles::ObjectContext{}};
    CDSPConfigDlg dialog(tools, session);
    dialog.show();
    {
        qm::test::ScriptedFileDialog files;
        // Answers are used up in order: the first goes to the assembler button, the second to the
        // source button.
        files.choose(FileDialogKind::Open, assembler).choose(FileDialogKind::Open, source);
        dialog.findChild<QPushButton *>("1563")->click();
        dialog.findChild<QPushButton *>("1565")->click();
        EXPECT_EQ(files.requests().at(0).caption, "DSP Assembler Executable...");
    }
    EXPECT_EQ(dialog.findChild<QLineEdit *>("1564")->text().toStdString(), source);
    dialog.findChild<QPushButton *>("1566")->click();
    ASSERT_EQ(tools.runs.size(), 1u);
    EXPECT_EQ(tools.runs[0].program, assembler);
    // The source path contains a blank and must still arrive as a single argument. The output
    // lands in the same folder as dsp.out.
    EXPECT_EQ(tools.runs[0].arguments, std::vector<std::string>{source});
    EXPECT_EQ(tools.runs[0].outputPath, dir.file("dsp tools/dsp.out").string());

    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Not connected to the hardware!");
    dialog.findChild<QPushButton *>("1567")->click();
    boxes.expectOk("Implementation TBD!");
    dialog.findChild<QPushButton *>("1568")->click();
    {
        qm::test::ScriptedFileDialog files;
        // Choosing a name creates nothing. The generation started next fails without a target, and
        // the last check makes sure that it left no empty file behind.
        files.choose(FileDialogKind::Open, dir.file("x.txt").string());
        dialog.findChild<QPushButton *>("1572")->click();
    }
    boxes.expectOk("Error occured during file generation");
    dialog.findChild<QPushButton *>("1575")->click();
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.txt")));
}

} // namespace
} // namespace qm::debug::gui
