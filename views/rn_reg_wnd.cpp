#include "rn_reg_wnd.h"

#include "views/gen_reg_edit.h"

#include <QLabel>

namespace qm::views {

RnRegWnd::RnRegWnd(int barId, const QString &caption, int size, QWidget *parent)
    : DebugBar(barId, caption, size, parent)
    , m_edit(new CGenRegEdit(std::make_unique<RnRegModel>(), this))
{
    m_edit->setObjectName("62006");
    m_edit->OnInitialUpdate();
    placeholder()->hide();
    setWidget(m_edit);
    RecalcLayout();
}

RnRegModel &RnRegWnd::model() const
{
    return static_cast<RnRegModel &>(m_edit->model());
}

void RnRegWnd::SetRegisters(const std::uint8_t values[8])
{
    model().SetRegisters(values);
    m_edit->syncView();
}

void RnRegWnd::SetFont(const QFont &font)
{
    m_edit->ApplyFont(font);
    RecalcLayout();
}

void RnRegWnd::RecalcLayout()
{
    m_edit->SetLayoutRect(m_edit->rect());
}

std::uint32_t RnRegWnd::GetModifiedFlags() const
{
    return model().editedMask();
}

std::array<std::uint8_t, 8> RnRegWnd::TakeEditedValues()
{
    return model().TakeEditedValues();
}

void RnRegWnd::readOnlyChanged(bool readOnly)
{
    m_edit->SetReadOnly(readOnly);
}

void RnRegWnd::resizeEvent(QResizeEvent *event)
{
    DebugBar::resizeEvent(event);
    m_edit->syncView();
}

} // namespace qm::views
