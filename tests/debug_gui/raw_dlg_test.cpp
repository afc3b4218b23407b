/*
 * Runs the raw command dialog over an in-process link that records each frame sent and returns a
 * fixed answer. Selecting a command decides which lists are enabled, and the send button passes
 * the command through the console and the board to the link, whose answer comes back into the
 * dialog's text fields. Browsing is checked with scripted file dialogs for the proposed name and
 * the starting folder.
 */
#include "debug/gui/raw_dlg.h"
#include "tests/adapter/adapter_test_support.h"
#include "tests/adapter/fake_tool_host.h"
#include "tests/debug/debug_test_support.h"
#include "tests/support/scripted_file_dialog.h"

#include "adapter/target_link.h"
#include "debug/code_image.h"
#include "debug/debug_session.h"
#include "debug/flash_engine.h"
#include "debug/sfr_if.h"
#include "tests/support/fixed_lock.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace qm::debug::gui {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The console's widgets over an adapter that answers every frame with six bytes and done.
struct RawDialogRig
{
    RawDialogRig()
    {
        // The link is marked as connected over JTAG by hand, so no connect sequence has to be
        // answered first.
        link.state.connected = 1;
        link.state.debugInterface = devices::DebugInterface::Jtag;
        // The lambda keeps this, so a rig must stay where it was built. Appending to frames is
        // fine although it is declared last, since the constructor body runs after all members
        // exist.
        link.board.OpenWithLink(std::make_unique<adapter::InProcessByteLink>(
            [this](const Bytes &frame) {
                frames.push_back(frame);
                return Bytes{0x01, 0x21, 0x03, 0x04, 0x05, 0x06, 0x0D};
            }));
    }

    template<typename T>
    T *child(const char *id)
    {
        T *w = dialog.findChild<T *>(id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }

    // The order of these members matters: the link is built from the host, the flash engine from
    // the link, device and image, and the dialog from nearly all of them.
    adapter::test::RecordingHost host;
    adapter::TargetLink link{host};
    devices::DeviceSession device{devices::DebugInterface::Jtag};
    CodeImage image{device};
    test::QuietFlashHost flashHost;
    FlashEngine flash{link.protocol, link.state, device, image, flashHost};
    qm::test::FixedLock lock;
    CSFRIF sfr{link.protocol, link.state, device, host, lock};
    DebugSession session{objfiles::ObjectContext{}};
    adapter::test::FakeToolHost tools;
    Raw dialog{tools, std::make_unique<RawConsole>(link.board, link.protocol, sfr, device, flash),
               session};
    std::vector<Bytes> frames;
};

TEST(RawDialog, CommandListDrivesTheListsAndSendShowsTheAnswer)
{
    RawDialogRig rig;
    auto *command = rig.child<QComboBox>("1000");
    auto *registers = rig.child<QComboBox>("1056");
    auto *states = rig.child<QComboBox>("1057");
    // The pointers are dereferenced next, so a missing widget has to end the test here.
    ASSERT_TRUE(command && registers && states);
    EXPECT_EQ(command->count(), 26);
    EXPECT_EQ(registers->count(), 19);
    EXPECT_EQ(command->currentIndex(), -1);

    // Commands 10 and 11 are opposites: the first enables the state list and disables the register
    // list, the second does the reverse.
    command->setCurrentIndex(10);
    EXPECT_TRUE(states->isEnabled());
    EXPECT_TRUE(rig.child<QCheckBox>("1055")->isChecked());
    EXPECT_FALSE(registers->isEnabled());
    command->setCurrentIndex(11);
    EXPECT_TRUE(registers->isEnabled());
    EXPECT_FALSE(states->isEnabled());
    command->setCurrentIndex(24); // leaves the lists as they are
    EXPECT_TRUE(registers->isEnabled());

    command->setCurrentIndex(9);
    rig.child<QPushButton>("1053")->click();
    // Exactly one frame is expected, which also proves that the selections above sent nothing.
    EXPECT_EQ(rig.frames, (std::vector<Bytes>{{0x0A, 0x00}}));
    // The six data bytes appear as two-digit hex, each followed by a space; the closing 0x0D is
    // not shown.
    EXPECT_EQ(rig.child<QLineEdit>("1059")->text(), "01 21 03 04 05 06 ");
    EXPECT_EQ(rig.child<QLineEdit>("1060")->text(), "0");
}

TEST(RawDialog, BrowseProposesTheDocumentsHexNameAndRemembersTheFolder)
{
    RawDialogRig rig;
    // The dot in v1.2 checks that only the file's own extension is replaced: main.c becomes
    // main.hex and the folder stays whole.
    rig.tools.activeDocument = "/work/v1.2/src/main.c";
    qm::test::ScriptedFileDialog files;
    // The answers are used in order, one per click. The dotted folder name must also survive when
    // the second request starts in it.
    files.choose(platform::FileDialogKind::Open, "/data/hex.files/out.hex");
    files.choose(platform::FileDialogKind::Open, "/data/other.hex");
    rig.child<QPushButton>("1051")->click();
    rig.child<QPushButton>("1051")->click();
    ASSERT_EQ(files.requests().size(), 2u);
    EXPECT_EQ(files.requests()[0].caption, "Flash Download Filename...");
    EXPECT_EQ(files.requests()[0].fileName, "/work/v1.2/src/main.hex");
    EXPECT_EQ(files.requests()[1].folder, "/data/hex.files");
    EXPECT_EQ(rig.child<QLineEdit>("1052")->text(), "/data/other.hex");
}

} // namespace
} // namespace qm::debug::gui
