/*
 * Connects two CAN register windows to their models and builds the note about message objects that
 * show zeros. Each window hands its own model to a register edit at construction and later reaches
 * it through that edit, so window and edit work on the same data. New values go into the model
 * first and the edit is synchronised afterwards; the other calls pass straight through to the
 * model.
 */
#include "can_reg_wnd.h"

#include "views/gen_reg_edit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qm::views {

CANRegWnd::CANRegWnd(int barId, const QString &caption, int size, QWidget *parent)
    : RegWnd(barId, caption, size, new CGenRegEdit(std::make_unique<CanRegModel>()), "62061",
             parent)
{ }

CanRegModel &CANRegWnd::model() const
{
    // The downcast is unchecked and holds only because the constructor gave the edit a
    // CanRegModel; a change of model type there must be made here too.
    return static_cast<CanRegModel &>(m_edit->model());
}

void CANRegWnd::ShowRegister(const std::string &label, bool show)
{
    // Changes the model only; unlike SetValues, no syncView() follows here.
    model().ShowRegister(label, show);
}

void CANRegWnd::SetRegisterPage(const std::string &label, int page)
{
    model().SetRegisterPage(label, page);
}

void CANRegWnd::CollectSfrPages()
{
    model().CollectSfrPages();
}

void CANRegWnd::SetValues(const CanRegisterSnapshot &snapshot, int page)
{
    model().SetValues(snapshot, page);
    // Must come after the model has its new values, since the edit is brought into line with what
    // the model holds then.
    m_edit->syncView();
}

RegisterField *CANRegWnd::GetByteRegister(std::uint32_t pendingBit)
{
    return model().GetByteRegister(pendingBit);
}

RegisterField *CANRegWnd::GetWordRegister(std::uint32_t pendingBit)
{
    return model().GetWordRegister(pendingBit);
}

CANMsgRegWnd::CANMsgRegWnd(int barId, const QString &caption, int size, QWidget *parent)
    : RegWnd(barId, caption, size, new CGenRegEdit(std::make_unique<CanMsgRegModel>()),
             "62061", parent)
{ }

CanMsgRegModel &CANMsgRegWnd::model() const
{
    // As in CANRegWnd, the cast depends on the model type passed in the constructor.
    return static_cast<CanMsgRegModel &>(m_edit->model());
}

void CANMsgRegWnd::SetValues(const CanMsgRegModel::Rows &rows)
{
    model().SetValues(rows);
    m_edit->syncView();
}

std::uint16_t CANMsgRegWnd::TakeEditedValue(int id)
{
    return model().TakeEditedValue(id);
}

bool CANMsgRegWnd::IsRowModified(int row) const
{
    return model().IsRowModified(row);
}

CCANMsgValidBitDlg::CCANMsgValidBitDlg(QWidget *parent)
    : QDialog(parent)
    , m_check(new QCheckBox(tr("Do not show this message again."), this))
{
    setObjectName("202");
    setWindowTitle(tr("NOTE!"));
    m_check->setObjectName("1509");
    auto *text = new QLabel(
        tr("To view a Message Object in the CAN Message Registers window, its Message Valid "
           "bit must be set. Objects whose bit is clear are not read from the target and show "
           "zeros; set the bit in the object's message control register to see it."),
        this);
    text->setWordWrap(true);
    // OK is the only button, but a dialog can also be dismissed with Escape, which rejects it.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_check);
    layout->addWidget(buttons);
}

bool CCANMsgValidBitDlg::doNotShowAgain() const
{
    // Reports the box as it stands, however the dialog was closed; a caller for whom only OK
    // counts must check the dialog's result as well.
    return m_check->isChecked();
}

} // namespace qm::views
