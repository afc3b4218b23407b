#pragma once

#include "views/model/dis_grid_model.h"
#include "views/mem_edit.h"

namespace qm::views {

// The Disassembly window's grid: no scroll bar, the wheel moves one line.
class CDisMask : public CMemEdit
{
    Q_OBJECT
public:
    explicit CDisMask(QWidget *parent = nullptr);
    DisGridModel &disModel() { return static_cast<DisGridModel &>(buffer()); }
    void syncView() override;
};

} // namespace qm::views
