/*
 * Hands the base edit a PeriphModel; items() relies on that type.
 */
#include "periph_edit.h"

namespace qm::views {

PeriphEdit::PeriphEdit(QWidget *parent)
    : CGenRegEdit(std::make_unique<PeriphModel>(), parent)
{ }

} // namespace qm::views
