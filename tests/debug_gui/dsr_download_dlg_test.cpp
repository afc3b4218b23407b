/*
 * Checks how the DSR download dialog fills its lists from remembered selections, how a new family
 * changes the device, and that a start without a target is refused.
 */
#include "debug/gui/dsr_download_dlg.h"
#include "devices/part_names.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace qm::debug::gui {
namespace {

TEST(DsrDownloadDialog, ShowsRememberedSelectionsAndFamilyChangePicksFirstDevice)
{
    const auto rows = devices::partNumberRowsOf(5);
    // The second part is the remembered one, so a dialog that simply showed the first would fail.
    ASSERT_GE(rows.size(), 2u);
    DsrSelections remembered{5, rows[1].derivative, 1, "/tmp/image.hex", true};
    CDSRdownloadDlg dialog(remembered, nullptr);
    dialog.show();
    auto *family = dialog.findChild<QComboBox *>("1594");
    auto *device = dialog.findChild<QComboBox *>("1416");
    EXPECT_EQ(family->count(), 57);
    EXPECT_EQ(family->currentIndex(), 5);
    EXPECT_EQ(device->currentText().toStdString(), dsrDeviceItems(5)[1]);
    EXPECT_EQ(dialog.findChild<QLineEdit *>("1052")->text(), "/tmp/image.hex");
    EXPECT_TRUE(dialog.findChild<QCheckBox *>("1512")->isChecked());

    family->setCurrentIndex(15);
    // The handler is called directly after the index is set, so the device list is certain to be
    // refilled before the checks.
    dialog.OnSelchangeFamily();
    EXPECT_EQ(device->currentIndex(), 0);
    EXPECT_EQ(dialog.fields().derivative, devices::partNumberRowsOf(15)[0].derivative);

    // A family without listed parts keeps the derivative it had.
    family->setCurrentIndex(36);
    dialog.OnSelchangeFamily();
    EXPECT_EQ(device->count(), 0);
    EXPECT_EQ(dialog.fields().derivative, devices::partNumberRowsOf(15)[0].derivative);

    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("No target is connected!");
    dialog.findChild<QPushButton *>("1")->click();
    EXPECT_EQ(boxes.pending(), 0u);
    // The combo box now stands on family 36, but a refused start must leave the remembered
    // selections alone.
    EXPECT_EQ(remembered.family, 5);
}

TEST(DsrDownloadDialog, FirstOpeningAndStaleIndexShowNoDevice)
{
    DsrSelections fresh;
    CDSRdownloadDlg first(fresh, nullptr);
    EXPECT_EQ(first.fields().family, -1);
    EXPECT_EQ(first.fields().deviceIndex, -1);
    EXPECT_EQ(first.fields().derivative, -1);

    // The family is valid, but 9999 lies far beyond its device list. The index falls back to -1
    // rather than to the first device.
    DsrSelections stale{5, 0, 9999, {}, false};
    CDSRdownloadDlg second(stale, nullptr);
    EXPECT_EQ(second.fields().deviceIndex, -1);
}

} // namespace
} // namespace qm::debug::gui
