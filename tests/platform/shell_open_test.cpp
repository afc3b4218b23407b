#include "platform/gui/shell_open.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>

#include <sys/stat.h>

namespace {

using qm::platform::mayShellOpen;

// Sound: only documents and web pages are handed on; faulty: a name from a project file could
// start a program or a script.
TEST(ShellOpen, OpensDocumentsAndWebPagesButNeverPrograms)
{
    qm::test::TempDir dir;
    const std::string notes = dir.write("ReleaseNotes.txt", "1.0").string();
    const std::string help = dir.write("Help Files/ide.html", "<html/>").string();
    const std::string tool = dir.write("tool", "#!/bin/sh\n").string();
    ::chmod(tool.c_str(), 0755);
    const std::string script = dir.write("x.desktop", "[Desktop Entry]\n").string();
    struct Case
    {
        std::string target;
        bool allowed;
    } cases[] = {
        {notes, true},
        {help, true},
        {"https://www.example.com/update.txt", true},
        {"mailto:support@example.com", true},
        {tool, false},
        {script, false},
        {dir.file("missing.chm").string(), false},
        {"javascript:alert(1)", false},
        {"smb://host/share", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        std::string reason;
        EXPECT_EQ(mayShellOpen(c.target, &reason), c.allowed) << reason;
        EXPECT_EQ(reason.empty(), c.allowed);
    }
}

// Sound: a containing folder opens as a file:// address of its absolute path. Faulty: the
// folder of a workspace opened as "http:x.example/demo.wsp" went to the desktop as a web page.
TEST(ShellOpen, AFolderIsAlwaysALocalPath)
{
    qm::test::TempDir dir;
    const std::string cwd = QDir::currentPath().toStdString();
    const struct
    {
        std::string folder;
        std::string path;
    } cases[] = {
        {"http:x.example", cwd + "/http:x.example"},
        {"javascript:alert(1)", cwd + "/javascript:alert(1)"},
        {dir.path().string(), dir.path().string()},
        {"", cwd},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        const QUrl url = qm::platform::folderUrl(c.folder);
        EXPECT_EQ(url.scheme(), "file");
        EXPECT_EQ(url.toLocalFile().toStdString(), c.path);
    }
    // A name that is no folder is not handed on.
    EXPECT_EQ(qm::platform::openFolder("http:x.example"), qm::platform::ShellOpenResult::Refused);
}

} // namespace
