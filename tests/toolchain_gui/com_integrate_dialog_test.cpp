/*
 * Drives the tool chain integration dialog as a user would: choosing, saving, renaming and
 * deleting presets, editing flags and executables, and running while another session holds the
 * preset file. Fixture supplies the environment, folders and preset file that a dialog needs, and
 * must outlive each dialog it opens. Modal boxes are answered by responders inside the call that
 * raises them, so answers must be queued before the click or index change. A dialog has to be
 * closed before the next one can hold the presets for writing.
 */
#include "toolchain/dialog_folders.h"
#include "toolchain/gui/com_integrate_dialog.h"
#include "toolchain/gui/preset_name_dialog.h"
#include "toolchain/path_options.h"

#include "platform/gui/modal_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"
#include "tests/toolchain/scoped_environment.h"

#include "keep_grab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace qm::toolchain;
using qm::platform::Answer;
using qm::test::readFile;
using qm::test::ScriptedMessageBox;
using qm::test::TempDir;

namespace {

// Results with which the question boxes close; ModalScript hands them back unchanged.
constexpr int kYes = 6, kNo = 7, kCancel = 2;

// Answers the dialog's own modal boxes in order; each step names the dialog it expects.
class ModalScript
{
public:
    using Step = std::function<int(QDialog &)>;
    ModalScript()
        : m_responder([this](QDialog &dialog, const std::string &name) {
            seen.push_back(name);
            // With no step left, the dialog is rejected so that the test fails but does not hang
            // on a modal loop.
            if (m_steps.empty()) {
                ADD_FAILURE() << "unexpected dialog " << name;
                return int(QDialog::Rejected);
            }
            // The step is taken off the queue before it runs, so a dialog raised from within it
            // would meet the next step.
            auto [expected, step] = std::move(m_steps.front());
            m_steps.pop_front();
            EXPECT_EQ(name, expected);
            return step(dialog);
        })
    {}
    ~ModalScript() { EXPECT_TRUE(m_steps.empty()) << m_steps.size() << " dialogs not shown"; }
    void answer(const std::string &name, int result)
    {
        m_steps.emplace_back(name, [result](QDialog &) { return result; });
    }
    // Types the name and calls the dialog's own accept(), so its checks on the name still run. The
    // result is read back afterwards because accept() may refuse.
    void name(const std::string &text)
    {
        m_steps.emplace_back("PresetNameDialog", [text](QDialog &d) {
            auto &dialog = static_cast<CPresetNameDlg &>(d);
            dialog.nameEdit()->setText(QString::fromStdString(text));
            dialog.accept();
            return dialog.result();
        });
    }
    std::vector<std::string> seen;

private:
    std::deque<std::pair<std::string, Step>> m_steps;
    // Declared last, so it is destroyed before the steps and the names that its callback uses.
    qm::platform::ScopedModalResponder m_responder;
};

IntegrationValues valuesOf(const ToolDefinition &d)
{
    return {d, "pre"};
}

struct Fixture
{
    // The IDE folder set here is where C:\IDE\Inc in the expected flags comes from.
    ScopedToolChainEnvironment environment{{"C:\\IDE", {}, {}}};
    TempDir temp;
    std::string presets = temp.file("Presets.txt").string();
    DialogFolders folders;
    bool connected = false;
    std::vector<std::string> helpTopics;

    // The callbacks capture the fixture, so a test can change connected before or after opening.
    // The part name is fixed and matters only while connected is true.
    std::unique_ptr<CComIntegrate> open(const ToolDefinition &d)
    {
        auto dialog = std::make_unique<CComIntegrate>(valuesOf(d), folders, presets);
        dialog->open({[this] { return connected; }, [] { return std::string("C8051F120"); },
                      [this](const std::string &topic) { helpTopics.push_back(topic); }});
        return dialog;
    }
};

// The index is also the position in the preset list, as used here: 1 is Keil, 2 Ride, 5 Hi-Tech, 8
// SDCC and 9 IAR. It must name a built-in preset, as the result is dereferenced.
ToolDefinition preset(int index)
{
    return *builtInPreset(index);
}


} // namespace

TEST(ComIntegrate, OpensOnTheMatchingPreset)
{
    Fixture f;
    ToolDefinition keil = preset(1);
    // Blanks around a flag text must not stop it from matching its preset.
    keil.compilerFlags = "  " + keil.compilerFlags + " ";
    auto dialog = f.open(keil);
    EXPECT_EQ(dialog->presetCombo()->currentIndex(), 1);
    // The entry for unsaved settings at position 0 and nine built-in presets; saved ones follow
    // from position 10.
    EXPECT_EQ(dialog->presetCombo()->count(), 10);
    EXPECT_EQ(dialog->definitionGroup()->title(), "Tool Definition - Keil");
    EXPECT_TRUE(dialog->saveAsButton()->isEnabled());
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    dialog->tabs()->setCurrentIndex(1);
    qm::test::keepGrab(*dialog, "tool_chain_integration");

    dialog.reset(); // one dialog at a time holds the presets
    // One differing flag text is enough to match no preset, which selects entry 0.
    keil.linkerFlags = "mine";
    auto unsaved = f.open(keil);
    EXPECT_EQ(unsaved->presetCombo()->currentIndex(), 0);
}

TEST(ComIntegrate, PresetChangeScenarios)
{
    const struct
    {
        const char *what;
        int start; ///< the preset the project matches; 0: an edited Keil set-up
        bool edit; ///< the compiler flags edited before the change
        bool keepFlags;
        int choose;
        std::vector<std::pair<const char *, int>> boxes; ///< dialog name, answer
        const char *name; ///< the name typed when the name dialog shows; null: cancelled
        int expectIndex;
        int expectVendor;
    } cases[] = {
        {"unchanged Keil to SDCC asks nothing", 1, false, false, 8, {}, nullptr, 8, 5},
        {"a preset to Unsaved neither asks nor changes", 1, false, false, 0, {}, nullptr, 0, 0},
        {"Unsaved always asks, vendors alike: the plain box", 0, false, false, 1,
         {{"YesNoCancelBox", kNo}}, nullptr, 1, 0},
        {"an edit before another vendor: the warning box", 1, true, false, 8,
         {{"WarningBox", kNo}}, nullptr, 8, 5},
        {"Cancel reverts", 1, true, false, 8, {{"WarningBox", kCancel}}, nullptr, 1, 0},
        {"Yes from a built-in asks a name and saves", 1, true, false, 8,
         {{"WarningBox", kYes}, {"PresetNameDialog", 0}}, "mine", 8, 5},
        {"a cancelled name dialog reverts", 0, false, false, 8,
         {{"WarningBox", kYes}, {"PresetNameDialog", QDialog::Rejected}}, nullptr, 0, 0},
        {"Keep flags keeps the three flag texts", 1, true, true, 8, {{"WarningBox", kNo}},
         nullptr, 8, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        ToolDefinition start = preset(1);
        // The extra flag makes the definition match no preset, so the dialog opens on entry 0.
        if (c.start == 0)
            start.linkerFlags += " X";
        auto dialog = f.open(start);
        ASSERT_EQ(dialog->presetCombo()->currentIndex(), c.start);
        if (c.edit)
            dialog->flagsEdit(1)->setPlainText("DB OE");
        dialog->keepFlagsBox()->setChecked(c.keepFlags);
        // Taken after the edit, so that a reverted change is shown to keep the user's edited flags
        // and not just the preset's.
        const ToolDefinition before = dialog->GetDefinitionFromControls();
        {
            // The block ends the script right after the change, so a box that was expected but not
            // shown is reported under this case.
            ModalScript script;
            for (const auto &[name, answer] : c.boxes) {
                // When a name is to be typed, the number listed beside PresetNameDialog is not
                // used.
                if (std::string(name) == "PresetNameDialog" && c.name)
                    script.name(c.name);
                else
                    script.answer(name, answer);
            }
            // The questions are asked and answered within this call; when it returns, the change
            // has been either made or reverted.
            dialog->presetCombo()->setCurrentIndex(c.choose);
        }
        EXPECT_EQ(dialog->presetCombo()->currentIndex(), c.expectIndex);
        EXPECT_EQ(dialog->currentPresetIndex(), c.expectIndex);
        const ToolDefinition after = dialog->GetDefinitionFromControls();
        EXPECT_EQ(after.vendor, c.expectVendor);
        // Staying on the starting entry, or moving to entry 0, must leave the whole definition
        // untouched.
        if (c.expectIndex == c.start || c.choose == 0) {
            EXPECT_TRUE(after.Equals(before));
        }
        // The executables still come from the new preset; only the flag texts stay.
        if (c.keepFlags) {
            EXPECT_EQ(after.compilerFlags, "DB OE");
            EXPECT_EQ(after.compiler, preset(8).compiler);
        }
        if (c.name) {
            // The first saved preset takes position 10, directly after the built-in ones.
            EXPECT_EQ(dialog->presetCombo()->itemText(10), c.name);
            dialog.reset();
            EXPECT_NE(readFile(f.presets).find("\r\nmine\r\n0\r\n"), std::string::npos);
        }
    }
}

TEST(ComIntegrate, OcgIncludePathAndExecutableEdits)
{
    Fixture f;
    ToolDefinition hitech = preset(5);
    hitech.compilerFlags = "-Bs --pass1 -G mine";
    f.connected = true;
    auto dialog = f.open(hitech);
    dialog->tabs()->setCurrentIndex(2);
    EXPECT_FALSE(dialog->ocgBox()->isHidden());
    EXPECT_TRUE(dialog->customizeButton(2)->isHidden());
    // Switching the box on swaps the linker executable and flags, but the compiler flags stay
    // because they contain "pass".
    dialog->ocgBox()->click();
    ToolDefinition d = dialog->GetDefinitionFromControls();
    EXPECT_EQ(d.compilerFlags, "-Bs --pass1 -G mine") << "a flag text with pass stays";
    EXPECT_EQ(d.linker, kHiTechProExecutable);
    EXPECT_EQ(d.proMode, 1);
    // Connected: the part's name, only as the value of --Chip=.
    EXPECT_EQ(d.linkerFlags, "-Bs -M --OUTPUT=eomf51 --Chip=C8051F120");
    // Switching it off brings back standard compiler flags, so "mine" is lost, and fills in the
    // part name and the include folder.
    dialog->ocgBox()->click();
    d = dialog->GetDefinitionFromControls();
    EXPECT_EQ(d.compilerFlags, "-Bs -C -G --Chip=C8051F120 -I\"C:\\IDE\\Inc\"");
    EXPECT_EQ(d.assembler, kHiTechExecutable);

    dialog.reset();
    ToolDefinition nonesuch = preset(5);
    // The word "none" occurs twice here. Only the one after --Chip= may become the part's name;
    // the folder "nonesuch" must stay whole.
    nonesuch.assemblerFlags = "-I\"C:\\nonesuch\\inc\" --Chip=none";
    auto other = f.open(nonesuch);
    EXPECT_EQ(other->GetDefinitionFromControls().assemblerFlags,
              "-I\"C:\\nonesuch\\inc\" --Chip=C8051F120");

    other.reset();
    // Typing a Ride compiler in another folder moves its default folders, keeps the user's.
    auto ride = f.open(preset(2));
    ride->tabs()->setCurrentIndex(1);
    EXPECT_FALSE(ride->customizeButton(1)->isHidden());
    EXPECT_FALSE(ride->customizeButton(2)->isHidden());
    // Two folders belong to the Ride installation in C:\RIDE, one to the IDE and one to the user.
    // With the compiler in D:\R\BIN, the installation folder becomes D:\R, so only the two Ride
    // entries change.
    ride->flagsEdit(1)->setPlainText(
        "DB PIN(C:\\IDE\\Inc;C:\\RIDE\\inc;C:\\mine;C:\\RIDE\\inc\\51)");
    QLineEdit *exe = ride->executableEdit(1);
    exe->setText("D:\\R\\BIN\\rc51.exe");
    // Qt sends textEdited only for typing by the user, not for setText(), so the test sends it
    // itself.
    emit exe->textEdited(exe->text());
    EXPECT_EQ(ride->GetDefinitionFromControls().compilerFlags,
              "DB PIN(C:\\IDE\\Inc;D:\\R\\inc;C:\\mine;D:\\R\\inc\\51)");
    // With the list gone from the flags, the button builds a new one from the IDE folder and the
    // current compiler's folder. C:\mine stood only in the old text and does not return.
    ride->flagsEdit(1)->setPlainText("DB");
    ride->findChild<QPushButton *>("AddIncludePathFlag")->click();
    EXPECT_EQ(ride->GetDefinitionFromControls().compilerFlags,
              "DB PIN(C:\\IDE\\Inc;D:\\R\\inc;D:\\R\\inc\\51)");

    ride->findChild<QPushButton *>("Help")->click();
    EXPECT_EQ(f.helpTopics, std::vector<std::string>{"::/html\\toolchainint.htm"});
}

TEST(ComIntegrate, RenameRefusalsAndDelete)
{
    Fixture f;
    {
        // The first dialog saves a preset and closes at the end of the block, which frees the
        // preset file for the second.
        ModalScript script;
        auto dialog = f.open(preset(8));
        script.name("Zeta");
        dialog->saveAsButton()->click();
        ASSERT_EQ(dialog->presetCombo()->currentText(), "Zeta");
        EXPECT_TRUE(dialog->renameButton()->isEnabled());
    }
    auto dialog = f.open(preset(8));
    // Zeta was saved from preset 8 unchanged, so both match the definition.
    ASSERT_EQ(dialog->presetCombo()->currentIndex(), 8) << "the built-in match comes first";
    dialog->presetCombo()->setCurrentIndex(10); // nothing edited: no question
    ASSERT_EQ(dialog->presetCombo()->currentText(), "Zeta");
    // A preset's own present name counts as taken, and so does the name shown for a built-in one.
    for (const char *taken : {"Zeta", "Keil (read-only)"}) {
        SCOPED_TRACE(taken);
        ScriptedMessageBox boxes;
        boxes.expectOk("Preset name is already in use.");
        // Starts as false, so the check below also fails if the name dialog never appears.
        bool stayedOpen = false;
        qm::platform::ScopedModalResponder responder([&](QDialog &d, const std::string &) {
            auto &name = static_cast<CPresetNameDlg &>(d);
            name.nameEdit()->setText(taken);
            name.accept();
            stayedOpen = name.result() != QDialog::Accepted;
            return int(QDialog::Rejected);
        });
        dialog->renameButton()->click();
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(dialog->presetCombo()->currentText(), "Zeta");
    }
    // Deleting the chosen preset selects entry 0 but keeps the settings on screen.
    const ToolDefinition shown = dialog->GetDefinitionFromControls();
    dialog->deleteButton()->click();
    EXPECT_EQ(dialog->presetCombo()->count(), 10);
    EXPECT_EQ(dialog->presetCombo()->currentIndex(), 0);
    EXPECT_TRUE(dialog->GetDefinitionFromControls().Equals(shown));
}

// Sound: a second holder works read-only, asks nothing and leaves the file alone.
TEST(ComIntegrate, ASecondLockHolderRunsReadOnly)
{
    Fixture f;
    // This session takes the lock first, so the dialog opened below finds the file held.
    PresetSession holder(f.presets);
    ASSERT_FALSE(holder.open());
    const std::string before = readFile(f.presets);
    {
        ScriptedMessageBox boxes;
        boxes.expectOk("The preset save file is locked:");
        auto dialog = f.open(preset(1));
        EXPECT_TRUE(dialog->presetGroup()->title().endsWith(" (Read Only)"));
        for (QPushButton *b : {dialog->saveButton(), dialog->saveAsButton(),
                               dialog->renameButton(), dialog->deleteButton()})
            EXPECT_FALSE(b->isEnabled());
        // An edit followed by a change of vendor would normally raise the warning box; in
        // read-only mode the new preset is simply applied.
        dialog->flagsEdit(1)->setPlainText("edited");
        dialog->presetCombo()->setCurrentIndex(8); // no prompt
        EXPECT_EQ(dialog->GetDefinitionFromControls().vendor, 5);
    }
    // Compared after the dialog has closed, so a write made on closing would be noticed too.
    EXPECT_EQ(readFile(f.presets), before);
}

TEST(FlagEdit, TakesOneLine)
{
    FlagEdit edit;
    // Each line break character turns into one blank, so the pair \r\n gives two.
    edit.setFlags("a\nb\r\nc");
    EXPECT_EQ(edit.flags(), "a b  c");
    // Longer text is cut at 8191 characters, even when it is set by code.
    edit.setPlainText(QString(9000, 'x'));
    EXPECT_EQ(edit.toPlainText().size(), 8191);
}
