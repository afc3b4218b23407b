/*
 * Tests the page that presents IAR compiler and linker flags as controls, first alone and then
 * opened from the integration dialog. Flags set the controls when the page opens, and each edit
 * changes the matching option in the flag text. The code model also governs other controls and,
 * through the bank settings, the linker flags. On the integration dialog, a responder plays the
 * user and closes the page with a chosen result.
 */
#include "toolchain/dialog_folders.h"
#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/iar_custom_build.h"

#include "platform/gui/modal_dialog.h"
#include "tests/support/temp_dir.h"
#include "tests/toolchain/scoped_environment.h"

#include "keep_grab.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qm::toolchain;
using I = IarControl;

TEST(IarCustomBuild, ControlsFollowTheFlagsAndEditTheirOptions)
{
    CIARCustomBuild dialog(" --code_model=banked --calling_convention=xdata_reentrant ",
                           "-D_CODEBANK_START=0x8000 -D_CODEBANK_END=0xFFFF");
    qm::test::keepGrab(dialog, "iar_custom_build");
    EXPECT_EQ(dialog.comboBox(I::CodeModel)->currentText(), "Banked");
    EXPECT_EQ(dialog.comboBox(I::CallingConvention)->currentText(), "XDATA stack reentrant");
    EXPECT_TRUE(dialog.bankGroup()->isEnabled());
    // The blanks around the text are gone, while the options themselves are unchanged.
    EXPECT_EQ(dialog.compilerFlags(), "--code_model=banked --calling_convention=xdata_reentrant");

    // Only the end address is replaced; the start address beside it keeps its value and place.
    QLineEdit *end = dialog.lineEdit(I::BankEnd);
    end->setText("0x7FFF");
    emit end->textEdited("0x7FFF");
    EXPECT_EQ(dialog.linkerFlags(), "-D_CODEBANK_START=0x8000 -D_CODEBANK_END=0x7FFF");

    dialog.comboBox(I::VirtualRegisters)->setCurrentText("12");
    // The controls hold the position in the list, here 4, whereas the flag carries the number
    // itself, 12.
    EXPECT_EQ(dialog.controls().virtualRegisters, 4);
    EXPECT_NE(dialog.compilerFlags().find("--nr_virtual_regs 12"), std::string::npos);

    // Leaving the banked model switches off the bank fields and also moves the data model and
    // calling convention to values that suit the new code model.
    dialog.comboBox(I::CodeModel)->setCurrentIndex(0);
    EXPECT_FALSE(dialog.bankGroup()->isEnabled());
    EXPECT_EQ(dialog.comboBox(I::DataModel)->currentText(), "Small");
    EXPECT_EQ(dialog.comboBox(I::CallingConvention)->currentText(), "IDATA stack reentrant");

    // The flags are noted before the reset because the button sets only the controls, so the two
    // may differ afterwards.
    const std::string compiler = dialog.compilerFlags();
    dialog.findChild<QPushButton *>("ResetDefaults")->click();
    EXPECT_EQ(dialog.comboBox(I::VirtualRegisters)->currentText(), "8");
    EXPECT_EQ(dialog.lineEdit(I::BankEnd)->text(), "0xFFFF");
    EXPECT_EQ(dialog.compilerFlags(), compiler) << "Reset Defaults leaves the flags alone";
}

TEST(IarCustomBuild, CustomizeOnTheIntegrationDialogTakesBothFlagsOnOkOnly)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    qm::test::TempDir temp;
    DialogFolders folders;
    IntegrationValues values{*builtInPreset(9), {}};
    values.definition.compilerFlags = "--code_model=near";
    values.definition.linkerFlags = "-D_CODEBANK_END=0";
    CComIntegrate dialog(values, folders, temp.file("Presets.txt").string());
    dialog.open({[] { return false; }, [] { return std::string(); }, {}});
    ASSERT_FALSE(dialog.customizeButton(1)->isHidden());
    for (const int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        // Runs in place of the page's modal loop. A new responder is made for each round, as it
        // captures that round's result.
        qm::platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
            EXPECT_EQ(name, "IarCustomBuild");
            static_cast<CIARCustomBuild &>(d).comboBox(I::CodeModel)->setCurrentIndex(1);
            return result;
        });
        dialog.customizeButton(1)->click();
    }
    const ToolDefinition got = dialog.GetDefinitionFromControls();
    // Choosing banked code brings the large data model and the matching calling convention with
    // it.
    EXPECT_EQ(got.compilerFlags,
              "--code_model=banked --data_model=large --calling_convention=xdata_reentrant");
    // The end address of 0 given at the start is replaced by 0xFFFF, and the missing start address
    // and the other banking options are added.
    EXPECT_EQ(got.linkerFlags, "-Y1 -D?CBANK=0xB1 -D_CODEBANK_START=0x0000 "
                               "-D_CODEBANK_END=0xFFFF");
}
