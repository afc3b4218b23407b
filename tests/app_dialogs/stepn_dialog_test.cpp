/*
 * Checks that the step dialog opens with its preset values, passes values in and out through its
 * widgets, and refuses text that is no number.
 */
#include "app/stepn_dialog.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using qm::app::Stepndlg;

namespace {

TEST(Stepndlg, PresetsAndRoundTrip)
{
    Stepndlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Multiple Step Configuration");
    EXPECT_EQ(dialog.values(), (Stepndlg::Values{false, true, 1}));

    dialog.setValues({true, false, 0});
    EXPECT_TRUE(dialog.refreshAllBox()->isChecked());
    EXPECT_FALSE(dialog.refreshPcBox()->isChecked());
    EXPECT_EQ(dialog.incrementEdit()->text(), "0");

    dialog.incrementEdit()->clear();
    // insert() validates the resulting text where setText() would not, so it behaves like typing:
    // 25 is accepted, and 25x leaves the field unchanged.
    dialog.incrementEdit()->insert("25");
    dialog.refreshPcBox()->setChecked(true);
    EXPECT_EQ(dialog.values(), (Stepndlg::Values{true, true, 25}));
    // Text that is no count cannot be typed.
    dialog.incrementEdit()->insert("x");
    EXPECT_EQ(dialog.incrementEdit()->text(), "25");
}

} // namespace
