#pragma once

#include <QPushButton>

#include <ranges>

namespace qm::toolchain {

// A dialog button that Enter never presses: Enter belongs to the dialog's OK.
inline QPushButton *dialogButton(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// The widget that an options page keeps for `control` in one of its tables; nullptr when none.
template<class Entries, class Control, class Widget>
Widget *widgetFor(const Entries &entries, Control control,
                  Widget *std::ranges::range_value_t<Entries>::*widget)
{
    for (const auto &entry : entries) {
        if (entry.control == control)
            return entry.*widget;
    }
    return nullptr;
}

} // namespace qm::toolchain
