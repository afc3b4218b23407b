/*
 * Answers message boxes for tests, either from a queue of expected answers or, with nothing
 * scripted, by failing the test. Both classes install themselves as responder when constructed and
 * put the previous one back when destroyed. A ScriptedMessageBox made inside the life of an
 * UnscriptedMessageBoxes therefore takes over for its own scope and then hands back to it.
 */
#include "scripted_message_box.h"

#include <gtest/gtest.h>

namespace qm::test {

using qm::platform::Answer;

ScriptedMessageBox::ScriptedMessageBox()
    : m_previous(qm::platform::installMessageBoxResponder(this))
{}

ScriptedMessageBox::~ScriptedMessageBox()
{
    qm::platform::installMessageBoxResponder(m_previous);
    // Answers left in the queue mean that the code under test raised fewer boxes than expected.
    for (const Step &step : m_script) {
        ADD_FAILURE() << "a scripted message box never came: answer "
                      << qm::platform::answerName(step.answer) << " for a text containing \""
                      << step.textContains << "\"";
    }
}

ScriptedMessageBox &ScriptedMessageBox::expect(Answer answer, const std::string &textContains)
{
    m_script.push_back({answer, textContains});
    return *this;
}

ScriptedMessageBox &ScriptedMessageBox::expectOk(const std::string &textContains)
{
    return expect(Answer::Ok, textContains);
}

std::vector<std::string> ScriptedMessageBox::texts() const
{
    std::vector<std::string> out;
    for (const auto &r : m_requests)
        out.push_back(r.text);
    return out;
}

Answer ScriptedMessageBox::respond(const qm::platform::MessageRequest &request)
{
    m_requests.push_back(request);
    // Worked out first because two paths need it: an empty script, and a scripted answer the box
    // has no button for.
    const Answer fallback = qm::platform::escapeAnswer(request.buttons);
    if (m_script.empty()) {
        ADD_FAILURE() << "unexpected message box: \"" << request.text << "\"";
        return fallback;
    }
    const Step step = m_script.front();
    m_script.pop_front();
    // A wrong text fails the test but does not change the answer: the scripted button is still
    // returned if the box offers it.
    if (!step.textContains.empty() && request.text.find(step.textContains) == std::string::npos) {
        ADD_FAILURE() << "message box \"" << request.text << "\" does not contain \""
                      << step.textContains << "\"";
    }
    if (!qm::platform::offers(request.buttons, step.answer)) {
        ADD_FAILURE() << "message box \"" << request.text << "\" has no "
                      << qm::platform::answerName(step.answer) << " button";
        return fallback;
    }
    return step.answer;
}

UnscriptedMessageBoxes::UnscriptedMessageBoxes()
    : m_previous(qm::platform::installMessageBoxResponder(this))
{}

UnscriptedMessageBoxes::~UnscriptedMessageBoxes()
{
    qm::platform::installMessageBoxResponder(m_previous);
}

Answer UnscriptedMessageBoxes::respond(const qm::platform::MessageRequest &request)
{
    // ADD_FAILURE does not leave the function, so the caller still gets an answer.
    ADD_FAILURE() << "unscripted message box: \"" << request.text << "\"";
    return qm::platform::escapeAnswer(request.buttons);
}

} // namespace qm::test
