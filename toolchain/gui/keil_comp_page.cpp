/*
 * Edits one line of compiler flags through check boxes, combo boxes and two number fields.
 * m_bindings ties each widget to a member of m_controls and reports the control a user changed;
 * changed() then has applyKeilCompilerChange() rework the text now in the flag field. That text is
 * the result the caller reads, while m_controls only feeds the changes. Typing in the flag field
 * does not move the controls. All bindings must be added before connectAll(), which connects just
 * those present at that moment.
 */
#include "keil_comp_page.h"

#include "platform/message_box.h"
#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/dialog_widgets_p.h"
#include "toolchain/option_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qm::toolchain {

using K = KeilCompilerControl;

// m_executable is set before the body runs because ResetDefaults(), which may be called below,
// derives the default flags from it.
CKeilCompPage::CKeilCompPage(const std::string &flags, const std::string &compilerExecutable,
                             QWidget *parent)
    : QDialog(parent)
    , m_executable(compilerExecutable)
{
    setObjectName("KeilCompilerOptions");
    setWindowTitle(tr("Keil Compiler Options"));
    auto *grid = new QGridLayout;
    auto check = [&](const char *text, bool KeilCompilerControls::*member, K control, int row,
                     int column) {
        auto *box = new QCheckBox(tr(text), this);
        m_bindings.addBox(box, member, control);
        grid->addWidget(box, row, column);
    };
    check("Enable ANSI integer promotion rules", &KeilCompilerControls::ansiPromotion,
          K::AnsiPromotion, 0, 0);
    check("Include debug information", &KeilCompilerControls::debug, K::Debug, 1, 0);
    check("Include Extended debug information", &KeilCompilerControls::extendedDebug,
          K::ExtendedDebug, 2, 0);
    check("Include browse information", &KeilCompilerControls::browse, K::Browse, 3, 0);
    check("Keep variables in order", &KeilCompilerControls::keepOrder, K::KeepOrder, 4, 0);
    check("Generate Registerbank independent code",
          &KeilCompilerControls::registerBankIndependent, K::RegisterBankIndependent, 5, 0);
    check("Generate .LST file", &KeilCompilerControls::listing, K::Listing, 0, 1);
    check("Include symbols", &KeilCompilerControls::symbols, K::Symbols, 1, 1);
    check("Include assembly code", &KeilCompilerControls::assemblyInListing,
          K::AssemblyInListing, 2, 1);
    check("Include conditional code", &KeilCompilerControls::conditionalInListing,
          K::ConditionalInListing, 3, 1);
    check("List include files", &KeilCompilerControls::includeFiles, K::IncludeFiles, 4, 1);

    auto *form = new QFormLayout;
    // The index of the chosen item goes into the member, so inserting or reordering items changes
    // what a choice means.
    auto combo = [&](const char *label, QStringList items, int KeilCompilerControls::*member,
                     K control) {
        auto *c = new QComboBox(this);
        c->addItems(items);
        m_bindings.addCombo(c, member, control);
        form->addRow(tr(label), c);
    };
    combo("Code Size limits", {"Small:       Program 2K or less",
                               "Compact: 2K Functions, 64K Program", "Large:      64K Functions"},
          &KeilCompilerControls::codeSize, K::CodeSize);
    combo("Variable Location", {"Small:         DATA", "Compact:   PDATA", "Large:        XDATA"},
          &KeilCompilerControls::memoryModel, K::MemoryModel);
    combo("Warnings", {"Level 0", "Level 1", "Level 2"}, &KeilCompilerControls::warnings,
          K::Warnings);
    // Level and Emphasis both report K::Optimisation, so a change of either reworks the same part
    // of the flags with both members at hand. comboBox(K::Optimisation) returns this box because
    // it is bound first; Emphasis cannot be reached that way.
    combo("Level:",
          {"Level 0: Constant folding", "Level 1: Dead code elimination",
           "Level 2: Data overlaying", "Level 3: Peephole optimization",
           "Level 4: Register variables", "Level 5: Common subexpression elimination",
           "Level 6: Loop rotation", "Level 7: Enhanced operand access",
           "Level 8: Common tail merging", "Level 9: Common block subroutine packing",
           "Level 10: Rearrange Code (Linker Optimization)",
           "Level 11: Reuse of Common Exit Code (Linker Optimization)"},
          &KeilCompilerControls::level, K::Optimisation);
    combo("Emphasis", {"Favor Fast Code", "Favor Small Code"}, &KeilCompilerControls::emphasis,
          K::Optimisation);
    // Nine digits give at most 999999999, which fits an int, so a typed number cannot overflow.
    // Zero digits are allowed so that a field can be emptied before a new number is typed;
    // accept() catches one left empty.
    auto *digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), this);
    m_pageLength = new QLineEdit(this);
    m_pageWidth = new QLineEdit(this);
    for (QLineEdit *edit : {m_pageLength, m_pageWidth})
        edit->setValidator(digits);
    form->addRow(tr("Page length"), m_pageLength);
    form->addRow(tr("Page Width"), m_pageWidth);
    m_bindings.addNumber(m_pageLength, &KeilCompilerControls::pageLength, K::PageLength);
    m_bindings.addNumber(m_pageWidth, &KeilCompilerControls::pageWidth, K::PageWidth);

    // The foot connects OK to QDialog::accept, which is virtual, so the number check in accept()
    // below runs. It creates the widgets but leaves placing them to this constructor.
    const PageFoot foot = pageFoot(this, tr("Command Line"));
    m_flags = foot.flags;
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(form);
    layout->addWidget(foot.command);
    layout->addWidget(foot.buttons);

    // Flags of nothing but blanks count as none and open the page with the defaults. Other text is
    // shown as given and the controls are read from it. Either way the widgets are filled before
    // connectAll(), so opening the page does not rework the flags.
    if (trimmed(flags).empty()) {
        ResetDefaults();
    } else {
        m_flags->setFlags(flags);
        m_controls = parseKeilCompilerFlags(flags);
        showControls();
    }

    // An empty field keeps the last valid value while the user types.
    m_bindings.connectAll(this, m_controls, [this](K control) { changed(control); });
    connect(foot.reset, &QPushButton::clicked, this, &CKeilCompPage::ResetDefaults);
}

// Returns the field's text, including hand-typed options, and not a line rebuilt from m_controls.
std::string CKeilCompPage::flags() const
{
    return trimmed(m_flags->flags());
}

QCheckBox *CKeilCompPage::checkBox(KeilCompilerControl control) const
{
    return m_bindings.box(control);
}

QComboBox *CKeilCompPage::comboBox(KeilCompilerControl control) const
{
    return m_bindings.combo(control);
}

// Starts from the text in the field, so hand edits made since the last change are carried into the
// call. The controls are not shown again, which leaves a number field alone while the user types
// in it.
void CKeilCompPage::changed(KeilCompilerControl control)
{
    m_flags->setFlags(applyKeilCompilerChange(m_flags->flags(), control, m_controls));
}

void CKeilCompPage::showControls()
{
    m_bindings.show(m_controls);
}

// Assigning to m_controls keeps the same object, to which the connected handlers hold a reference.
// show() reports nothing, so the default flags set here are not reworked box by box. An emptied
// number field gets a number again.
void CKeilCompPage::ResetDefaults()
{
    m_controls = KeilCompilerControls();
    m_flags->setFlags(keilCompilerDefaultFlags(m_executable));
    showControls();
}

// An emptied Page length still has its last number in m_controls, so the widgets' text is checked
// instead. The page then stays open with the focus in that field; with every number readable,
// unreadNumber() gives nullptr and the dialog closes.
void CKeilCompPage::accept()
{
    if (numbersRead(m_bindings.unreadNumber(), "Please enter a positive integer."))
        QDialog::accept();
}

} // namespace qm::toolchain
