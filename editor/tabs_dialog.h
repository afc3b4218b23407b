#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QListWidget;
class QRadioButton;

namespace qm::editor {

class DocumentManager;

// "Tab Configuration": the tab width and the tabs-as-spaces option of one language at a time.
// OK changes only the language selected then, in all its open views; a width outside 1 to 32
// is refused and the dialog stays open.
class CTabsDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 168;

    explicit CTabsDlg(DocumentManager &documents, QWidget *parent = nullptr);
    int DoModal();

    /// The language shown and its values, as the controls hold them.
    std::string language() const;
    void selectLanguage(const std::string &language);
    void setTabWidthText(const QString &text);
    void setTabsAsSpaces(bool spaces);
    QString tabWidthText() const;
    bool tabsAsSpaces() const;

    void accept() override;

private:
    void showLanguage(const std::string &language);

    DocumentManager &m_documents;
    QListWidget *m_list;
    QLineEdit *m_width;
    QRadioButton *m_yes;
    QRadioButton *m_no;
};

} // namespace qm::editor
