// The chip's SFR windows in the refresh after a halt and the write-back before a run, over a
// recording target: which pages are read, what the windows show, what goes back.

#include "tests/views/grab_support.h"

#include "debug/debug_window_pass.h"
#include "views/device_windows.h"
#include "views/gen_reg_edit.h"
#include "views/periph_wnd.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QtTest/QTest>

#include <map>

namespace qm::views {
namespace {

namespace st = adapter::status;

// The first chip of the tables (its core window shows the PC) with three registers of our own:
// two on page 2 in two windows, one unpaged, and one on page 5 in a window left hidden.
class PeriphPass : public ::testing::Test
{
protected:
    // Snapshots from `images` through the pass's once-a-halt cache; writes recorded.
    class Target : public PeripheralPassTarget
    {
    public:
        explicit Target(PeriphPass &test) : t(test) { }
        std::uint32_t pc() const override { return 0x0ABCu; }
        Status readPage(std::uint16_t page, const PageImage *&image) override
        {
            const std::int32_t r = t.pass.readPageOnce(page, [&] {
                ++t.reads[page];
                return page == t.failPage ? st::CommandFailed : st::Ok;
            });
            if (r >= 0)
                image = &t.images[page];
            return r;
        }
        Status writeFields(std::span<debug::RegisterFieldWrite> items) override
        {
            for (debug::RegisterFieldWrite &item : items) {
                t.written.push_back(item);
                if (t.writeStatus >= 0)
                    item.edited = false;
            }
            return t.writeStatus;
        }

    private:
        PeriphPass &t;
    };

    void SetUp() override
    {
        ASSERT_TRUE(windows.select(0, 3));
        ASSERT_GE(windows.count(), 3);
        core = windows.window(0);
        other = windows.window(1);
        hidden = windows.window(2);
        ASSERT_EQ(windows.programCounterWindow(), core);
        coreLine = add(core, {.addresses = {0x9A}, .page = 2, .label = "ta     = "});
        otherLine = add(other, {.addresses = {0x9B}, .page = 2, .label = "tb     = "});
        unpagedLine = add(other, {.addresses = {0x9C}, .label = "tc     = "});
        add(hidden, {.addresses = {0x9D}, .page = 5, .label = "td     = "});
        for (PeriphWnd *w : {core, other}) {
            w->setFloating(true);
            w->resize(260, 400);
            w->show();
        }
        images[2][0x1A] = 0x12;
        images[2][0x1B] = 0x34;
        images[256][0x1C] = 0x56;

        PeripheralSlots passSlots
            = peripheralSlots([this] { return &windows; }, std::make_shared<Target>(*this));
        pass.setRefreshOrder({passSlots.refresh});
        pass.setWriteBackOrder({passSlots.writeBack});
    }

    // Adds the register and lays the window out again; its line.
    int add(PeriphWnd *w, const RegisterDescriptor &d)
    {
        const int line = int(w->GetItemList().size());
        w->AddRegisterItem(d);
        w->CollectSfrPages();
        w->RecalcLayout();
        return line;
    }
    static std::string line(PeriphWnd *w, int n) { return test::lineOf(w->edit()->buffer(), n); }
    void type(PeriphWnd *w, int n, const char *text)
    {
        MaskBuffer &m = w->edit()->buffer();
        m.setCaret(m.lineStart(n) + 9);
        QTest::keyClicks(w->edit(), text);
    }

    QMainWindow frame;
    DeviceWindows windows{frame};
    PeriphWnd *core = nullptr, *other = nullptr, *hidden = nullptr;
    int coreLine = 0, otherLine = 0, unpagedLine = 0;
    std::map<int, PeripheralPassTarget::PageImage> images;
    std::map<int, int> reads;
    int failPage = -1;
    std::vector<debug::RegisterFieldWrite> written;
    std::int32_t writeStatus = 0;
    debug::DebugWindowPass pass;
};

// Sound: two windows on one page cost one snapshot, a hidden window none, and each shows its
// registers from it with the PC in the core window. Faulty: a snapshot per window, or the
// hidden window's page read as well.
TEST_F(PeriphPass, AHaltReadsEachPageOnceForTheVisibleWindows)
{
    core->SetReadOnly(true);
    ASSERT_EQ(pass.RefreshAllDebugWindows(), 0);
    EXPECT_EQ(reads, (std::map<int, int>{{2, 1}, {256, 1}}));
    EXPECT_FALSE(core->isReadOnly());
    EXPECT_FALSE(other->isReadOnly());
    EXPECT_TRUE(hidden->isReadOnly());
    EXPECT_EQ(line(core, 0), "PC     = 0ABC");
    EXPECT_EQ(line(core, coreLine), "TA     = 12");
    EXPECT_EQ(line(other, otherLine), "TB     = 34");
    EXPECT_EQ(line(other, unpagedLine), "TC     = 56");

    // The next halt reads afresh.
    images[2][0x1B] = 0x35;
    ASSERT_EQ(pass.RefreshAllDebugWindows(), 0);
    EXPECT_EQ(reads[2], 2);
    EXPECT_EQ(line(other, otherLine), "TB     = 35");
}

// Sound: a failed snapshot ends the pass with its status and later windows keep what they
// showed. Faulty: the failure swallowed, or stale bytes shown as the new state.
TEST_F(PeriphPass, AFailedSnapshotEndsThePass)
{
    ASSERT_EQ(pass.RefreshAllDebugWindows(), 0);
    failPage = 2;
    images[256][0x1C] = 0x57;
    EXPECT_EQ(pass.RefreshAllDebugWindows(), st::CommandFailed);
    EXPECT_EQ(line(other, unpagedLine), "TC     = 56");
}

// Sound: before a run every window turns read-only and the typed registers reach the target,
// a closed window's too, once; a failed write keeps the edit for the next try. Faulty: an
// edit lost with its window, or sent again at every run.
TEST_F(PeriphPass, EditedRegistersGoBeforeTheRun)
{
    ASSERT_EQ(pass.RefreshAllDebugWindows(), 0);
    type(other, otherLine, "ab");
    type(core, 0, "1234");
    ASSERT_TRUE(other->IsModified());
    other->hide();

    writeStatus = st::CommandFailed;
    EXPECT_EQ(pass.WriteBackDebugWindows(), st::CommandFailed);
    EXPECT_TRUE(core->IsModified());
    EXPECT_TRUE(core->isReadOnly());

    writeStatus = 0;
    written.clear();
    ASSERT_EQ(pass.WriteBackDebugWindows(), 0);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(written[0].programCounter);
    EXPECT_EQ(written[0].kind, 1);
    EXPECT_EQ(written[0].value, 0x1234u);
    EXPECT_FALSE(written[1].programCounter);
    EXPECT_EQ(written[1].addresses[0], 0x9B);
    EXPECT_EQ(written[1].page, 2);
    EXPECT_EQ(written[1].value, 0xABu);
    for (PeriphWnd *w : {core, other, hidden}) {
        EXPECT_TRUE(w->isReadOnly());
        EXPECT_FALSE(w->IsModified());
    }
    written.clear();
    ASSERT_EQ(pass.WriteBackDebugWindows(), 0);
    EXPECT_TRUE(written.empty());
}

} // namespace
} // namespace qm::views

namespace qm::views {
namespace {

// The View command's reads: every page anew, as the command target does.
class CommandTarget : public PeripheralPassTarget
{
public:
    explicit CommandTarget(std::map<int, PageImage> &images) : m_images(images) {}
    std::uint32_t pc() const override { return 0x0123u; }
    Status readPage(std::uint16_t page, const PageImage *&image) override
    {
        ++reads[page];
        if (page == failPage)
            return st::CommandFailed;
        image = &m_images[page];
        return st::Ok;
    }
    Status writeFields(std::span<debug::RegisterFieldWrite>) override { return st::Ok; }
    std::map<int, int> reads;
    int failPage = -1;

private:
    std::map<int, PageImage> &m_images;
};

// Sound: the View command shows its window with each of its pages read once, so the values
// are there at once, and a second use hides it without a read; a failed read leaves it
// hidden. Faulty: a bare toggle that shows old values, or a read on hiding.
TEST_F(PeriphPass, ViewCommandReadsOnOpenAndHidesWithoutReading)
{
    core->hide();
    other->hide();
    images[5][0x1D] = 0x77;
    CommandTarget target(images);
    const int command = devices::peripheralCommand(2);
    ASSERT_EQ(windows.windowForCommand(command), hidden);
    hidden->setFloating(true);
    hidden->resize(260, 400);

    target.failPage = 5;
    EXPECT_LT(windows.ShowPagedSfrWindow(command, target, true), 0);
    EXPECT_FALSE(hidden->isVisible());

    target.failPage = -1;
    target.reads.clear();
    ASSERT_EQ(windows.ShowPagedSfrWindow(command, target, true), 0);
    EXPECT_TRUE(hidden->isVisible());
    EXPECT_FALSE(hidden->isReadOnly());
    EXPECT_EQ(target.reads, (std::map<int, int>{{5, 1}, {256, 1}}));
    const int last = int(hidden->GetItemList().size()) - 1;
    EXPECT_EQ(line(hidden, last), "TD     = 77");

    ASSERT_EQ(windows.ShowPagedSfrWindow(command, target, true), 0);
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_EQ(target.reads, (std::map<int, int>{{5, 1}, {256, 1}}));

    // The core window shows the PC as it opens.
    ASSERT_EQ(windows.ShowPagedSfrWindow(devices::peripheralCommand(0), target, true), 0);
    EXPECT_TRUE(core->isVisible());
    EXPECT_EQ(line(core, 0), "PC     = 0123");
    EXPECT_EQ(windows.ShowPagedSfrWindow(9999, target, true), 0) << "no window, nothing done";
}

} // namespace
} // namespace qm::views
