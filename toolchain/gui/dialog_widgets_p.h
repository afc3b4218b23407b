#pragma once

#include "platform/message_box.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <ranges>
#include <string>
#include <vector>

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

// A linker address field takes any text but a parenthesis or a line break, which would cut its
// directive short or swallow the ones after it.
inline QValidator *linkerAddressValidator(QObject *parent)
{
    return new QRegularExpressionValidator(QRegularExpression("[^()\\r\\n]*"), parent);
}

// An option's text is one line of the flags: line breaks become blanks.
inline std::string oneLineText(const QLineEdit *edit)
{
    QString value = edit->text();
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value.trimmed().toStdString();
}

// OK with an empty number field says so and puts the focus there; false keeps the page open.
inline bool numbersFilled(const std::vector<QLineEdit *> &edits)
{
    for (QLineEdit *edit : edits) {
        if (edit->text().isEmpty()) {
            platform::ShowMessage("Please enter a positive integer.", platform::Icon::Warning);
            edit->setFocus();
            return false;
        }
    }
    return true;
}

} // namespace qm::toolchain
