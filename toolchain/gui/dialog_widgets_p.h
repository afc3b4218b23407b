#pragma once

#include <QPushButton>

namespace qm::toolchain {

// A dialog button that Enter never presses: Enter belongs to the dialog's OK.
inline QPushButton *dialogButton(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace qm::toolchain
