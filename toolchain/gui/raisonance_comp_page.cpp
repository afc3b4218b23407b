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
        m_boxes.push_back({box, b.member, b.control});
        grid->addWidget(box, row % 6, row / 6);
        ++row;
    }

    auto *form = new QFormLayout;
    auto combo = [&](const char *label, QStringList items, int Controls::*member, R control) {
        auto *c = new QComboBox(this);
        c->addItems(items);
        m_combos.push_back({c, member, control});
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

    auto *command = new QGroupBox(tr("Command Line"), this);
    m_flags = new FlagEdit(command);
    auto *commandLayout = new QVBoxLayout(command);
    commandLayout->addWidget(m_flags);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *reset = dialogButton(tr("Reset Defaults"), "ResetDefaults", this);
    buttons->addButton(reset, QDialogButtonBox::ResetRole);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(form);
    layout->addWidget(command);
    layout->addWidget(buttons);

    if (trimmed(flags).empty()) {
        ResetDefaults();
    } else {
        m_flags->setFlags(flags);
        m_controls = parseRaisonanceCompilerFlags(flags, m_executable);
        showControls();
    }

    for (const Box &b : m_boxes)
        connect(b.box, &QCheckBox::toggled, this, [this, b](bool on) {
            if (m_showing)
                return;
            m_controls.*b.member = on;
            changed(b.control);
        });
    for (const Combo &c : m_combos)
        connect(c.combo, &QComboBox::currentIndexChanged, this, [this, c](int index) {
            if (m_showing || index < 0)
                return;
            m_controls.*c.member = index;
            changed(c.control);
        });
    // An empty field keeps the last valid value while the user types.
    auto number = [this](QLineEdit *edit, unsigned Controls::*member, R control) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit, member, control] {
            if (edit->text().isEmpty())
                return;
            m_controls.*member = edit->text().toUInt();
            changed(control);
        });
    };
    number(m_pageLength, &Controls::pageLength, R::PageLength);
    number(m_pageWidth, &Controls::pageWidth, R::PageWidth);
    auto text = [this](QLineEdit *edit, std::string Controls::*member, R control) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit, member, control] {
            m_controls.*member = oneLineText(edit);
            changed(control);
        });
    };
    text(m_definitions, &Controls::definitions, R::Definitions);
    text(m_includeFolders, &Controls::includeFolders, R::IncludeFolders);
    connect(reset, &QPushButton::clicked, this, &CRaisonanceCompPage::ResetDefaults);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRaisonanceCompPage::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CRaisonanceCompPage::reject);
}

std::string CRaisonanceCompPage::flags() const
{
    return trimmed(m_flags->flags());
}

QCheckBox *CRaisonanceCompPage::checkBox(RaisonanceCompilerControl control) const
{
    for (const Box &b : m_boxes) {
        if (b.control == control)
            return b.box;
    }
    return nullptr;
}

QComboBox *CRaisonanceCompPage::comboBox(RaisonanceCompilerControl control) const
{
    for (const Combo &c : m_combos) {
        if (c.control == control)
            return c.combo;
    }
    return nullptr;
}

void CRaisonanceCompPage::changed(RaisonanceCompilerControl control)
{
    m_flags->setFlags(applyRaisonanceCompilerChange(m_flags->flags(), control, m_controls));
}

void CRaisonanceCompPage::showControls()
{
    m_showing = true;
    for (const Box &b : m_boxes)
        b.box->setChecked(m_controls.*b.member);
    for (const Combo &c : m_combos)
        c.combo->setCurrentIndex(m_controls.*c.member);
    m_pageLength->setText(QString::number(m_controls.pageLength));
    m_pageWidth->setText(QString::number(m_controls.pageWidth));
    m_definitions->setText(QString::fromStdString(m_controls.definitions));
    m_includeFolders->setText(QString::fromStdString(m_controls.includeFolders));
    m_showing = false;
}

void CRaisonanceCompPage::ResetDefaults()
{
    m_controls = raisonanceCompilerDefaults(m_executable);
    m_flags->setFlags(raisonanceCompilerDefaultFlags(m_executable));
    showControls();
}

void CRaisonanceCompPage::accept()
{
    if (numbersFilled({m_pageLength, m_pageWidth}))
        QDialog::accept();
}

} // namespace qm::toolchain
