/*
 * Drives the modal boxes without a user and checks which code each way out gives, then checks how
 * wheel turns become scroll steps. A Presser is installed through a ScopedModalResponder, so it is
 * called when DoModal brings a dialog up. It first records the texts and then clicks a button or
 * rejects, and the test compares DoModal's result and the recorded texts afterwards.
 */
#include "platform/gui/ide_splitter.h"
#include "platform/gui/modal_dialog.h"
#include "platform/gui/save_as_overwrite_dialog.h"
#include "platform/gui/yes_no_cancel_box.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace qm::platform;

// Presses the named button of whatever dialog comes up, and remembers what it showed.
struct Presser
{
    // Object name of the button to click; empty stands for closing the box without a button.
    std::string button;
    std::string name;
    QString title, message, warning;

    // Neither return value shows up as the box's result: a click returns -1 here where the tests
    // expect 6, 7 or 2, and a reject returns 0 where they expect 2.
    int operator()(QDialog &d, const std::string &dialogName)
    {
        name = dialogName;
        title = d.windowTitle();
        if (auto *m = d.findChild<QLabel *>("message"))
            message = m->text();
        // A box without this label leaves the string empty, which the plain question box is
        // checked for.
        if (auto *w = d.findChild<QLabel *>("warning"))
            warning = w->text();
        if (button.empty()) {
            d.reject();
            return 0;
        }
        auto *b = d.findChild<QPushButton *>(QString::fromStdString(button));
        // EXPECT_NE does not stop the function, so the test of b below is what keeps a missing
        // button from being dereferenced.
        EXPECT_NE(b, nullptr) << button;
        if (b)
            b->click();
        return -1;
    }
};

TEST(SharedBoxes, ButtonsGiveTheirCodesAndClosingIsCancel)
{
    struct Case
    {
        std::string button;
        int expected;
    } cases[] = {{"yes", 6}, {"no", 7}, {"cancel", 2}, {"", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        Presser presser;
        presser.button = c.button;
        // std::ref makes the texts land in this presser; a copy would fill its own strings and the
        // checks below would find empty ones.
        ScopedModalResponder responder(std::ref(presser));
        CWarningBox box("Do you want to save the changes you've made to the preset?",
                        "Save Modified Preset",
                        "You are changing tool chain vendors.\nPlease check your command line "
                        "flags before proceeding.");
        EXPECT_EQ(box.DoModal(), c.expected);
        EXPECT_EQ(presser.name, "WarningBox");
        EXPECT_EQ(presser.title, "Save Modified Preset");
        EXPECT_TRUE(presser.warning.startsWith("You are changing tool chain vendors.\n"));

        Presser plain;
        plain.button = c.button;
        // Installed while the first responder is still in scope; the question box has to reach
        // this newer one, as the checks read plain.
        ScopedModalResponder again(std::ref(plain));
        CYesNoCancelBox question("Save?", "Save Modified Preset");
        EXPECT_EQ(question.DoModal(), c.expected);
        EXPECT_EQ(plain.message, "Save?");
        EXPECT_TRUE(plain.warning.isEmpty());
    }
}

TEST(SharedBoxes, ReadOnlyPromptNamesTheFileOnly)
{
    struct Case
    {
        std::string button;
        int expected;
    } cases[] = {{"saveAs", 6}, {"overwrite", 7}, {"cancel", 2}, {"", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        Presser presser;
        presser.button = c.button;
        ScopedModalResponder responder(std::ref(presser));
        // The message must carry only what follows the last backslash: Main.c, without
        // C:\work\src.
        CSaveAsOverwriteDlg dialog("C:\\work\\src\\Main.c");
        EXPECT_EQ(dialog.DoModal(), c.expected);
        EXPECT_EQ(presser.title, "Save Read-Only File");
        EXPECT_EQ(presser.message,
                  "The file, Main.c, cannot be saved because it is read only.");
    }
}

TEST(SplitterWheel, OneNotchScrollsTheSharedBarByTheLineSetting)
{
    // The sign gives the direction and the setting the number of steps: -120 with 3 gives three
    // LineDown. Zero counts as down, and 480 with 1 still gives a single LineUp, so the size of
    // the turn does not multiply. A setting of -1 turns into one page step.
    EXPECT_EQ(wheelSteps(-120, 3), std::vector<WheelStep>(3, WheelStep::LineDown));
    EXPECT_EQ(wheelSteps(0, 2), std::vector<WheelStep>(2, WheelStep::LineDown));
    EXPECT_EQ(wheelSteps(480, 1), std::vector<WheelStep>(1, WheelStep::LineUp));
    EXPECT_EQ(wheelSteps(-120, -1), std::vector<WheelStep>{WheelStep::PageDown});
    EXPECT_EQ(wheelSteps(120, -1), std::vector<WheelStep>{WheelStep::PageUp});

    CIDESplitterWnd splitter;
    EXPECT_TRUE(splitter.OnMouseWheel(-120)); // no shared bar: nothing, but handled
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 100);
    bar.setPageStep(20);
    bar.setValue(50);
    splitter.setSharedScrollBar(&bar);
    EXPECT_TRUE(splitter.OnMouseWheel(-120));
    EXPECT_EQ(bar.value(), 50 + wheelScrollLines());
    // 960 is eight times 120 but moves the bar back by just one setting's worth, so it ends at 50
    // again.
    splitter.OnMouseWheel(960);
    EXPECT_EQ(bar.value(), 50);
}

} // namespace
