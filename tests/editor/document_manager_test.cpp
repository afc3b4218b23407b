#include "editor/document_manager.h"

#include "editor/zed_doc.h"
#include "editor/zed_view.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMdiArea>

#include <chrono>
#include <filesystem>

#include <sys/stat.h>

using qm::editor::CZedView;
using qm::editor::DocumentManager;

namespace {

struct Documents : ::testing::Test
{
    QMdiArea area;
    DocumentManager documents{area, nullptr};
    qm::test::TempDir dir;

    CZedView *open(const std::string &path)
    {
        EXPECT_TRUE(documents.openSourceFile(path));
        return documents.activeView();
    }
};

std::string contents(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<none>");
}

// Sound: Save All saves every changed document, also those after one that fails, and names the
// one that failed. Faulty: it stopped at the first failure and the result was dropped.
TEST_F(Documents, SaveAllGoesOnPastAFailureAndNamesIt)
{
    const std::string first = dir.write("first.c", "old\n").string();
    const std::string locked = dir.write("main.c", "old\n").string();
    const std::string last = dir.write("last.c", "old\n").string();
    std::vector<CZedView *> views;
    for (const std::string &path : {first, locked, last}) {
        CZedView *view = open(path);
        ASSERT_NE(view, nullptr);
        view->selectAll();
        view->replaceSelectedText("new\n");
        views.push_back(view);
    }
    // A folder takes the file's place, so no save can write it, whoever runs the test.
    std::filesystem::remove(locked);
    std::filesystem::create_directory(locked);
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("These files could not be saved:\n\n" + locked + " (");
    EXPECT_FALSE(documents.saveAll());
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(contents(first), "new\n");
    EXPECT_EQ(contents(last), "new\n");
    EXPECT_TRUE(std::filesystem::is_directory(locked)) << "the folder in the file's place stays";
    EXPECT_FALSE(views[0]->IsBufferModified());
    EXPECT_TRUE(views[1]->IsBufferModified()) << "the unsaved text is kept as changed";
    EXPECT_FALSE(views[2]->IsBufferModified());

    // Nothing changed: nothing to say.
    views[1]->GetDocument().SetModifiedFlag(false);
    EXPECT_TRUE(documents.saveAll());
    EXPECT_EQ(boxes.requests().size(), 1u);
}

TEST_F(Documents, OnePathOneViewAndTheCaretCountsFromOne)
{
    const std::string path = dir.write("blink.c", "void main(void)\n{\n}\n").string();
    std::pair<int, int> caret{};
    documents.setCaretSink([&](int line, int column) { caret = {line, column}; });
    open(path);
    open(path);
    EXPECT_EQ(documents.snapshot().openDocuments, 1);
    // The line is selected up to the start of the next, the caret at the line's start.
    documents.goToFileLine(1, {});
    EXPECT_EQ(caret, std::make_pair(2, 1));
    EXPECT_EQ(documents.activeView()->selectedText(), "{\n");
    std::string active;
    EXPECT_TRUE(documents.activeDocumentPath(active));
    EXPECT_EQ(active, path);

    documents.pushNavigationEntry(true, true);
    EXPECT_TRUE(documents.snapshot().canGoBack);
    documents.setProjectModified(true);
    documents.resetSession();
    EXPECT_FALSE(documents.snapshot().canGoBack);
    EXPECT_FALSE(documents.snapshot().projectModified);
}

TEST_F(Documents, UnreadableFileAndWorkspaceAreSaid)
{
    qm::test::ScriptedMessageBox boxes;
    const std::string missing = dir.file("gone.c").string();
    boxes.expectOk("Error Opening File: " + missing);
    EXPECT_FALSE(documents.openSourceFile(missing));
    boxes.expectOk("Invalid workspace. Operation has been cancelled.\n"
                   + dir.file("gone.wsp").string());
    EXPECT_FALSE(documents.openWorkspace(dir.file("gone.wsp").string()));
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(documents.snapshot().openDocuments, 0);
}

// A host whose target runs while `busy` is set, recording what the outside-change check asks.
struct ReloadHost : qm::editor::PlainEditorHost
{
    bool busy = false;
    int againLater = 0;
    std::vector<std::string> reloaded;
    bool targetBusy() const override { return busy; }
    void checkFilesAgainLater() override { ++againLater; }
    void sourceReloaded(const std::string &path) override { reloaded.push_back(path); }
};

// Sound: a file changed on disk is offered for reload only while the target is stopped, and
// each change only once whatever the answer; Yes shows the new text unmodified.
TEST_F(Documents, FileChangedOutsideIsOfferedOncePerChange)
{
    ReloadHost host;
    DocumentManager manager{area, nullptr, &host};
    const std::string path = dir.write("main.c", "old\n").string();
    ASSERT_TRUE(manager.openSourceFile(path));
    qm::editor::CZedDoc *doc = manager.activeDocument();
    auto changeOnDisk = [&, n = 1](const std::string &text) mutable {
        dir.write("main.c", text);
        // File times can be coarse: each change moves the time on by whole seconds.
        std::filesystem::last_write_time(
            path, std::filesystem::last_write_time(path) + std::chrono::seconds(n++));
    };
    const std::string question = path + DocumentManager::kChangedOutsideQuestion;

    changeOnDisk("first\n");
    host.busy = true;
    qm::test::ScriptedMessageBox boxes;
    manager.checkFilesChangedOutside();
    EXPECT_EQ(host.againLater, 1);
    EXPECT_EQ(doc->bytes(), "old\n");

    host.busy = false;
    boxes.expect(qm::platform::Answer::No, question);
    manager.checkFilesChangedOutside();
    manager.checkFilesChangedOutside();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(boxes.requests().size(), 1u) << "No is not asked again for the same change";
    EXPECT_EQ(doc->bytes(), "old\n");

    changeOnDisk("second\n");
    boxes.expect(qm::platform::Answer::Yes, question);
    manager.checkFilesChangedOutside();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(doc->bytes(), "second\n");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(host.reloaded, std::vector<std::string>{path});
    manager.checkFilesChangedOutside();
    EXPECT_EQ(boxes.requests().size(), 2u);
}

// Sound: a document whose path turned into a FIFO or a folder is passed over at once, and a
// changed regular file beside them is still asked about once. Faulty: the check opened each
// path to see whether it could be read, and the open of a FIFO blocked the interface.
TEST_F(Documents, ReloadCheckPassesOverFifosAndFoldersWithoutBlocking)
{
    ReloadHost host;
    DocumentManager manager{area, nullptr, &host};
    const std::string fifo = dir.write("fifo.c", "a\n").string();
    const std::string folder = dir.write("folder.c", "b\n").string();
    const std::string plain = dir.write("plain.c", "c\n").string();
    for (const std::string &path : {fifo, folder, plain})
        ASSERT_TRUE(manager.openSourceFile(path));
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    dir.write("plain.c", "changed\n");
    std::filesystem::last_write_time(
        plain, std::filesystem::last_write_time(plain) + std::chrono::seconds(2));

    qm::test::ScriptedMessageBox boxes;
    boxes.expect(qm::platform::Answer::No, plain + DocumentManager::kChangedOutsideQuestion);
    manager.checkFilesChangedOutside();
    manager.checkFilesChangedOutside();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(host.againLater, 0);
}

} // namespace
