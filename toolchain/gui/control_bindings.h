#pragma once

#include "toolchain/option_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QObject>

#include <string>
#include <vector>

namespace qm::toolchain {

// How an options page takes a text field into its member.
enum class TextForm {
    AsTyped,
    OneLine ///< line breaks become blanks, blanks at both ends go
};

// The controls of an options page bound to the members of its controls record, each with the
// control it stands for. A user's change writes the member and reports the control; show()
// writes every member back into its widget and reports nothing. Numbers are text fields: one
// whose text reads as no number keeps the member's last value.
template<class Controls, class Control>
class ControlBindings
{
public:
    void addBox(QCheckBox *box, bool Controls::*member, Control control)
    {
        m_boxes.push_back({box, member, control});
    }
    void addCombo(QComboBox *combo, int Controls::*member, Control control)
    {
        m_combos.push_back({combo, member, control});
    }
    void addNumber(QLineEdit *edit, int Controls::*member, Control control)
    {
        m_ints.push_back({edit, member, control});
    }
    void addNumber(QLineEdit *edit, unsigned Controls::*member, Control control)
    {
        m_unsigneds.push_back({edit, member, control});
    }
    void addText(QLineEdit *edit, std::string Controls::*member, Control control,
                 TextForm form = TextForm::AsTyped)
    {
        m_texts.push_back({{edit, member, control}, form});
    }

    /// Connects the controls added so far, in `context`; `changed(control)` runs after each
    /// user change has written its member of `controls`.
    template<class Changed>
    void connectAll(QObject *context, Controls &controls, Changed changed)
    {
        for (const auto &b : m_boxes)
            QObject::connect(b.widget, &QCheckBox::toggled, context, [=, this, &controls](bool on) {
                if (m_showing)
                    return;
                controls.*b.member = on;
                changed(b.control);
            });
        for (const auto &c : m_combos)
            QObject::connect(c.widget, &QComboBox::currentIndexChanged, context,
                             [=, this, &controls](int index) {
                                 if (m_showing || index < 0)
                                     return;
                                 controls.*c.member = index;
                                 changed(c.control);
                             });
        connectNumbers(m_ints, context, controls, changed,
                       [](const QString &text, bool *ok) { return text.toInt(ok); });
        connectNumbers(m_unsigneds, context, controls, changed,
                       [](const QString &text, bool *ok) { return text.toUInt(ok); });
        for (const auto &t : m_texts)
            QObject::connect(t.entry.widget, &QLineEdit::textEdited, context,
                             [=, &controls](const QString &text) {
                                 controls.*t.entry.member = t.form == TextForm::OneLine
                                                                ? oneLine(text)
                                                                : text.toStdString();
                                 changed(t.entry.control);
                             });
    }

    void show(const Controls &controls)
    {
        m_showing = true;
        for (const auto &b : m_boxes)
            b.widget->setChecked(controls.*b.member);
        for (const auto &c : m_combos)
            c.widget->setCurrentIndex(controls.*c.member);
        for (const auto &n : m_ints)
            n.widget->setText(QString::number(controls.*n.member));
        for (const auto &n : m_unsigneds)
            n.widget->setText(QString::number(controls.*n.member));
        for (const auto &t : m_texts)
            t.entry.widget->setText(QString::fromStdString(controls.*t.entry.member));
        m_showing = false;
    }

    QCheckBox *box(Control control) const { return find(m_boxes, control); }
    QComboBox *combo(Control control) const { return find(m_combos, control); }
    /// A number or text field; nullptr when none stands for `control`.
    QLineEdit *edit(Control control) const
    {
        if (QLineEdit *e = find(m_ints, control))
            return e;
        if (QLineEdit *e = find(m_unsigneds, control))
            return e;
        for (const auto &t : m_texts) {
            if (t.entry.control == control)
                return t.entry.widget;
        }
        return nullptr;
    }
    /// The first number field, in the order added, whose text reads as no number.
    QLineEdit *unreadNumber() const
    {
        for (const auto &n : m_ints) {
            bool ok = false;
            n.widget->text().toInt(&ok);
            if (!ok)
                return n.widget;
        }
        for (const auto &n : m_unsigneds) {
            bool ok = false;
            n.widget->text().toUInt(&ok);
            if (!ok)
                return n.widget;
        }
        return nullptr;
    }

private:
    template<class Widget, class Member>
    struct Entry
    {
        Widget *widget;
        Member Controls::*member;
        Control control;
    };
    struct TextEntry
    {
        Entry<QLineEdit, std::string> entry;
        TextForm form;
    };

    template<class Entries>
    static auto find(const Entries &entries, Control control) -> decltype(entries[0].widget)
    {
        for (const auto &e : entries) {
            if (e.control == control)
                return e.widget;
        }
        return nullptr;
    }

    template<class Number, class Changed, class Read>
    void connectNumbers(const std::vector<Entry<QLineEdit, Number>> &numbers, QObject *context,
                        Controls &controls, Changed changed, Read read)
    {
        for (const auto &n : numbers)
            QObject::connect(n.widget, &QLineEdit::textEdited, context,
                             [=, &controls](const QString &text) {
                                 bool ok = false;
                                 const Number value = read(text, &ok);
                                 if (!ok)
                                     return;
                                 controls.*n.member = value;
                                 changed(n.control);
                             });
    }

    static std::string oneLine(QString text)
    {
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return trimmed(text.toStdString());
    }

    std::vector<Entry<QCheckBox, bool>> m_boxes;
    std::vector<Entry<QComboBox, int>> m_combos;
    std::vector<Entry<QLineEdit, int>> m_ints;
    std::vector<Entry<QLineEdit, unsigned>> m_unsigneds;
    std::vector<TextEntry> m_texts;
    bool m_showing = false;
};

} // namespace qm::toolchain
