/*
 * Checks the Raisonance compiler page class, whose controls are reached through
 * RaisonanceCompilerControl values and named accessors. One test feeds flag text to the page,
 * edits controls and compares flags() after each step. The other opens the page from the
 * integration dialog and checks what comes back after Cancel and then OK. Both depend on the
 * environment object being created first.
 */
#include "toolchain/dialog_folders.h"
#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/raisonance_comp_page.h"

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
using R = RaisonanceCompilerControl;

namespace {

constexpr const char *kRide7 = "C:\\RIDE7\\bin\\rc51.exe";

// setText() alone does not emit textEdited, so the signal follows by hand to make the page treat
// the text as user input.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    emit edit->textEdited(text);
}

} // namespace

TEST(RaisonanceCompilerPage, ControlsEditTheirOwnOptions)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, "C:\\RIDE7\\bin"});
    // Empty flags select the defaults. This page stays alive to the end of the test, as its flags
    // are compared again after the reset.
    CRaisonanceCompPage empty("", kRide7);
    EXPECT_EQ(empty.flags(),
              "DB OE QUIET INTXD OT(7,Speed) PIN(C:\\IDE\\Inc;C:\\RIDE7\\inc;C:\\RIDE7\\inc\\51)");
    EXPECT_EQ(empty.comboBox(R::Optimisation)->currentIndex(), 7);
    EXPECT_EQ(empty.includeFoldersEdit()->text(),
              "C:\\IDE\\Inc;C:\\RIDE7\\inc;C:\\RIDE7\\inc\\51");

    // OE and INTXD are missing from this text and must open unchecked, while MYOWN has no control
    // and must be carried along.
    CRaisonanceCompPage page("DB OT(5,Size) PIN(C:\\WORK\\PWR) MYOWN", kRide7);
    EXPECT_EQ(page.comboBox(R::Optimisation)->currentIndex(), 5);
    EXPECT_EQ(page.comboBox(R::Emphasis)->currentIndex(), 1);
    EXPECT_TRUE(page.checkBox(R::Debug)->isChecked());
    EXPECT_FALSE(page.checkBox(R::ExtendedDebug)->isChecked());
    EXPECT_FALSE(page.checkBox(R::InternalXram)->isChecked());
    EXPECT_EQ(page.pageWidthEdit()->text(), "78");
    qm::test::keepGrab(page, "raisonance_compiler_options");

    page.checkBox(R::InternalXram)->setChecked(true);
    EXPECT_EQ(page.flags(), "DB OT(5,Size) PIN(C:\\WORK\\PWR) MYOWN INTXD");
    page.comboBox(R::Emphasis)->setCurrentIndex(0);
    // The level in the first half of OT is kept when the emphasis changes: OT(5,Size) is removed
    // and OT(5,Speed) is added at the end.
    EXPECT_EQ(page.flags(), "DB PIN(C:\\WORK\\PWR) MYOWN INTXD OT(5,Speed)");
    typeInto(page.definitionsEdit(), "A=1\nB");
    typeInto(page.includeFoldersEdit(), "");
    // The line break in the definitions becomes a space, and the emptied folder list takes PIN out
    // of the flags.
    EXPECT_EQ(page.flags(), "DB MYOWN INTXD OT(5,Speed) DF(A=1 B)");

    typeInto(page.pageLengthEdit(), "");
    // Clearing the field does not store zero. The old 60 stays in controls(), and accept() then
    // refuses the empty field.
    EXPECT_EQ(page.controls().pageLength, 60u) << "an empty field keeps the value";
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Please enter a positive integer.");
    page.accept();
    EXPECT_EQ(page.result(), QDialog::Rejected) << "the page stays open";
    typeInto(page.pageLengthEdit(), "66");
    EXPECT_EQ(page.flags(), "DB MYOWN INTXD OT(5,Speed) DF(A=1 B) PL(66)");

    page.findChild<QPushButton *>("ResetDefaults")->click();
    // Reset throws away the edits and the unknown MYOWN, since it returns to the default text.
    EXPECT_EQ(page.flags(), empty.flags());
    EXPECT_TRUE(page.definitionsEdit()->text().isEmpty());
}

TEST(RaisonanceCompilerPage, CustomizeOnTheIntegrationDialogTakesThePageOnOkOnly)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    qm::test::TempDir temp;
    DialogFolders folders;
    IntegrationValues values{*builtInPreset(2), {}};
    values.definition.compilerFlags = "DB OE";
    CComIntegrate dialog(values, folders, temp.file("Presets.txt").string());
    dialog.open({[] { return false; }, [] { return std::string(); }, {}});
    // The same box is checked in both passes. Cancelling first matters, because the result is read
    // once, after the loop.
    for (const int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        qm::platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
            EXPECT_EQ(name, "RaisonanceCompilerOptions");
            // The cast relies on the dialog opened by this button being the compiler page.
            static_cast<CRaisonanceCompPage &>(d).checkBox(R::Symbols)->setChecked(true);
            return result;
        });
        dialog.customizeButton(1)->click();
    }
    // A single SB shows that the accepted page was taken over and that the earlier cancelled one
    // added no second copy.
    EXPECT_EQ(dialog.GetDefinitionFromControls().compilerFlags, "DB OE SB");
}
