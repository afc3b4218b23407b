/*
 * Sets up the disassembly grid over its own row model and repaints it on request.
 */
#include "dis_mask.h"

namespace qm::views {

CDisMask::CDisMask(QWidget *parent)
    : CMemEdit(std::make_unique<DisGridModel>(), parent)
{
    setObjectName("61915");
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CDisMask::syncView()
{
    viewport()->update();
}

} // namespace qm::views
