/*
 * Shows a message request as a QMessageBox and returns the choice as an Answer. respond adds a
 * button for each offered answer through standardButton, and answerOfButton searches the same list
 * to translate the click back. The escape answer stands in when no button matches.
 */
#include "qt_message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace qm::platform {

static QMessageBox::StandardButton standardButton(Answer answer)
{
    switch (answer) {
    case Answer::Ok: return QMessageBox::Ok;
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::No: return QMessageBox::No;
    case Answer::Retry: return QMessageBox::Retry;
    case Answer::Abort: return QMessageBox::Abort;
    case Answer::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

static QMessageBox::Icon standardIcon(Icon icon)
{
    switch (icon) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

static Answer answerOfButton(QMessageBox::StandardButton button, Buttons buttons)
{
    for (Answer a : answersOf(buttons)) {
        if (standardButton(a) == button)
            return a;
    }
    return escapeAnswer(buttons);
}

Answer QtMessageBoxResponder::respond(const MessageRequest &request)
{
    QString caption = QString::fromStdString(request.caption);
    // An empty request caption falls back to the responder's own, then to the application's
    // display name.
    if (caption.isEmpty())
        caption = m_caption.isEmpty() ? QApplication::applicationDisplayName() : m_caption;

    QMessageBox box(standardIcon(request.icon), caption, QString::fromStdString(request.text),
                    QMessageBox::NoButton, m_parent);
    for (Answer a : answersOf(request.buttons))
        box.addButton(standardButton(a));
    // A requested default counts only if it is among the offered answers; otherwise the first
    // offered one is used.
    const Answer def = request.defaultButton && offers(request.buttons, *request.defaultButton)
                           ? *request.defaultButton
                           : answersOf(request.buttons).front();
    box.setDefaultButton(standardButton(def));
    // box.button() finds only buttons already added, so this must follow the loop. Esc and closing
    // the window then count as that button.
    box.setEscapeButton(box.button(standardButton(escapeAnswer(request.buttons))));
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (!clicked)
        return escapeAnswer(request.buttons);
    return answerOfButton(box.standardButton(clicked), request.buttons);
}

} // namespace qm::platform
