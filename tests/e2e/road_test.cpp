// One walk down the user's road, in the real frame: a project source is built with real SDCC,
// opened in the editor, its object file read for symbols and lines, and the adapter reached
// through the frame's own link on a pseudo-terminal served by the simulated adapter. Each later
// step of the road (connect, download, breakpoint, run, step, memory) is added here as it lands.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "sim/pty_server.h"

#include "adapter/target_link.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "editor/document_manager.h"
#include "editor/source_doc_template.h"
#include "editor/zed_doc.h"
#include "editor/zed_view.h"
#include "objfiles/sym_file.h"
#include "platform/profile_store.h"
#include "platform/serial_port.h"
#include "resources/command_ids.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTest>

#include <filesystem>

using namespace qm;

namespace {

// A counter the road will watch in memory, and a function to step over.
constexpr const char *RoadSource = R"(#include <8051.h>

volatile unsigned char counter;

void bump(void)
{
    counter++;
}

void main(void)
{
    counter = 0;
    for (;;) {
        bump();
        P1 = counter;
    }
}
)";

bool runSdcc(const std::filesystem::path &folder, const QStringList &args, std::string &output)
{
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(folder.string()));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("sdcc", args);
    if (!p.waitForFinished(60000))
        return false;
    output = p.readAll().toStdString();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class Road : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start().ok());
        const std::string pty = server.slavePath();
        oldMapping = platform::setComPortMapping(
            [pty](int port) { return port == 1 ? pty : std::string(); });
        auto section = std::make_unique<app::MemoryProfileSection>();
        section->values = {{"COM Port", "1"}, {"Adapter", "2"}, {"Debug I/F", "1"}};
        app.setSettingsSection(std::move(section));
        app.setLanguageFolder(QM_SOURCE_DIR "/resources/IDEfiles");
        app.setLanguageStore(std::make_unique<platform::ProfileStore>(config.path()));
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.mainFrame();
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override { platform::setComPortMapping(oldMapping); }

    test::TempDir project;
    test::TempDir config;
    sim::PtyServer server{20};
    platform::ComPortMapping oldMapping;
    app::CZedApp app;
    app::CMainFrame *frame = nullptr;
};

TEST_F(Road, BuildOpenAndReachTheAdapter)
{
    const auto source = project.write("road.c", RoadSource);

    // Build: real SDCC writes the absolute object file the debugger reads.
    std::string log;
    ASSERT_TRUE(runSdcc(project.path(), {"-mmcs51", "--debug", "road.c"}, log)) << log;
    const auto omf = project.file("road.omf");
    ASSERT_TRUE(std::filesystem::exists(omf)) << log;

    // Edit: the source opens in the frame's editor.
    ASSERT_TRUE(frame->OpenSourceFile(source.string()));
    QMdiSubWindow *active = frame->mdiArea()->currentSubWindow();
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(active->windowTitle().contains("road.c"));

    // Type at the end of the source and save it through the Save command: the file holds the
    // edit, the old text is the first backup, and the title loses its star.
    editor::CZedView *view = frame->documents().activeView();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(view, "// edited");
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(active->windowTitle(), "road.c*");
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Save));
    EXPECT_EQ(test::readFile(source), std::string(RoadSource) + "// edited\n");
    EXPECT_EQ(test::readFile(project.file("road.#1")), RoadSource);
    EXPECT_EQ(active->windowTitle(), "road.c");

    // The editor as drawn: C keywords in the language file's blue, on the palette's base.
    frame->resize(900, 700);
    QApplication::processEvents();
    const QImage shot = view->viewport()->grab().toImage();
    shot.save(QString::fromStdString(project.file("editor.png").string()));
    shot.save("road_editor.png");
    int keywordPixels = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = view->marginWidth(editor::CZedView::kMarkerMargin); x < shot.width(); ++x)
            keywordPixels += QColor(shot.pixel(x, y)) == QColor(0, 0, 255) ? 1 : 0;
    EXPECT_GT(keywordPixels, 20);
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 2, shot.height() - 2)),
              view->palette().color(QPalette::Base));

    // The project: saved as a workspace, opened again from Recent Projects with its source in
    // the editor; saved, opened and saved again, the file is byte-identical.
    const std::string workspace = project.file("road.wsp").string();
    {
        test::ScriptedFileDialog dialogs;
        dialogs.choose(platform::FileDialogKind::Save, workspace);
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::SaveProjectAs));
    }
    EXPECT_NE(test::readFile(workspace).find("DocPathName=road.c\r\n"), std::string::npos);
    EXPECT_EQ(frame->frameState().recentProjectCount, 1);
    EXPECT_EQ(frame->frameState().currentRecentProject, 0);
    auto reopen = [&] {
        frame->documents().sourceDocuments().closeAllDocuments();
        test::ScriptedMessageBox boxes;
        // The first save took the open source into the project, which stays changed.
        if (frame->projectModified())
            boxes.expect(platform::Answer::No);
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::RecentProject));
        std::string reopened;
        ASSERT_TRUE(frame->GetActiveDocumentPath(reopened));
        EXPECT_EQ(reopened, source.string());
    };
    reopen();
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::SaveProject));
    const std::string saved = test::readFile(workspace);
    EXPECT_NE(saved.find("FileName=road.c\r\n"), std::string::npos);
    reopen();
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::SaveProject));
    EXPECT_EQ(test::readFile(workspace), saved);

    // Symbols and lines: main is found, and its address maps back to a line of road.c.
    objfiles::CSymFile &symbols = *frame->symFile();
    bool hasTypes = false;
    ASSERT_TRUE(symbols.LoadSymbols(omf.string(), hasTypes)) << symbols.lastError();
    int32_t mainAddress = -1;
    ASSERT_TRUE(symbols.FindSymbolAddress("main", mainAddress));
    std::string file;
    const int line = symbols.FindSourceLine(mainAddress, file);
    EXPECT_GE(line, 11);
    EXPECT_NE(file.find("road"), std::string::npos) << file;

    // The adapter: the frame's link opens the mapped COM port, whose far side is the simulator.
    adapter::TargetLink &link = *frame->link();
    link.state.adapterKind = 2;
    ASSERT_EQ(link.SetComPort(1), 1);
    ASSERT_EQ(link.OpenAdapterLink(), 1);
    link.board.Open(false);
}

} // namespace
