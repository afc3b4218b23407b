#include "dis_mem_wnd.h"

#include "views/address_edit.h"

#include <QLabel>

namespace qm::views {

DissMemWnd::DissMemWnd(int barId, const QString &caption, QWidget *parent)
    : MemWnd(barId, caption, new CDisMask, parent)
{
    titleBox()->setObjectName("61911");
    addressBox()->setObjectName("61912");
    QPalette grey = titleBox()->palette();
    grey.setColor(QPalette::Window, QColor(0xC3, 0xC3, 0xC3));
    titleBox()->setPalette(grey);
}

void DissMemWnd::setDisassembler(const objfiles::CDisassembly *disassembler)
{
    disGrid()->disModel().setDisassembler(disassembler);
}

void DissMemWnd::HighlightPc()
{
    if (m_pc)
        disGrid()->disModel().HighlightPc(m_pc());
    disGrid()->syncView();
}

void DissMemWnd::Relayout()
{
    MemWnd::Relayout();
    if (m_pc)
        GoToRelative(m_pc());
}

bool DissMemWnd::GoToRelative(std::uint32_t address)
{
    DisGridModel &model = disGrid()->disModel();
    model.GoTo(address - model.startAddress());
    SetLayoutFlag(0);
    HighlightPc();
    return true;
}

} // namespace qm::views
