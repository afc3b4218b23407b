#pragma once

#include "views/gen_reg_edit.h"
#include "views/model/periph_model.h"

namespace qm::views {

// The edit of a peripheral register window, over its list of register items.
class PeriphEdit : public CGenRegEdit
{
    Q_OBJECT
public:
    explicit PeriphEdit(QWidget *parent = nullptr);

    PeriphModel &items() { return static_cast<PeriphModel &>(model()); }
    /// After the write-back.
    void ClearModified() { items().ClearModified(); }
};

} // namespace qm::views
