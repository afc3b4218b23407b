/*
 * Builds an options dialog from a table of directives instead of fixed controls. Entry i of the
 * table, m_controls[i] and the numbers and texts of m_values at i describe the same directive, and
 * the code leans on that shared index throughout. A user edit writes m_values and then calls
 * changed(), which edits the directive in the option string. In the other direction, code that
 * sets m_values itself calls showValues(), where m_showing keeps the controls' signals from
 * editing the string again.
 */
#include "options_page.h"

#include "platform/message_box.h"
#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/dialog_widgets_p.h"
#include "toolchain/option_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::toolchain {

using Kind = DirectiveKind;

namespace {

constexpr int kMaxFieldLength = 8191;

// A text field's text as its directive takes it: one line, without blanks at the ends.
std::string oneLineText(QString text)
{
    // Each character is replaced on its own, so a CR LF pair inside the text becomes two blanks.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return trimmed(text.toStdString());
}

// Returns false for an empty field or a lone minus sign, and value is then 0, so callers must
// check the result before storing it. The validators allow nine digits at most, so the unsigned
// reading fits an int too.
bool readField(const QLineEdit *edit, bool signedNumbers, int &value)
{
    bool ok = false;
    value = signedNumbers ? edit->text().toInt(&ok) : static_cast<int>(edit->text().toUInt(&ok));
    return ok;
}

} // namespace

OptionsPage::OptionsPage(const DirectivePage &table, const std::string &flags,
                         const std::string &executable, std::uint16_t bankedPart,
                         QWidget *parent)
    : QDialog(parent)
    , m_table(table)
    , m_executable(executable)
{
    setObjectName(table.objectName);
    setWindowTitle(tr(table.title));

    auto *boxes = new QHBoxLayout;
    std::vector<QVBoxLayout *> groups;
    for (const char *title : table.groups) {
        auto *column = new QVBoxLayout;
        if (title) {
            auto *group = new QGroupBox(tr(title), this);
            group->setLayout(column);
            boxes->addWidget(group);
        } else {
            boxes->addLayout(column);
        }
        groups.push_back(column);
    }
    auto *fields = new QHBoxLayout;
    std::vector<QFormLayout *> forms;
    m_controls.resize(table.controls.size());
    for (std::size_t i = 0; i < table.controls.size(); ++i) {
        const DirectiveControl &c = table.controls[i];
        const auto column = static_cast<std::size_t>(std::max(0, c.column));
        if (c.kind == Kind::Switch) {
            m_controls[i] = makeControl(i, this);
            if (column < groups.size())
                groups[column]->addWidget(m_controls[i]);
            continue;
        }
        // Forms are made on demand, with empty ones filling the gaps: if the first field has
        // column 2, forms 0, 1 and 2 are created here.
        while (forms.size() <= column) {
            forms.push_back(new QFormLayout);
            fields->addLayout(forms.back());
        }
        m_controls[i] = makeControl(i, this);
        forms[column]->addRow(tr(c.text), m_controls[i]);
    }
    for (QVBoxLayout *column : groups)
        column->addStretch();

    const PageFoot foot = pageFoot(this, tr(table.flagsTitle));
    m_flags = foot.flags;
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addLayout(fields);
    if (!table.bankedParts.empty()) {
        auto *banking = new QGroupBox(tr("Code Banking"), this);
        auto *bankingLayout = new QFormLayout(banking);
        m_processor = new QComboBox(banking);
        m_processor->setObjectName("Processor");
        m_processor->addItem(tr("Not Banked"), int(kNotBanked));
        for (const BankedPart &part : table.bankedParts)
            m_processor->addItem(QString::fromLatin1(part.name), int(part.code));
        bankingLayout->addRow(tr("Select Processor:"), m_processor);
        layout->addWidget(banking);
        // The entries are added before this connection, so filling the list does not reach
        // processorChosen().
        connect(m_processor, &QComboBox::currentIndexChanged, this,
                &OptionsPage::processorChosen);
    }
    layout->addWidget(foot.command);
    layout->addWidget(foot.buttons);

    // Both branches write to m_flags, the controls and, where there is one, the processor list, so
    // this has to come after the page is built.
    if (trimmed(flags).empty()) {
        ResetDefaults();
    } else {
        m_values = parseDirectiveFlags(table, flags, executable, bankedPart);
        // The banking directive follows the part the page opens on.
        m_flags->setFlags(table.bankedParts.empty()
                              ? flags
                              : applyBankedPart(table, flags, m_values.bankedPart));
        showValues();
    }
    connect(foot.reset, &QPushButton::clicked, this, &OptionsPage::ResetDefaults);
}

// Creates the widget for one table entry and connects it so that an edit lands in m_values at the
// same index. Placing it in a layout is left to the caller.
QWidget *OptionsPage::makeControl(std::size_t index, QWidget *parent)
{
    const DirectiveControl &c = m_table.controls[index];
    switch (c.kind) {
    case Kind::Switch: {
        auto *box = new QCheckBox(tr(c.text), parent);
        connect(box, &QCheckBox::toggled, this, [this, index](bool on) {
            m_values.numbers[index] = on;
            changed(index);
        });
        return box;
    }
    case Kind::Choice:
    case Kind::Level:
    case Kind::Emphasis: {
        auto *combo = new QComboBox(parent);
        for (const DirectiveChoice &e : c.choices)
            combo->addItem(tr(e.text));
        // Adding the first entry moves the current index from -1 to 0. The connection comes after
        // that, since m_values is not filled yet while the constructor makes the controls.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, index](int entry) {
            if (entry < 0)
                return;
            // The stored number is the entry's position in the table's choices, so their order
            // matters to the code that reads m_values.
            m_values.numbers[index] = entry;
            changed(index);
        });
        return combo;
    }
    case Kind::Number: {
        auto *edit = new QLineEdit(parent);
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(m_table.signedNumbers() ? "-?[0-9]{0,9}" : "[0-9]{0,9}"), edit));
        // A field that reads as no number keeps the last valid value while the user types.
        connect(edit, &QLineEdit::textEdited, this, [this, index, edit] {
            int value = 0;
            if (!readField(edit, m_table.signedNumbers(), value))
                return;
            m_values.numbers[index] = value;
            changed(index);
        });
        return edit;
    }
    case Kind::Text:
    case Kind::Address: {
        auto *edit = new QLineEdit(parent);
        const bool address = c.kind == Kind::Address;
        if (address)
            edit->setValidator(linkerAddressValidator(edit));
        else
            edit->setMaxLength(kMaxFieldLength);
        // textEdited is sent for typing but not for setText(), so showValues() does not come
        // through here or through the number fields.
        connect(edit, &QLineEdit::textEdited, this, [this, index, address](const QString &text) {
            m_values.texts[index] = address ? text.toStdString() : oneLineText(text);
            changed(index);
        });
        return edit;
    }
    }
    return nullptr;
}

std::string OptionsPage::flags() const
{
    return trimmed(m_flags->flags());
}

int OptionsPage::value(std::string_view key) const
{
    // An index past the end yields 0, so 0 alone does not tell an unlisted key from a switch that
    // is off.
    const std::size_t index = m_table.indexOf(key);
    return index < m_values.numbers.size() ? m_values.numbers[index] : 0;
}

QWidget *OptionsPage::control(std::string_view key) const
{
    const std::size_t index = m_table.indexOf(key);
    return index < m_controls.size() ? m_controls[index] : nullptr;
}

QCheckBox *OptionsPage::checkBox(std::string_view key) const
{
    // qobject_cast gives null both for a missing control and for one of another widget type;
    // comboBox() and edit() behave the same way.
    return qobject_cast<QCheckBox *>(control(key));
}

QComboBox *OptionsPage::comboBox(std::string_view key) const
{
    return qobject_cast<QComboBox *>(control(key));
}

QLineEdit *OptionsPage::edit(std::string_view key) const
{
    return qobject_cast<QLineEdit *>(control(key));
}

void OptionsPage::changed(std::size_t index)
{
    if (m_showing)
        return;
    m_flags->setFlags(applyDirectiveChange(m_table, m_flags->flags(), index, m_values));
}

void OptionsPage::processorChosen(int index)
{
    // Without the m_showing test, showValues() would bring up the message below whenever it moved
    // the list to a banked part.
    if (m_showing || index < 0)
        return;
    m_values.bankedPart = static_cast<std::uint16_t>(m_processor->itemData(index).toInt());
    m_flags->setFlags(applyBankedPart(m_table, m_flags->flags(), m_values.bankedPart));
    if (m_values.bankedPart != kNotBanked)
        platform::ShowMessage("You must include the L51_BANK and STARTUP object files for "
                              "Quillmark devices in any project that uses code banking.",
                              platform::Icon::Information);
}

void OptionsPage::SelectProcessor(std::uint16_t code)
{
    if (!m_processor)
        return;
    // An unlisted code is stored as kNotBanked, so the flags and the list cannot name different
    // parts.
    m_values.bankedPart = findBankedPart(m_table.bankedParts, code) ? code : kNotBanked;
    m_flags->setFlags(applyBankedPart(m_table, m_flags->flags(), m_values.bankedPart));
    showValues();
}

void OptionsPage::showValues()
{
    // The check box and combo box handlers run for changes made here too. While this is set,
    // changed() and processorChosen() return before they touch the option string.
    m_showing = true;
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        const int number = m_values.numbers[i];
        if (auto *box = qobject_cast<QCheckBox *>(m_controls[i]))
            box->setChecked(number != 0);
        else if (auto *combo = qobject_cast<QComboBox *>(m_controls[i]))
            combo->setCurrentIndex(number);
        else if (auto *edit = qobject_cast<QLineEdit *>(m_controls[i]))
            edit->setText(m_table.controls[i].kind == Kind::Number
                              ? QString::number(number)
                              : QString::fromStdString(m_values.texts[i]));
    }
    // findData returns -1 for an unlisted code, which max turns into 0, the "Not Banked" entry.
    if (m_processor)
        m_processor->setCurrentIndex(
            std::max(0, m_processor->findData(int(m_values.bankedPart))));
    m_showing = false;
}

// Replaces the values and the text together with the table's defaults for m_executable, dropping
// whatever was typed into the option string.
void OptionsPage::ResetDefaults()
{
    m_values = defaultDirectiveValues(m_table, m_executable);
    m_flags->setFlags(m_table.defaultFlags(m_executable));
    showValues();
}

void OptionsPage::accept()
{
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        int value = 0;
        auto *edit = qobject_cast<QLineEdit *>(m_controls[i]);
        // The kind is tested first because edit is null for check boxes and combo boxes, and
        // readField() dereferences it. The loop ends at the first number field that does not read,
        // so at most one field is reported per OK.
        if (m_table.controls[i].kind != Kind::Number
            || readField(edit, m_table.signedNumbers(), value))
            continue;
        numbersRead(edit, m_table.signedNumbers() ? "Please enter an integer."
                                                  : "Please enter a positive integer.");
        return;
    }
    QDialog::accept();
}

} // namespace qm::toolchain
