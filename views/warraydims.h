#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;

namespace qm::views {

// "Specify Array Dimensions": the last row index an array watch shows.
class Warraydims : public QDialog
{
    Q_OBJECT
public:
    /// Row indices from 0 to `lastIndex` are accepted.
    explicit Warraydims(int lastIndex, QWidget *parent = nullptr);

    /// Refuses an index outside 0..lastIndex with a message; the dialog stays open.
    void OnOK();
    int rowIndex() const { return m_row; }
    QLineEdit *rowEdit() const { return m_rowEdit; }

    /// Runs the dialog; none when cancelled.
    static std::optional<int> ask(int lastIndex, QWidget *parent);

private:
    QLineEdit *m_rowEdit;
    QLineEdit *m_columnEdit;
    int m_lastIndex = 0;
    int m_row = 0;
};

} // namespace qm::views
