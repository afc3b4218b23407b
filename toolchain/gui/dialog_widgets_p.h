#pragma once

#include "platform/message_box.h"
#include "toolchain/gui/com_integrate_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>


namespace qm::toolchain {

// A dialog button that Enter never presses: Enter belongs to the dialog's OK.
inline QPushButton *dialogButton(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// The foot of an options page: its flag text in a group box, then OK, Cancel and "Reset
// Defaults". OK and Cancel end the page through its accept() and reject().
struct PageFoot
{
    QGroupBox *command;
    FlagEdit *flags;
    QDialogButtonBox *buttons;
    QPushButton *reset;
};

inline PageFoot pageFoot(QDialog *page, const QString &title)
{
    PageFoot foot;
    foot.command = new QGroupBox(title, page);
    foot.flags = new FlagEdit(foot.command);
    auto *commandLayout = new QVBoxLayout(foot.command);
    commandLayout->addWidget(foot.flags);
    foot.buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, page);
    foot.reset = dialogButton(QDialog::tr("Reset Defaults"), "ResetDefaults", page);
    foot.buttons->addButton(foot.reset, QDialogButtonBox::ResetRole);
    QObject::connect(foot.buttons, &QDialogButtonBox::accepted, page, &QDialog::accept);
    QObject::connect(foot.buttons, &QDialogButtonBox::rejected, page, &QDialog::reject);
    return foot;
}

// A linker address field takes any text but a parenthesis or a line break, which would cut its
// directive short or swallow the ones after it.
inline QValidator *linkerAddressValidator(QObject *parent)
{
    return new QRegularExpressionValidator(QRegularExpression("[^()\\r\\n]*"), parent);
}

// OK with a number field that reads as no number (`unread`) says `message` and puts the
// focus there; false keeps the page open.
inline bool numbersRead(QLineEdit *unread, const char *message)
{
    if (!unread)
        return true;
    platform::ShowMessage(message, platform::Icon::Warning);
    unread->setFocus();
    return false;
}

} // namespace qm::toolchain
