/*
 * Shows eight register values in a register edit and hands the user's edits back, with the values
 * kept in the edit's model.
 */
#include "rn_reg_wnd.h"

#include "views/gen_reg_edit.h"

namespace qm::views {

RnRegWnd::RnRegWnd(int barId, const QString &caption, int size, QWidget *parent)
    : RegWnd(barId, caption, size, new CGenRegEdit(std::make_unique<RnRegModel>()), "62006",
             parent)
{ }

RnRegModel &RnRegWnd::model() const
{
    // The cast holds because the constructor gives the edit an RnRegModel.
    return static_cast<RnRegModel &>(m_edit->model());
}

void RnRegWnd::SetRegisters(const std::uint8_t values[8])
{
    model().SetRegisters(values);
    m_edit->syncView();
}

std::uint32_t RnRegWnd::GetModifiedFlags() const
{
    return model().editedMask();
}

std::array<std::uint8_t, 8> RnRegWnd::TakeEditedValues()
{
    return model().TakeEditedValues();
}

} // namespace qm::views
