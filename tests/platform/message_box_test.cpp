#include "platform/message_box.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using qm::platform::Answer;
using qm::platform::Buttons;
using qm::platform::Icon;

TEST(MessageBox, WithoutResponderNothingShowsAndAnswerIsOk)
{
    // The test main() installs a failing responder; take it away for this one question.
    auto *guard = qm::platform::installMessageBoxResponder(nullptr);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(qm::platform::AskQuestion("Delete?", Buttons::YesNo), Answer::Ok);
    qm::platform::installMessageBoxResponder(guard);
}

// Sound: every test runs under a responder that fails an unscripted box; faulty: without one,
// a box nobody expected answers Ok and the test passes.
TEST(MessageBox, TestsRunUnderAFailingResponder)
{
    auto *guard = qm::platform::messageBoxResponder();
    ASSERT_NE(guard, nullptr);
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(qm::platform::AskQuestion("Delete?", Buttons::YesNo), Answer::No),
        "unscripted message box: \"Delete?\"");
}

TEST(MessageBox, ScriptAnswersInOrderAndRecordsEveryBox)
{
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(Answer::No, "save").expectOk();
    EXPECT_EQ(qm::platform::AskQuestion("Do you want to save?"), Answer::No);
    EXPECT_EQ(qm::platform::ShowWarning("Not connected"), Answer::Ok);
    ASSERT_EQ(boxes.requests().size(), 2u);
    EXPECT_EQ(boxes.requests()[0].icon, Icon::Question);
    EXPECT_EQ(boxes.requests()[1].icon, Icon::Warning);
    EXPECT_EQ(boxes.texts()[1], "Not connected");
    EXPECT_EQ(boxes.pending(), 0u);
}

TEST(MessageBox, ScriptRestoresThePreviousResponder)
{
    auto *before = qm::platform::messageBoxResponder();
    {
        qm::test::ScriptedMessageBox outer;
        {
            qm::test::ScriptedMessageBox inner;
            EXPECT_EQ(qm::platform::messageBoxResponder(), &inner);
        }
        EXPECT_EQ(qm::platform::messageBoxResponder(), &outer);
    }
    EXPECT_EQ(qm::platform::messageBoxResponder(), before);
}

// Sound: a box the test did not script fails it and is closed the safe way (Cancel/No);
// faulty: it would pass silently, or answer Yes and let the code destroy something.
TEST(MessageBox, UnexpectedOrMismatchedBoxesFailTheTest)
{
    struct Case
    {
        const char *name;
        Buttons buttons;
        Answer expected;
    } cases[] = {
        {"yes/no", Buttons::YesNo, Answer::No},
        {"yes/no/cancel", Buttons::YesNoCancel, Answer::Cancel},
        {"ok/cancel", Buttons::OkCancel, Answer::Cancel},
        {"ok", Buttons::Ok, Answer::Ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Answer got = Answer::Yes;
        EXPECT_NONFATAL_FAILURE(
            {
                qm::test::ScriptedMessageBox boxes;
                got = qm::platform::ShowMessage("Erase all?", Icon::Question, c.buttons);
            },
            "unexpected message box");
        EXPECT_EQ(got, c.expected);
    }
    EXPECT_NONFATAL_FAILURE(
        {
            qm::test::ScriptedMessageBox boxes;
            boxes.expect(Answer::Yes);
        },
        "never came");
    EXPECT_NONFATAL_FAILURE(
        {
            qm::test::ScriptedMessageBox boxes;
            boxes.expect(Answer::Ok, "connected");
            (void)qm::platform::ShowError("Download failed");
        },
        "does not contain");
    Answer got = Answer::Yes;
    EXPECT_NONFATAL_FAILURE(
        {
            qm::test::ScriptedMessageBox boxes;
            boxes.expect(Answer::Yes);
            got = qm::platform::ShowMessage("Continue?", Icon::Warning, Buttons::OkCancel);
        },
        "has no Yes button");
    EXPECT_EQ(got, Answer::Cancel);
}

// Sound: a worker thread's box is logged and answered "closed"; faulty: widgets touched off
// their thread.
TEST(MessageBox, WorkerThreadBoxIsNotShown)
{
    qm::test::ScriptedMessageBox boxes;
    Answer got = Answer::Yes;
    std::thread worker([&] { got = qm::platform::AskQuestion("Stop the search?"); });
    worker.join();
    EXPECT_EQ(got, Answer::No);
    EXPECT_TRUE(boxes.requests().empty());
}

TEST(MessageBox, ClassicAnswerCodes)
{
    EXPECT_EQ(qm::platform::answerCode(Answer::Ok), 1);
    EXPECT_EQ(qm::platform::answerCode(Answer::Cancel), 2);
    EXPECT_EQ(qm::platform::answerCode(Answer::Yes), 6);
    EXPECT_EQ(qm::platform::answerCode(Answer::No), 7);
}

} // namespace
