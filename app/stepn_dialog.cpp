/*
 * Shows two independent check boxes and a number field, and moves their state in and out as one
 * Values struct. The constructor builds the controls and ends by loading the default Values, so
 * values() can be read before a caller has set anything. The controls are the only store of the
 * state, so Cancel does not put earlier values back.
 */
#include "stepn_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <limits>

namespace qm::app {

Stepndlg::Stepndlg(QWidget *parent)
    : QDialog(parent)
    , m_refreshAll(new QCheckBox("Refresh PC and all windows between every step.", this))
    , m_refreshPc(new QCheckBox("Refresh program counter (PC) between every step.", this))
    , m_increment(new QLineEdit(this))
{
    setWindowTitle("Multiple Step Configuration");
    m_refreshAll->setObjectName("1134");
    m_refreshPc->setObjectName("1133");
    m_increment->setObjectName("1135");
    // Only a count can be typed, so the dialog never hands back something that is none.
    m_increment->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), this));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_refreshAll);
    layout->addWidget(m_refreshPc);
    layout->addWidget(new QLabel("Enter Multiple Step Increment:", this));
    layout->addWidget(m_increment);
    layout->addWidget(new QLabel(
        "NOTE:   If increment is 0, stepping will continue until the Stop button is pressed.",
        this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Needs the three controls made above; the defaults check only the PC box and set a count of
    // 1.
    setValues(Values{});
}

void Stepndlg::setValues(const Values &values)
{
    m_refreshAll->setChecked(values.refreshAll);
    m_refreshPc->setChecked(values.refreshPc);
    // setText is not held back by the validator, so the range is up to the caller here.
    m_increment->setText(QString::number(values.increment));
}

Stepndlg::Values Stepndlg::values() const
{
    Values v;
    v.refreshAll = m_refreshAll->isChecked();
    v.refreshPc = m_refreshPc->isChecked();
    // An empty field does not convert and yields 0, the same count as a typed 0.
    v.increment = m_increment->text().toInt();
    return v;
}

} // namespace qm::app
