#pragma once

#include <QDialog>

#include <string>

namespace qm::platform {

// "Save Read-Only File": the file cannot be saved where it is. DoModal returns 6 (Save As...),
// 7 (Overwrite) or 2 (Cancel); the caller decides what each means.
class CSaveAsOverwriteDlg : public QDialog
{
public:
    static constexpr int kSaveAs = 6;
    static constexpr int kOverwrite = 7;
    static constexpr int kCancel = 2;

    explicit CSaveAsOverwriteDlg(const std::string &path, QWidget *parent = nullptr);
    int DoModal();

    /// "The file, <name.ext>, cannot be saved because it is read only."
    static std::string messageFor(const std::string &path);
};

} // namespace qm::platform
