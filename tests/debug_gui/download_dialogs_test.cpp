/*
 * Covers the dialogs around a flash download without a connected target. The progress window is
 * tested alone, with a counter in place of the event pump. The download dialog runs on a Road,
 * which supplies a session with images and a recording set of program services; the tests set its
 * fields, click its buttons and check the result, the scripted boxes and the folder it remembers.
 */
#include "debug/pellum_mem_file.h"
#include "adapter/target_link.h"
#include "debug/debug_session.h"
#include "debug/gui/dl_progress.h"
#include "debug/gui/download_dlg.h"
#include "debug/hex_file.h"
#include "devices/device_session.h"
#include "objfiles/sym_file.h"
#include "tests/adapter/adapter_test_support.h"
#include "tests/debug/download_fakes.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qm::debug::gui {
namespace {

using platform::Answer;

TEST(CDLprogress, PercentWrapsPastTheEndAndCancelIsReturnedOnce)
{
    QWidget owner;
    owner.show();
    int pumps = 0;
    {
        CDLprogress progress("Downloading to flash", &owner, [&] { ++pumps; });
        EXPECT_TRUE(progress.isVisible());
        // The owner takes no input while the dialog is up.
        EXPECT_EQ(progress.windowModality(), Qt::WindowModal);
        EXPECT_EQ(QApplication::activeModalWidget(), &progress);

        progress.setRange32(0, 100);
        const struct
        {
            int position;
            const char *shown;
        } cases[] = {{0, "0%"}, {50, "50%"}, {100, "100%"}, {150, "50%"}};
        // The percentage wraps only beyond the range: 100 of 100 still shows 100%, while 150 shows
        // 50%.
        for (const auto &c : cases) {
            SCOPED_TRACE(c.position);
            const int before = pumps;
            progress.setPos(c.position);
            EXPECT_EQ(progress.percentText().toStdString(), c.shown);
            EXPECT_GT(pumps, before) << "each step keeps the interface alive";
        }

        // The click is latched until someone asks. The first query afterwards returns true and
        // resets it, so a caller must act on that answer, because the next query returns false.
        EXPECT_FALSE(progress.checkCancelled());
        progress.findChild<QPushButton *>("2")->click();
        EXPECT_TRUE(progress.checkCancelled());
        EXPECT_FALSE(progress.checkCancelled());
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A download road over a link that is not connected: enough for the dialog's own rules.
struct Road
{
    // The device and its images are set up before the target is attached. Since services are
    // handed over by the Road, it must outlive the dialogs built on its session.
    Road()
    {
        session.createDevice(devices::DebugInterface::C2);
        EXPECT_TRUE(session.allocateImages());
        session.attachTarget(link, program.services());
    }

    adapter::test::RecordingHost linkHost;
    adapter::TargetLink link{linkHost};
    DebugSession session{objfiles::ObjectContext{}};
    std::vector<std::string> calls;
    test::RecordingDownloadServices program{calls};
};

TEST(CDownloadDlg, BankListAndEraseAllFollowTheFamily)
{
    Road r;
    // Within family 20 the bank list depends on the derivative: 72 and 79 have it while their
    // neighbours 71 and 80 do not. Erase-all is offered for both kinds and is missing only for
    // family 36.
    const struct
    {
        std::uint16_t family;
        std::uint8_t derivative;
        bool banks, eraseAll;
    } cases[] = {{42, 0, true, true},   {20, 72, true, true},  {20, 79, true, true},
                 {20, 107, true, true}, {20, 108, true, true}, {20, 80, false, true},
                 {20, 71, false, true}, {36, 0, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << "/" << int(c.derivative));
        CDownloadDlg dialog(r.session, c.family, c.derivative);
        // The dialog is never shown here, so isVisible would be false for every child. isHidden
        // reports the state of the widget itself.
        EXPECT_EQ(!dialog.findChild<QComboBox *>("1504")->isHidden(), c.banks);
        EXPECT_EQ(!dialog.findChild<QLabel *>("1505")->isHidden(), c.banks);
        EXPECT_EQ(!dialog.findChild<QPushButton *>("1048")->isHidden(), c.eraseAll);
        // -1 means that no bank has been chosen. After a choice the result is the list index, as
        // the 3 below shows.
        EXPECT_EQ(dialog.bankSelection(), -1);
    }
    CDownloadDlg dialog(r.session, 42, 0);
    dialog.findChild<QComboBox *>("1504")->setCurrentIndex(3);
    EXPECT_EQ(dialog.bankSelection(), 3);
}

TEST(CDownloadDlg, DownloadRefusesMissingAndUnsupportedFilesAndKeepsTheDialog)
{
    Road r;
    qm::test::TempDir dir;
    const std::string text = dir.write("notes.txt", "no object here\n").string();
    const std::string missing = dir.file("gone.omf").string();
    const struct
    {
        std::string name;
        const char *message;
        bool nameCleared;
    } cases[] = {{"", "Filename not specified!\r\nDownload aborted.", false},
                 {missing, "not found!", true},
                 {text, "Unsupported file type!", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case keeps a name or result from carrying over into the next.
        CDownloadDlg dialog(r.session, 20, 0);
        dialog.setFileName(c.name);
        qm::test::ScriptedMessageBox boxes;
        boxes.expectOk(c.message);
        dialog.findChild<QPushButton *>("1050")->click();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(dialog.result(), 0) << "the dialog stays open for another name";
        // A name that was refused for its file is wiped, so the user starts from an empty field.
        EXPECT_EQ(dialog.fileName().empty(), c.nameCleared || c.name.empty());
    }
    // A real object file closes the dialog for the download.
    CDownloadDlg dialog(r.session, 20, 0);
    dialog.setFileName(std::string(QM_FIXTURES_DIR) + "/objfiles/blink.omf");
    dialog.findChild<QPushButton *>("1050")->click();
    // Accepted means only that the file type was recognised; with no link connected, nothing has
    // been programmed.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Sound: only the file name's extension becomes ".hex". Faulty: the name was cut at the first
// '.' of the whole path, so a dotted folder lost everything after it.
TEST(CDownloadDlg, BrowseProposesTheDocumentAsHexAndTakesTheChoice)
{
    // Everything after the first dot of the last path component is replaced, so main.tar.c gives
    // main.hex. A name without a dot gets the extension appended, backslashes become slashes, and
    // an empty document proposes nothing.
    const struct
    {
        const char *document, *proposed;
    } names[] = {{"/home/ann/.local/proj.v2/main.c", "/home/ann/.local/proj.v2/main.hex"},
                 {"C:\\work\\proj.v2\\blink.c", "C:/work/proj.v2/blink.hex"},
                 {"/src/main.tar.c", "/src/main.hex"},
                 {"/src/Makefile", "/src/Makefile.hex"},
                 {"", ""}};
    for (const auto &n : names)
        EXPECT_EQ(CDownloadDlg::proposedHexName(n.document), n.proposed) << n.document;

    Road r;
    // The services supply both starting points for browsing: the active document gives the
    // proposed name and the stored folder gives the place to open.
    r.program.activeDocument = "/home/ann/.local/proj.v2/main.c";
    r.program.folder = "/home/ann/out";
    CDownloadDlg dialog(r.session, 20, 0);
    qm::test::ScriptedFileDialog files;
    files.choose(platform::FileDialogKind::Open, "/home/ann/in/blink.ihx");
    dialog.findChild<QPushButton *>("1105")->click();
    ASSERT_EQ(files.requests().size(), 1u);
    const auto &request = files.requests().front();
    EXPECT_EQ(request.fileName, "/home/ann/.local/proj.v2/main.hex");
    EXPECT_EQ(request.folder, "/home/ann/out");
    // SDCC's HEX files and upper-case names are listed too.
    EXPECT_NE(request.filter.find("*.ihx"), std::string::npos);
    EXPECT_NE(request.filter.find("*.HEX"), std::string::npos);
    EXPECT_EQ(dialog.fileName(), "/home/ann/in/blink.ihx");
    // The choice also updates the stored folder, so the next browse starts where this file was
    // found.
    EXPECT_EQ(r.program.folder, "/home/ann/in");
}

} // namespace
} // namespace qm::debug::gui
