// The UART terminal in the real frame over the small USB adapter, which exists only behind the
// HID call table: an SDCC program on the simulated target prints a line and answers each byte
// upper-cased.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "sim/fake_hid.h"
#include "sim/fake_hid_devices.h"

#include "adapter/adapter_connection.h"
#include "adapter/gui/terminal_dlg.h"
#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "app/adapter_tool_commands.h"
#include "app/command_hub.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "debug/debug_session.h"
#include "platform/gui/modal_dialog.h"
#include "platform/hid_library.h"
#include "resources/command_ids.h"
#include "tests/support/debug_session_test_access.h"
#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <mutex>

using namespace qm;
namespace cmd = qm::resources::cmd;
namespace h = qm::wire::hid;
using platform::FileDialogKind;

namespace {

constexpr const char *kProgram = QM_FIXTURES_DIR "/sim/uart_echo.ihx";
constexpr const char *kLine = "Quillmark UART echo";

// The small adapter's library, noting the interface settings the host sets; its feature
// reads can be made to fail.
class TerminalHid : public sim::FakeHidLibrary
{
public:
    int32_t setFeatureReport(const uint8_t *data, size_t length) override
    {
        if (length >= 5 && data[0] == h::FeatureInterface) {
            std::lock_guard lock(m_noteMutex);
            m_interface.emplace_back(data, data + 5);
        }
        return FakeHidLibrary::setFeatureReport(data, length);
    }
    int32_t getFeatureReport(uint8_t *data, size_t length) override
    {
        if (failReads)
            return -1;
        return FakeHidLibrary::getFeatureReport(data, length);
    }
    std::vector<std::vector<uint8_t>> interfaceReports()
    {
        std::lock_guard lock(m_noteMutex);
        return m_interface;
    }
    std::atomic<bool> failReads{false};

private:
    std::mutex m_noteMutex;
    std::vector<std::vector<uint8_t>> m_interface;
};

class UartTerminal : public ::testing::Test
{
protected:
    // True: the program's hidapi backend stands between the frame and the simulated adapter.
    virtual bool throughHidapi() const { return false; }

    void SetUp() override
    {
        hid->addAdapter(sim::Personality::SmallBridge, 20, "SIM0001");
        previous = platform::installHidLibrary(throughHidapi() ? sim::throughHidapi(hid) : hid);
        auto section = std::make_unique<app::MemoryProfileSection>();
        section->values = {
            {"Adapter", "3"}, {"Debug I/F", "1"}, {"Adapter Serial Number", "SIM0001"}};
        app = std::make_unique<app::CZedApp>();
        app->setSettingsSection(std::move(section));
        ASSERT_TRUE(app->InitInstance({}));
        frame = app->mainFrame();
        frame->hub()->setRefreshInterval(0);
        ASSERT_TRUE(frame->hub()->execute(cmd::Connect));
        frame->debugSession().DownloadHexFile({}, kProgram, -1);
        ASSERT_TRUE(frame->debugSession().snapshot().downloaded);
        // The bridge is up before the program prints its line.
        ASSERT_TRUE(frame->hub()->execute(cmd::DaisytabTerminal));
        terminal = frame->adapterToolCommands().terminal();
        ASSERT_NE(terminal, nullptr);
        ASSERT_TRUE(terminal->isVisible());
        ASSERT_TRUE(frame->hub()->execute(cmd::Go));
    }
    void TearDown() override
    {
        if (frame && frame->adapterConnection().isConnected()) {
            frame->hub()->execute(cmd::Stop);
            frame->hub()->execute(cmd::Disconnect);
        }
        terminal = nullptr;
        frame = nullptr;
        app.reset();
        platform::installHidLibrary(previous);
    }

    std::string shown() const { return terminal->display()->toPlainText().toStdString(); }
    bool waitShown(const std::string &text, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return shown().find(text) != std::string::npos; }, ms);
    }
    void send(const std::string &text)
    {
        terminal->transferEdit()->setText(QString::fromStdString(text));
        terminal->OnSendData();
    }
    std::vector<uint8_t> sentSince(size_t from)
    {
        const std::vector<uint8_t> all = hid->uartSent();
        return {all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end()};
    }

    std::shared_ptr<TerminalHid> hid = std::make_shared<TerminalHid>();
    std::shared_ptr<platform::HidLibrary> previous;
    test::ScriptedMessageBox boxes;
    test::TempDir dir;
    std::unique_ptr<app::CZedApp> app;
    app::CMainFrame *frame = nullptr;
    adapter::CTerminalDlg *terminal = nullptr;
};

// The bridge roads run twice: on the simulated call table and through the hidapi backend.
class UartTerminalRoad : public UartTerminal, public ::testing::WithParamInterface<bool>
{
protected:
    bool throughHidapi() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Backends, UartTerminalRoad, ::testing::Bool(), [](const auto &info) {
    return std::string(info.param ? "hidapi" : "callTable");
});

TEST_P(UartTerminalRoad, ShowsTheProgramsLineAndItsAnswersInBothForms)
{
    // Opening sets the adapter's interface byte 2 to 0.
    ASSERT_FALSE(hid->interfaceReports().empty());
    EXPECT_EQ(hid->interfaceReports().back()[3], 0);

    ASSERT_TRUE(waitShown(kLine));
    send("abc");
    ASSERT_TRUE(waitShown("ABC"));
    EXPECT_EQ(shown(), std::string(kLine) + "\nABC");
    EXPECT_EQ(terminal->received().text(), std::string(kLine) + "\r\nABC");

    // QM_KEEP_PICTURES names a folder that keeps a picture of the terminal for a look.
    if (const QByteArray folder = qgetenv("QM_KEEP_PICTURES"); !folder.isEmpty())
        terminal->grab().save(QString::fromLocal8Bit(folder) + "/terminal.png");
    terminal->hexButton()->click();
    EXPECT_EQ(shown().substr(0, 12), "51 75 69 6C ");
    EXPECT_NE(shown().find("0D 0A 41 42 43 "), std::string::npos);

    // Hex pieces: each of one or two digits goes out; a bad one sends nothing.
    size_t before = hid->uartSent().size();
    send("0x61, 62;63");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentSince(before).size() >= 3; }, 3000));
    EXPECT_EQ(sentSince(before), (std::vector<uint8_t>{0x61, 0x62, 0x63}));
    before = hid->uartSent().size();
    boxes.expectOk("Invalid hex byte: G1");
    send("41 G1");
    EXPECT_EQ(boxes.pending(), 0u);
    // The next good line is the first thing that goes out.
    send("44");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sentSince(before).empty(); }, 3000));
    EXPECT_EQ(sentSince(before), (std::vector<uint8_t>{0x44}));

    // Closing gives the adapter's interface byte 2 back its 1.
    terminal->close();
    EXPECT_FALSE(terminal->isVisible());
    EXPECT_EQ(hid->interfaceReports().back()[3], 1);
}

TEST_F(UartTerminal, SendsFilesInOrderAndCancelJoinsTheSender)
{
    std::string file(4096, '\0');
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = char('a' + i % 26);
    const std::string path = dir.write("four_k.txt", file).string();
    const std::string empty = dir.write("empty.txt", "").string();
    std::string big(256 * 1024, 'q');
    const std::string bigPath = dir.write("big.txt", big).string();

    bool cancel = false;
    platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
        EXPECT_EQ(name, "CProgressDlg");
        if (cancel) {
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return terminal->fileSender().sent() > 1000; }, 5000));
            d.findChild<QPushButton *>("IDCANCEL")->click();
        } else {
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 20000));
        }
        return d.result();
    });
    test::ScriptedFileDialog files;
    files.choose(FileDialogKind::Open, path)
        .choose(FileDialogKind::Open, empty)
        .choose(FileDialogKind::Open, bigPath);

    size_t before = hid->uartSent().size();
    boxes.expectOk("File transferred successfully");
    terminal->OnSendFile();
    EXPECT_FALSE(terminal->fileSender().running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentSince(before).size() >= file.size(); }, 10000));
    EXPECT_EQ(sentSince(before), std::vector<uint8_t>(file.begin(), file.end()));

    before = hid->uartSent().size();
    boxes.expectOk("File transferred successfully");
    terminal->OnSendFile();
    EXPECT_EQ(terminal->fileSender().sent(), 0u);

    cancel = true;
    terminal->OnSendFile();
    // Nothing of the file can follow: the sender is joined, the ring is empty and the report
    // that was on its way has gone out before the Cancel returned.
    EXPECT_FALSE(terminal->fileSender().running());
    adapter::UartBridge &bridge = frame->adapterConnection().link().uart;
    EXPECT_EQ(bridge.freeCount(), adapter::UartBridge::RingSize - 1);
    const std::vector<uint8_t> cancelled = sentSince(before);
    EXPECT_LT(cancelled.size(), big.size());
    EXPECT_EQ(cancelled, std::vector<uint8_t>(cancelled.size(), 'q'));
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(files.pending(), 0u);
}

// Sound: the display keeps its last DisplayLines lines and takes what arrived within one turn
// of the event loop in one edit, so it does not slow down with each report received, while the
// received text stays whole for the format switch and the saved files. Faulty: each report was
// an edit of its own, laid out and trimmed each time.
TEST_F(UartTerminal, ALongReceiveKeepsTheWholeTextBehindABoundedDisplay)
{
    ASSERT_TRUE(waitShown(kLine));
    terminal->OnClearReceiveData();
    const int lines = adapter::CTerminalDlg::DisplayLines + 5;
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    int edits = 0;
    const QMetaObject::Connection counting = QObject::connect(
        terminal->display()->document(), &QTextDocument::contentsChange, [&edits] { ++edits; });
    for (std::size_t at = 0; at < text.size(); at += 63)
        terminal->OnUartData(QByteArray::fromStdString(text.substr(at, 63)));
    EXPECT_EQ(terminal->received().text(), text);
    EXPECT_EQ(edits, 0);
    QCoreApplication::processEvents();
    QObject::disconnect(counting);
    EXPECT_LE(edits, 2); // the append, and the trim to the display's bound
    EXPECT_EQ(terminal->display()->blockCount(), adapter::CTerminalDlg::DisplayLines);
    EXPECT_EQ(terminal->display()->document()->firstBlock().text().toStdString(), "line 6");
    terminal->hexButton()->click();
    terminal->asciiButton()->click();
    EXPECT_EQ(terminal->display()->document()->firstBlock().text().toStdString(), "line 6");
    EXPECT_EQ(terminal->received().text(), text);
}

TEST_F(UartTerminal, CaptureHoldsExactlyTheReceivedForm)
{
    ASSERT_TRUE(waitShown(kLine));
    const std::string capture = dir.file("capture.txt").string();
    terminal->receiveFileEdit()->setText(QString::fromStdString(capture));
    terminal->captureButton()->click();
    ASSERT_TRUE(terminal->capturing());
    EXPECT_FALSE(terminal->hexButton()->isEnabled());
    EXPECT_EQ(terminal->captureButton()->text(), "Stop Capture and Save File");
    send("xy\r");
    ASSERT_TRUE(waitShown("XY\n"));
    terminal->captureButton()->click();
    EXPECT_FALSE(terminal->capturing());
    EXPECT_EQ(test::readFile(capture), "XY\r");

    // Capturing again asks before it overwrites; No keeps the file.
    boxes.expect(platform::Answer::No,
                 capture + " already exists, are you sure you want to overwrite?");
    terminal->captureButton()->click();
    EXPECT_FALSE(terminal->capturing());
    EXPECT_EQ(boxes.pending(), 0u);
}

TEST_P(UartTerminalRoad, SettingsGoToTheAdapterAndAFailedReadSaysSo)
{
    ASSERT_TRUE(frame->hub()->execute(cmd::Stop));
    int shown = 0;
    platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
        EXPECT_EQ(name, "CDaisytabSettingsDlg");
        ++shown;
        d.findChild<QComboBox *>("1008")->setEditText("9600");
        d.accept();
        return d.result();
    });
    ASSERT_TRUE(frame->hub()->execute(cmd::TerminalSettings));
    EXPECT_EQ(shown, 1);
    adapter::TargetLink &link = frame->adapterConnection().link();
    EXPECT_EQ(adapter::uartSettingsOf(link.uart.defaultConfig).baud, 9600u);
    std::array<uint8_t, 8> onAdapter{};
    ASSERT_EQ(link.daisytab.GetUartConfig(onAdapter.data()), adapter::CDaisytab::Done);
    EXPECT_EQ(adapter::uartSettingsOf(onAdapter).baud, 9600u);

    hid->failReads = true;
    boxes.expectOk("Error getting data from device");
    terminal->OnSettings();
    hid->failReads = false;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(boxes.pending(), 0u);

    ASSERT_TRUE(frame->hub()->execute(cmd::Go));
    boxes.expectOk("Code is running on the device.  Please stop before changing Daisytab "
                   "settings.");
    terminal->OnSettings();
    EXPECT_EQ(boxes.pending(), 0u);
}

TEST_F(UartTerminal, AfterDisconnectSendingSaysNotConnected)
{
    ASSERT_TRUE(frame->hub()->execute(cmd::Stop));
    ASSERT_TRUE(frame->hub()->execute(cmd::Disconnect));
    boxes.expectOk("Not connected.");
    send("abc");
    boxes.expectOk("Daisytab is not connected.  Please connect before changing the settings.");
    terminal->OnSettings();
    EXPECT_EQ(boxes.pending(), 0u);
    // The terminal's own commands stay with it; the Tools entry needs the adapter connected.
    EXPECT_FALSE(frame->hub()->evaluate(cmd::DaisytabTerminal).enabled);
}

} // namespace
