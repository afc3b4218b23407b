/*
 * Connects the stack window to its StackRegModel, which holds the values and the edits.
 * ShowStack() also syncs the edit control, whereas SetStackTop() only changes the model and relies
 * on a later layout.
 */
#include "stack_reg_wnd.h"

#include "views/gen_reg_edit.h"

namespace qm::views {

StackRegWnd::StackRegWnd(int barId, const QString &caption, int size, QWidget *parent)
    : RegWnd(barId, caption, size, new CGenRegEdit(std::make_unique<StackRegModel>()), "61894",
             parent)
{ }

StackRegModel &StackRegWnd::model() const
{
    // The cast holds because the constructor gives the edit a StackRegModel.
    return static_cast<StackRegModel &>(m_edit->model());
}

void StackRegWnd::SetStackTop(std::span<const std::uint8_t> ram, int sp)
{
    model().SetStackTop(ram, sp);
}

void StackRegWnd::ShowStack(const StackState &state)
{
    model().ShowStack(state);
    m_edit->syncView();
}

void StackRegWnd::SetShowContents(bool show)
{
    // Compared before the member is overwritten; an unchanged flag costs no new layout.
    const bool changed = show != m_showContents;
    m_showContents = show;
    m_edit->model().SetShowContentsFlag(show);
    if (changed)
        RecalcLayout();
}

std::uint32_t StackRegWnd::GetModifiedFlags() const
{
    return model().editedMask();
}

StackState StackRegWnd::TakeEditedValues()
{
    return model().TakeEditedValues();
}

} // namespace qm::views
