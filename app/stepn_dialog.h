#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace qm::app {

// "Multiple Step Configuration" (dialog 167): the refresh choices between steps and the step
// count, 0 meaning until Stop Stepping.
class Stepndlg : public QDialog
{
    Q_OBJECT
public:
    struct Values
    {
        bool refreshAll = false;
        bool refreshPc = true;
        int increment = 1;
        bool operator==(const Values &) const = default;
    };

    explicit Stepndlg(QWidget *parent = nullptr);

    void setValues(const Values &values);
    // What the controls hold now; the increment as typed.
    Values values() const;

    QCheckBox *refreshAllBox() const { return m_refreshAll; }
    QCheckBox *refreshPcBox() const { return m_refreshPc; }
    QLineEdit *incrementEdit() const { return m_increment; }

private:
    QCheckBox *m_refreshAll;
    QCheckBox *m_refreshPc;
    QLineEdit *m_increment;
};

} // namespace qm::app
