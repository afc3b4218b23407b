#pragma once

#include "views/model/gen_reg_model.h"
#include "views/mask_edit.h"

namespace qm::views {

// The edit of every register window: a CMaskEdit over a register model.
class CGenRegEdit : public CMaskEdit
{
    Q_OBJECT
public:
    explicit CGenRegEdit(std::unique_ptr<GenRegModel> model, QWidget *parent = nullptr);

    GenRegModel &model() { return static_cast<GenRegModel &>(buffer()); }

    /// Right after creation: clears the edited mask, defines the fields.
    void OnInitialUpdate();
    /// From the window's size handler: lays the fields out again (a hidden edit's at its
    /// first show).
    void SetLayoutRect(const QRect &rect);
    const QRect &layoutRect() const { return m_layoutRect; }
    void SetReadOnly(bool readOnly);
    /// After the owner changed values through the model.
    void RedrawAll();

protected:
    void layOut() override;

private:
    QRect m_layoutRect;
};

} // namespace qm::views
