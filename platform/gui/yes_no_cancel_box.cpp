/*
 * Builds a question dialog with Yes, No and Cancel, and optionally a warning row between question
 * and buttons. Both base constructors end in build, and differ just in the warning pointer they
 * hand it; CWarningBox is the form that passes one. The buttons close the dialog with their code,
 * and DoModal runs it and returns one of the three codes.
 */
#include "yes_no_cancel_box.h"

#include "platform/gui/modal_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace qm::platform {

static QLabel *iconLabel(QWidget *parent, QStyle::StandardPixmap which, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(parent->style()->standardIcon(which, nullptr, parent).pixmap(32, 32));
    return label;
}

CYesNoCancelBox::CYesNoCancelBox(const std::string &text, const std::string &caption,
                                 QWidget *parent)
    : QDialog(parent)
{
    build(text, caption, nullptr);
}

CYesNoCancelBox::CYesNoCancelBox(const std::string &text, const std::string &caption,
                                 const std::string *warning, QWidget *parent)
    : QDialog(parent)
{
    build(text, caption, warning);
}

void CYesNoCancelBox::build(const std::string &text, const std::string &caption,
                            const std::string *warning)
{
    setWindowTitle(QString::fromStdString(caption));
    auto *grid = new QGridLayout(this);
    grid->addWidget(iconLabel(this, QStyle::SP_MessageBoxQuestion, "questionIcon"), 0, 0,
                    Qt::AlignTop);
    auto *message = new QLabel(QString::fromStdString(text), this);
    message->setObjectName("message");
    message->setWordWrap(true);
    grid->addWidget(message, 0, 1);
    // Null, not an empty string, means no warning: an empty text would still add the icon and its
    // label. Without the warning, grid row 1 stays empty and the buttons keep row 2.
    if (warning) {
        grid->addWidget(iconLabel(this, QStyle::SP_MessageBoxWarning, "warningIcon"), 1, 0,
                        Qt::AlignTop);
        auto *warn = new QLabel(QString::fromStdString(*warning), this);
        warn->setObjectName("warning");
        warn->setWordWrap(true);
        grid->addWidget(warn, 1, 1);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto addButton = [&](const char *label, const char *name, int result) {
        auto *b = new QPushButton(tr(label), this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        buttons->addWidget(b);
        return b;
    };
    addButton("&Yes", "yes", kYes)->setDefault(true);
    addButton("&No", "no", kNo);
    addButton("Cancel", "cancel", kCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
}

int CYesNoCancelBox::DoModal()
{
    // dialogName is virtual and is called here, after construction, so a CWarningBox runs under
    // its own name; during the base constructor the call would give the base's.
    const int result = execModal(*this, dialogName());
    // Esc and the window's close button are Cancel.
    return result == kYes || result == kNo ? result : kCancel;
}

// The address of warning is used just while the base constructor runs; build copies the text into
// a label, so nothing keeps the pointer.
CWarningBox::CWarningBox(const std::string &text, const std::string &caption,
                         const std::string &warning, QWidget *parent)
    : CYesNoCancelBox(text, caption, &warning, parent)
{}

} // namespace qm::platform
