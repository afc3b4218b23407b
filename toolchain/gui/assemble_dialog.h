#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

namespace qm::toolchain {

class DialogFolders;

// "Assemble a file": asks for the file Assemble/Compile works on when no document is open.
// After "Assemble" the chosen file is in `fileName`; Cancel stops the command.
class CAssembleDlg : public QDialog
{
    Q_OBJECT
public:
    /// `folders` (the remembered dialog folders) outlives the dialog.
    explicit CAssembleDlg(DialogFolders &folders, QWidget *parent = nullptr);

    std::string fileName;

    QLineEdit *fileEdit() const { return m_file; }
    /// "Browse": the file chosen in the open-file dialog goes into the edit.
    void browse();
    void accept() override;

private:
    DialogFolders &m_folders;
    QLineEdit *m_file;
};

} // namespace qm::toolchain
