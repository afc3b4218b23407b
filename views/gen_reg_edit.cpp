/*
 * Forwards calls to the register model; layout, read-only and redraw calls then sync the view.
 */
#include "gen_reg_edit.h"

namespace qm::views {

// model() casts the base's buffer back to GenRegModel, so that type has to go in.
CGenRegEdit::CGenRegEdit(std::unique_ptr<GenRegModel> model, QWidget *parent)
    : CMaskEdit(parent, std::move(model))
{ }

void CGenRegEdit::OnInitialUpdate()
{
    model().OnInitialUpdate();
}

void CGenRegEdit::SetLayoutRect(const QRect &rect)
{
    m_layoutRect = rect;
    layOutWhenShown();
}

void CGenRegEdit::layOut()
{
    model().Relayout();
    syncView();
}

void CGenRegEdit::SetReadOnly(bool readOnly)
{
    model().SetReadOnly(readOnly);
    syncView();
}

void CGenRegEdit::RedrawAll()
{
    model().RedrawAll();
    syncView();
}

} // namespace qm::views
