#pragma once

#include "platform/message_box.h"

#include <QPointer>
#include <QWidget>

namespace qm::platform {

// The program's message box: a modal QMessageBox over the main window. The application installs
// one when it has created the main frame; until then boxes are not shown.
class QtMessageBoxResponder : public MessageBoxResponder
{
public:
    explicit QtMessageBoxResponder(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }
    /// The caption of a request that has none; the application's display name by default.
    void setDefaultCaption(const QString &caption) { m_caption = caption; }

    Answer respond(const MessageRequest &request) override;

private:
    QPointer<QWidget> m_parent;
    QString m_caption;
};

} // namespace qm::platform
