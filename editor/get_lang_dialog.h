#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;

namespace qm::editor {

// "Select Language": the editor languages in a sorted list; the first is chosen when the
// dialog opens, a selection or a double click chooses another ("Default" with an empty list).
class CGetLangDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 144;
    static constexpr int kOk = 1, kCancel = 2;

    CGetLangDlg(const std::vector<std::string> &languages, QWidget *parent = nullptr);
    int DoModal();

    const std::string &language() const { return m_language; }
    QListWidget *list() const { return m_list; }

private:
    QListWidget *m_list;
    std::string m_language = "Default";
};

} // namespace qm::editor
