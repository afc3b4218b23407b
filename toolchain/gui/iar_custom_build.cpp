/*
 * Turns two lines of flag text into combo boxes and address fields, and each change of a control
 * back into flag text. m_options holds the parsed control values beside both flag strings. A
 * user's change writes its member there, then changed() takes in the current text of the flag
 * fields, lets applyIarChange() work on it and shows the result. The caller gets the text of the
 * flag fields, so what is typed there by hand counts even when no control was touched. The
 * handlers are connected after the first fill, and m_showing keeps later refreshes from passing as
 * user input.
 */
#include "iar_custom_build.h"

#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/dialog_widgets_p.h"
#include "toolchain/option_text.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm::toolchain {

using I = IarControl;

namespace {

// Longer than any bank address; keeps a pasted line from swelling the linker flags.
constexpr int kAddressLength = 16;

} // namespace

CIARCustomBuild::CIARCustomBuild(const std::string &compilerFlags,
                                 const std::string &linkerFlags, QWidget *parent)
    : QDialog(parent)
    , m_options(parseIarOptions(compilerFlags, linkerFlags))
{
    setObjectName("IarCustomBuild");
    setWindowTitle(tr("IAR Custom Build"));
    auto *form = new QFormLayout;
    // The position of an item is the value stored in the member, so the order of a list is part of
    // its meaning: "Banked" is stored as 1, which showControls() tests for.
    auto combo = [&](const char *label, QStringList items, int IarControls::*member,
                     I control) {
        auto *c = new QComboBox(this);
        c->addItems(items);
        m_combos.push_back({c, member, control});
        form->addRow(tr(label), c);
    };
    combo("Code Model", {"Near", "Banked"}, &IarControls::codeModel, I::CodeModel);
    combo("Data Model", {"Tiny", "Small", "Large", "Generic", "Fair"}, &IarControls::dataModel,
          I::DataModel);
    combo("Calling Convention",
          {"PDATA stack reentrant", "XDATA stack reentrant", "IDATA stack reentrant"},
          &IarControls::callingConvention, I::CallingConvention);
    QStringList counts;
    // The member holds the index, not the count: the entry "8" is index 0 and "9" is index 1.
    for (int i = 0; i < kIarVirtualRegisterCounts; ++i)
        counts << QString::number(i + 8);
    combo("Number of Virtual Registers", counts, &IarControls::virtualRegisters,
          I::VirtualRegisters);

    m_bankGroup = new QGroupBox(tr("Code Bank"), this);
    auto *bankForm = new QFormLayout(m_bankGroup);
    auto edit = [&](const char *label, std::string IarControls::*member, I control) {
        auto *e = new QLineEdit(m_bankGroup);
        e->setMaxLength(kAddressLength);
        m_edits.push_back({e, member, control});
        bankForm->addRow(tr(label), e);
    };
    edit("Register Address", &IarControls::registerAddress, I::RegisterAddress);
    edit("Bank Start", &IarControls::bankStart, I::BankStart);
    edit("Bank End", &IarControls::bankEnd, I::BankEnd);

    auto flagGroup = [this](const char *title, FlagEdit *&flags) {
        auto *group = new QGroupBox(tr(title), this);
        flags = new FlagEdit(group);
        auto *layout = new QVBoxLayout(group);
        layout->addWidget(flags);
        return group;
    };
    QGroupBox *compiler = flagGroup("Compiler Command Line", m_compiler);
    QGroupBox *linker = flagGroup("Linker Command Line", m_linker);
    // The fields take the caller's text, not one rebuilt from the controls, so options that no
    // control stands for remain.
    m_compiler->setFlags(compilerFlags);
    m_linker->setFlags(linkerFlags);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *reset = dialogButton(tr("Reset Defaults"), "ResetDefaults", this);
    buttons->addButton(reset, QDialogButtonBox::ResetRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_bankGroup);
    layout->addWidget(compiler);
    layout->addWidget(linker);
    layout->addWidget(buttons);
    showControls();

    // Adding the first item to a combo box already emits currentIndexChanged, so connecting before
    // the boxes were filled would rewrite the flags on opening. An index of -1 means no selection
    // and never reaches the member.
    for (const Combo &c : m_combos)
        connect(c.combo, &QComboBox::currentIndexChanged, this, [this, c](int index) {
            if (m_showing || index < 0)
                return;
            m_options.controls.*c.member = index;
            changed(c.control);
        });
    // Only the user's typing rewrites a define: Reset Defaults leaves the flags alone.
    for (const Edit &e : m_edits)
        connect(e.edit, &QLineEdit::textEdited, this, [this, e](const QString &text) {
            m_options.controls.*e.member = text.toStdString();
            changed(e.control);
        });
    connect(reset, &QPushButton::clicked, this, &CIARCustomBuild::ResetDefaults);
    connect(buttons, &QDialogButtonBox::accepted, this, &CIARCustomBuild::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CIARCustomBuild::reject);
}

// Reads the field because m_options.compilerFlags catches up with hand typing only in changed().
std::string CIARCustomBuild::compilerFlags() const
{
    return trimmed(m_compiler->flags());
}

std::string CIARCustomBuild::linkerFlags() const
{
    return trimmed(m_linker->flags());
}

// Gives nullptr for a control that has no combo box here, such as BankStart.
QComboBox *CIARCustomBuild::comboBox(IarControl control) const
{
    for (const Combo &c : m_combos) {
        if (c.control == control)
            return c.combo;
    }
    return nullptr;
}

QLineEdit *CIARCustomBuild::lineEdit(IarControl control) const
{
    for (const Edit &e : m_edits) {
        if (e.control == control)
            return e.edit;
    }
    return nullptr;
}

// Runs after the handler has written the new value into m_options.controls, since applyIarChange()
// is told only which control changed.
void CIARCustomBuild::changed(IarControl control)
{
    // The user may have typed in the flag fields since the last change.
    m_options.compilerFlags = m_compiler->flags();
    m_options.linkerFlags = m_linker->flags();
    applyIarChange(m_options, control);
    m_compiler->setFlags(m_options.compilerFlags);
    m_linker->setFlags(m_options.linkerFlags);
    showControls();
}

void CIARCustomBuild::showControls()
{
    m_showing = true;
    const IarControls &c = m_options.controls;
    for (const Combo &combo : m_combos)
        combo.combo->setCurrentIndex(c.*combo.member);
    for (const Edit &e : m_edits) {
        const QString text = QString::fromStdString(c.*e.member);
        // setText() moves the cursor to the end. This also runs for the field being typed in, so
        // equal text is left alone and an edit in the middle keeps its place.
        if (e.edit->text() != text)
            e.edit->setText(text);
    }
    // The addresses can be edited only under "Banked", index 1; disabled fields still show their
    // values.
    m_bankGroup->setEnabled(c.codeModel == 1);
    m_showing = false;
}

// showControls() sets m_showing, so the combo boxes move without calling changed().
void CIARCustomBuild::ResetDefaults()
{
    m_options.controls = IarControls();
    showControls();
}

} // namespace qm::toolchain
