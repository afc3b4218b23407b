/*
 * Turns a Keil linker flag string into check boxes, line edits and a processor list, and edits
 * back into flags. The constructor binds the check boxes and line edits to fields of m_controls,
 * then fills them by parsing the given flags or from the defaults. From then on an edit passes
 * through m_bindings to changed(), which rewrites the matching directive in the option string. The
 * processor list stays outside the bindings and has its own handler. Callers read the result
 * through flags() and bankedPart().
 */
#include "keil_link_page.h"

#include "platform/message_box.h"
#include "toolchain/banked_parts.h"
#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/dialog_widgets_p.h"
#include "toolchain/option_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qm::toolchain {

using L = KeilLinkerControl;
using C = KeilLinkerControls;

CKeilLinkPage::CKeilLinkPage(const std::string &flags, std::uint16_t bankedPart,
                             QWidget *parent)
    : LinkerOptionsPage(parent)
{
    setObjectName("KeilLinkerOptions");
    setWindowTitle(tr("Keil Linker Options"));
    auto group = [this](const char *title) {
        auto *g = new QGroupBox(tr(title), this);
        // The layout installs itself on the box, which is what lets check() reach it through
        // g->layout().
        new QVBoxLayout(g);
        return g;
    };
    auto check = [this](QGroupBox *g, const char *text, bool C::*member, L control) {
        auto *box = new QCheckBox(tr(text), g);
        m_bindings.addBox(box, member, control);
        g->layout()->addWidget(box);
    };
    QGroupBox *listing = group("Listing");
    check(listing, "Include Memory Map", &C::memoryMap, L::MemoryMap);
    check(listing, "Include Local Symbols", &C::listingLocalSymbols, L::ListingLocalSymbols);
    check(listing, "Include Public Symbols", &C::listingPublicSymbols, L::ListingPublicSymbols);
    check(listing, "Include Line Numbers", &C::listingLineNumbers, L::ListingLineNumbers);
    check(listing, "Include cross reference", &C::crossReference, L::CrossReference);
    QGroupBox *debug = group("Debug Information");
    check(debug, "Include Local Symbols", &C::debugLocalSymbols, L::DebugLocalSymbols);
    check(debug, "Include Public Symbols", &C::debugPublicSymbols, L::DebugPublicSymbols);
    check(debug, "Include Line Numbers", &C::debugLineNumbers, L::DebugLineNumbers);
    QGroupBox *other = group("");
    check(other, "Ignore Default Libraries", &C::ignoreDefaultLibraries,
          L::IgnoreDefaultLibraries);
    check(other, "Enable Variable Overlaying", &C::variableOverlaying, L::VariableOverlaying);

    auto *addresses = new QFormLayout;
    QValidator *addressText = linkerAddressValidator(this);
    auto address = [&](const char *label, std::string C::*member, L control) {
        auto *e = new QLineEdit(this);
        e->setValidator(addressText);
        m_bindings.addText(e, member, control);
        addresses->addRow(tr(label), e);
    };
    address("Pdata Address:", &C::pdataAddress, L::PdataAddress);
    address("Bit Address:", &C::bitAddress, L::BitAddress);
    address("Data Address:", &C::dataAddress, L::DataAddress);
    address("Idata Address:", &C::idataAddress, L::IdataAddress);
    address("XData Address:", &C::xdataAddress, L::XdataAddress);
    address("Code Address:", &C::codeAddress, L::CodeAddress);

    auto *numbers = new QFormLayout;
    // At most nine digits, so the largest entry, 999999999, still fits an int. The pattern also
    // matches an empty field and a lone minus sign, so passing it does not mean the field holds a
    // number.
    auto *signedDigits =
        new QRegularExpressionValidator(QRegularExpression("-?[0-9]{0,9}"), this);
    auto number = [&](const char *label, int C::*member, L control) {
        auto *e = new QLineEdit(this);
        e->setValidator(signedDigits);
        m_bindings.addNumber(e, member, control);
        numbers->addRow(tr(label), e);
    };
    number("Page Width", &C::pageWidth, L::PageWidth);
    number("Page Length", &C::pageLength, L::PageLength);
    number("Ram Size: ", &C::ramSize, L::RamSize);

    auto *banking = new QGroupBox(tr("Code Banking"), this);
    auto *bankingLayout = new QFormLayout(banking);
    m_processor = new QComboBox(banking);
    // Must stay the first entry: SelectProcessor() and ResetDefaults() use index 0 as the unbanked
    // choice.
    m_processor->addItem(tr("Not Banked"), int(kNotBanked));
    for (const BankedPart &part : keilBankedParts())
        m_processor->addItem(QString::fromLatin1(part.name), int(part.code));
    bankingLayout->addRow(tr("Select Processor:"), m_processor);

    const PageFoot foot = pageFoot(this, tr("Option String"));
    m_flags = foot.flags;
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(listing);
    boxes->addWidget(debug);
    boxes->addWidget(other);
    auto *fields = new QHBoxLayout;
    fields->addLayout(addresses);
    fields->addLayout(numbers);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addLayout(fields);
    layout->addWidget(banking);
    layout->addWidget(foot.command);
    layout->addWidget(foot.buttons);

    // m_flags and m_processor must exist by now, since both branches write to them. In the second
    // branch the text goes in before SelectProcessor(), because that call edits the banking
    // directive inside the text already there.
    if (trimmed(flags).empty()) {
        ResetDefaults();
    } else {
        m_flags->setFlags(flags);
        m_controls = parseKeilLinkerFlags(flags, bankedPart);
        SelectProcessor(m_controls.bankedPart);
    }

    // An empty field keeps the last valid value while the user types.
    m_bindings.connectAll(this, m_controls, [this](L control) { changed(control); });
    // activated is sent for a choice made by the user and not for setCurrentIndex(), so
    // SelectProcessor() and ResetDefaults() do not bring up the message of processorChosen().
    connect(m_processor, &QComboBox::activated, this, &CKeilLinkPage::processorChosen);
    connect(foot.reset, &QPushButton::clicked, this, &CKeilLinkPage::ResetDefaults);
}

std::string CKeilLinkPage::flags() const
{
    return trimmed(m_flags->flags());
}

QCheckBox *CKeilLinkPage::checkBox(KeilLinkerControl control) const
{
    return m_bindings.box(control);
}

QLineEdit *CKeilLinkPage::edit(KeilLinkerControl control) const
{
    return m_bindings.edit(control);
}

// Starts from the text now in the option string instead of building a new one from m_controls. The
// field behind the control must already hold its new value in m_controls.
void CKeilLinkPage::changed(KeilLinkerControl control)
{
    m_flags->setFlags(applyKeilLinkerChange(m_flags->flags(), control, m_controls));
}

void CKeilLinkPage::SelectProcessor(std::uint16_t code)
{
    // findData returns -1 for an unlisted code, which becomes index 0. Reading the code back from
    // the list then stores kNotBanked instead of the unknown value, so the list, m_controls and
    // the flags agree.
    const int index = m_processor->findData(int(code));
    m_processor->setCurrentIndex(index < 0 ? 0 : index);
    m_controls.bankedPart = static_cast<std::uint16_t>(m_processor->currentData().toInt());
    changed(L::BankedPart);
    showControls();
}

void CKeilLinkPage::processorChosen(int index)
{
    if (index < 0)
        return;
    // The list keeps the entry the user picked; going through SelectProcessor() would move it to
    // the first entry with the same code.
    m_controls.bankedPart = static_cast<std::uint16_t>(m_processor->itemData(index).toInt());
    changed(L::BankedPart);
    if (m_controls.bankedPart != kNotBanked)
        platform::ShowMessage("You must include the L51_BANK and STARTUP object files for "
                              "Quillmark devices in any project that uses code banking.");
}

void CKeilLinkPage::showControls()
{
    m_bindings.show(m_controls);
}

// Replaces the whole option string, so text typed there by hand is lost. The list is set
// separately because it is not one of the bound controls.
void CKeilLinkPage::ResetDefaults()
{
    m_controls = KeilLinkerControls();
    m_processor->setCurrentIndex(0);
    m_flags->setFlags(keilLinkerDefaultFlags());
    showControls();
}

// The page closes only when numbersRead() returns true for what m_bindings reports as unread.
void CKeilLinkPage::accept()
{
    if (numbersRead(m_bindings.unreadNumber(), "Please enter an integer."))
        QDialog::accept();
}

} // namespace qm::toolchain
