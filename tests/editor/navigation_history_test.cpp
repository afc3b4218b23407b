// The place history: where jumps came from, walked back and forward.

#include "editor/document_manager.h"

#include "editor/zed_view.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QMdiArea>

#include <filesystem>

using qm::editor::CZedView;
using qm::editor::DocumentManager;

namespace {

struct History : ::testing::Test
{
    QMdiArea area;
    DocumentManager documents{area, nullptr};
    qm::test::TempDir dir;
    std::string text = [] {
        std::string t;
        for (int i = 0; i < 80; ++i)
            t += "line " + std::to_string(i) + "\n";
        return t;
    }();
    std::string a = dir.write("a.c", text).string();
    std::string b = dir.write("b.c", text).string();

    std::string activePath()
    {
        std::string path;
        documents.activeDocumentPath(path);
        return path;
    }
    // The line shown selected, or the caret's.
    int caretLine()
    {
        int from = -1, fromIndex = 0, to = 0, toIndex = 0;
        documents.activeView()->getSelection(&from, &fromIndex, &to, &toIndex);
        return from >= 0 ? from : documents.activeView()->GetCaretLine();
    }
    // A jump elsewhere, remembering where it came from.
    void jump(int line, const std::string &file)
    {
        documents.pushNavigationEntry(true, true);
        documents.goToFileLine(line, file);
    }
};

TEST_F(History, BackAndForwardWalkTheJumps)
{
    documents.goToFileLine(5, a);
    jump(40, b);
    jump(12, a);
    documents.NavigateBack();
    EXPECT_EQ(activePath(), b);
    EXPECT_EQ(caretLine(), 40);
    documents.NavigateBack();
    EXPECT_EQ(activePath(), a);
    EXPECT_EQ(caretLine(), 5);
    EXPECT_FALSE(documents.snapshot().canGoBack);
    documents.NavigateForward();
    EXPECT_EQ(activePath(), b);
    EXPECT_EQ(caretLine(), 40);
    documents.NavigateForward();
    EXPECT_EQ(activePath(), a);
    EXPECT_EQ(caretLine(), 12);
    EXPECT_FALSE(documents.snapshot().canGoForward);

    // The line is selected with ten lines below it in view.
    documents.goToFileLine(60, a);
    CZedView *view = documents.activeView();
    EXPECT_EQ(view->selectedText(), "line 60\n");
    EXPECT_GE(view->SendScintilla(CZedView::SCI_GETFIRSTVISIBLELINE)
                  + view->SendScintilla(CZedView::SCI_LINESONSCREEN),
              70);

    // A new jump clears the forward list; Back with an empty back list still keeps the place.
    documents.ClearNavigationHistory();
    documents.NavigateBack();
    EXPECT_TRUE(documents.snapshot().canGoForward);
    EXPECT_FALSE(documents.snapshot().canGoBack);
    jump(3, b);
    EXPECT_FALSE(documents.snapshot().canGoForward);
}

TEST_F(History, SamePlaceOnceAndAtMostFiftyEntries)
{
    documents.goToFileLine(0, a);
    documents.pushNavigationEntry(true, true);
    documents.pushNavigationEntry(true, true);
    documents.NavigateBack();
    EXPECT_FALSE(documents.snapshot().canGoBack) << "the same place twice is one entry";

    documents.ClearNavigationHistory();
    for (int line = 0; line <= 50; ++line)
        jump(line + 1, a);
    // 51 places were left; the oldest (line 0) is gone, line 1 is the last one back.
    int steps = 0;
    while (documents.snapshot().canGoBack) {
        documents.NavigateBack();
        ++steps;
    }
    EXPECT_EQ(steps, 50);
    EXPECT_EQ(caretLine(), 1);
}

TEST_F(History, AnEntryWhoseFileIsGoneIsSaidAndTakenOff)
{
    documents.goToFileLine(7, b);
    jump(2, a);
    std::filesystem::remove(b);
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Filename \"" + b + "\" not found! ");
    documents.NavigateBack();
    EXPECT_EQ(activePath(), a) << "the place does not change";
    EXPECT_EQ(caretLine(), 2);
    EXPECT_FALSE(documents.snapshot().canGoBack);
}

} // namespace
