#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;

namespace qm::views {

// "SFR Page Number": the page of a paged SFR watch, typed in hexadecimal.
class SfrPageNumDlg : public QDialog
{
    Q_OBJECT
public:
    explicit SfrPageNumDlg(QWidget *parent = nullptr);

    /// The page typed; empty is 0. Invalid hexadecimal is refused and the dialog stays open.
    void OnOK();
    int page() const { return m_page; }
    QLineEdit *edit() const { return m_edit; }

    /// Runs the dialog; none when cancelled.
    static std::optional<int> ask(QWidget *parent);

private:
    QLineEdit *m_edit;
    int m_page = 0;
};

} // namespace qm::views
