/*
 * Runs real modal Qt dialogs without a user. Since showing one blocks the caller, a timer armed
 * beforehand does the pressing from inside the box's own event loop; the plain dialog test
 * installs a responder for that instead. What the callbacks see is copied into locals and compared
 * once the call has returned.
 */
#include "platform/gui/modal_dialog.h"
#include "platform/gui/qt_message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace qm::platform;

// Acts on the modal box once it is up; gives up (and closes it) after two seconds.
void whenModalShows(std::function<void(QMessageBox &)> act)
{
    // On the heap because this function returns before the box opens; the callback copies what it
    // needs and deletes the timer.
    auto *timer = new QTimer;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box && clock.elapsed() < 2000)
            return;
        // Stopped before acting, so the action cannot run twice if it handles events itself.
        timer->stop();
        timer->deleteLater();
        if (box)
            act(*box);
        else
            ADD_FAILURE() << "no message box came up";
    });
    timer->start(5);
}

TEST(QtMessageBox, ShowsTheRequestAndReturnsTheButtonPressed)
{
    QtMessageBoxResponder responder;
    responder.setDefaultCaption("Quillmark IDE");
    MessageRequest request;
    request.text = "Do you want to save the changes?";
    request.buttons = Buttons::YesNoCancel;
    request.icon = Icon::Question;
    request.defaultButton = Answer::No;

    QString caption, text;
    int buttons = 0;
    bool noIsDefault = false;
    whenModalShows([&](QMessageBox &box) {
        caption = box.windowTitle();
        text = box.text();
        buttons = static_cast<int>(box.buttons().size());
        noIsDefault = box.defaultButton() == box.button(QMessageBox::No);
        box.button(QMessageBox::No)->click();
    });
    EXPECT_EQ(responder.respond(request), Answer::No);
    EXPECT_EQ(caption, "Quillmark IDE");
    EXPECT_EQ(text, "Do you want to save the changes?");
    EXPECT_EQ(buttons, 3);
    EXPECT_TRUE(noIsDefault);

    whenModalShows([](QMessageBox &box) { box.reject(); });
    // Changing the request after arming is fine, as the timer cannot fire until respond() handles
    // events.
    request.buttons = Buttons::YesNo;
    // The box has no Cancel button to report, so rejecting it has to map to No.
    EXPECT_EQ(responder.respond(request), Answer::No) << "closing a Yes/No box means No";
}

TEST(ModalDialog, ResponderDrivesTheRealDialog)
{
    QDialog dialog;
    auto *yes = new QPushButton("&Yes", &dialog);
    QObject::connect(yes, &QPushButton::clicked, &dialog, [&] { dialog.done(6); });
    std::string seenName;
    {
        ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
            seenName = name;
            EXPECT_TRUE(d.isVisible());
            yes->click();
            return 2; // ignored: the dialog ended itself
        });
        EXPECT_EQ(execModal(dialog, "yes-no"), 6);
    }
    EXPECT_EQ(seenName, "yes-no");
    {
        // This responder leaves the dialog open, so its return value becomes the result and
        // execModal must close the dialog.
        ScopedModalResponder responder([](QDialog &, const std::string &) { return 7; });
        EXPECT_EQ(execModal(dialog, "yes-no"), 7);
        EXPECT_FALSE(dialog.isVisible());
    }
}

} // namespace
