/*
 * Runs the firmware erase dialog against a simulated serial adapter and checks the messages, the
 * pages erased and the state of the port afterwards. A click on Run does the whole erase before it
 * returns, so the expected message boxes are scripted first and the results checked after the
 * click. The simulated adapter maps COM1 to its pty and passes DTR requests on, since a pty
 * carries none. Settings live in a temporary folder that the stores of one test share. The last
 * tests start the application object itself and answer its dialogs through a responder.
 */
#include "resetutil_test_support.h"

#include "resetutil/tollrig_app.h"
#include "resetutil/tollrig_dlg.h"

#include "platform/gui/modal_dialog.h"
#include "platform/profile_store.h"
#include "platform/serial_port.h"
#include "tests/support/line_settings.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace qm;
using resetutil::CTollrigDlg;
using resetutil::test::SimulatedAdapter;

namespace {

constexpr const char *SuccessText = "Serial Adapter/Kelt firmware erase successful.";
constexpr const char *FailureText = "Kelt firmware erase failed!";

// The sector bytes the runs start from, so an erased page (0xFF) stands out.
void fillSectors(SimulatedAdapter &adapter)
{
    adapter.server.with([](sim::AdapterSim &a) {
        for (int n = 0; n < sim::AdapterSim::kBootSectors; ++n)
            a.sector(n).fill(0x00);
    });
}

// The pages Run left blank, in order.
std::vector<int> blankSectors(SimulatedAdapter &adapter)
{
    // A page counts as blank when its first and last bytes are 0xFF; fillSectors has set the pages
    // to 0x00 before, so the two states cannot be confused.
    return adapter.server.with([](sim::AdapterSim &a) {
        std::vector<int> blank;
        for (int n = 0; n < sim::AdapterSim::kBootSectors; ++n) {
            const auto &s = a.sector(n);
            if (s.front() == 0xFF && s.back() == 0xFF)
                blank.push_back(n);
        }
        return blank;
    });
}

// Both ends are included: range(2, 8) gives the seven pages 2 to 8. A first above last gives an
// empty list.
std::vector<int> range(int first, int last)
{
    std::vector<int> out;
    for (int n = first; n <= last; ++n)
        out.push_back(n);
    return out;
}

class Tollrig : public ::testing::Test
{
protected:
    // Each call makes a new store on the same folder, so a later store sees what an earlier one
    // has saved, as after a restart.
    std::unique_ptr<platform::ProfileStore> profileStore()
    {
        return std::make_unique<platform::ProfileStore>(config.path(),
                                                        resetutil::kProfileRootKey);
    }

    // The test framework builds a new fixture for each test, so settings carry over within a test
    // but not to the next.
    test::TempDir config;
};

TEST_F(Tollrig, RunErasesTheFirmwarePagesOrSaysItFailed)
{
    struct Case
    {
        const char *name;
        // Null for a healthy adapter; otherwise sets the one fault of the case before the run
        // starts.
        void (*fault)(sim::Faults &);
        bool missingPort;
        std::vector<std::string> texts;
        std::vector<int> blank;
    };
    // Pages are erased in ascending order from 2 to 19, and 0 and 1 stay as they were. When page 9
    // is refused the run stops there, which leaves 2 to 8 blank. Without a single correct autobaud
    // answer no page is touched.
    const Case cases[] = {
        {"a good adapter", nullptr, false, {SuccessText}, range(2, 19)},
        {"another autobaud answer", [](sim::Faults &f) { f.autobaudAnswer = 0x41; }, false,
         {FailureText}, {}},
        {"two autobaud answers", [](sim::Faults &f) { f.autobaudTwice = true; }, false,
         {FailureText}, {}},
        {"no autobaud answer", [](sim::Faults &f) { f.silent = true; }, false, {FailureText}, {}},
        {"page 9 refused", [](sim::Faults &f) { f.setSectorFailsAt = 9; }, false,
         {FailureText}, range(2, 8)},
        {"COM1 missing", nullptr, true,
         {"Error opening COM1.\r\nInvalid Port selected.", FailureText}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedAdapter adapter;
        fillSectors(adapter);
        if (c.fault)
            adapter.server.with([&](sim::AdapterSim &a) { c.fault(a.faults); });
        // An optional, so that "nothing replaced" is told apart from an earlier mapping that
        // happened to be empty.
        std::optional<platform::ComPortMapping> previous;
        if (c.missingPort)
            previous = platform::setComPortMapping([](int) { return "/nonexistent/ttyQM9"; });
        // Read through the pty's own path rather than COM1, so it works in the missing-port case
        // too.
        const termios before = test::lineSettingsOf(adapter.path());

        auto profile = profileStore();
        CTollrigDlg dialog(*profile);
        // A port that did not open is tried afresh by the next run.
        const int runs = c.missingPort ? 2 : 1;
        // The texts are queued in the order the runs show them. With COM1 missing that is four
        // boxes: open error, failure, then both again for the second run.
        test::ScriptedMessageBox boxes;
        std::vector<std::string> texts;
        for (int run = 0; run < runs; ++run) {
            for (const std::string &text : c.texts) {
                boxes.expectOk(text);
                texts.push_back(text);
            }
        }
        for (int run = 0; run < runs; ++run)
            dialog.runButton()->click();

        EXPECT_EQ(boxes.texts(), texts);
        EXPECT_EQ(blankSectors(adapter), c.blank);
        if (c.blank.empty()) {
            // Blank pages alone would not show a page command that was sent but had no effect, so
            // the simulator's count of them must be zero as well.
            EXPECT_EQ(adapter.server.with([](sim::AdapterSim &a) {
                return a.stats().byCode[resetutil::kSelectPageCode];
            }), 0) << "no page command without the bootloader's answer";
        }
        EXPECT_FALSE(dialog.port().IsOpen());
        // The device must be free even when the run failed halfway, or the next program to open
        // the port would be turned away.
        EXPECT_TRUE(resetutil::test::portIsFree(adapter.path()));
        EXPECT_TRUE(test::sameLineSettings(test::lineSettingsOf(adapter.path()),
                                                  before));
        // The missing-port mapping was laid over the adapter's, so it comes off before the
        // adapter's destructor restores the one below.
        if (previous)
            platform::setComPortMapping(*previous);
    }
}

// Sound: each run resets the adapter through DTR (low, then high) before its autobaud byte;
// faulty: only the first run did, or the pulse came after the byte.
TEST_F(Tollrig, EveryRunPulsesDtrBeforeItsAutobaudByte)
{
    SimulatedAdapter adapter;
    auto profile = profileStore();
    CTollrigDlg dialog(*profile);
    test::ScriptedMessageBox boxes;
    boxes.expectOk(SuccessText).expectOk(SuccessText);
    std::vector<size_t> answeredAfterRun;
    for (int run = 0; run < 2; ++run) {
        dialog.runButton()->click();
        // The running total of bytes the adapter has sent marks where each run ended; the pulses
        // below are placed against these marks.
        answeredAfterRun.push_back(adapter.server.bytesSent());
    }
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{SuccessText, SuccessText}));

    // The DTR requests in order; a set must follow a clear with no answer in between, and come
    // before the run's first answer (the autobaud 'Z').
    std::vector<size_t> setsAt;
    std::optional<size_t> clearedAt;
    // Pairs each set with the clear before it. Equal answer counts mean the adapter sent nothing
    // between the two, and the reset afterwards makes a second set without its own clear fail.
    for (const auto &e : adapter.events) {
        if (e.line != platform::ModemLine::Dtr)
            continue;
        if (!e.high) {
            clearedAt = e.answeredBefore;
            continue;
        }
        ASSERT_TRUE(clearedAt.has_value()) << "DTR set without a clear before it";
        EXPECT_EQ(*clearedAt, e.answeredBefore);
        setsAt.push_back(e.answeredBefore);
        clearedAt.reset();
    }
    // Exactly two pulses: the first with 0 bytes answered, the second when the total still equals
    // the first run's end, so before the second run got any answer.
    EXPECT_EQ(setsAt, (std::vector<size_t>{0, answeredAfterRun[0]}));
    EXPECT_GT(answeredAfterRun[1], answeredAfterRun[0]);
}

TEST_F(Tollrig, ThePortIsRememberedAndMappedInTheProfile)
{
    {
        SCOPED_TRACE("first start");
        auto profile = profileStore();
        CTollrigDlg dialog(*profile);
        EXPECT_EQ(dialog.comPortNumber(), 1);
        EXPECT_EQ(dialog.portList()->currentText(), "COM1");
        // The -1 is the fallback for a missing entry, so a 1 here shows that the dialog has
        // already stored its default port.
        EXPECT_EQ(profile->GetProfileInt("Settings", "Com Port", -1), 1);
        EXPECT_EQ(dialog.statusEdit()->toPlainText(), "Ensure proper COM port is selected.");
        EXPECT_FALSE(dialog.statusEdit()->parentWidget()->isVisibleTo(&dialog));

        // Index 2 is COM3, as the list starts at COM1. Emitting the signal does not move the list
        // by itself, so the text check shows that the dialog's handler did.
        dialog.portList()->activated(2);
        EXPECT_EQ(dialog.comPortNumber(), 3);
        EXPECT_EQ(dialog.portList()->currentText(), "COM3");
        // Typed text is not a choice.
        dialog.portList()->setEditText("COM2");
        EXPECT_EQ(dialog.comPortNumber(), 3);
    }
    {
        SCOPED_TRACE("the choice is kept");
        auto profile = profileStore();
        EXPECT_EQ(profile->GetProfileInt("Settings", "Com Port", -1), 3);
        // An out-of-range value is put in before the dialog is built, because the stored port is
        // checked in the constructor; the message box therefore has to be scripted before that
        // line too.
        profile->WriteProfileInt("Settings", "Com Port", 7);
        test::ScriptedMessageBox boxes;
        boxes.expectOk("Illegal COM port 7 selected!");
        CTollrigDlg dialog(*profile);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Illegal COM port 7 selected!"});
        EXPECT_EQ(dialog.comPortNumber(), 0);
        EXPECT_EQ(dialog.portList()->currentText(), "");
        // No valid port: Run tries COM0, which never opens.
        boxes.expectOk("Error opening COM0.\r\nInvalid Port selected.").expectOk(FailureText);
        dialog.runButton()->click();
        // One box from the constructor and two from the run; none of the scripted ones may be left
        // over.
        EXPECT_EQ(boxes.texts().size(), 3u);
        EXPECT_EQ(boxes.pending(), 0u);
    }
    {
        SCOPED_TRACE("the mapping section sends COM1 to the pty");
        sim::PtyServer server;
        ASSERT_TRUE(server.start().ok());
        // Has to be written before the store below is made, so that the store finds it. Blanks in
        // section and key names are stored as %20: "Com Port" is Com%20Port in the file.
        config.write("Quillmark/Tollrig.ini",
                     "[Settings]\nCom%20Port=1\n[COM%20Ports]\nCOM1=" + server.slavePath() + "\n");
        std::shared_ptr<platform::ProfileStore> profile = profileStore();
        // No SimulatedAdapter here, as that would map COM1 itself; this way a successful run
        // proves that the profile's entry led to the pty.
        const platform::ComPortMapping previous
            = platform::setComPortMapping(platform::profileComPortMapping(profile));
        CTollrigDlg dialog(*profile);
        test::ScriptedMessageBox boxes;
        boxes.expectOk(SuccessText);
        dialog.runButton()->click();
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{SuccessText});
        platform::setComPortMapping(previous);
    }
}

// Sound: while a run waits, a posted Run, Done, Esc and the window's close do nothing, the run
// ends with its own message, and Done works again afterwards; faulty: a second run re-entered
// the erase and closed the port under the first, or the dialog closed (and was destroyed)
// inside the run.
TEST_F(Tollrig, NothingEntersOrEndsARunWhileItWaits)
{
    SimulatedAdapter adapter;
    fillSectors(adapter);
    // Slows the adapter's answers so that the run is still going when the timer fires at 300 ms.
    adapter.server.with([](sim::AdapterSim &a) { a.faults.lateMs = 50; });
    auto profile = profileStore();
    CTollrigDlg dialog(*profile);
    dialog.show();
    test::ScriptedMessageBox boxes;
    boxes.expectOk(SuccessText);

    bool interfered = false;
    // Fires inside the click below, because the run handles events while it waits. The click
    // returns only after the run, so the locals captured by reference are still there.
    QTimer::singleShot(300, &dialog, [&] {
        interfered = true;
        EXPECT_TRUE(dialog.isRunning());
        EXPECT_FALSE(dialog.runButton()->isEnabled());
        EXPECT_FALSE(dialog.doneButton()->isEnabled());
        EXPECT_FALSE(dialog.portList()->isEnabled());
        // Posted straight to the slot, so the disabled button does not hold it back; the dialog
        // itself has to turn it away. The direct close and reject calls test the same for leaving
        // the dialog.
        QMetaObject::invokeMethod(&dialog, &CTollrigDlg::OnRun, Qt::QueuedConnection);
        dialog.runButton()->click();
        dialog.doneButton()->click();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        dialog.reject();
    });
    dialog.runButton()->click();

    EXPECT_TRUE(interfered) << "the run ended before anything could interfere";
    // A second run would have asked for another box, and a broken one would have shown the failure
    // text.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{SuccessText});
    EXPECT_EQ(blankSectors(adapter), range(2, 19));
    // Still visible means that Esc, close and reject were all refused during the run.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isRunning());
    EXPECT_TRUE(dialog.runButton()->isEnabled());
    QCoreApplication::processEvents(); // anything still posted from the run does nothing now

    dialog.doneButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    // Accepted shows that Done ended the dialog, not a reject left over from the run.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Saves the grab where QM_SCREENSHOT_DIR points, to look at.
void grab(QWidget &widget, const std::string &name)
{
    // With the variable unset the folder is empty and no picture is taken. The folder has to
    // exist, as saving does not create it, and a failed save goes unnoticed.
    const QByteArray folder = qgetenv("QM_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(QString::fromLocal8Bit(folder) + "/" + QString::fromStdString(name)
                           + ".png");
}

// The application runs the dialog modally, and its context menu opens the About box.
TEST_F(Tollrig, TheApplicationRunsTheDialogWhoseMenuOffersAbout)
{
    std::vector<std::string> shown;
    QString aboutText;
    // Called twice, one call inside the other: triggering the About action opens the second dialog
    // while the first is still being answered. Hence the order CTollrigDlg, CAboutDlg in shown.
    platform::ScopedModalResponder responder([&](QDialog &dialog, const std::string &name) {
        shown.push_back(name);
        grab(dialog, name);
        if (name == "CTollrigDlg") {
            // The cast is unchecked and relies on the name compared just above.
            auto &tollrig = static_cast<CTollrigDlg &>(dialog);
            EXPECT_EQ(tollrig.windowTitle(), "Serial Adapter/Kelt Firmware Reset Utility");
            EXPECT_EQ(tollrig.contextMenuPolicy(), Qt::ActionsContextMenu);
            EXPECT_TRUE(tollrig.actions().contains(tollrig.aboutAction()));
            EXPECT_EQ(tollrig.aboutAction()->text(), "&About Vantrig...");
            EXPECT_TRUE(tollrig.runButton()->isDefault());
            tollrig.aboutAction()->trigger();
        } else if (auto *text = dialog.findChild<QLabel *>("AboutText")) {
            aboutText = text->text();
        }
        return int(QDialog::Accepted);
    });
    resetutil::CTollrigApp app(profileStore());
    // Returns only after the dialog has closed, and gives false although the dialog was accepted.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(shown, (std::vector<std::string>{"CTollrigDlg", "CAboutDlg"}));
    EXPECT_TRUE(aboutText.contains("Tollrig"));
    EXPECT_TRUE(aboutText.contains("Version"));
}

// Sound: a chosen port that cannot be kept is said once when the dialog closes, with the file
// and the reason. Faulty: Tollrig closed with exit 0 and the port was lost without a word.
TEST_F(Tollrig, APortThatCannotBeKeptIsSaidOnClosing)
{
    // The settings file belongs in a folder of this name, so a plain file there makes the save
    // fail with "Not a directory".
    config.write("Quillmark", "a file where the settings folder should be");
    std::shared_ptr<platform::ProfileStore> profile = profileStore();
    platform::ScopedModalResponder responder([&](QDialog &dialog, const std::string &) {
        // Picking a port gives the store something to save; without a change a failed save might
        // have nothing to lose.
        static_cast<CTollrigDlg &>(dialog).SelectComPort(3);
        return int(QDialog::Accepted);
    });
    test::ScriptedMessageBox boxes;
    boxes.expectOk("The settings could not be saved: " + profile->filePath().string()
                   + ": Not a directory");
    resetutil::CTollrigApp app(profile);
    app.InitInstance();
    // Both checks are needed for "once": nothing pending means the message came, and one request
    // means it was not repeated.
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(boxes.requests().size(), 1u);
}

} // namespace
