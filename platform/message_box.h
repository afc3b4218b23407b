#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qm::platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Icon { None, Information, Warning, Error, Question };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct MessageRequest
{
    std::string text;
    std::string caption; ///< empty: the application's own name
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    std::optional<Answer> defaultButton; ///< empty: the first button
};

// Whoever shows the box: QMessageBox in the program (platform/gui), a script in the tests.
// Called on the user-interface thread; the answer must be one of the request's buttons.
class MessageBoxResponder
{
public:
    virtual ~MessageBoxResponder() = default;
    virtual Answer respond(const MessageRequest &request) = 0;
};

/// Installs the responder (not owned; nullptr removes it) and returns the previous one.
MessageBoxResponder *installMessageBoxResponder(MessageBoxResponder *responder);
MessageBoxResponder *messageBoxResponder();

/// Shows the box. With no responder installed (before the main frame exists) nothing is shown
/// and the answer is Ok, as the program has always done during start-up.
Answer messageBox(const MessageRequest &request);

// The shared short forms every subsystem reports through.
Answer ShowMessage(const std::string &text, Icon icon = Icon::None, Buttons buttons = Buttons::Ok);
Answer ShowWarning(const std::string &text);
Answer ShowError(const std::string &text);
Answer ShowInformation(const std::string &text);
/// A question with Yes/No (or the given buttons) and the question icon.
Answer AskQuestion(const std::string &text, Buttons buttons = Buttons::YesNo);

/// The buttons a box of that kind offers, in their order on screen.
std::vector<Answer> answersOf(Buttons buttons);
bool offers(Buttons buttons, Answer answer);
/// The answer of a box closed without a choice (Esc, the window's close button).
Answer escapeAnswer(Buttons buttons);

/// The classic numeric codes (IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6,
/// IDNO 7) that dialogs and stored callers compare with.
int answerCode(Answer answer);
const char *answerName(Answer answer);

} // namespace qm::platform
