#pragma once

#include "platform/file_dialog_service.h"

#include <QPointer>
#include <QWidget>

namespace qm::platform {

// The program's file dialogs (QFileDialog) over the main window. The application installs one
// when it has created the main frame.
class QtFileDialogResponder : public FileDialogResponder
{
public:
    explicit QtFileDialogResponder(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    FileDialogResult respond(const FileDialogRequest &request) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace qm::platform
