/*
 * Tests the page of Keil linker options, which edits two linked values: the flag text and the
 * number of the banked part. Choosing a part adds the bank area directive and choosing "Not
 * Banked" removes it, so both must be taken over together. The first test works on the page alone;
 * the second opens it from the linker tab and checks that a cancelled page changes neither value.
 */
#include "toolchain/dialog_folders.h"
#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/keil_link_page.h"

#include "platform/gui/modal_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "tests/toolchain/scoped_environment.h"

#include "keep_grab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qm::toolchain;
using L = KeilLinkerControl;

namespace {

const char kBankArea[] = "BANKAREA(8000H,0FFFFH)";

// Imitates typing: setText() alone does not send textEdited, the signal Qt keeps for edits by the
// user.
void type(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    emit edit->textEdited(text);
}

} // namespace

TEST(KeilLinkerPage, OpensOnFlagsAndPartAndEditsTheirDirectives)
{
    CKeilLinkPage empty("", 212);
    EXPECT_EQ(empty.flags(), "RS(256) PL(68) PW(78)");
    EXPECT_EQ(empty.bankedPart(), 0x7FFF) << "empty flags drop the project's part";
    EXPECT_EQ(empty.processorCombo()->currentIndex(), 0);

    CKeilLinkPage page(std::string(kBankArea) + " RS(256) PL(68) PW(78) MYOWN", 212);
    EXPECT_EQ(page.processorCombo()->currentText(), "Tarne17B05");
    // The bank area stood first in the given text; the page takes it out and adds it again at the
    // end for the chosen part.
    EXPECT_EQ(page.flags(), std::string("RS(256) PL(68) PW(78) MYOWN ") + kBankArea);
    qm::test::keepGrab(page, "keil_linker_options");

    page.checkBox(L::CrossReference)->setChecked(true);
    type(page.edit(L::XdataAddress), "0x2000");
    // New directives follow in the order of the edits, so IX comes before XD.
    EXPECT_EQ(page.flags(), std::string("RS(256) PL(68) PW(78) MYOWN ") + kBankArea
                                + " IX XD(0x2000)");
    // An empty address is valid and removes its directive, unlike the RAM size further down, which
    // must hold a number.
    type(page.edit(L::XdataAddress), "");
    page.checkBox(L::CrossReference)->setChecked(false);
    {
        // Choosing "Not Banked" says nothing; a banked part gives the reminder.
        qm::test::ScriptedMessageBox boxes;
        page.processorCombo()->setCurrentIndex(0);
        // Qt sends activated only when the user picks an entry, so setCurrentIndex() needs this
        // second step to bring up the reminder.
        page.processorCombo()->activated(0);
        EXPECT_EQ(page.flags(), "RS(256) PL(68) PW(78) MYOWN");
        // The answer is queued only now, so a box shown for "Not Banked" would have come
        // unexpected.
        boxes.expectOk("You must include the L51_BANK and STARTUP object files for Quillmark "
                       "devices in any project that uses code banking.");
        page.processorCombo()->setCurrentIndex(1);
        page.processorCombo()->activated(1);
    }
    // The list position and the part number differ: entry 1 stands for part 72.
    EXPECT_EQ(page.bankedPart(), 72);
    EXPECT_EQ(page.flags(), std::string("RS(256) PL(68) PW(78) MYOWN ") + kBankArea);

    type(page.edit(L::RamSize), "");
    EXPECT_EQ(page.controls().ramSize, 256) << "an empty field keeps the value";
    // Accepting must refuse the empty RAM size, even though the controls still hold 256.
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Please enter an integer.");
    page.accept();
    EXPECT_EQ(page.result(), QDialog::Rejected) << "the page stays open";

    // A part the list lacks opens as "Not Banked" and loses its bank area.
    CKeilLinkPage unknown(std::string("RS(256) ") + kBankArea, 230);
    EXPECT_EQ(unknown.bankedPart(), 0x7FFF);
    EXPECT_EQ(unknown.flags(), "RS(256)");
}

TEST(KeilLinkerPage, CustomizeOnTheLinkerTabTakesFlagsAndPartOnOkOnly)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    qm::test::TempDir temp;
    DialogFolders folders;
    IntegrationValues values{*builtInPreset(1), {}};
    CComIntegrate dialog(values, folders, temp.file("Presets.txt").string());
    dialog.open({[] { return false; }, [] { return std::string(); }, {}});
    dialog.tabs()->setCurrentIndex(2);
    ASSERT_FALSE(dialog.customizeButton(2)->isHidden());
    const std::string before = dialog.GetDefinitionFromControls().linkerFlags;
    for (const int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        qm::platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
            EXPECT_EQ(name, "KeilLinkerOptions");
            auto &page = static_cast<CKeilLinkPage &>(d);
            page.checkBox(L::CrossReference)->setChecked(true);
            // Takes the part number, not the position in the list.
            page.SelectProcessor(108);
            return result;
        });
        dialog.customizeButton(2)->click();
        // Checked before the accepting round, because that round makes the same changes and would
        // hide a value kept by mistake.
        if (result == QDialog::Rejected) {
            EXPECT_EQ(dialog.GetDefinitionFromControls().linkerFlags, before);
            EXPECT_EQ(dialog.GetDefinitionFromControls().bankedPart, 0x7FFF);
        }
    }
    const ToolDefinition d = dialog.GetDefinitionFromControls();
    EXPECT_EQ(d.bankedPart, 108);
    // The leading blank makes sure that IX is found at the start of a directive and not inside
    // another word.
    EXPECT_NE(d.linkerFlags.find(" IX"), std::string::npos) << d.linkerFlags;
    EXPECT_NE(d.linkerFlags.find(kBankArea), std::string::npos) << d.linkerFlags;
}
