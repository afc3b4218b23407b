#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QPushButton;

namespace qm::views {

// "Load Debug Symbols": the object files held in the symbol cache, to download one again or to
// empty the list, which the opener then empties the cache for. Controls carry their dialog ids
// as object names.
class CLoadSymbolsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CLoadSymbolsDlg(std::vector<std::string> cachedPaths, QWidget *parent = nullptr);

    void OnInitDialog();
    /// The path to download on OK.
    const std::string &selectedPath() const { return m_selectedPath; }
    /// Clear List was pressed, whether the dialog was then accepted or not.
    bool listCleared() const { return m_cleared; }

private:
    void clearList();

    std::vector<std::string> m_paths;
    std::string m_selectedPath;
    bool m_cleared = false;
    QComboBox *m_list;
    QPushButton *m_ok;
};

} // namespace qm::views
