#include "app/main_frame.h"
#include "app/zed_app.h"
#include "toolchain/project_build_config.h"
#include "platform/gui/modal_dialog.h"
#include "platform/gui/save_as_overwrite_dialog.h"
#include "platform/hid_library.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <QFile>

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
        if (m_fails)
            return -1;
        text = m_version;
        return 0;
    }
    int32_t countDevices(uint32_t &count) override
    {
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
        auto previous
            = qm::platform::installHidLibrary(std::make_shared<VersionOnlyHid>(c.version, c.fails));
        qm::test::ScriptedMessageBox boxes;
        if (c.shown)
            boxes.expectOk(c.shown);
        CZedApp app;
        app.setSettingsSection(std::make_unique<MemoryProfileSection>());
        EXPECT_EQ(app.InitInstance({}), c.starts);
        EXPECT_EQ(app.mainFrame() != nullptr, c.starts); // no window when the check fails
        qm::platform::installHidLibrary(previous);
    }
}

struct ClosingFrame : ::testing::Test
{
    void SetUp() override
    {
        auto section = std::make_unique<MemoryProfileSection>();
        settings = section.get();
        app.setSettingsSection(std::move(section));
        ASSERT_TRUE(app.InitInstance({}));
        frame = app.mainFrame();
    }
    void giveProject(const std::string &workspacePath)
    {
        auto config = std::make_unique<qm::toolchain::ProjectBuildConfig>();
        config->workspacePath = workspacePath;
        config->toolChainType = 5;
        frame->setBuildConfig(std::move(config));
        frame->SetProjectModified(true);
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
    EXPECT_EQ(settings->writeOrder.back(), "Zindle debug mode");
}

// Sound: a read-only project whose Save As does not save keeps the frame open.
// Faulty: the close went on after Save As and the project's changes were lost.
TEST_F(ClosingFrame, ReadOnlyProjectKeepsTheFrameOpenUnlessItReallySaves)
{
    const struct
    {
        const char *name;
        int choice;
        bool writableAfter;
    } cases[] = {
        {"Save As that does not save", qm::platform::CSaveAsOverwriteDlg::kSaveAs, false},
        {"Cancel", qm::platform::CSaveAsOverwriteDlg::kCancel, false},
        // Overwrite clears the attribute; the save itself is the workspace manager's.
        {"Overwrite", qm::platform::CSaveAsOverwriteDlg::kOverwrite, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qm::test::TempDir dir;
        const std::string wsp = dir.write("blink.wsp", "[Workspace]\n").string();
        ASSERT_TRUE(qm::platform::SetFileReadOnly(wsp, true));
        giveProject(wsp);
        qm::test::ScriptedMessageBox boxes;
        boxes.expect(Answer::Yes, "You are about to close this project.");
        std::vector<std::string> shown;
        qm::platform::ScopedModalResponder dialog([&](QDialog &, const std::string &name) {
            shown.push_back(name);
            return c.choice;
        });
        EXPECT_FALSE(frame->close());
        EXPECT_EQ(shown, std::vector<std::string>{"SaveAsOverwriteDlg"});
        EXPECT_TRUE(settings->writeOrder.empty());
        EXPECT_EQ(qm::platform::IsFileReadOnly(wsp), !c.writableAfter);
    }
}

TEST(Teardown, StepsRunInOrder)
{
    std::vector<std::string> log;
    CMainFrame::setTeardownLog(&log);
    {
        CZedApp app;
        app.setSettingsSection(std::make_unique<MemoryProfileSection>());
        ASSERT_TRUE(app.InitInstance({}));
    }
    CMainFrame::setTeardownLog(nullptr);
    const std::vector<std::string> expected
        = {"threads",      "peripheral windows", "device windows",           "bars",     "images",
           "link objects", "project record",     "device and debug objects", "terminal", "locks"};
    EXPECT_EQ(log, expected);
}

} // namespace
