// Tool Chain Integration and the user tools in the real frame, offscreen.
#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/output_control_bar.h"
#include "app/zed_app.h"
#include "editor/document_manager.h"
#include "platform/gui/modal_dialog.h"
#include "resources/command_ids.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "toolchain/build_manager.h"
#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/user_tool_dialog.h"
#include "toolchain/project_build_config.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qm;
using namespace qm::app;
namespace cmd = qm::resources::cmd;
namespace fs = std::filesystem;

namespace {

// The fixture points XDG_CONFIG_HOME at a temporary folder before the application exists, so the
// files the program writes for the user land under userFiles, where the tests can look at them.
// start() stays out of SetUp so that a test can first write files there or script the message
// boxes the start-up will raise.
class ToolChainConfig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
        fs::create_directories(userFiles);
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_oldConfig); }

    void start()
    {
        auto section = std::make_unique<MemoryProfileSection>();
        section->values = {{"Vendor", "0"}, {"Load Project", "0"}};
        app = std::make_unique<CZedApp>();
        app->setSettingsSection(std::move(section));
        ASSERT_TRUE(app->InitInstance({}));
        frame = app->mainFrame();
        frame->hub()->setRefreshInterval(0);
    }

    // Fills the frame's live build record from built-in preset 1 and returns a reference to it, so
    // a test sees directly what the dialog writes back. It needs start() first, and the reference
    // is good only while the application lives.
    toolchain::ProjectBuildConfig &keilRecord()
    {
        toolchain::ProjectBuildConfig &r = frame->buildCommands().buildConfig();
        const toolchain::ToolDefinition keil = *toolchain::builtInPreset(1);
        r.toolChainType = 0;
        r.assemblerPath = keil.assembler;
        r.assemblerFlags = keil.assemblerFlags;
        r.compilerPath = keil.compiler;
        r.compilerFlags = keil.compilerFlags;
        r.linkerPath = keil.linker;
        r.linkerFlags = keil.linkerFlags;
        r.objectExtension = ".obj";
        // One extension is in small letters and one in capitals, so the later change to ".rel" is
        // tested on both.
        r.libraryFiles = {"/p/main.obj", "/p/UTIL.OBJ"};
        return r;
    }

    std::string toolPane() const
    {
        return frame->outputBar()->pane(OutputControlBar::ToolTab)->toPlainText().toStdString();
    }

    // Runs the event loop between checks, for up to ten seconds. The condition is tested first, so
    // one that already holds returns without handling an event, and once more at the end, so one
    // met in the last round still counts.
    bool waitFor(const std::function<bool()> &done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    std::string script(const std::string &name, const std::string &body)
    {
        const fs::path p = temp.write(name, "#!/bin/sh\n" + body);
        // The program is started by its path alone, so the file needs the execute permission,
        // which a newly written file lacks.
        fs::permissions(p, fs::perms::owner_all);
        return p.string();
    }

    // The order of these members matters: userFiles is built from config, and the application,
    // declared after both folders, is destroyed before they are.
    test::TempDir config;
    test::TempDir temp;
    QByteArray m_oldConfig;
    fs::path userFiles = config.path() / "Quillmark" / "IDE";
    std::unique_ptr<CZedApp> app;
    // Owned by the application: null until start(), and not to be used after app.reset().
    CMainFrame *frame = nullptr;
};

} // namespace

// Makes the same choice in the dialog twice on one record, first cancelled and then accepted, so
// the differences come from OK alone. The command itself reports success both times.
TEST_F(ToolChainConfig, IntegrationOkWritesTheRecordAndCancelNothing)
{
    start();
    toolchain::ProjectBuildConfig &record = keilRecord();
    {
        platform::ScopedModalResponder cancel([](QDialog &d, const std::string &name) {
            EXPECT_EQ(name, "ToolChainIntegrationDialog");
            auto &dialog = static_cast<toolchain::CComIntegrate &>(d);
            // The record was copied from preset 1, and the dialog finds that entry again when it
            // opens.
            EXPECT_EQ(dialog.presetCombo()->currentIndex(), 1);
            dialog.presetCombo()->setCurrentIndex(8);
            return int(QDialog::Rejected);
        });
        EXPECT_TRUE(frame->hub()->execute(cmd::ToolChainIntegration));
    }
    // The tool chain type is not the position in the list: entry 1 goes with type 0 here, and
    // entry 8 gives type 5 below.
    EXPECT_EQ(record.toolChainType, 0);
    EXPECT_EQ(record.libraryFiles[0], "/p/main.obj");
    EXPECT_FALSE(frame->buildManager().buildDefined());

    platform::ScopedModalResponder ok([](QDialog &d, const std::string &) {
        auto &dialog = static_cast<toolchain::CComIntegrate &>(d);
        EXPECT_EQ(dialog.presetCombo()->currentIndex(), 1);
        dialog.presetCombo()->setCurrentIndex(8); // nothing edited: no question
        // Calling accept() on the dialog runs its own OK handling, which a returned code alone
        // would not do; result() then passes on what the dialog decided.
        dialog.accept();
        return dialog.result();
    });
    EXPECT_TRUE(frame->hub()->execute(cmd::ToolChainIntegration));
    EXPECT_EQ(record.toolChainType, 5);
    // Only the extension changes: "/p/UTIL.OBJ" becomes "/p/UTIL.rel", with folder and name kept
    // as they were.
    EXPECT_EQ(record.libraryFiles, (std::vector<std::string>{"/p/main.rel", "/p/UTIL.rel"}));
    EXPECT_EQ(record.linkerFormat, "<Executable Name> <Flags> -o<Output File> <Input File(s)> ");
    // The application's own folder holds the environment's Inc folder.
    EXPECT_EQ(record.compilerFlags,
              "-c --debug --use-stdout -V -I\"" + frame->programFolder() + "/Inc\"");
    EXPECT_TRUE(frame->buildManager().buildDefined());
    EXPECT_TRUE(frame->documents().projectModified());
    EXPECT_TRUE(fs::exists(userFiles / "Presets.txt"));
}

// Follows the tool list from empty to two entries and back to empty. One script ends at once and
// the other sleeps for thirty seconds, so the second is sure to be still running when the later
// checks need a busy tool.
TEST_F(ToolChainConfig, UserToolsFollowTheListAndRunOneAtATime)
{
    const std::string echo = script("hello.sh", "echo hello from the tool\n");
    const std::string slow = script("slow.sh", "sleep 30\n");
    start();
    EXPECT_FALSE(frame->hub()->execute(cmd::UserTool));
    {
        platform::ScopedModalResponder add([&](QDialog &d, const std::string &name) {
            EXPECT_EQ(name, "UserToolDialog");
            auto &dialog = static_cast<toolchain::CUserToolDlg &>(d);
            for (const std::string &program : {echo, slow}) {
                dialog.addButton()->click();
                dialog.menuTextEdit()->setText(QString::fromStdString(
                    fs::path(program).stem().string()));
                // setText() does not emit textEdited, which Qt keeps for the user's typing, so the
                // signal is sent by hand to make the dialog take the text as typed.
                emit dialog.menuTextEdit()->textEdited(dialog.menuTextEdit()->text());
                dialog.executableEdit()->setText(QString::fromStdString(program));
            }
            dialog.accept();
            return dialog.result();
        });
        EXPECT_TRUE(frame->hub()->execute(cmd::EditUserTools));
    }
    ASSERT_EQ(frame->buildManager().userTools().tools().size(), 2u);
    EXPECT_TRUE(fs::exists(userFiles / "tools.dat"));
    // Two tools occupy the ids UserTool + 0 and UserTool + 1, so + 2 is the first one without a
    // tool.
    EXPECT_FALSE(frame->hub()->execute(cmd::UserTool + 2));

    const auto &tools = frame->buildManager().userTools().tools();
    // The test does not rely on the order of the list. If "hello" is at 0, the slow tool is at 1 -
    // 0 = 1, and the other way round.
    const int hello = tools[0].menuText == "hello" ? 0 : 1;
    EXPECT_TRUE(frame->hub()->execute(cmd::UserTool + hello));
    ASSERT_TRUE(waitFor(
        [&] { return toolPane().find("hello from the tool") != std::string::npos; }));
    // The output can show up before the run is marked as ended, and until then the next tool would
    // be refused.
    ASSERT_TRUE(waitFor([&] { return !frame->frameState().userToolRunning; }));

    EXPECT_TRUE(frame->hub()->execute(cmd::UserTool + (1 - hello)));
    EXPECT_TRUE(frame->frameState().userToolRunning);
    EXPECT_FALSE(frame->hub()->execute(cmd::UserTool + hello)) << "one user tool at a time";

    // Cancel after three Adds leaves the list; OK on an empty list deletes the file.
    {
        platform::ScopedModalResponder cancel([](QDialog &d, const std::string &) {
            auto &dialog = static_cast<toolchain::CUserToolDlg &>(d);
            for (int i = 0; i < 3; ++i)
                dialog.addButton()->click();
            return int(QDialog::Rejected);
        });
        EXPECT_TRUE(frame->hub()->execute(cmd::EditUserTools));
    }
    EXPECT_EQ(frame->buildManager().userTools().tools().size(), 2u);
    {
        platform::ScopedModalResponder clear([](QDialog &d, const std::string &) {
            auto &dialog = static_cast<toolchain::CUserToolDlg &>(d);
            // The loop ends only because the dialog disables Remove once its list is empty.
            while (dialog.removeButton()->isEnabled())
                dialog.removeButton()->click();
            dialog.accept();
            return dialog.result();
        });
        EXPECT_TRUE(frame->hub()->execute(cmd::EditUserTools));
    }
    EXPECT_FALSE(fs::exists(userFiles / "tools.dat"));
    EXPECT_EQ(frame->frameState().userToolCount, 0);
    QElapsedTimer clock;
    clock.start();
    // The slow script still has most of its thirty seconds to go, so staying under five shows that
    // the teardown does not wait for it.
    app.reset(); // the running tool's group ends with the program
    EXPECT_LT(clock.elapsed(), 5000);
}

// Sound: a tool's menu text emptied and OK'd by Return is refused with the focus-out check's
// words, and the Tools menu gets no blank item; faulty: Return stored the tool without a text.
TEST_F(ToolChainConfig, AUserToolWithABlankMenuTextIsRefusedOnReturn)
{
    start();
    test::ScriptedMessageBox boxes;
    boxes.expectOk("The menu text cannot be blank");
    bool refused = false;
    {
        platform::ScopedModalResponder edit([&](QDialog &d, const std::string &) {
            auto &dialog = static_cast<toolchain::CUserToolDlg &>(d);
            // A field gets the keyboard focus only in the active window.
            QApplication::setActiveWindow(&dialog);
            dialog.addButton()->click();
            QLineEdit *menu = dialog.menuTextEdit();
            menu->setFocus();
            menu->selectAll();
            // Real key events, unlike setText(), count as the user's editing, and Return then
            // takes the same way as at the keyboard.
            QTest::keyClick(menu, Qt::Key_Delete);
            QTest::keyClick(menu, Qt::Key_Return);
            // Noted while the dialog is still open: a refused Return must leave it visible and not
            // accepted. The text typed next shows that the same dialog can still be completed.
            refused = dialog.isVisible() && dialog.result() != QDialog::Accepted;
            QTest::keyClicks(menu, "Lint");
            QTest::keyClick(menu, Qt::Key_Return);
            return dialog.result();
        });
        EXPECT_TRUE(frame->hub()->execute(cmd::EditUserTools));
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(boxes.pending(), 0u);
    // One entry, so the refused attempt left no second tool behind.
    ASSERT_EQ(frame->buildManager().userTools().tools().size(), 1u);
    EXPECT_EQ(frame->buildManager().userTools().tools()[0].menuText, "Lint");
}

TEST_F(ToolChainConfig, ADamagedToolsFileIsReportedAtStartUp)
{
    const fs::path file = userFiles / "tools.dat";
    {
        std::ofstream(file, std::ios::binary) << "0x0100\r\n3\r\nLint\r\n";
    }
    test::ScriptedMessageBox boxes;
    // Scripted before start(), because the message comes up during start-up.
    boxes.expectOk("The user tools file cannot be read: " + file.string() + ", line 4");
    start();
    // The entry begun with "Lint" is not kept either.
    EXPECT_EQ(frame->frameState().userToolCount, 0);
}
