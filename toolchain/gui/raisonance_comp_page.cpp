/*
 * Keeps the widgets, the values in m_controls and the flag text of one compiler in step. The
 * constructor builds the widgets, binds each to a member of m_controls and a control id, and fills
 * them from the given flags, or from the defaults when those are blank. From then on a widget
 * change ends in changed(), which edits the flag text, while ResetDefaults() sets values, text and
 * widgets anew. The flag text is what flags() returns.
 */
#include "raisonance_comp_page.h"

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

using R = RaisonanceCompilerControl;
using Controls = RaisonanceCompilerControls;

CRaisonanceCompPage::CRaisonanceCompPage(const std::string &flags,
                                         const std::string &compilerExecutable, QWidget *parent)
    : QDialog(parent)
    , m_executable(compilerExecutable)
{
    setObjectName("RaisonanceCompilerOptions");
    setWindowTitle(tr("Raisonance Compiler Options"));
    auto *grid = new QGridLayout;
    // Each row joins a label, the member that holds the value and the id handed to changed().
    // Pointers to members let one loop create and bind all the boxes, so a further option of this
    // kind needs just a row here.
    const struct
    {
        const char *text;
        bool Controls::*member;
        R control;
    } boxes[] = {
        {"Enable ANSI integer promotion rules", &Controls::ansiPromotion, R::AnsiPromotion},
        {"Include debug information", &Controls::debug, R::Debug},
        {"Include Extended debug information", &Controls::extendedDebug, R::ExtendedDebug},
        {"Keep variables in order", &Controls::keepOrder, R::KeepOrder},
        {"Generate Registerbank independent code", &Controls::registerBankIndependent,
         R::RegisterBankIndependent},
        {"Internal XRAM (MOVX @DPTR, A)", &Controls::internalXram, R::InternalXram},
        {"Generate .LST file", &Controls::listing, R::Listing},
        {"Include symbols", &Controls::symbols, R::Symbols},
        {"Include assembly code", &Controls::assemblyInListing, R::AssemblyInListing},
        {"Include conditional code", &Controls::conditionalInListing, R::ConditionalInListing},
        {"List include files", &Controls::includeFiles, R::IncludeFiles},
    };
    int row = 0;
    for (const auto &b : boxes) {
        auto *box = new QCheckBox(tr(b.text), this);
        m_bindings.addBox(box, b.member, b.control);
        // The boxes run down the columns, six to each. Index 6, "Generate .LST file", gives row 6
        // % 6 = 0 and column 6 / 6 = 1, the top of the second column.
        grid->addWidget(box, row % 6, row / 6);
        ++row;
    }

    auto *form = new QFormLayout;
    // The items are added without data and the bound member is an int, so the order of a list
    // matters: "Level 3: Register variables" has to stay at index 3.
    auto combo = [&](const char *label, QStringList items, int Controls::*member, R control) {
        auto *c = new QComboBox(this);
        c->addItems(items);
        m_bindings.addCombo(c, member, control);
        form->addRow(tr(label), c);
    };
    combo("Code Size limits:", {"Small:       Program 2K or less",
                                "Compact: 2K Functions, 64K Program", "Large:      64K Functions"},
          &Controls::codeSize, R::CodeSize);
    combo("Variable Location:", {"Small:         DATA", "Compact:   PDATA", "Large:        XDATA"},
          &Controls::memoryModel, R::MemoryModel);
    combo("Warnings:", {"Level 0", "Level 1"}, &Controls::warnings, R::Warnings);
    combo("Level:",
          {"Level 0: Constant folding", "Level 1: Dead code elimination",
           "Level 2: Data overlaying", "Level 3: Register variables",
           "Level 4: Common subexpression elimination", "Level 5: Loop optimization",
           "Level 6: Common tail merging", "Level 7: Peephole optimization"},
          &Controls::level, R::Optimisation);
    combo("Emphasis:", {"Favor Fast Code", "Favor Small Code"}, &Controls::emphasis,
          R::Emphasis);
    // Nine digits at most keep a number at 999999999 or less, which fits 32 bits. The pattern also
    // matches an empty text so that a field can be cleared while typing; accept() deals with a
    // field left that way.
    auto *digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), this);
    m_pageLength = new QLineEdit(this);
    m_pageWidth = new QLineEdit(this);
    for (QLineEdit *edit : {m_pageLength, m_pageWidth})
        edit->setValidator(digits);
    form->addRow(tr("Page length"), m_pageLength);
    form->addRow(tr("Page Width"), m_pageWidth);
    m_definitions = new QLineEdit(this);
    m_includeFolders = new QLineEdit(this);
    for (QLineEdit *edit : {m_definitions, m_includeFolders})
        edit->setMaxLength(8191);
    form->addRow(tr("Definitions"), m_definitions);
    form->addRow(tr("Include Directories"), m_includeFolders);
    m_bindings.addNumber(m_pageLength, &Controls::pageLength, R::PageLength);
    m_bindings.addNumber(m_pageWidth, &Controls::pageWidth, R::PageWidth);
    m_bindings.addText(m_definitions, &Controls::definitions, R::Definitions, TextForm::OneLine);
    m_bindings.addText(m_includeFolders, &Controls::includeFolders, R::IncludeFolders,
                       TextForm::OneLine);

    // The flag field has to exist before the values are filled in below, since both branches write
    // to it.
    const PageFoot foot = pageFoot(this, tr("Command Line"));
    m_flags = foot.flags;
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(form);
    layout->addWidget(foot.command);
    layout->addWidget(foot.buttons);

    // Flags made only of blanks count as none. The filling comes before connectAll(), so showing
    // the first values does not run changed() and edit the text.
    if (trimmed(flags).empty()) {
        ResetDefaults();
    } else {
        // The text is shown as it was given, not rebuilt from the parsed values.
        m_flags->setFlags(flags);
        m_controls = parseRaisonanceCompilerFlags(flags, m_executable);
        showControls();
    }

    // An empty field keeps the last valid value while the user types.
    m_bindings.connectAll(this, m_controls, [this](R control) { changed(control); });
    connect(foot.reset, &QPushButton::clicked, this, &CRaisonanceCompPage::ResetDefaults);
}

std::string CRaisonanceCompPage::flags() const
{
    return trimmed(m_flags->flags());
}

QCheckBox *CRaisonanceCompPage::checkBox(RaisonanceCompilerControl control) const
{
    return m_bindings.box(control);
}

QComboBox *CRaisonanceCompPage::comboBox(RaisonanceCompilerControl control) const
{
    return m_bindings.combo(control);
}

void CRaisonanceCompPage::changed(RaisonanceCompilerControl control)
{
    // The current text is the base of the edit, so the result of earlier changes is carried along.
    m_flags->setFlags(applyRaisonanceCompilerChange(m_flags->flags(), control, m_controls));
}

void CRaisonanceCompPage::showControls()
{
    m_bindings.show(m_controls);
}

void CRaisonanceCompPage::ResetDefaults()
{
    // The default values and the default text come from two calls that must get the same
    // executable to agree. m_controls is set first because showControls() reads it.
    m_controls = raisonanceCompilerDefaults(m_executable);
    m_flags->setFlags(raisonanceCompilerDefaultFlags(m_executable));
    showControls();
}

void CRaisonanceCompPage::accept()
{
    // A cleared number field leaves its last valid number in m_controls and in the flags. Without
    // this test OK would hand back a number that the user no longer sees.
    if (numbersRead(m_bindings.unreadNumber(), "Please enter a positive integer."))
        QDialog::accept();
}

} // namespace qm::toolchain
