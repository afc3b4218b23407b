/*
 * Drives the memory upload dialog through its own widgets, found by their numeric object names,
 * and checks the texts it shows, the settings it stores and the file it writes. The fixture
 * supplies a family 20 device record, a memory source with a fixed byte pattern and fakes for the
 * frame and the tool host. One settings object is handed to each dialog in a test, so a second
 * dialog can show what the first one stored. Message boxes and file dialogs are scripted before
 * the click that opens them.
 */
#include "debug/gui/out_file_mem.h"
#include "devices/device_loader.h"
#include "tests/adapter/fake_tool_host.h"
#include "tests/debug/download_fakes.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

namespace qm::debug::gui {
namespace {

class ZeroSource : public UploadSource
{
public:
    adapter::AdapterStatus readMemory(std::uint8_t *buffer, std::uint32_t, std::uint32_t length,
                                      std::uint8_t) override
    {
        // Each byte reads as 0x5A, which is 90 in decimal; the file comparison further down relies
        // on that value.
        std::fill(buffer, buffer + length, std::uint8_t(0x5A));
        ++reads;
        return adapter::status::Ok;
    }
    int reads = 0;
};

class UploadDialog : public ::testing::Test
{
protected:
    UploadDialog()
    {
        devices::DeviceState state;
        devices::DeviceIdentity identity;
        identity.familyCode = 20;
        // A constructor cannot use the ASSERT macros, which return from the function. No target
        // reader is passed, because loading family 20 does not need one.
        EXPECT_EQ(devices::loadDeviceInfo(identity, devices::DebugInterface::C2, nullptr, device,
                                          state),
                  0u);
    }

    template<typename W>
    W *child(OutFileMem &dialog, const char *id)
    {
        W *w = dialog.findChild<W *>(id);
        // EXPECT is used because the function returns a value; the streamed id tells which widget
        // was not found.
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    QString text(OutFileMem &dialog, const char *id)
    {
        return child<QLineEdit>(dialog, id)->text();
    }
    void setText(OutFileMem &dialog, const char *id, const std::string &t)
    {
        child<QLineEdit>(dialog, id)->setText(QString::fromStdString(t));
    }

    devices::TargetDeviceRecord device{};
    UploadSettings settings;
    ZeroSource source;
    // Must stay above frame, which is built from it; members are initialised in declaration order.
    std::vector<std::string> calls;
    debug::test::RecordingDownloadServices frame{calls};
    adapter::test::FakeToolHost tools;
    qm::test::TempDir dir;
};

TEST_F(UploadDialog, OpensWithTheRememberedTextsAndConvertsTheRadix)
{
    OutFileMem dialog(settings, device, source, frame, tools);
    EXPECT_EQ(text(dialog, "1170"), "0x00");
    EXPECT_EQ(text(dialog, "1171"), "0xFF");
    EXPECT_TRUE(child<QRadioButton>(dialog, "1176")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dialog, "1180")->isChecked());

    // Decimal turns 0xFF into 255. Going back to hex gives FF, without the prefix the remembered
    // text had.
    child<QRadioButton>(dialog, "1177")->click();
    EXPECT_EQ(text(dialog, "1171"), "255");
    child<QRadioButton>(dialog, "1176")->click();
    EXPECT_EQ(text(dialog, "1171"), "FF");

    // A selection proposes its range in the radix the addresses are read in.
    child<QRadioButton>(dialog, "1177")->click();
    auto *memory = child<QComboBox>(dialog, "1463");
    memory->setCurrentIndex(UploadExternal);
    dialog.OnSelectMemory();
    EXPECT_EQ(text(dialog, "1170"), "0");
    // The end address is inclusive, so a RAM of n bytes is proposed as 0 to n - 1.
    EXPECT_EQ(text(dialog, "1171"), QString::number(device.externalRamSize - 1));
}

// Sound: a refused range or a file that cannot be made keeps the dialog open; the faulty one
// closed as after success for the file.
TEST_F(UploadDialog, RefusalsKeepItOpenAndGoWritesTheFileAndTheSettings)
{
    OutFileMem dialog(settings, device, source, frame, tools);
    dialog.show();
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("Invalid Address Range!");
        // The radix is still hex, so 100 means 0x100, one past the proposed end of 0xFF.
        setText(dialog, "1171", "100");
        setText(dialog, "1182", dir.file("out.txt").string());
        child<QPushButton>(dialog, "1")->click();
    }
    EXPECT_TRUE(dialog.isVisible());
    const std::string missing = dir.file("nowhere/out.txt").string();
    {
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk("Could not create file '" + missing + "'!");
        setText(dialog, "1171", "0x3");
        setText(dialog, "1182", missing);
        child<QPushButton>(dialog, "1")->click();
    }
    EXPECT_TRUE(dialog.isVisible());
    // The settings already hold the new name when creating the file fails, so a refusal at this
    // stage does not roll them back.
    EXPECT_EQ(settings.file, missing);

    {
        qm::test::ScriptedFileDialog files;
        files.choose(platform::FileDialogKind::Save, dir.file("mem.txt").string());
        child<QPushButton>(dialog, "1105")->click();
        EXPECT_EQ(files.requests().at(0).caption, "Memory Output File...");
    }
    EXPECT_EQ(tools.rememberedFolder(2), dir.path().string());
    child<QRadioButton>(dialog, "1181")->click();
    child<QPushButton>(dialog, "1")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Start 0x00 and inclusive end 0x3 give four bytes, written one per line in decimal with CR LF
    // endings.
    EXPECT_EQ(qm::test::readFile(dir.file("mem.txt")), "90\r\n90\r\n90\r\n90\r\n");
    EXPECT_TRUE(settings.outputDecimal);
    // The address is stored as the text that was typed, not as a number, so its prefix survives.
    EXPECT_EQ(settings.end, "0x3");

    // The next opening shows what GO stored.
    OutFileMem again(settings, device, source, frame, tools);
    EXPECT_EQ(text(again, "1182").toStdString(), dir.file("mem.txt").string());
    EXPECT_TRUE(child<QRadioButton>(again, "1181")->isChecked());
}

} // namespace
} // namespace qm::debug::gui
