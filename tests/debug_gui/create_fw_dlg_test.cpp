/*
 * Clicks through the firmware header dialog: first the model boxes, then a creation that fails and
 * one that succeeds with the same fields.
 */
#include "debug/gui/create_fw_dlg.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace qm::debug::gui {
namespace {

TEST(CreateFirmwareDialog, OneModelAtATimeAndCreateClosesOnlyWhenWritten)
{
    CCreateFWDlg dialog;
    dialog.show();
    auto *kelt3 = dialog.findChild<QCheckBox *>("1517");
    auto *daisytab = dialog.findChild<QCheckBox *>("1569");
    daisytab->click();
    EXPECT_EQ(dialog.model(), FirmwareModel::Daisytab);
    kelt3->click();
    EXPECT_FALSE(daisytab->isChecked());
    EXPECT_EQ(dialog.model(), FirmwareModel::Kelt3);
    // Unlike radio buttons, the boxes can both be off, and that state selects the third model.
    kelt3->click();
    EXPECT_EQ(dialog.model(), FirmwareModel::Kelt2);

    qm::test::TempDir dir;
    const std::string header = dir.file("fw.h").string();
    // The record itself is valid: its bytes add up to 0x0E and the checksum 0xF2 brings the sum to
    // 0x100. What it lacks, compared with the second file, is the end record.
    dialog.findChild<QLineEdit *>("1226")->setText(
        QString::fromStdString(dir.write("cut.hex", ":0400000001020304F2\n").string()));
    dialog.findChild<QLineEdit *>("1444")->setText(QString::fromStdString(header));
    dialog.findChild<QLineEdit *>("1448")->setText("19");
    dialog.findChild<QLineEdit *>("1447")->setText("17");
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("Hex format invalid!");
        dialog.findChild<QPushButton *>("1")->click();
    }
    EXPECT_TRUE(dialog.isVisible());
    // Only the input name changes, so the header path and the two numbers must have survived the
    // failed attempt.
    dialog.findChild<QLineEdit *>("1226")->setText(QString::fromStdString(
        dir.write("fw.hex", ":0400000001020304F2\n:00000001FF\n").string()));
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("Structure file " + header + " generation complete");
        dialog.findChild<QPushButton *>("1")->click();
    }
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
} // namespace qm::debug::gui
