/*
 * Runs the whole application in the test process, with its settings held in memory, to check when
 * it starts, when its frame agrees to close and in what order it is taken down. Message boxes and
 * dialogs are answered by scoped scripts, which have to be in place before the call that raises
 * them. The settings section records the order of its writes, and an empty record is the proof
 * that a refused close saved nothing. The start-up and teardown tests also swap the process-wide
 * HID library before the application is created and put the previous one back afterwards.
 */
#include "adapter/adapter_connection.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "adapter/target_link.h"
#include "editor/document_manager.h"
#include "toolchain/build_manager.h"
#include "toolchain/project_build_config.h"
#include "platform/gui/modal_dialog.h"
#include "platform/gui/save_as_overwrite_dialog.h"
#include "platform/hid_library.h"
#include "platform/message_pump.h"
#include "platform/paths.h"
#include "resources/command_ids.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QTimer>
#include <QToolBar>
#include <QtTest/QTest>

#include <atomic>

using namespace qm::app;
using qm::platform::Answer;

namespace {

// A HID library that answers only its version; the rest reports no adapter.
class VersionOnlyHid : public qm::platform::HidLibrary
{
public:
    explicit VersionOnlyHid(std::string v, bool fails = false)
        : m_version(std::move(v))
        , m_fails(fails)
    { }
    int32_t version(std::string &text) override
    {
        // On failure text is left untouched, so the caller has to go by the return value; the
        // start-up message then shows "Unavailable".
        if (m_fails)
            return -1;
        text = m_version;
        return 0;
    }
    int32_t countDevices(uint32_t &count) override
    {
        // A successful answer of zero devices, unlike the calls below that fail with -1: the
        // application finds no adapter rather than an error.
        count = 0;
        return 0;
    }
    int32_t openBySerial(const std::string &) override { return -1; }
    int32_t setTimeout(uint32_t) override { return 0; }
    int32_t openSerial(std::string &) override { return -1; }
    int32_t serialAt(uint32_t, std::string &) override { return -1; }
    int32_t openSelected() override { return -1; }
    int32_t close() override { return 0; }
    int32_t write(const uint8_t *, size_t) override { return -1; }
    int32_t check() override { return 0; }
    int32_t setFeatureByte(uint8_t, uint8_t) override { return -1; }
    int32_t getFeatureByte(uint8_t, uint8_t &) override { return -1; }
    int32_t productId(uint16_t &) override { return -1; }
    int32_t productIdAt(uint32_t, uint16_t &) override { return -1; }
    int32_t readInputReports(uint8_t *, size_t, size_t &received, uint32_t) override
    {
        received = 0;
        return -1;
    }
    int32_t setFeatureReport(const uint8_t *, size_t) override { return -1; }
    int32_t getFeatureReport(uint8_t *, size_t) override { return -1; }
    int32_t readThreadClosing() override { return 0; }
    int32_t setInterruptReport(const uint8_t *, size_t) override { return -1; }

private:
    std::string m_version;
    bool m_fails;
};

TEST(StartUp, OnlyAcceptedHidLibraryVersionsStart)
{
    const struct
    {
        const char *version;
        bool fails;
        bool starts;
        const char *shown;
    } cases[] = {
        {"1.9.2.0", false, true, nullptr},
        {"1.9.1.0", false, true, nullptr},
        {"1.9.2.1", false, false, "Current Version: \t1.9.2.1\nRequired Version: \t1.9.1.0"},
        {"1.9.1.0 ", false, false, "Current Version: \t1.9.1.0 \n"},
        {"1.9.2.0", true, false, "Current Version: \tUnavailable\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        // Installed before the application exists, because InitInstance checks the version.
        auto previous
            = qm::platform::installHidLibrary(std::make_shared<VersionOnlyHid>(c.version, c.fails));
        qm::test::ScriptedMessageBox boxes;
        if (c.shown)
            boxes.expectOk(c.shown);
        CZedApp app;
        app.setSettingsSection(std::make_unique<MemoryProfileSection>());
        EXPECT_EQ(app.InitInstance({}), c.starts);
        EXPECT_EQ(app.mainFrame() != nullptr, c.starts); // no window when the check fails
        // The checks above are EXPECT, not ASSERT, so a failing case still gets here and the next
        // one starts from the previous library.
        qm::platform::installHidLibrary(previous);
    }
}

struct ClosingFrame : ::testing::Test
{
    void SetUp() override
    {
        auto section = std::make_unique<MemoryProfileSection>();
        // The pointer is taken before the section moves into the application, which owns it from
        // then on. The tests read the written values through it, so it must not be used after app
        // is gone.
        settings = section.get();
        app.setSettingsSection(std::move(section));
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.mainFrame();
    }
    // Gives the frame a changed project without loading one. The path decides the close's
    // question: the placeholder name, in either case, brings the one about the session, a real
    // workspace file the one about closing the project.
    void giveProject(const std::string &workspacePath)
    {
        auto config = std::make_unique<qm::toolchain::ProjectBuildConfig>();
        config->workspacePath = workspacePath;
        config->toolChainType = 5;
        // Taken from the frame's own settings, so that record and settings name the same adapter.
        config->adapterKind = std::uint8_t(frame->settings().adapterKind);
        frame->buildManager().setRecord(std::move(config));
        frame->documents().setProjectModified(true);
    }
    CZedApp app;
    MemoryProfileSection *settings = nullptr;
    CMainFrame *frame = nullptr;
};

TEST_F(ClosingFrame, CancelInThePromptWritesNothing)
{
    giveProject("New_Project");
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(Answer::Cancel, "Do you want to save the current session?");
    EXPECT_FALSE(frame->close());
    // Cancel has to take effect before the first setting is written, not partway through.
    EXPECT_TRUE(settings->writeOrder.empty());
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(ClosingFrame, UnnamedProjectAnsweredNoClosesAndWritesTheSettings)
{
    giveProject("new_project");
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(Answer::No, "save the current session");
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(settings->values["Vendor"], "5"); // from the project record
    // The last key written; finding it at the end shows that the writing ran through.
    EXPECT_EQ(settings->writeOrder.back(), "Zindle debug mode");
}

// Sound: a read-only project whose Save As does not save keeps the frame open.
// Faulty: the close went on after Save As and the project's changes were lost.
TEST_F(ClosingFrame, ReadOnlyProjectKeepsTheFrameOpenUnlessItReallySaves)
{
    // Both choices must leave the frame open and the file read-only. The same frame serves each
    // case, which works because a refused close leaves it usable; the overwrite that really closes
    // it therefore comes last.
    const struct
    {
        const char *name;
        int choice;
        bool writableAfter;
    } cases[] = {
        {"Save As that does not save", qm::platform::CSaveAsOverwriteDlg::kSaveAs, false},
        {"Cancel", qm::platform::CSaveAsOverwriteDlg::kCancel, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qm::test::TempDir dir;
        const std::string wsp = dir.write("blink.wsp", "[Workspace]\n").string();
        ASSERT_TRUE(qm::platform::SetFileReadOnly(wsp, true));
        giveProject(wsp);
        qm::test::ScriptedMessageBox boxes;
        // Yes asks for the project to be saved, and the read-only file then brings up the
        // overwrite dialog.
        boxes.expect(Answer::Yes, "You are about to close this project.");
        std::vector<std::string> shown;
        qm::platform::ScopedModalResponder dialog([&](QDialog &, const std::string &name) {
            shown.push_back(name);
            return c.choice;
        });
        EXPECT_FALSE(frame->close());
        // Exactly one dialog: a refused save must not ask a second time.
        EXPECT_EQ(shown, std::vector<std::string>{"SaveAsOverwriteDlg"});
        EXPECT_TRUE(settings->writeOrder.empty());
        EXPECT_EQ(qm::platform::IsFileReadOnly(wsp), !c.writableAfter);
    }

    // Overwrite clears the attribute and saves the workspace; then the frame closes.
    qm::test::TempDir dir;
    const std::string wsp = dir.write("blink.wsp", "[Workspace]\n").string();
    ASSERT_TRUE(qm::platform::SetFileReadOnly(wsp, true));
    giveProject(wsp);
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(Answer::Yes, "You are about to close this project.");
    qm::platform::ScopedModalResponder dialog([&](QDialog &, const std::string &) {
        return qm::platform::CSaveAsOverwriteDlg::kOverwrite;
    });
    EXPECT_TRUE(frame->close());
    EXPECT_FALSE(qm::platform::IsFileReadOnly(wsp));
    // rfind with position 0 tests for a prefix. The file began as "[Workspace]\n", so the new
    // first line shows that it was really rewritten and not just made writable.
    EXPECT_EQ(qm::test::readFile(wsp).rfind("[WorkState_v1_1]\r\n", 0), 0u);
}

// Sound: while a wait pumps messages, New Project, Close All, the window's close and Exit are
// refused, and the close is asked again once the wait has ended. Faulty: a close during a
// firmware update wrote the settings and closed the USB link under it.
TEST_F(ClosingFrame, TearingDownCommandsAndTheCloseAreRefusedDuringAWait)
{
    namespace cmd = qm::resources::cmd;
    CommandHub *hub = frame->hub();
    int newProjects = 0, closeAlls = 0;
    // Counters replace the real handlers, so a command that slipped through would be counted
    // instead of tearing down the frame.
    hub->setHandler(cmd::NewProject, [&] { ++newProjects; });
    hub->setHandler(cmd::CloseAll, [&] { ++closeAlls; });
    qm::test::TempDir dir;
    const std::string source = dir.write("blink.c", "void main(void) {}\n").string();
    ASSERT_TRUE(frame->documents().openSourceFile(source));
    // Both commands are enabled before the wait, so a refusal during it is due to the wait and not
    // to a missing document.
    ASSERT_TRUE(hub->evaluate(cmd::NewProject).enabled);
    ASSERT_TRUE(hub->evaluate(cmd::CloseAll).enabled);

    // Each flag starts at the opposite of what is expected, so one that was not set cannot pass.
    struct
    {
        bool ran = false, busy = false, stateBusy = false, closed = true, visibleAfterExit = false;
        bool saveProject = true, saveProjectAs = true;
    } during;
    // A zero timer fires when events are next processed, which here is inside WaitTicks. That
    // places these calls in the middle of the wait.
    QTimer::singleShot(0, frame, [&] {
        during.ran = true;
        // The save's reload would rebuild the record that the waiting operation uses.
        during.saveProject = hub->evaluate(cmd::SaveProject).enabled;
        during.saveProjectAs = hub->evaluate(cmd::SaveProjectAs).enabled;
        during.busy = frame->isBusy();
        during.stateBusy = frame->frameState().busy;
        hub->execute(cmd::NewProject);
        hub->execute(cmd::CloseAll);
        during.closed = frame->close();
        hub->execute(cmd::Exit);
        during.visibleAfterExit = frame->isVisible();
    });
    frame->WaitTicks(50);
    // If the wait had not pumped messages, the checks below would say nothing about it.
    ASSERT_TRUE(during.ran);
    EXPECT_TRUE(during.busy);
    EXPECT_TRUE(during.stateBusy);
    EXPECT_EQ(newProjects, 0);
    EXPECT_EQ(closeAlls, 0);
    EXPECT_FALSE(during.saveProject);
    EXPECT_FALSE(during.saveProjectAs);
    EXPECT_FALSE(during.closed);
    EXPECT_TRUE(during.visibleAfterExit);
    EXPECT_TRUE(settings->writeOrder.empty());
    EXPECT_NE(frame->statusPane(0)->text().indexOf("closes when"), -1);

    // Once the wait has ended the close is asked again, with its usual question.
    EXPECT_FALSE(frame->isBusy());
    // The repeated close comes through the event loop, so the answer is scripted before events are
    // processed again. One answer is enough although both close() and Exit were refused.
    qm::test::ScriptedMessageBox boxes;
    boxes.expect(Answer::No, "save the current session");
    EXPECT_TRUE(QTest::qWaitFor([this] { return !frame->isVisible(); }, 2000));
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_FALSE(settings->writeOrder.empty());
}

// A HID library whose adapter is attached but silent: reads fail at once and are counted.
class SilentReadsHid : public VersionOnlyHid
{
public:
    // Reports an accepted version, since the application has to start before its read thread can.
    SilentReadsHid()
        : VersionOnlyHid("1.9.1.0")
    { }
    int32_t readInputReports(uint8_t *, size_t, size_t &received, uint32_t) override
    {
        received = 0;
        ++reads;
        return -1;
    }
    // Atomic because the adapter's read thread counts while the test's thread looks.
    std::atomic<int> reads{0};
};

// Sound: the adapter's read thread has ended before any window, bar or tool bar of the frame
// goes, so no adapter thread can reach a destroyed object. Faulty: the teardown test compared
// logged step names instead of what the objects did.
TEST(Teardown, AdapterThreadsEndBeforeTheWindowsGo)
{
    // The test keeps its own share of the library, so the counter can still be read after the
    // application is gone.
    auto hid = std::make_shared<SilentReadsHid>();
    auto previous = qm::platform::installHidLibrary(hid);
    // Declared outside the block because the destroyed handlers write to them while app is being
    // destroyed at its end.
    int windowsGone = 0, readsWhenFirstWindowWent = -1;
    {
        CZedApp app;
        app.setSettingsSection(std::make_unique<MemoryProfileSection>());
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame *frame = app.mainFrame();
        frame->adapterConnection().link().StartHidReadThread();
        // Makes sure that the thread is really reading before the teardown begins; otherwise two
        // equal counts would prove nothing.
        ASSERT_TRUE(qm::platform::WaitUntil([&] { return hid->reads > 0; }, 2000));
        QList<QWidget *> windows;
        for (QDockWidget *dock : frame->findChildren<QDockWidget *>())
            windows.push_back(dock);
        for (QToolBar *bar : frame->toolBars())
            windows.push_back(bar);
        windows.push_back(frame->mdiArea());
        for (QWidget *w : windows) {
            QObject::connect(w, &QObject::destroyed, [&] {
                // The first window to go records the reads made so far; later ones just add to the
                // count.
                if (windowsGone++ == 0)
                    readsWhenFirstWindowWent = hid->reads;
            });
        }
        ASSERT_GT(windows.size(), 20);
    }
    const int readsAtEnd = hid->reads;
    qm::platform::installHidLibrary(previous);
    EXPECT_GT(windowsGone, 20);
    // A read thread that outlived the first window would have gone on counting: 500 reads then and
    // 620 at the end would fail, 500 and 500 pass.
    EXPECT_EQ(readsWhenFirstWindowWent, readsAtEnd);
}

} // namespace
