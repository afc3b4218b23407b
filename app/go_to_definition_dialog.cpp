/*
 * The dialog lists one row for each line made from the symbols, and accepting it copies out the
 * symbol behind the current row. Row n of the widget is m_lines[n], whose symbol member is an
 * index into m_symbols, so the rows must not be sorted or filtered on their own.
 */
#include "go_to_definition_dialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace qm::app {

CGoToDefinitionDlg::CGoToDefinitionDlg(int mode,
                                       const std::vector<objfiles::CBrowseSymbol> &symbols,
                                       const std::string &caretFile, const std::string &text1,
                                       const std::string &text2, const std::string &word,
                                       int caretLine, QWidget *parent)
    : QDialog(parent)
    , m_mode(mode)
    , m_symbols(symbols)
    , m_text1(text1)
    , m_text2(text2)
    , m_word(word)
    , m_caret{{}, caretFile, caretLine}
{
    setObjectName("GoToDefinitionDialog");
    setWindowTitle("Multiple Definitions Of ");
    m_list = new QListWidget(this);
    m_list->setObjectName("list1595");
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CGoToDefinitionDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CGoToDefinitionDlg::reject);
    // A double click takes the same path as Ok, including the row check in accept.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CGoToDefinitionDlg::accept);

    m_lines = objfiles::definitionLines(m_symbols, m_mode);
    for (const objfiles::DefinitionLine &line : m_lines)
        m_list->addItem(QString::fromStdString(line.text));
    const int selected = objfiles::preselectedLine(m_lines, m_symbols, m_caret);
    // A negative result means that no line is preselected.
    if (selected >= 0)
        m_list->setCurrentRow(selected);
    if (!m_symbols.empty())
        setWindowTitle(QString::fromStdString("Multiple Definitions of " + m_symbols[0].name));
    resize(420, 220);
}

void CGoToDefinitionDlg::accept()
{
    const int row = m_list->currentRow();
    // With no current row, currentRow gives -1 and Ok acts as Cancel, so Accepted implies that a
    // symbol was chosen.
    if (row < 0 || row >= int(m_lines.size())) {
        reject();
        return;
    }
    m_chosen = m_symbols[m_lines[std::size_t(row)].symbol];
    m_chosenLocation = m_chosen.definition;
    // The copies are made first, since the base call ends the dialog and callers read them
    // afterwards.
    QDialog::accept();
}

} // namespace qm::app
