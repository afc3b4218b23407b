/*
 * Hosts one register edit as the whole content of a docking bar and passes fonts, read-only state
 * and resizes on to it.
 */
#include "reg_wnd.h"

#include "views/gen_reg_edit.h"

#include <QLabel>

namespace qm::views {

RegWnd::RegWnd(int barId, const QString &caption, int size, CGenRegEdit *edit,
               const char *controlId, QWidget *parent)
    : DebugBar(barId, caption, size, parent)
    , m_edit(edit)
{
    m_edit->setObjectName(controlId);
    m_edit->OnInitialUpdate();
    placeholder()->hide();
    setWidget(m_edit);
    RecalcLayout();
}

void RegWnd::SetFont(const QFont &font)
{
    m_edit->ApplyFont(font);
    RecalcLayout();
}

void RegWnd::RecalcLayout()
{
    m_layoutFlag = false;
    m_edit->SetLayoutRect(m_edit->rect());
}

void RegWnd::readOnlyChanged(bool readOnly)
{
    m_edit->SetReadOnly(readOnly);
}

void RegWnd::resizeEvent(QResizeEvent *event)
{
    // The base class handles the resize first, so the edit syncs its view afterwards.
    DebugBar::resizeEvent(event);
    m_edit->syncView();
}

} // namespace qm::views
