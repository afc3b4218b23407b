#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;

namespace qm::app {

// "Find In Files": the search text, file types, folder and options of a search. The caller
// fills the members before running it and reads them after "Find".
class CFindInFilesDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CFindInFilesDlg(QWidget *parent = nullptr);

    std::string findText;
    std::vector<std::string> findHistory;
    std::string fileTypes;
    std::string folder;
    std::vector<std::string> folderHistory;
    bool matchCase = false;
    bool wholeWord = false;
    bool subfolders = false;

    /// Shows the members in the controls; execModal calls it through showEvent.
    void loadControls();

    QComboBox *findCombo() const { return m_find; }
    QComboBox *typesCombo() const { return m_types; }
    QComboBox *folderCombo() const { return m_folder; }
    QCheckBox *wholeWordBox() const { return m_wholeWord; }
    QCheckBox *matchCaseBox() const { return m_matchCase; }
    QCheckBox *subfoldersBox() const { return m_subfolders; }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void browseFolder();

    QComboBox *m_find;
    QComboBox *m_types;
    QComboBox *m_folder;
    QCheckBox *m_wholeWord;
    QCheckBox *m_matchCase;
    QCheckBox *m_subfolders;
    bool m_loaded = false;
};

/// The history after a search: the current entry first, then each other entry of the combo box
/// in its order (exact comparison).
std::vector<std::string> rebuiltHistory(const std::string &current,
                                        const std::vector<std::string> &entries);

} // namespace qm::app
