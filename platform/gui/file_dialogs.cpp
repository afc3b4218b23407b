/*
 * Answers a file dialog request with a QFileDialog. respond sets the dialog up from the request's
 * kind, widens the columns of its list, runs it and copies the chosen paths into the result.
 */
#include "file_dialogs.h"

#include "platform/paths.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

namespace qm::platform {

static QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// The dialog's list shows each file's size, type and date whole.
static void showColumnsWhole(QFileDialog &dialog)
{
    // Column 0, the name, keeps its own resize mode; if no view of that name is found, nothing
    // changes.
    if (auto *view = dialog.findChild<QTreeView *>("treeView")) {
        for (int column = 1; column < view->header()->count(); ++column)
            view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

FileDialogResult QtFileDialogResponder::respond(const FileDialogRequest &request)
{
    FileDialogResult result;
    // Stored paths may be written the Windows way; the dialog needs the native form.
    const QString start = q(toNativePath(request.fileName.empty() ? request.folder
                                                                  : request.fileName));
    // A file name wins over the folder as the start: QFileDialog then opens in that file's folder
    // with the file selected.
    QFileDialog dialog(m_parent, q(request.caption), start, q(request.filter));
    // showColumnsWhole finds the list by its object name, which works only with Qt's own dialog,
    // not a native one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    switch (request.kind) {
    case FileDialogKind::Open: dialog.setFileMode(QFileDialog::ExistingFile); break;
    case FileDialogKind::OpenMany: dialog.setFileMode(QFileDialog::ExistingFiles); break;
    case FileDialogKind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case FileDialogKind::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    showColumnsWhole(dialog);
    // A cancel returns the untouched result: accepted false and no paths.
    if (dialog.exec() != QDialog::Accepted)
        return result;
    for (const QString &c : dialog.selectedFiles())
        result.paths.push_back(c.toStdString());
    result.accepted = !result.paths.empty();
    if (request.kind != FileDialogKind::Folder)
        result.selectedFilter = dialog.selectedNameFilter().toStdString();
    return result;
}

} // namespace qm::platform
