/*
 * Drives the four option pages, compiler and linker for Keil and for Raisonance, through one
 * OptionsPage class that takes its controls from the page description passed in. Flag text goes in
 * through the constructor, the widgets are changed as a user would change them, and flags(),
 * value() and bankedPart() are read back. The Customize tests take the longer path:
 * customizeTwice() opens the page from the integration dialog, cancels it, then accepts it, and
 * compares the tool definition. Tests whose results contain environment folders set a
 * ScopedToolChainEnvironment before building a page.
 */
#include "toolchain/dialog_folders.h"
#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/options_page.h"
#include "toolchain/keil_options.h"
#include "toolchain/raisonance_options.h"

#include "platform/gui/modal_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "tests/toolchain/scoped_environment.h"

#include "keep_grab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace qm::toolchain;

namespace {

constexpr const char *kKeilCompiler = "C:\\Keil\\C51\\BIN\\c51.exe";
constexpr const char *kRide7Compiler = "C:\\RIDE7\\bin\\rc51.exe";
// Also passed to raisonanceLinkerDefaultFlags(), so the page under test and the expected defaults
// start from the same tool path.
constexpr const char *kRide6Linker = "C:\\RIDE\\BIN\\l51.exe";
// The bank area that the linker pages write for a banked part. Where it is joined to a literal,
// one side must be wrapped in std::string, since two char arrays cannot be added.
const char kBankArea[] = "BANKAREA(8000H,0FFFFH)";

// Imitates typing. QLineEdit::setText() does not emit textEdited, so the signal is sent by hand
// for handlers that react to user edits. It bypasses key events, which is why the parenthesis
// checks use QTest::keyClicks() instead.
void type(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    emit edit->textEdited(text);
}

// The integration dialog on a built-in preset, its Customize on `tool` answered by `edit`
// (which returns the page's result) once cancelled and once accepted.
template<class Edit>
ToolDefinition customizeTwice(const ToolDefinition &preset, int tool, const char *pageName,
                              Edit edit)
{
    // The folder, the folders object and the values are declared before the dialog, so they are
    // destroyed after it.
    qm::test::TempDir temp;
    DialogFolders folders;
    IntegrationValues values{preset, {}};
    CComIntegrate dialog(values, folders, temp.file("Presets.txt").string());
    dialog.open({[] { return false; }, [] { return std::string(); }, {}});
    dialog.tabs()->setCurrentIndex(tool);
    // isHidden() tells whether the button was hidden explicitly, so the check does not depend on
    // the dialog being drawn on a screen.
    EXPECT_FALSE(dialog.customizeButton(tool)->isHidden());
    const ToolDefinition before = dialog.GetDefinitionFromControls();
    // Cancel has to come first: the comparison with `before` would fail if an accepted pass had
    // already changed the flags. The second pass makes the same edit again on a newly opened page.
    for (const int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        // The responder takes the place of the user while the page is modal: it edits the page and
        // its return value becomes the dialog result. It must be in scope when Customize is
        // clicked, and it is renewed for each pass so that it captures the current result.
        qm::platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
            EXPECT_EQ(name, pageName);
            edit(static_cast<OptionsPage &>(d));
            return result;
        });
        dialog.customizeButton(tool)->click();
        if (result == QDialog::Rejected) {
            // The edit was made on the page before it was cancelled, so equal fields show that the
            // page's changes stayed out of the integration dialog.
            const ToolDefinition cancelled = dialog.GetDefinitionFromControls();
            EXPECT_EQ(cancelled.compilerFlags, before.compilerFlags);
            EXPECT_EQ(cancelled.linkerFlags, before.linkerFlags);
            EXPECT_EQ(cancelled.bankedPart, before.bankedPart);
        }
    }
    return dialog.GetDefinitionFromControls();
}

} // namespace

TEST(KeilCompilerPage, ControlsEditTheirOwnDirectives)
{
    // Fixes the tool environment so the expected text is the same on every machine. The first
    // entry, C:\IDE, comes back as INCDIR(C:\IDE\Inc) in the default flags.
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    // Empty flags make the page start from its defaults instead of from no directives.
    OptionsPage empty(keilCompilerPage(), "", kKeilCompiler);
    EXPECT_EQ(empty.windowTitle(), "Keil Compiler Options");
    EXPECT_EQ(empty.flags(), "DB OE BR INCDIR(C:\\IDE\\Inc)");
    EXPECT_TRUE(empty.checkBox("DB")->isChecked());

    // MYOWN belongs to no control. It has to survive each edit below, because users may write
    // directives that the page does not know.
    OptionsPage page(keilCompilerPage(), "DB OE BR OT(9,Size) MYOWN", kKeilCompiler);
    EXPECT_EQ(page.comboBox("Level")->currentIndex(), 9);
    qm::test::keepGrab(page, "keil_compiler_options");
    page.checkBox("SB")->setChecked(true);
    // A newly checked directive goes to the end, and unchecking it restores the exact earlier
    // text.
    EXPECT_EQ(page.flags(), "DB OE BR OT(9,Size) MYOWN SB");
    page.checkBox("SB")->setChecked(false);
    EXPECT_EQ(page.flags(), "DB OE BR OT(9,Size) MYOWN");
    page.comboBox("Level")->setCurrentIndex(8);
    // A changed value is taken out of its old place and appended. OT(9,Size) stood before MYOWN,
    // and OT(8,Size) now follows it, with the Size half kept.
    EXPECT_EQ(page.flags(), "DB OE BR MYOWN OT(8,Size)");

    type(page.edit("PW"), "");
    // No PW was in the flags, so 132 is the default. Clearing the field leaves that value in
    // place, and the refusal comes later, at OK.
    EXPECT_EQ(page.value("PW"), 132) << "an empty field keeps the value";
    qm::test::ScriptedMessageBox boxes;
    // The answer is scripted before accept(), because the message appears during that call.
    boxes.expectOk("Please enter a positive integer.");
    page.accept();
    // Rejected is also the result a QDialog starts with, so this shows that accept() returned
    // without finishing the dialog.
    EXPECT_EQ(page.result(), QDialog::Rejected) << "the page stays open";
    type(page.edit("PW"), "80");
    // PW appears in the text now that it has a value other than the default.
    EXPECT_EQ(page.flags(), "DB OE BR MYOWN OT(8,Size) PW(80)");
}

TEST(KeilCompilerPage, CustomizeOnTheIntegrationDialogTakesThePageOnOkOnly)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    const ToolDefinition d = customizeTwice(*builtInPreset(1), 1, "KeilCompilerOptions",
                                            [](OptionsPage &page) {
                                                page.checkBox("SB")->setChecked(true);
                                            });
    // SB appears once although the edit ran twice, since the cancelled page left nothing behind.
    EXPECT_EQ(d.compilerFlags, "DB OE BR INCDIR(C:\\IDE\\Inc) SB");
}

TEST(KeilLinkerPage, OpensOnFlagsAndPartAndEditsTheirDirectives)
{
    // Part 212 is passed with empty flags. The page then uses its default flags and ignores the
    // part, so 0x7FFF, the code for "Not Banked", comes back.
    OptionsPage empty(keilLinkerPage(), "", {}, 212);
    EXPECT_EQ(empty.flags(), "RS(256) PL(68) PW(78)");
    EXPECT_EQ(empty.bankedPart(), 0x7FFF) << "empty flags drop the project's part";
    EXPECT_EQ(empty.processorCombo()->currentIndex(), 0);

    OptionsPage page(keilLinkerPage(), std::string(kBankArea) + " RS(256) PL(68) PW(78) MYOWN",
                     {}, 212);
    EXPECT_EQ(page.processorCombo()->currentText(), "Tarne17B05");
    // Opening alone rewrites the bank area: it came first in the input and stands last here, while
    // the other directives keep their order.
    EXPECT_EQ(page.flags(), std::string("RS(256) PL(68) PW(78) MYOWN ") + kBankArea);
    qm::test::keepGrab(page, "keil_linker_options");

    page.checkBox("IX")->setChecked(true);
    type(page.edit("XD"), "0x2000");
    // New directives follow the order of the edits, IX before XD, and the address keeps its 0x
    // spelling.
    EXPECT_EQ(page.flags(), std::string("RS(256) PL(68) PW(78) MYOWN ") + kBankArea
                                + " IX XD(0x2000)");
    // An empty address removes its directive without complaint, unlike an empty RS further down.
    // Both edits are undone here so the banking checks start from the earlier text.
    type(page.edit("XD"), "");
    page.checkBox("IX")->setChecked(false);
    {
        // Choosing "Not Banked" says nothing; a banked part gives the reminder.
        qm::test::ScriptedMessageBox boxes;
        // Done before an answer is scripted, so a message at this point would not match the
        // script.
        page.processorCombo()->setCurrentIndex(0);
        EXPECT_EQ(page.flags(), "RS(256) PL(68) PW(78) MYOWN");
        boxes.expectOk("You must include the L51_BANK and STARTUP object files for Quillmark "
                       "devices in any project that uses code banking.");
        page.processorCombo()->setCurrentIndex(1);
    }
    // The list index and the part code are different numbers: index 1 stands for part 72.
    EXPECT_EQ(page.bankedPart(), 72);
    EXPECT_EQ(page.flags(), std::string("RS(256) PL(68) PW(78) MYOWN ") + kBankArea);

    // Sound: an address takes no parenthesis, which would cut its directive short or
    // swallow the ones after it.
    QTest::keyClicks(page.edit("XD"), "0x(20)");
    // Both parentheses are dropped as they are typed and the other keys are kept, so 0x(20)
    // becomes 0x20.
    EXPECT_EQ(page.edit("XD")->text(), "0x20");
    // Cleared again so that RS is the field the next accept() complains about.
    type(page.edit("XD"), "");

    type(page.edit("RS"), "");
    EXPECT_EQ(page.value("RS"), 256) << "an empty field keeps the value";
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Please enter an integer.");
    page.accept();
    EXPECT_EQ(page.result(), QDialog::Rejected) << "the page stays open";

    // A part the list lacks opens as "Not Banked" and loses its bank area.
    OptionsPage unknown(keilLinkerPage(), std::string("RS(256) ") + kBankArea, {}, 230);
    EXPECT_EQ(unknown.bankedPart(), 0x7FFF);
    // RS(256) stands alone because the defaults for PL and PW are used when the flags are empty,
    // not to fill gaps in given flags.
    EXPECT_EQ(unknown.flags(), "RS(256)");
}

TEST(KeilLinkerPage, CustomizeOnTheLinkerTabTakesFlagsAndPartOnOkOnly)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    const ToolDefinition d = customizeTwice(*builtInPreset(1), 2, "KeilLinkerOptions",
                                            [](OptionsPage &page) {
                                                page.checkBox("IX")->setChecked(true);
                                                // Selects by part code, not by list index as the
                                                // combo box calls elsewhere do. No message is
                                                // scripted for it.
                                                page.SelectProcessor(108);
                                            });
    EXPECT_EQ(d.bankedPart, 108);
    // The preset's linker flags are not spelled out here, so the test searches for the two
    // additions. The space before IX makes it match the start of a directive.
    EXPECT_NE(d.linkerFlags.find(" IX"), std::string::npos) << d.linkerFlags;
    EXPECT_NE(d.linkerFlags.find(kBankArea), std::string::npos) << d.linkerFlags;
}

TEST(RaisonanceCompilerPage, ControlsEditTheirOwnOptions)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, "C:\\RIDE7\\bin"});
    OptionsPage empty(raisonanceCompilerPage(), "", kRide7Compiler);
    // The default PIN joins three folders with semicolons: Inc under the IDE folder, then inc and
    // inc\51 under the RIDE7 folder.
    EXPECT_EQ(empty.flags(),
              "DB OE QUIET INTXD OT(7,Speed) PIN(C:\\IDE\\Inc;C:\\RIDE7\\inc;C:\\RIDE7\\inc\\51)");
    EXPECT_EQ(empty.comboBox("Level")->currentIndex(), 7);
    EXPECT_EQ(empty.edit("PIN")->text(), "C:\\IDE\\Inc;C:\\RIDE7\\inc;C:\\RIDE7\\inc\\51");

    // Given flags replace the defaults instead of adding to them, so OE and INTXD open unchecked
    // although the default text has both.
    OptionsPage page(raisonanceCompilerPage(), "DB OT(5,Size) PIN(C:\\WORK\\PWR) MYOWN",
                     kRide7Compiler);
    EXPECT_EQ(page.comboBox("Level")->currentIndex(), 5);
    EXPECT_EQ(page.comboBox("Emphasis")->currentIndex(), 1);
    EXPECT_TRUE(page.checkBox("DB")->isChecked());
    EXPECT_FALSE(page.checkBox("OE")->isChecked());
    EXPECT_FALSE(page.checkBox("INTXD")->isChecked());
    // The flags hold no PW, so the field shows the default width, which stays out of flags().
    EXPECT_EQ(page.edit("PW")->text(), "78");
    qm::test::keepGrab(page, "raisonance_compiler_options");

    page.checkBox("INTXD")->setChecked(true);
    EXPECT_EQ(page.flags(), "DB OT(5,Size) PIN(C:\\WORK\\PWR) MYOWN INTXD");
    page.comboBox("Emphasis")->setCurrentIndex(0);
    // Level and Emphasis share one OT option. Changing the emphasis keeps level 5 and moves the
    // whole option to the end.
    EXPECT_EQ(page.flags(), "DB PIN(C:\\WORK\\PWR) MYOWN INTXD OT(5,Speed)");
    // The line break must not reach the command line; it comes out as a space in DF(A=1 B).
    type(page.edit("DF"), "A=1\nB");
    type(page.edit("PIN"), "");
    // Clearing PIN removes the option altogether and does not bring the default folders back.
    EXPECT_EQ(page.flags(), "DB MYOWN INTXD OT(5,Speed) DF(A=1 B)");

    type(page.edit("PL"), "");
    EXPECT_EQ(page.value("PL"), 60) << "an empty field keeps the value";
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Please enter a positive integer.");
    page.accept();
    EXPECT_EQ(page.result(), QDialog::Rejected) << "the page stays open";
    type(page.edit("PL"), "66");
    EXPECT_EQ(page.flags(), "DB MYOWN INTXD OT(5,Speed) DF(A=1 B) PL(66)");

    page.findChild<QPushButton *>("ResetDefaults")->click();
    // Both pages were built with the same compiler path and environment, so a reset must give the
    // text of the page that opened on empty flags. MYOWN is discarded too.
    EXPECT_EQ(page.flags(), empty.flags());
    EXPECT_TRUE(page.edit("DF")->text().isEmpty());
}

TEST(RaisonanceCompilerPage, CustomizeOnTheIntegrationDialogTakesThePageOnOkOnly)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    ToolDefinition preset = *builtInPreset(2);
    // Short, fixed flags make the whole expected text known, whatever the preset holds.
    preset.compilerFlags = "DB OE";
    const ToolDefinition d = customizeTwice(preset, 1, "RaisonanceCompilerOptions",
                                            [](OptionsPage &page) {
                                                page.checkBox("SB")->setChecked(true);
                                            });
    EXPECT_EQ(d.compilerFlags, "DB OE SB");
}

TEST(RaisonanceLinkerPage, ControlsEditTheirOwnOptionsAndTheBankedPart)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    // A code beyond the list opens as "Not Banked" and drops a stale banking option.
    OptionsPage page(raisonanceLinkerPage(), "RS(256) BANKAREA(8000H,0FFFFH) MYOWN",
                     kRide6Linker, 225);
    EXPECT_EQ(page.processorCombo()->currentIndex(), 0);
    EXPECT_EQ(page.bankedPart(), 0x7FFF);
    // MYOWN stays while the bank area goes, so dropping the option does not disturb its
    // neighbours.
    EXPECT_EQ(page.flags(), "RS(256) MYOWN");
    // The count includes the "Not Banked" entry at index 0.
    EXPECT_EQ(page.processorCombo()->count(), 24);
    qm::test::keepGrab(page, "raisonance_linker_options");

    page.checkBox("IX")->setChecked(true);
    type(page.edit("PL"), "68");
    type(page.edit("XD"), "100H");
    page.comboBox("Architecture")->setCurrentIndex(1);
    // The second architecture entry is written as the switch -VN, without parentheses, and is
    // appended like the other options.
    EXPECT_EQ(page.flags(), "RS(256) MYOWN IX PL(68) XD(100H) -VN");

    qm::test::ScriptedMessageBox boxes;
    // One answer for each of the two banked choices that follow. The later return to index 0 must
    // use none, which the count of two requests confirms.
    boxes.expectOk("L51_BANK and STARTUP").expectOk("L51_BANK and STARTUP");
    page.processorCombo()->setCurrentIndex(3);
    page.processorCombo()->setCurrentIndex(5);
    EXPECT_EQ(page.bankedPart(), 76);
    // Going from one banked part straight to another leaves a single bank area in the text.
    EXPECT_EQ(page.flags(), "RS(256) MYOWN IX PL(68) XD(100H) -VN BANKAREA(8000H,0FFFFH)");
    page.processorCombo()->setCurrentIndex(0);
    EXPECT_EQ(page.flags(), "RS(256) MYOWN IX PL(68) XD(100H) -VN") << "no message for none";
    EXPECT_EQ(boxes.requests().size(), 2u);

    page.findChild<QPushButton *>("ResetDefaults")->click();
    EXPECT_EQ(page.flags(), raisonanceLinkerDefaultFlags(kRide6Linker));
    EXPECT_TRUE(page.edit("XD")->text().isEmpty());

    // Sound: an address takes no parenthesis, which would cut its option short or swallow
    // the options after it.
    QTest::keyClicks(page.edit("CO"), "(0)8000H)");
    // Three parentheses are dropped from (0)8000H) and the rest is kept in order.
    EXPECT_EQ(page.edit("CO")->text(), "08000H");
    EXPECT_EQ(page.flags(), raisonanceLinkerDefaultFlags(kRide6Linker) + " CO(08000H)");
}

TEST(RaisonanceLinkerPage, CustomizeOnTheIntegrationDialogTakesThePageOnOkOnly)
{
    ScopedToolChainEnvironment environment({"C:\\IDE", {}, {}});
    ToolDefinition preset = *builtInPreset(2);
    preset.linkerFlags = "RS(256)";
    qm::test::ScriptedMessageBox boxes;
    // The reminder appears when the part is chosen, not at OK, so the cancelled pass needs an
    // answer as well as the accepted one.
    boxes.expectOk().expectOk();
    const ToolDefinition d = customizeTwice(preset, 2, "RaisonanceLinkerOptions",
                                            [](OptionsPage &page) {
                                                page.processorCombo()->setCurrentIndex(1);
                                            });
    EXPECT_EQ(d.linkerFlags, "RS(256) BANKAREA(8000H,0FFFFH)");
    EXPECT_EQ(d.bankedPart, 72);
}
