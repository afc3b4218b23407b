/*
 * Tests the page of Keil compiler options, alone and when opened from the integration dialog. The
 * page reads its controls from a flag text, and each edit rewrites only the directive that belongs
 * to the control, so directives it does not know survive. An invalid field is caught in accept(),
 * which keeps the page open instead of dropping the entry.
 */
#include "toolchain/dialog_folders.h"
#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/keil_comp_page.h"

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
using K = KeilCompilerControl;

TEST(KeilCompilerPage, ControlsEditTheirOwnDirectives)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    // An empty flag text is filled with defaults, including the include folder of the IDE set in
    // the environment above.
    CKeilCompPage empty("", "C:\\Keil\\C51\\BIN\\c51.exe");
    EXPECT_EQ(empty.flags(), "DB OE BR INCDIR(C:\\IDE\\Inc)");
    EXPECT_TRUE(empty.checkBox(K::Debug)->isChecked());

    CKeilCompPage page("DB OE BR OT(9,Size) MYOWN", "C:\\Keil\\C51\\BIN\\c51.exe");
    EXPECT_EQ(page.comboBox(K::Optimisation)->currentIndex(), 9);
    qm::test::keepGrab(page, "keil_compiler_options");
    // A directive that is switched on goes to the end; switching it off again gives back the
    // earlier text exactly.
    page.checkBox(K::Symbols)->setChecked(true);
    EXPECT_EQ(page.flags(), "DB OE BR OT(9,Size) MYOWN SB");
    page.checkBox(K::Symbols)->setChecked(false);
    EXPECT_EQ(page.flags(), "DB OE BR OT(9,Size) MYOWN");
    // A changed value is not replaced in place: OT(9,Size) is taken out and OT(8,Size) added at
    // the end, after MYOWN.
    page.comboBox(K::Optimisation)->setCurrentIndex(8);
    EXPECT_EQ(page.flags(), "DB OE BR MYOWN OT(8,Size)");

    // clear() does not send textEdited, so it is sent by hand, as if the user had emptied the
    // field.
    page.pageWidthEdit()->clear();
    emit page.pageWidthEdit()->textEdited({});
    // The last good value stays in the controls although the field is empty, so the error has to
    // be found from the field when the page is accepted.
    EXPECT_EQ(page.controls().pageWidth, 132u) << "an empty field keeps the value";
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Please enter a positive integer.");
    page.accept();
    EXPECT_EQ(page.result(), QDialog::Rejected) << "the page stays open";
    page.pageWidthEdit()->setText("80");
    emit page.pageWidthEdit()->textEdited("80");
    // Only a valid entry adds PW, again at the end.
    EXPECT_EQ(page.flags(), "DB OE BR MYOWN OT(8,Size) PW(80)");
}

TEST(KeilCompilerPage, CustomizeOnTheIntegrationDialogTakesThePageOnOkOnly)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    qm::test::TempDir temp;
    DialogFolders folders;
    IntegrationValues values{*builtInPreset(1), {}};
    CComIntegrate dialog(values, folders, temp.file("Presets.txt").string());
    dialog.open({[] { return false; }, [] { return std::string(); }, {}});
    for (const int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        qm::platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
            EXPECT_EQ(name, "KeilCompilerOptions");
            static_cast<CKeilCompPage &>(d).checkBox(K::Symbols)->setChecked(true);
            return result;
        });
        dialog.customizeButton(1)->click();
    }
    // SB follows the preset's own flags, which are otherwise unchanged.
    EXPECT_EQ(dialog.GetDefinitionFromControls().compilerFlags,
              "DB OE BR INCDIR(C:\\IDE\\Inc) SB");
}
