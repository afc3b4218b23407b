/*
 * Puts questions and notices to the user through an installed responder, so that the callers need
 * no widgets. The short forms fill a MessageRequest and pass it to messageBox(), which decides
 * whether a box can be shown at all, asks the responder and checks that the answer is one of the
 * box's buttons. answersOf() is the table behind that check, and escapeAnswer() supplies the
 * answer when the check fails or the box may not be shown on this thread.
 */
#include "message_box.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QThread>

namespace qm::platform {

// Called through directly, so the responder must be taken out or replaced before it is destroyed.
static MessageBoxResponder *s_responder = nullptr;

MessageBoxResponder *installMessageBoxResponder(MessageBoxResponder *responder)
{
    MessageBoxResponder *old = s_responder;
    s_responder = responder;
    return old;
}

MessageBoxResponder *messageBoxResponder()
{
    return s_responder;
}

std::vector<Answer> answersOf(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return {Answer::Ok};
    case Buttons::OkCancel: return {Answer::Ok, Answer::Cancel};
    case Buttons::YesNo: return {Answer::Yes, Answer::No};
    case Buttons::YesNoCancel: return {Answer::Yes, Answer::No, Answer::Cancel};
    case Buttons::RetryCancel: return {Answer::Retry, Answer::Cancel};
    case Buttons::AbortRetryIgnore: return {Answer::Abort, Answer::Retry, Answer::Ignore};
    }
    return {Answer::Ok};
}

bool offers(Buttons buttons, Answer answer)
{
    for (Answer a : answersOf(buttons)) {
        if (a == answer)
            return true;
    }
    return false;
}

// The default branch serves the sets that have a Cancel button: OkCancel, YesNoCancel and
// RetryCancel. The three named sets have none, so each gets one of its own buttons. A new set
// without Cancel needs its own case here.
Answer escapeAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: return Answer::No;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    default: return Answer::Cancel;
    }
}

// Spelled out because the enum has another order: Yes is its third value but has code 6.
int answerCode(Answer answer)
{
    switch (answer) {
    case Answer::Ok: return 1;
    case Answer::Cancel: return 2;
    case Answer::Abort: return 3;
    case Answer::Retry: return 4;
    case Answer::Ignore: return 5;
    case Answer::Yes: return 6;
    case Answer::No: return 7;
    }
    return 2;
}

const char *answerName(Answer answer)
{
    switch (answer) {
    case Answer::Ok: return "Ok";
    case Answer::Cancel: return "Cancel";
    case Answer::Yes: return "Yes";
    case Answer::No: return "No";
    case Answer::Retry: return "Retry";
    case Answer::Abort: return "Abort";
    case Answer::Ignore: return "Ignore";
    }
    return "?";
}

Answer messageBox(const MessageRequest &request)
{
    // Tested before the thread, so without a responder a worker thread gets Ok as well, whatever
    // buttons were asked for.
    if (!s_responder) {
        log::debug("message", "no main window yet, not shown: " + request.text);
        return Answer::Ok;
    }
    // A box from a worker thread would touch widgets off their thread; it is logged instead.
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no thread to compare with, and the responder is
    // called on the current one.
    if (app && QThread::currentThread() != app->thread()) {
        log::error("message", "box from a worker thread, not shown: " + request.text);
        return escapeAnswer(request.buttons);
    }
    const Answer answer = s_responder->respond(request);
    // For example, Ok given to a YesNo box is logged and becomes No.
    if (!offers(request.buttons, answer)) {
        // A responder that answers with a button the box lacks would send the caller down a
        // path it never expects; fall back to what closing the box means.
        log::error("message", std::string("answer ") + answerName(answer)
                                  + " is not a button of the box: " + request.text);
        return escapeAnswer(request.buttons);
    }
    return answer;
}

Answer ShowMessage(const std::string &text, Icon icon, Buttons buttons)
{
    // The caption and default button stay empty; a caller who needs them fills a request and calls
    // messageBox().
    MessageRequest request;
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;
    return messageBox(request);
}

Answer ShowWarning(const std::string &text)
{
    return ShowMessage(text, Icon::Warning);
}

Answer ShowError(const std::string &text)
{
    return ShowMessage(text, Icon::Error);
}

Answer ShowInformation(const std::string &text)
{
    return ShowMessage(text, Icon::Information);
}

Answer AskQuestion(const std::string &text, Buttons buttons)
{
    return ShowMessage(text, Icon::Question, buttons);
}

} // namespace qm::platform
