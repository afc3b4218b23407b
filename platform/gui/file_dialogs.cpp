#include "file_dialogs.h"

#include "platform/paths.h"

#include <QFileDialog>

namespace qm::platform {

static QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

FileDialogResult QtFileDialogResponder::respond(const FileDialogRequest &request)
{
    FileDialogResult result;
    QString selected;
    // Stored paths may be written the Windows way; the dialog needs the native form.
    const QString start = q(toNativePath(request.fileName.empty() ? request.folder
                                                                  : request.fileName));
    QFileDialog::Options options;
    if (!request.confirmOverwrite)
        options |= QFileDialog::DontConfirmOverwrite;
    QStringList chosen;
    switch (request.kind) {
    case FileDialogKind::Open: {
        const QString one = QFileDialog::getOpenFileName(m_parent, q(request.caption), start,
                                                         q(request.filter), &selected, options);
        if (!one.isEmpty())
            chosen << one;
        break;
    }
    case FileDialogKind::OpenMany:
        chosen = QFileDialog::getOpenFileNames(m_parent, q(request.caption), start,
                                               q(request.filter), &selected, options);
        break;
    case FileDialogKind::Save: {
        const QString one = QFileDialog::getSaveFileName(m_parent, q(request.caption), start,
                                                         q(request.filter), &selected, options);
        if (!one.isEmpty())
            chosen << one;
        break;
    }
    case FileDialogKind::Folder: {
        const QString one = QFileDialog::getExistingDirectory(m_parent, q(request.caption),
                                                              start, QFileDialog::ShowDirsOnly);
        if (!one.isEmpty())
            chosen << one;
        break;
    }
    }
    for (const QString &c : chosen)
        result.paths.push_back(c.toStdString());
    result.accepted = !result.paths.empty();
    result.selectedFilter = selected.toStdString();
    return result;
}

} // namespace qm::platform
