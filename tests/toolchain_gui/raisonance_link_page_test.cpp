/*
 * Checks the Raisonance linker page class, where the chosen processor and the banking option in
 * the flag text have to agree. One test edits controls and follows flags() and bankedPart()
 * together, including the reminder shown for banked parts. The other runs the page from the
 * integration dialog, cancelled and then accepted. Message answers are scripted before the
 * processor is changed, because the reminder appears during that change.
 */
#include "toolchain/dialog_folders.h"
#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/raisonance_link_page.h"

#include "platform/gui/modal_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "tests/toolchain/scoped_environment.h"

#include "keep_grab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm::toolchain;
using L = RaisonanceLinkerControl;

namespace {

constexpr const char *kRide6 = "C:\\RIDE\\BIN\\l51.exe";

// Sets the text and then sends textEdited, which setText() leaves out. Key filtering is not
// exercised this way, so the address check below sends real key events.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    emit edit->textEdited(text);
}

} // namespace

TEST(RaisonanceLinkerPage, ControlsEditTheirOwnOptionsAndTheBankedPart)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    // A code beyond the list opens as "Not Banked" and drops a stale banking option.
    CRaisonanceLinkPage page("RS(256) BANKAREA(8000H,0FFFFH) MYOWN", kRide6, 225);
    EXPECT_EQ(page.processorCombo()->currentIndex(), 0);
    EXPECT_EQ(page.bankedPart(), 0x7FFF);
    // The banking option is removed on opening, before any control is touched, and the options
    // around it stay.
    EXPECT_EQ(page.flags(), "RS(256) MYOWN");
    EXPECT_EQ(page.processorCombo()->count(), 24);
    qm::test::keepGrab(page, "raisonance_linker_options");

    page.checkBox(L::CrossReference)->setChecked(true);
    typeInto(page.lineEdit(L::PageLength), "68");
    typeInto(page.lineEdit(L::XdataAddress), "100H");
    page.architectureCombo()->setCurrentIndex(1);
    // Options are appended in the order of the edits. The address is written as typed, with its H
    // suffix.
    EXPECT_EQ(page.flags(), "RS(256) MYOWN IX PL(68) XD(100H) -VN");

    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("L51_BANK and STARTUP").expectOk("L51_BANK and STARTUP");
    // Two banked choices in a row: each one asks for its own reminder, and the second must replace
    // the bank area instead of adding another. Index 5 then reports part 76.
    page.processorCombo()->setCurrentIndex(3);
    page.processorCombo()->setCurrentIndex(5);
    EXPECT_EQ(page.bankedPart(), 76);
    EXPECT_EQ(page.flags(), "RS(256) MYOWN IX PL(68) XD(100H) -VN BANKAREA(8000H,0FFFFH)");
    page.processorCombo()->setCurrentIndex(0);
    EXPECT_EQ(page.flags(), "RS(256) MYOWN IX PL(68) XD(100H) -VN") << "no message for none";
    // Still two after index 0 was chosen, so leaving banking showed no message.
    EXPECT_EQ(boxes.requests().size(), 2u);

    page.findChild<QPushButton *>("ResetDefaults")->click();
    // Reset also drops MYOWN and -VN, because the text is compared whole with the defaults for the
    // same linker path.
    EXPECT_EQ(page.flags(), raisonanceLinkerDefaultFlags(kRide6));
    EXPECT_TRUE(page.lineEdit(L::XdataAddress)->text().isEmpty());

    // Sound: an address takes no parenthesis, which would cut its option short or swallow
    // the options after it.
    QTest::keyClicks(page.lineEdit(L::CodeAddress), "(0)8000H)");
    // The digits and the H pass and the three parentheses do not, which keeps the CO option below
    // well formed.
    EXPECT_EQ(page.lineEdit(L::CodeAddress)->text(), "08000H");
    EXPECT_EQ(page.flags(), raisonanceLinkerDefaultFlags(kRide6) + " CO(08000H)");
}

TEST(RaisonanceLinkerPage, CustomizeOnTheIntegrationDialogTakesThePageOnOkOnly)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    qm::test::TempDir temp;
    DialogFolders folders;
    IntegrationValues values{*builtInPreset(2), {}};
    values.definition.linkerFlags = "RS(256)";
    CComIntegrate dialog(values, folders, temp.file("Presets.txt").string());
    dialog.open({[] { return false; }, [] { return std::string(); }, {}});
    qm::test::ScriptedMessageBox boxes;
    // Both passes choose a banked part, and the reminder comes with the choice, so Cancel uses up
    // an answer too.
    boxes.expectOk().expectOk();
    for (const int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        qm::platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
            EXPECT_EQ(name, "RaisonanceLinkerOptions");
            // Index 1 is a banked part; accepting the page has to deliver both its code, 72, and
            // the bank area text.
            static_cast<CRaisonanceLinkPage &>(d).processorCombo()->setCurrentIndex(1);
            return result;
        });
        dialog.customizeButton(2)->click();
    }
    const ToolDefinition d = dialog.GetDefinitionFromControls();
    // The flags and the part are taken over together; one without the other would describe a
    // different link.
    EXPECT_EQ(d.linkerFlags, "RS(256) BANKAREA(8000H,0FFFFH)");
    EXPECT_EQ(d.bankedPart, 72);
}
