#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;

namespace qm::toolchain {

// "Enter Tool Definition Preset Name": a name that is not empty and not reserved.
class CPresetNameDlg : public QDialog
{
    Q_OBJECT
public:
    /// `initial` is the edit's text when the dialog opens.
    CPresetNameDlg(std::vector<std::string> reservedNames, const std::string &initial = {},
                   QWidget *parent = nullptr);

    /// After OK: the accepted name, line breaks made blanks, otherwise as typed.
    std::string text;
    bool IsNameTaken(const std::string &name) const;
    QLineEdit *nameEdit() const { return m_edit; }
    void accept() override;

private:
    std::vector<std::string> m_reserved;
    QLineEdit *m_edit;
};

} // namespace qm::toolchain
