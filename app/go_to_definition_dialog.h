#pragma once

#include "objfiles/browse_info.h"

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;

namespace qm::app {

// "Multiple Definitions Of ": the choice among symbols of one name, for Go to Definition
// (mode 1) and Go to Reference (mode 0). The lines and the preselection come from the browse
// records' own rules; the widget only shows them.
class CGoToDefinitionDlg : public QDialog
{
    Q_OBJECT
public:
    /// caretLine counts from 1. The two texts are the caller's and unused here.
    CGoToDefinitionDlg(int mode, const std::vector<objfiles::CBrowseSymbol> &symbols,
                       const std::string &caretFile, const std::string &text1,
                       const std::string &text2, const std::string &word, int caretLine,
                       QWidget *parent = nullptr);

    /// After Accepted: copies of the chosen symbol and of its definition.
    objfiles::CBrowseSymbol GetSelectedSymbol() const { return m_chosen; }
    objfiles::CBrowseLocation GetSelectedLocation() const { return m_chosenLocation; }
    QListWidget *list() const { return m_list; }

    void accept() override;

private:
    QListWidget *m_list = nullptr;
    objfiles::CBrowseSymbol m_chosen;
    objfiles::CBrowseLocation m_chosenLocation;
    int m_mode;
    std::vector<objfiles::CBrowseSymbol> m_symbols;
    std::string m_text1, m_text2;
    std::string m_word;
    objfiles::CBrowseLocation m_caret;
    std::vector<objfiles::DefinitionLine> m_lines;
};

} // namespace qm::app
