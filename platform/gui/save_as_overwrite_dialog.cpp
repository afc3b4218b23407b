/*
 * Builds a modal dialog for a file that is read only and reports which of three buttons ended it.
 * The constructor lays out icon, message, advice and buttons, and each button closes the dialog
 * with its own result code. DoModal then runs the dialog and narrows whatever comes back to those
 * three codes.
 */
#include "save_as_overwrite_dialog.h"

#include "platform/gui/modal_dialog.h"
#include "platform/paths.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace qm::platform {

std::string CSaveAsOverwriteDlg::messageFor(const std::string &path)
{
    return "The file, " + GetPathFileName(path) + ", cannot be saved because it is read only.";
}

CSaveAsOverwriteDlg::CSaveAsOverwriteDlg(const std::string &path, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Save Read-Only File"));
    auto *grid = new QGridLayout(this);
    auto *icon = new QLabel(this);
    icon->setObjectName("warningIcon");
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this)
                        .pixmap(32, 32));
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    auto *message = new QLabel(QString::fromStdString(messageFor(path)), this);
    message->setObjectName("message");
    message->setWordWrap(true);
    grid->addWidget(message, 0, 1);
    auto *advice = new QLabel(tr("Please save the file to another location or attempt to remove "
                                 "write protection from the file."),
                              this);
    advice->setObjectName("advice");
    advice->setWordWrap(true);
    grid->addWidget(advice, 1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto addButton = [&](const QString &label, const char *name, int result) {
        auto *b = new QPushButton(label, this);
        b->setObjectName(name);
        // result is captured by value because the click comes after addButton has returned; a
        // reference to its parameter would dangle.
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        buttons->addWidget(b);
        return b;
    };
    addButton(tr("Save &As..."), "saveAs", kSaveAs)->setDefault(true);
    addButton(tr("&Overwrite"), "overwrite", kOverwrite);
    addButton(tr("Cancel"), "cancel", kCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
}

int CSaveAsOverwriteDlg::DoModal()
{
    QApplication::beep();
    const int result = execModal(*this, "SaveAsOverwriteDlg");
    // Esc and the window's close button end a QDialog with Rejected, which is 0, so a code other
    // than 6 or 7 is turned into 2 and the caller sees just the three documented values.
    return result == kSaveAs || result == kOverwrite ? result : kCancel;
}

} // namespace qm::platform
