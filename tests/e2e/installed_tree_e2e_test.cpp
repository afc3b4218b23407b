// The program as `cmake --install` lays it out in a prefix: it finds its data from its own place,
// starts from there, and New Project copies a family header from the installed examples.
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "platform/folders.h"
#include "platform/gui/modal_dialog.h"
#include "resources/command_ids.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "toolchain/gui/new_file_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>

#include <filesystem>

using namespace qm;
namespace fs = std::filesystem;

// The steps build on each other: the tree installed first supplies the data for New Project and
// the program started at the end, and the workspace New Project writes is that program's argument.
// The checks later steps rest on are ASSERTs, so a failed one ends the test there. Both cmake and
// sdcc are run as real processes.
TEST(InstalledTree, RunsFromItsPrefixAndNewProjectTakesTheInstalledExamples)
{
    test::TempDir dir;
    const fs::path prefix = dir.path() / "prefix";
    QProcess install;
    install.start(QM_CMAKE_COMMAND, {"--install", QM_BUILD_DIR, "--prefix",
                                     QString::fromStdString(prefix.string())});
    // False on a timeout and also when cmake could not be started, so the exit code below is read
    // only from a finished run.
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const fs::path data = prefix / "share" / "quillmark-ide";
    for (const fs::path &file :
         {prefix / "bin" / "quillmark-ide", prefix / "bin" / "tollrig",
          prefix / "bin" / "quillmark-adapter-sim", data / "IDEfiles" / "csource.ini",
          data / "Examples" / "Tarne00" / "Header_Files" / "Tarne00_defs.h",
          data / "Inc" / "Tarne00_defs.h", data / "Inc" / "Tarne00.INC",
          data / "help" / "index.html", data / "ReleaseNotes.txt",
          prefix / "share" / "applications" / "io.github.quillmark.QuillmarkIDE.desktop",
          prefix / "share" / "applications" / "io.github.quillmark.Tollrig.desktop",
          prefix / "share" / "mime" / "packages" / "io.github.quillmark.QuillmarkIDE.xml",
          prefix / "share" / "metainfo" / "io.github.quillmark.QuillmarkIDE.metainfo.xml",
          prefix / "share" / "icons" / "hicolor" / "scalable" / "apps"
              / "io.github.quillmark.QuillmarkIDE.svg",
          prefix / "lib" / "udev" / "rules.d" / "60-quillmark-ide-adapters.rules"}) {
        // False for a missing path and for a folder alike. EXPECT lets the loop go on, so one run
        // names every absent file.
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    EXPECT_FALSE(fs::exists(data / "Examples" / ".generated"));
    // From prefix/bin the answer has to be prefix/share/quillmark-ide. The New Project step below
    // takes its program folder from the same call.
    ASSERT_EQ(platform::shippedDataFolder(prefix / "bin"), data);

    // New Project with the installed data: the family's header comes from the installed tree.
    const fs::path location = dir.path() / "demo";
    fs::create_directories(location);
    {
        // The block ends this application before the installed program is started on the same
        // workspace. Its settings section lives in memory and starts empty.
        app::CZedApp ide;
        ide.setSettingsSection(std::make_unique<app::MemoryProfileSection>());
        ASSERT_TRUE(ide.InitInstance({}));
        app::CMainFrame *frame = ide.mainFrame();
        // The application runs inside the test's own process, not from prefix/bin, so it is
        // pointed at the installed data by hand.
        frame->setProgramFolder(platform::shippedDataFolder(prefix / "bin").string());
        // In place before the command runs, because a modal dialog would otherwise wait for a
        // user. The cast is to a reference, so a dialog of another type throws std::bad_cast.
        platform::ScopedModalResponder dialogs([&](QDialog &dialog, const std::string &) {
            auto &create = dynamic_cast<toolchain::CNewFileDialog &>(dialog);
            const auto found = create.familyList()->findItems("Tarne00", Qt::MatchExactly);
            EXPECT_EQ(found.size(), 1);
            // EXPECT_EQ does not leave the lambda, so an empty result must be kept away from
            // front().
            if (!found.isEmpty())
                create.familyList()->setCurrentItem(found.front());
            create.SetLocation(location.string());
            create.nameEdit()->setText("demo");
            create.projectTypeBox()->setCurrentIndex(2);
            create.accept();
            return create.result();
        });
        test::ScriptedMessageBox boxes;
        ASSERT_TRUE(frame->hub()->execute(resources::cmd::NewProject));
        EXPECT_TRUE(boxes.texts().empty());
        // The header lands directly in the project's folder, without the Header_Files level of its
        // source, and the contents must be equal.
        EXPECT_EQ(test::readFile(location / "Tarne00_defs.h"),
                  test::readFile(data / "Examples" / "Tarne00" / "Header_Files"
                                 / "Tarne00_defs.h"));
    }
    ASSERT_TRUE(fs::is_regular_file(location / "demo.wsp"));

    // The Inc folder new projects name in their flags serves SDCC's includes, built and
    // installed.
    for (const fs::path &inc : {fs::path(QM_PROGRAM_FOLDER) / "Inc", data / "Inc"}) {
        SCOPED_TRACE(inc.string());
        // P0 is not declared in this source, so it compiles only if the included header supplies
        // it.
        const fs::path source = dir.write("uses_inc.c", "#include <Tarne00_defs.h>\n"
                                                        "void main(void) { P0 = 0x55; }\n");
        QProcess sdcc;
        // SDCC puts its output files in the working directory, so they stay in the temporary
        // folder.
        sdcc.setWorkingDirectory(QString::fromStdString(dir.path().string()));
        sdcc.start("sdcc", {"-c", QString::fromStdString("-I" + inc.string()),
                            QString::fromStdString(source.string())});
        // A machine without sdcc fails here; the test is not skipped.
        ASSERT_TRUE(sdcc.waitForFinished(60000));
        EXPECT_EQ(sdcc.exitCode(), 0) << sdcc.readAllStandardError().toStdString();
    }

    // The installed program starts offscreen from its prefix with that workspace and runs.
    QProcess ide;
    // Starts from a copy of the test's own environment, so PATH and the like stay; the home and
    // configuration folders are then moved into the temporary folder, away from the user's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString(dir.path().string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "config").string()));
    // Only whether it starts is asked here; the sanitizers' own runs check the rest.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    env.insert("TSAN_OPTIONS", "halt_on_error=0:report_bugs=0");
    ide.setProcessEnvironment(env);
    ide.start(QString::fromStdString((prefix / "bin" / "quillmark-ide").string()),
              {QString::fromStdString((location / "demo.wsp").string())});
    ASSERT_TRUE(ide.waitForStarted(10000));
    // Success is the timeout: a program still running after 3000 ms gives false. One that exits
    // after a second gives true, and its error output is shown.
    EXPECT_FALSE(ide.waitForFinished(3000))
        << "ended early: " << ide.readAllStandardError().toStdString();
    // The wait after the kill lets the process end before its QProcess is destroyed. The exit
    // status is not checked, since a killed process has no normal one.
    ide.kill();
    ide.waitForFinished(5000);
}
