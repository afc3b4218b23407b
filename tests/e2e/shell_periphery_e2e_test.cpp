// The shell's periphery on the user's road, in the real frame offscreen: a project made from a
// project XML file at start-up, built with real SDCC and downloaded to the simulated family-20
// adapter over C2; a new project of a shipped family with its example header; the update check
// against a local server; a Keil build's browse records walked with the navigation commands.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"

#include "tests/app/frame_target_support.h"

#include "adapter/adapter_connection.h"
#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/update_check.h"
#include "app/window_commands.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "editor/document_manager.h"
#include "editor/model/project_nodes.h"
#include "editor/model/workspace_file.h"
#include "editor/editor_host.h"
#include "platform/gui/modal_dialog.h"
#include "resources/command_ids.h"
#include "toolchain/build_manager.h"
#include "toolchain/build_road.h"
#include "toolchain/gui/new_file_dialog.h"
#include "toolchain/project_build_config.h"
#include "toolchain/project_record.h"
#include "toolchain/tool_defaults.h"
#include "tests/toolchain/fake_tool.h"
#include "tests/support/omf_builder.h"
#include "tests/support/canned_http_server.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>

#include <filesystem>

using namespace qm;
namespace cmd = qm::resources::cmd;
namespace fs = std::filesystem;

namespace {

// Started by each test, some with a command line.
class ShellPeriphery : public test::ConnectedFrame
{
protected:
    // The interface starts on JTAG, so the imported file's C2 is what connects.
    ShellPeriphery()
        : ConnectedFrame(20, test::FrameSettings()
                                 .over(test::DebugInterface::Jtag)
                                 .unconnected()
                                 .with("Vendor", "5"))
    {}
    // Empty, so a test begins with no frame: it first writes or copies the files it needs and then
    // calls start() itself.
    void SetUp() override {}
    // Hides the base's start() of the same name to add settings for these tests. A fatal failure
    // in here only leaves this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    void start(const std::vector<std::string> &args = {})
    {
        ASSERT_NO_FATAL_FAILURE(ConnectedFrame::start(args));
        frame->hub()->setRefreshInterval(0);
        // In milliseconds, so a minute for a tool: two of the tests run the real SDCC.
        frame->buildManager().road().setToolTimeoutMs(60000);
    }
    // Relies on the command having finished the build by the time execute() returns, as the result
    // is read on the next line with no wait. On a failed build the build pane's text becomes the
    // failure message. Callers wrap it as they do start().
    void build()
    {
        ASSERT_TRUE(frame->hub()->execute(cmd::BuildMake));
        ASSERT_TRUE(frame->buildManager().lastBuildSucceeded())
            << app::test::buildPaneText(*frame);
    }

    // Must stay above `dir`, whose initialiser reads temp.path(): members are initialised in the
    // order they are declared.
    test::TempDir temp;
    // A folder name with a blank, as users have.
    fs::path dir = temp.path() / "my project";
};

// Walks the record's linked groups and returns the bare file names of the first one called `name`,
// in stored order, so a test can compare them without the temporary folder's path. `flags` is
// optional and is written only when the group is found.
std::vector<std::string> groupFiles(const toolchain::ProjectBuildConfig &record,
                                    const std::string &name, std::uint32_t *flags = nullptr)
{
    for (const toolchain::ProjectGroup *g = record.firstGroup.get(); g; g = g->next.get()) {
        if (g->name == name) {
            if (flags)
                *flags = g->flags;
            std::vector<std::string> names;
            for (const std::string &file : g->files)
                names.push_back(fs::path(file).filename().string());
            return names;
        }
    }
    // An absent group gives one entry that no file is called, so the comparison fails with the
    // group's name in its output and is not mistaken for a group without files.
    return {"<no group " + name + ">"};
}

} // namespace

// Follows one project through the whole chain: the XML file on the command line, the workspace
// written at start-up, then build, connect and download. The workspace is read from disk into a
// fresh record, so the checks cover what was saved and not what the frame holds in memory.
TEST_F(ShellPeriphery, ImportedProjectBuildsConnectsOverC2AndDownloads)
{
    fs::create_directories(dir);
    const fs::path fixtures = fs::path(QM_FIXTURES_DIR) / "app" / "xml";
    for (const char *name : {"full.wsx", "main.c", "util.c", "blink.h", "notes.txt"})
        fs::copy_file(fixtures / name, dir / name);
    // In place before start(), so that a message raised while the project is imported is caught
    // too.
    test::ScriptedMessageBox boxes;
    ASSERT_NO_FATAL_FAILURE(start({(dir / "full.wsx").string()}));
    // The streamed front() is evaluated only when the check fails, so it is not called on an empty
    // list.
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();

    // The workspace it names is written, and reads back as the file described it.
    const std::string workspace = (dir / "blink.wsp").string();
    ASSERT_TRUE(fs::exists(workspace));
    const std::string text = test::readFile(workspace);
    EXPECT_NE(text.find("AdapterSN"), std::string::npos);
    EXPECT_NE(text.find("QM0042"), std::string::npos);
    auto tree = editor_model::readWorkspaceTree(workspace);
    ASSERT_TRUE(tree.ok()) << tree.error();
    toolchain::ProjectBuildConfig back;
    editor_model::loadProjectNodes(**tree, workspace, back);
    EXPECT_EQ(back.toolChainType, 5);
    EXPECT_EQ(fs::path(back.compilerPath).filename(), "sdcc");
    EXPECT_EQ(fs::path(back.assemblerPath).filename(), "sdas8051");
    EXPECT_EQ(back.compilerFlags, "-c --debug --use-stdout -V --model-small");
    EXPECT_EQ(back.linkerFlags, "--debug --use-stdout -V");
    EXPECT_EQ(back.debugInterface, 1);
    // Starts at 0, so the bit test below also fails if the group is absent and nothing is written
    // here.
    std::uint32_t flags = 0;
    EXPECT_EQ(groupFiles(back, "Source Files"), (std::vector<std::string>{"main.c", "util.c"}));
    EXPECT_EQ(groupFiles(back, "Header Files", &flags), std::vector<std::string>{"blink.h"});
    EXPECT_EQ(flags & 1u, 1u);
    EXPECT_EQ(groupFiles(back, "Notes"), std::vector<std::string>{"notes.txt"});
    // Being in a group and being in the build are separate: blink.h is listed under "Header Files"
    // above and must still be left out of the build. These lookups take the full path, unlike the
    // bare names groupFiles() returns.
    EXPECT_TRUE(toolchain::IsFileInBuild(back, (dir / "main.c").string()));
    EXPECT_TRUE(toolchain::IsFileInBuild(back, (dir / "util.c").string()));
    EXPECT_FALSE(toolchain::IsFileInBuild(back, (dir / "blink.h").string()));

    // F7 builds it with real SDCC; Connect goes over C2 and Download ends well.
    ASSERT_NO_FATAL_FAILURE(build());
    ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
    ASSERT_TRUE(frame->adapterConnection().isConnected()) << boxes.texts().size();
    EXPECT_EQ(frame->adapterConnection().settings().debugInterface,
              devices::DebugInterface::C2);
    ASSERT_TRUE(frame->hub()->execute(cmd::Download));
    EXPECT_NE(app::test::buildPaneText(*frame).find("Download successful."), std::string::npos)
        << app::test::buildPaneText(*frame);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    ASSERT_TRUE(frame->hub()->execute(cmd::Disconnect));
}

TEST_F(ShellPeriphery, NewProjectOfAShippedFamilyBuildsWithItsHeader)
{
    fs::create_directories(dir);
    ASSERT_NO_FATAL_FAILURE(start());
    frame->setProgramFolder(QM_PROGRAM_FOLDER);
    QStringList families;
    // Plays the user: it runs inside the NewProject command further down, while the dialog is up.
    // The cast is to a reference, so any other dialog throws std::bad_cast instead of being filled
    // in by mistake.
    platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &) {
        auto &create = dynamic_cast<toolchain::CNewFileDialog &>(dialog);
        create.SetLocation(dir.string());
        // The file page comes first, then the project page. nameEdit() is used once on each, for
        // "main" and then "demo", so the matching tab has to be current before the name is set.
        create.tabs()->setCurrentIndex(0);
        create.nameEdit()->setText("main");
        create.kindButton(toolchain::NewFileKind::CSource)->click();
        create.addToProjectBox()->setChecked(true);
        create.addToBuildBox()->setChecked(true);
        create.tabs()->setCurrentIndex(1);
        // Collected here and checked after the command, because gtest's ASSERT macros cannot be
        // used in a lambda that returns a value.
        for (int i = 0; i < create.familyList()->count(); ++i)
            families << create.familyList()->item(i)->text();
        create.familyList()->setCurrentRow(0);
        create.nameEdit()->setText("demo");
        create.projectTypeBox()->setCurrentIndex(2);
        create.accept();
        return create.result();
    });
    test::ScriptedMessageBox boxes;
    ASSERT_TRUE(frame->hub()->execute(cmd::NewProject));
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
    // Fatal, since front() on the next line needs a list that is not empty.
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(families.front(), "Tarne00");

    const std::string workspace = (dir / "demo.wsp").string();
    ASSERT_TRUE(fs::exists(workspace));
    frame->OpenWorkspaceFile(workspace);
    const toolchain::ProjectBuildConfig *record = frame->buildManager().record();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(groupFiles(*record, "Source Files"), std::vector<std::string>{"main.c"});
    EXPECT_EQ(groupFiles(*record, "Header Files"), std::vector<std::string>{"Tarne00_defs.h"});
    EXPECT_TRUE(frame->buildManager().IsFileInBuild((dir / "main.c").string()));

    // P1 is not built into SDCC, so this compiles only if the project's header is found and
    // declares it.
    temp.write("my project/main.c", "#include \"Tarne00_defs.h\"\n\nvoid main(void)\n{\n"
                                        "    P1 = 0x5A;\n    for (;;) {\n    }\n}\n");
    ASSERT_NO_FATAL_FAILURE(build());
    const std::string output = frame->buildManager().record()->outputFile;
    EXPECT_EQ(fs::path(output).extension(), ".omf");
    EXPECT_TRUE(fs::exists(output)) << output;
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

// Runs the same command twice, first against a listening server and then after it has stopped, and
// expects one box each time.
TEST_F(ShellPeriphery, CheckForUpdatesAnswersFromTheLocalServer)
{
    ASSERT_NO_FATAL_FAILURE(start());
    test::CannedHttpServer server;
    // The version stands inside a sentence, so the check has to pick it out of the reply's text.
    server.answer("/version.txt", {"200 OK", {"Quillmark IDE 5.18.00 is the current release\n"},
                                   {}});
    frame->settings().updateSite = server.url("/");
    frame->settings().updateVersionFile = server.url("/version.txt");
    QNetworkAccessManager manager;
    // Keeps a proxy configured on the machine from answering for the local address, which would
    // spoil the refused connection of the second round above all.
    manager.setProxy(QNetworkProxy::NoProxy);
    auto owned = std::make_unique<app::UpdateCheck>(manager, 3000);
    // Taken before the move, which leaves `owned` null. The reference is to the object itself, so
    // it holds for as long as the window commands keep the check.
    app::UpdateCheck &check = *owned;
    frame->windowCommands().setUpdateCheck(std::move(owned));
    // Waits for the check to end and tells whether it did. The signal is connected before
    // running() is asked, and a check that is already over starts no loop, so its signal is not
    // waited for in vain. If it never ends, the 5 s timer quits the loop and the result is false.
    auto answered = [&check] {
        QEventLoop loop;
        QObject::connect(&check, &app::UpdateCheck::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (check.running())
            loop.exec();
        return !check.running();
    };
    // Counts turns of the event loop. Had the command blocked until its reply came, running()
    // would already be false, answered() would start no loop and the count would stay 0.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);

    test::ScriptedMessageBox boxes;
    boxes.expectOk("The installed IDE version is up to date.");
    ASSERT_TRUE(frame->hub()->execute(cmd::CheckForUpdates));
    ASSERT_TRUE(answered());
    // Stopped between the rounds, so the second request finds nobody listening at the same
    // address.
    server.stop();
    boxes.expectOk("Could not connect to 127.0.0.1.");
    ASSERT_TRUE(frame->hub()->execute(cmd::CheckForUpdates));
    ASSERT_TRUE(answered());
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_GT(ticks, 0) << "the interface's timers ran while the replies were awaited";
}

namespace {

// Browse records for the navigation project, with the Windows names a Keil linker writes, in
// capitals: "go" is defined in MAIN.C and used three times, in both files.
std::string navigationObject()
{
    test::Browse br;
    br.file(1, "C:\\NAV\\MAIN.C").file(2, "C:\\NAV\\UTIL.C");
    br.symbol("go").type(8, 17).uses({{2, 1, 12}, {1, 2, 4}, {1, 2, 30}, {1, 1, 40}});
    return br.bytes();
}

} // namespace

// The records' names differ from the project's files in folder and in case, so a jump succeeds
// only if C:\NAV\MAIN.C is still matched to main.c in the temporary project.
TEST_F(ShellPeriphery, BrowseRecordsOfAKeilBuildLeadToDefinitionsAndReferences)
{
    fs::create_directories(dir);
    ASSERT_NO_FATAL_FAILURE(start());
    const fs::path bin = temp.path() / "bin";
    const test::FakeTool cc = test::FakeTool::install(bin, "c51");
    const test::FakeTool as = test::FakeTool::install(bin, "a51");
    const test::FakeTool ld = test::FakeTool::install(bin, "bl51");
    cc.script("write C51 COMPILATION COMPLETE.\\n\noutfromarg 1 .obj\n");
    // The linker leaves the prepared object, browse records and all, as the project's output.
    ld.script("write LINKED\\n\ncopy prepared.obj nav.omf\n");
    std::string text;
    // Sixty lines, enough for every place visited, the furthest being 50. The word "go" appears
    // nowhere in them, so the jumps can rest only on the browse records.
    for (int i = 0; i < 60; ++i)
        text += "/* line " + std::to_string(i + 1) + " */\n";
    for (const char *name : {"main.c", "util.c"})
        temp.write(std::string("my project/") + name, text);
    // Must exist before the build, when the linker's script copies it to nav.omf, the name set as
    // the project's output below.
    temp.write("my project/prepared.obj", navigationObject());

    toolchain::ProjectBuildConfig &record = frame->buildCommands().buildConfig();
    record.toolChainType = 0;
    // Comes after the tool chain type, which it can read from the record, and before the three
    // paths, so that no default replaces the fake tools.
    toolchain::FillToolDefaults(record);
    record.compilerPath = cc.pathString();
    record.assemblerPath = as.pathString();
    record.linkerPath = ld.pathString();
    record.workspacePath = (dir / "nav.wsp").string();
    record.outputFile = (dir / "nav.omf").string();
    for (const char *name : {"main.c", "util.c"}) {
        // Two steps for each file, since adding it to a group does not by itself put it in the
        // build.
        ASSERT_EQ(frame->buildCommands().addFileToGroup("", (dir / name).string(), 0), 1);
        ASSERT_EQ(frame->buildCommands().addFileToBuild((dir / name).string(), false), 1);
    }
    test::ScriptedMessageBox boxes;
    ASSERT_NO_FATAL_FAILURE(build());
    // The build itself has to load the records, as nothing else here does so before the navigation
    // commands need them.
    ASSERT_TRUE(frame->frameState().browseLoaded);

    // Where the user stands when the jumps start.
    ASSERT_TRUE(frame->documents().openSourceFile((dir / "util.c").string()));
    frame->documents().goToFileLine(50, (dir / "util.c").string());
    editor::EditorContextRecord context;
    // The word to look up is handed over in this record, as the text at the caret does not contain
    // it.
    context.browseWord = "go";
    frame->editorHost().storeContextRecord(context);
    // Gives the bare file name and the line counted from 0, the same count goToFileLine() takes.
    const auto place = [&] {
        std::string path;
        frame->documents().activeDocumentPath(path);
        return std::make_pair(fs::path(path).filename().string(),
                              frame->documents().activePlaceLine());
    };
    using Place = std::pair<std::string, int>;

    ASSERT_TRUE(frame->hub()->execute(cmd::GoToDefinition));
    EXPECT_EQ(place(), Place("main.c", 11));
    ASSERT_TRUE(frame->hub()->execute(cmd::GoToReference));
    EXPECT_EQ(place(), Place("util.c", 3));
    ASSERT_TRUE(frame->hub()->execute(cmd::NextReference));
    EXPECT_EQ(place(), Place("util.c", 29));
    ASSERT_TRUE(frame->hub()->execute(cmd::NextReference));
    EXPECT_EQ(place(), Place("main.c", 39));
    ASSERT_TRUE(frame->hub()->execute(cmd::NextReference));
    EXPECT_EQ(place(), Place("util.c", 3)) << "the walk wraps to the first reference";
    // Five jumps were made, the wrapped one included. Four steps back pass main.c 39, util.c 29
    // and util.c 3 and end on the definition, which leaves one more to the starting place.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(frame->hub()->execute(cmd::GoBack));
    EXPECT_EQ(place(), Place("main.c", 11));
    ASSERT_TRUE(frame->hub()->execute(cmd::GoBack));
    EXPECT_EQ(place(), Place("util.c", 50)) << "back where the first jump started";
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}
