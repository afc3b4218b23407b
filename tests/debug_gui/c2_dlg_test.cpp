/*
 * Drives the C2 console dialog through its widgets, which are looked up by object name. The rig
 * puts an in-process link under the dialog; it records each frame and answers it at once, so a
 * click can be followed by checks on both the answer shown and the bytes sent.
 */
#include "debug/gui/c2_dlg.h"
#include "tests/adapter/adapter_test_support.h"
#include "tests/adapter/fake_tool_host.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"

#include "adapter/target_link.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qm::debug::gui {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The console's widgets over an adapter that answers the SFR read with 0x3C and all else with
// done.
struct C2DialogRig
{
    // Marking the link as connected does not connect the console, which keeps its own state: the
    // download test below is still refused, while the first test sends command 0 to connect.
    C2DialogRig()
    {
        link.state.connected = 1;
        link.state.debugInterface = devices::DebugInterface::C2;
        link.board.OpenWithLink(
            std::make_unique<adapter::InProcessByteLink>([this](const Bytes &frame) {
                frames.push_back(frame);
                // Answers end in 0x0D. Command 2 shows its reply whole, as 14 01 0D, while the SFR
                // read button shows only the data byte 3C.
                if (frame[0] == 0x36)
                    return Bytes{0x3C, 0x0D};
                if (frame[0] == 0x22)
                    return Bytes{0x14, 0x01, 0x0D};
                return Bytes{0x0D};
            }));
    }

    template<typename T>
    T *child(const char *id)
    {
        // A missing widget is recorded as a failure but still returned as null, so a test that
        // keeps pointers has to assert them before use.
        T *w = dialog.findChild<T *>(id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    void send(int index)
    {
        child<QComboBox>("1475")->setCurrentIndex(index);
        child<QPushButton>("1008")->click();
    }

    // The link is built from the host, and the dialog from the tools and the link, so these
    // members must stay declared in this order.
    adapter::test::RecordingHost host;
    adapter::TargetLink link{host};
    adapter::test::FakeToolHost tools;
    CC2Dlg dialog{tools, link};
    std::vector<Bytes> frames;
};

TEST(C2Dialog, CommandListEnablesItsFieldsAndSendShowsTheAnswer)
{
    C2DialogRig rig;
    auto *command = rig.child<QComboBox>("1475");
    auto *address = rig.child<QLineEdit>("1480");
    auto *page = rig.child<QLineEdit>("1482");
    auto *registers = rig.child<QComboBox>("1485");
    auto *sfrChoice = rig.child<QRadioButton>("1489");
    auto *sfr = rig.child<QLineEdit>("1487");
    ASSERT_TRUE(command && address && page && registers && sfrChoice && sfr);
    EXPECT_EQ(rig.dialog.windowTitle(), "C2");
    EXPECT_EQ(command->count(), 38);
    EXPECT_EQ(registers->count(), 6);
    EXPECT_FALSE(address->isEnabled());

    command->setCurrentIndex(18);
    EXPECT_TRUE(address->isEnabled());
    EXPECT_FALSE(page->isEnabled());
    command->setCurrentIndex(27);
    EXPECT_TRUE(page->isEnabled());
    EXPECT_FALSE(address->isEnabled());
    command->setCurrentIndex(7);
    EXPECT_TRUE(registers->isEnabled());
    EXPECT_FALSE(sfr->isEnabled());
    // The register list and the typed SFR exclude each other: choosing one enables its field and
    // disables the other's.
    sfrChoice->setChecked(true);
    EXPECT_TRUE(sfr->isEnabled());
    EXPECT_FALSE(registers->isEnabled());

    rig.send(0);
    EXPECT_TRUE(rig.dialog.console().connected());
    rig.send(2);
    EXPECT_EQ(rig.child<QLineEdit>("1477")->text(), "14 01 0D ");

    // The indirect read takes the SFR typed in its own field.
    sfr->setText("B4");
    // Emptied so that the comparison sees the frames of this one command, without those of the
    // earlier sends.
    rig.frames.clear();
    rig.send(7);
    EXPECT_EQ(rig.frames, (std::vector<Bytes>{{0x36, 0xB4, 1}}));

    // The fields are read as hexadecimal in either case and without padding: e0 becomes 0xE0, and
    // the 7 typed below goes out as 0x07.
    rig.child<QLineEdit>("1493")->setText("e0");
    rig.child<QPushButton>("1490")->click();
    EXPECT_EQ(rig.child<QLineEdit>("1492")->text(), "3C");
    rig.frames.clear();
    rig.child<QLineEdit>("1492")->setText("7");
    rig.child<QPushButton>("1491")->click();
    EXPECT_EQ(rig.frames, (std::vector<Bytes>{{0x37, 0xE0, 1, 0x07}}));
}

TEST(C2Dialog, DownloadTakesTheBrowsedFileAndRefusesWithoutConnection)
{
    C2DialogRig rig;
    qm::test::ScriptedFileDialog files;
    files.choose(platform::FileDialogKind::Open, "/data/out.ihx");
    rig.child<QPushButton>("1398")->click();
    EXPECT_EQ(rig.child<QLineEdit>("1483")->text(), "/data/out.ihx");
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("Not connected to Kelt2!");
    rig.child<QPushButton>("1484")->click();
    EXPECT_EQ(boxes.pending(), 0u);
    // The refusal has to come before any traffic, so not even a connecting frame may be sent.
    EXPECT_TRUE(rig.frames.empty());
}

} // namespace
} // namespace qm::debug::gui
