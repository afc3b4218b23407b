#include "editor/document_manager.h"

#include "editor/zed_doc.h"
#include "editor/zed_view.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMdiArea>

#include <filesystem>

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
    // The line is selected up to the start of the next, where the caret ends.
    documents.goToFileLine(1, {});
    EXPECT_EQ(caret, std::make_pair(3, 1));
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
    boxes.expectOk("Invalid workspace. Operation has been cancelled.\n" + dir.file("gone.wsp").string());
    EXPECT_FALSE(documents.openWorkspace(dir.file("gone.wsp").string()));
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(documents.snapshot().openDocuments, 0);
}

} // namespace
