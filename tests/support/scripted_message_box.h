#pragma once

#include "platform/message_box.h"

#include <deque>
#include <string>
#include <vector>

namespace qm::test {

// Answers message boxes from a script while it lives, and records every box. A box with no
// scripted answer, an answer the box does not offer, a text that does not match, or an answer
// left over at the end fails the test. An unexpected box is answered with what closing it means
// (Cancel, No), so the code under test goes on.
//
//     qm::test::ScriptedMessageBox boxes;
//     boxes.expect(Answer::Yes, "save the changes");
//     ...code under test...
//     EXPECT_EQ(boxes.texts().size(), 1u);
class ScriptedMessageBox : public qm::platform::MessageBoxResponder
{
public:
    ScriptedMessageBox();
    ~ScriptedMessageBox() override;
    ScriptedMessageBox(const ScriptedMessageBox &) = delete;
    ScriptedMessageBox &operator=(const ScriptedMessageBox &) = delete;

    /// The next box is answered with `answer`; a non-empty `textContains` must occur in its text.
    ScriptedMessageBox &expect(qm::platform::Answer answer, const std::string &textContains = {});
    /// Shorthand for a box that only informs (one Ok button).
    ScriptedMessageBox &expectOk(const std::string &textContains = {});

    const std::vector<qm::platform::MessageRequest> &requests() const { return m_requests; }
    std::vector<std::string> texts() const;
    std::size_t pending() const { return m_script.size(); }

    qm::platform::Answer respond(const qm::platform::MessageRequest &request) override;

private:
    struct Step
    {
        qm::platform::Answer answer;
        std::string textContains;
    };
    std::deque<Step> m_script;
    std::vector<qm::platform::MessageRequest> m_requests;
    qm::platform::MessageBoxResponder *m_previous = nullptr;
};

// Installed by every test main(): a message box that no ScriptedMessageBox answers fails the
// test that raised it (without a responder the box would silently answer Ok). Answered as
// closing it means, so the code under test goes on.
class UnscriptedMessageBoxes : public qm::platform::MessageBoxResponder
{
public:
    UnscriptedMessageBoxes();
    ~UnscriptedMessageBoxes() override;
    UnscriptedMessageBoxes(const UnscriptedMessageBoxes &) = delete;
    UnscriptedMessageBoxes &operator=(const UnscriptedMessageBoxes &) = delete;

    qm::platform::Answer respond(const qm::platform::MessageRequest &request) override;

private:
    qm::platform::MessageBoxResponder *m_previous = nullptr;
};

} // namespace qm::test
