#pragma once

#include <QDialog>

#include <string>

class QComboBox;
class QPushButton;

namespace qm::objfiles {
class CSymFile;
}

namespace qm::views {

// "Load Debug Symbols": the object files held in the symbol cache, to download one again or to
// empty the cache. Controls carry their dialog ids as object names.
class CLoadSymbolsDlg : public QDialog
{
    Q_OBJECT
public:
    /// `symbols` must outlive the dialog.
    explicit CLoadSymbolsDlg(objfiles::CSymFile &symbols, QWidget *parent = nullptr);

    void OnInitDialog();
    /// The path to download on OK.
    const std::string &selectedPath() const { return m_selectedPath; }

private:
    void clearList();

    objfiles::CSymFile &m_symbols;
    std::string m_selectedPath;
    QComboBox *m_list;
    QPushButton *m_ok;
};

} // namespace qm::views
