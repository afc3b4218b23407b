/*
 * Edits a linker's flags together with the project's banked part. Most widgets are bound through
 * m_bindings to a member of m_controls, and a change in one ends in changed(), which edits the
 * flag text. The processor combo is looked after by hand: its own handler stores the chosen code
 * in m_controls.bankedPart, and showControls() selects the entry for that code. ResetDefaults()
 * replaces values and text together, and accept() holds the page open while a number is unread.
 */
#include "raisonance_link_page.h"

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
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::toolchain {

using L = RaisonanceLinkerControl;
using Controls = RaisonanceLinkerControls;

CRaisonanceLinkPage::CRaisonanceLinkPage(const std::string &flags,
                                         const std::string &linkerExecutable,
                                         std::uint16_t bankedPart, QWidget *parent)
    : LinkerOptionsPage(parent)
    , m_executable(linkerExecutable)
{
    setObjectName("RaisonanceLinkerOptions");
    setWindowTitle(tr("Raisonance Linker Options"));
    auto *grid = new QGridLayout;
    // Some labels occur twice, such as "Include Local Symbols": once for the listing and once for
    // the debug output. Only the place under a heading tells them apart on the page, so the order
    // of the rows matters.
    const struct
    {
        const char *text;
        bool Controls::*member;
        L control;
    } boxes[] = {
        {"Include Memory Map", &Controls::memoryMap, L::MemoryMap},
        {"Include Local Symbols", &Controls::listingLocals, L::ListingLocals},
        {"Include Public Symbols", &Controls::listingPublics, L::ListingPublics},
        {"Include Line Numbers", &Controls::listingLines, L::ListingLines},
        {"Include cross reference", &Controls::crossReference, L::CrossReference},
        {"Enable Variable Overlaying", &Controls::overlaying, L::Overlaying},
        {"Include Local Symbols", &Controls::debugLocals, L::DebugLocals},
        {"Include Public Symbols", &Controls::debugPublics, L::DebugPublics},
        {"Include Line Numbers", &Controls::debugLines, L::DebugLines},
        {"Ignore Default Libraries", &Controls::ignoreDefaultLibraries,
         L::IgnoreDefaultLibraries},
        {"Output memory usage summary", &Controls::summary, L::Summary},
    };
    grid->addWidget(new QLabel(tr("Listing"), this), 0, 0);
    grid->addWidget(new QLabel(tr("Debug"), this), 0, 1);
    int row = 0;
    for (const auto &b : boxes) {
        auto *box = new QCheckBox(tr(b.text), this);
        m_bindings.addBox(box, b.member, b.control);
        // Row 0 holds the headings, hence the 1 +. The first six boxes stand under "Listing" and
        // the others under "Debug": index 6, the first debug box, gives row 1 + 6 % 6 = 1 and
        // column 6 / 6 = 1.
        grid->addWidget(box, 1 + row % 6, row / 6);
        ++row;
    }

    auto *form = new QFormLayout;
    // With nine digits at most, a number fits the unsigned members. An empty text is valid to the
    // pattern and is left to accept().
    auto *digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), this);
    const struct
    {
        const char *label;
        unsigned Controls::*member;
        L control;
    } numbers[] = {
        {"Page length", &Controls::pageLength, L::PageLength},
        {"Page Width", &Controls::pageWidth, L::PageWidth},
        {"RAM Size", &Controls::ramSize, L::RamSize},
    };
    for (const auto &n : numbers) {
        auto *edit = new QLineEdit(this);
        edit->setValidator(digits);
        m_bindings.addNumber(edit, n.member, n.control);
        form->addRow(tr(n.label), edit);
    }
    // Addresses are kept as strings and bound with addText(), apart from the number fields that
    // accept() tests.
    const struct
    {
        const char *label;
        std::string Controls::*member;
        L control;
    } texts[] = {
        {"Bit", &Controls::bitAddress, L::BitAddress},
        {"Data", &Controls::dataAddress, L::DataAddress},
        {"IData", &Controls::idataAddress, L::IdataAddress},
        {"PData", &Controls::pdataAddress, L::PdataAddress},
        {"XData", &Controls::xdataAddress, L::XdataAddress},
        {"Code", &Controls::codeAddress, L::CodeAddress},
    };
    QValidator *addressText = linkerAddressValidator(this);
    for (const auto &t : texts) {
        auto *edit = new QLineEdit(this);
        edit->setValidator(addressText);
        m_bindings.addText(edit, t.member, t.control);
        form->addRow(tr(t.label), edit);
    }
    m_architecture = new QComboBox(this);
    m_architecture->addItems({tr("Harvard"), tr("Von Neumann")});
    m_bindings.addCombo(m_architecture, &Controls::architecture, L::Architecture);
    form->addRow(tr("Memory Architecture"), m_architecture);

    auto *banking = new QGroupBox(tr("Code Banking"), this);
    auto *bankingLayout = new QFormLayout(banking);
    m_processor = new QComboBox(banking);
    // Each entry carries its part code as an int, the form that findData() looks for in
    // showControls(). "Not Banked" has to stay first, because index 0 is the fallback there.
    m_processor->addItem(tr("Not Banked"), int(kNotBanked));
    for (const BankedPart &part : raisonanceBankedParts())
        m_processor->addItem(QString::fromLatin1(part.name), int(part.code));
    bankingLayout->addRow(tr("Select Processor:"), m_processor);

    // The flag field is needed by both branches below, so the foot is made before the values are
    // filled in.
    const PageFoot foot = pageFoot(this, tr("Option String"));
    m_flags = foot.flags;
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(form);
    layout->addWidget(banking);
    layout->addWidget(foot.command);
    layout->addWidget(foot.buttons);

    if (trimmed(flags).empty()) {
        ResetDefaults();
    } else {
        // The values come first: the next step writes the banking option into the text from them.
        m_controls = parseRaisonanceLinkerFlags(flags, m_executable, bankedPart);
        // The banking option follows the part the page opens on.
        m_flags->setFlags(applyRaisonanceLinkerChange(flags, L::Processor, m_controls));
        showControls();
    }

    // An empty field keeps the last valid value while the user types.
    m_bindings.connectAll(this, m_controls, [this](L control) { changed(control); });
    // This signal also comes when code changes the index, which is why showControls() blocks it.
    // The connection is made after the first filling, so opening the page on a banked part shows
    // no message.
    connect(m_processor, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means no entry is current. Its data would read as 0, a different code from
        // kNotBanked, so it is handled apart. The code is stored before changed() because the
        // flags are edited from m_controls.
        m_controls.bankedPart =
            index < 0 ? kNotBanked
                      : static_cast<std::uint16_t>(m_processor->itemData(index).toInt());
        changed(L::Processor);
        if (m_controls.bankedPart != kNotBanked)
            platform::ShowMessage("You must include the L51_BANK and STARTUP object files for "
                                  "Quillmark devices in any project that uses code banking.",
                                  platform::Icon::Information);
    });
    connect(foot.reset, &QPushButton::clicked, this, &CRaisonanceLinkPage::ResetDefaults);
}

std::string CRaisonanceLinkPage::flags() const
{
    return trimmed(m_flags->flags());
}

QCheckBox *CRaisonanceLinkPage::checkBox(RaisonanceLinkerControl control) const
{
    return m_bindings.box(control);
}

QLineEdit *CRaisonanceLinkPage::lineEdit(RaisonanceLinkerControl control) const
{
    return m_bindings.edit(control);
}

void CRaisonanceLinkPage::changed(RaisonanceLinkerControl control)
{
    // The edit starts from the text in the field, so the rest of the flags is carried over from
    // there.
    m_flags->setFlags(applyRaisonanceLinkerChange(m_flags->flags(), control, m_controls));
}

void CRaisonanceLinkPage::showControls()
{
    m_bindings.show(m_controls);
    // Showing the part is no choice of the user's: no reminder.
    const QSignalBlocker quiet(m_processor);
    // findData() gives -1 for a code without an entry; std::max(0, -1) turns that into 0, so the
    // combo shows "Not Banked" instead of nothing.
    m_processor->setCurrentIndex(std::max(0, m_processor->findData(int(m_controls.bankedPart))));
}

void CRaisonanceLinkPage::ResetDefaults()
{
    // This replaces the banked part as well, since it is a member of the values. The combo follows
    // in showControls() with its signal blocked, so the handler does not run and the text set here
    // stands.
    m_controls = raisonanceLinkerDefaults(m_executable);
    m_flags->setFlags(raisonanceLinkerDefaultFlags(m_executable));
    showControls();
}

void CRaisonanceLinkPage::accept()
{
    // A cleared field still has its last valid number in m_controls, so OK is refused until each
    // number field can be read.
    if (numbersRead(m_bindings.unreadNumber(), "Please enter a positive integer."))
        QDialog::accept();
}

} // namespace qm::toolchain
