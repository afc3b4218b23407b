/*
 * Runs a dialog through exec(), or shows it and lets the installed responder answer.
 */
#include "modal_dialog.h"

namespace qm::platform {

static ModalDialogResponder *s_responder = nullptr;

ModalDialogResponder *installModalDialogResponder(ModalDialogResponder *responder)
{
    ModalDialogResponder *old = s_responder;
    s_responder = responder;
    return old;
}

int execModal(QDialog &dialog, const std::string &name)
{
    if (!s_responder)
        return dialog.exec();
    dialog.setModal(true);
    dialog.show();
    const int answer = s_responder->respond(dialog, name);
    if (!dialog.isVisible())
        return dialog.result(); // ended through one of its own buttons
    // done() hides the dialog, stores the answer as its result and emits finished, as the end of
    // exec() would.
    dialog.done(answer);
    return answer;
}

} // namespace qm::platform
