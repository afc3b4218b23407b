// The external register views offscreen: where they find their files, what they show, and
// what an edit in the tree sends.

#include "views/debug_windows.h"
#include "views/external_reg_view_wnd.h"

#include "tests/support/scripted_file_dialog.h"
#include "tests/support/scripted_message_box.h"
#include "tests/views_model/fake_ext_reg_bus.h"

#include "platform/folders.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMainWindow>

#include <algorithm>

namespace qm::views {
namespace {

using qm::platform::FileDialogKind;

// Ends in a slash, so a fixture name can be appended to it directly.
const std::string kFixtures = std::string(QM_FIXTURES_DIR) + "/views/ext_regs/";

// Takes the frame's place for the view. Tests flip the two flags to change the target's state, and
// read back the posted commands and the number of menu requests.
class ViewHost : public ExternalRegViewHost
{
public:
    bool isConnected() const override { return connected; }
    // Idle counts only while connected, so clearing connected alone makes this false too.
    bool connectedIdle() const override { return connected && idle; }
    ExtRegBus *bus() override { return &target; }
    void postCommand(int id) override { posted.push_back(id); }
    void showViewMenu(const QPoint &) override { ++menus; }

    bool connected = true;
    bool idle = true;
    FakeExtRegBus target;
    std::vector<int> posted;
    int menus = 0;
};

class ExternalRegViewTest : public ::testing::Test
{
protected:
    ExternalRegViewTest()
    {
        view.setHost(&host);
    }

    // Reads one column of the top-level rows from top to bottom, so the result also shows the
    // display order. Child items are not included.
    std::vector<QString> column(int c) const
    {
        std::vector<QString> out;
        for (int i = 0; i < view.tree()->topLevelItemCount(); ++i)
            out.push_back(view.tree()->topLevelItem(i)->text(c));
        return out;
    }

    // A file not in the data folder, browsed to.
    void loadBrowsed(const std::string &fixture)
    {
        // The name must match no shipped file, or the load would succeed without asking and the
        // scripted choice would go unused. ASSERT_TRUE in here returns from this helper only, so
        // the calling test goes on after a failed load.
        view.SetName("NoSuchRegs.ini");
        qm::test::ScriptedFileDialog dialogs;
        dialogs.choose(FileDialogKind::Open, kFixtures + fixture);
        ASSERT_TRUE(view.LoadRegisterFile());
    }

    // Declared before the view, which is handed its address: members are destroyed in reverse
    // order, so the host outlives the view.
    ViewHost host;
    CExternalRegViewWnd view{59403, "External Register Window"};
};

TEST_F(ExternalRegViewTest, ShippedFilesLoadFromTheDataFolderInDescendingLabelOrder)
{
    // The last name is the first one in other capitals: the lookup must ignore case, while the tab
    // keeps the name as it was given.
    for (const char *name : {"FullExtRegs.ini", "BasicExtRegs.ini", "CustomExtRegs.ini",
                             "MACRegs.ini", "fullEXTregs.INI"}) {
        SCOPED_TRACE(name);
        // No answer is queued, as these files are to be found without browsing.
        qm::test::ScriptedFileDialog noDialog;
        view.SetName(name);
        ASSERT_TRUE(view.LoadRegisterFile());
        const std::vector<QString> labels = column(0);
        EXPECT_GE(labels.size(), 4u);
        // Sorted when read from the bottom up means descending from the top down. Sorting also
        // puts equal labels side by side, so the adjacent_find that follows would catch a
        // duplicate anywhere.
        EXPECT_TRUE(std::is_sorted(labels.rbegin(), labels.rend()));
        EXPECT_EQ(std::adjacent_find(labels.begin(), labels.end()), labels.end());
        EXPECT_EQ(view.tabs()->tabText(0), QString(name));
    }
}

TEST_F(ExternalRegViewTest, MissingFileIsBrowsedForAndRemembered)
{
    // The address of RXCN in the fixture. It is set before the load because the value column is
    // checked with no Refresh in between.
    host.target.xdata[0x2011] = 0x5A;
    view.SetName("NoSuchRegs.ini");
    {
        qm::test::ScriptedFileDialog dialogs;
        dialogs.choose(FileDialogKind::Open, kFixtures + "rxcn_crlf.ini");
        ASSERT_TRUE(view.LoadRegisterFile());
        ASSERT_EQ(dialogs.requests().size(), 1u);
        const qm::platform::FileDialogRequest &r = dialogs.requests()[0];
        EXPECT_EQ(r.caption, "Unable to locate NoSuchRegs.ini.  Please browse to file.");
        EXPECT_EQ(r.folder, platform::dataFolder("IDEfiles").string());
        EXPECT_NE(r.filter.find("(*.[iI][nN][iI])"), std::string::npos);
    }
    EXPECT_EQ(column(0), std::vector<QString>{"RXCN"});
    EXPECT_EQ(column(1), std::vector<QString>{"0x5a"});
    EXPECT_EQ(column(2), std::vector<QString>{"0x11"});
    EXPECT_EQ(view.pathOverride(), kFixtures + "rxcn_crlf.ini");
    {
        // The name is still the missing one and no answer is queued, so this load can succeed only
        // through the remembered path.
        qm::test::ScriptedFileDialog noDialog;
        EXPECT_TRUE(view.LoadRegisterFile());
    }
    // The frame's clearing forgets the browsed path; Cancel then leaves the view unloaded.
    view.ClearRegisters();
    // Without this the next load would take the remembered path and never reach the dialog that is
    // to be cancelled.
    view.ClearPathOverride();
    EXPECT_EQ(view.tree()->topLevelItemCount(), 0);
    qm::test::ScriptedFileDialog dialogs;
    dialogs.cancel(FileDialogKind::Open);
    EXPECT_FALSE(view.LoadRegisterFile());
    EXPECT_FALSE(view.model().loaded());
    // A refresh with nothing loaded must leave the tree empty and not bring back earlier rows.
    view.Refresh();
    EXPECT_EQ(view.tree()->topLevelItemCount(), 0);
}

TEST_F(ExternalRegViewTest, NotConnectedSaysSoAndLoadsNothing)
{
    host.connected = false;
    qm::test::ScriptedMessageBox boxes;
    boxes.expectOk("The IDE is not connected to a device.");
    qm::test::ScriptedFileDialog noDialog;
    view.SetName("FullExtRegs.ini");
    EXPECT_FALSE(view.LoadRegisterFile());
    EXPECT_FALSE(view.model().loaded());
    // The connection is checked before anything else: no file is asked for and the target sees no
    // access.
    EXPECT_TRUE(host.target.log.empty());
}

TEST_F(ExternalRegViewTest, UnusableLinesAreNamedAndTheRestShows)
{
    qm::test::ScriptedMessageBox boxes;
    // 0x10000 is one past 0xFFFF, the last 16-bit address. S is dropped with a message naming its
    // file and line, while R still gets its row.
    boxes.expectOk("past_the_end.ini line 3: the register S at 0x10000 lies outside");
    loadBrowsed("bad/past_the_end.ini");
    EXPECT_EQ(column(0), std::vector<QString>{"R"});
}

TEST_F(ExternalRegViewTest, ValueEditGoesThroughTheScriptAndPostsRefresh)
{
    loadBrowsed("mac16.ini");
    QTreeWidgetItem *maccn = view.tree()->topLevelItem(1);
    ASSERT_EQ(maccn->text(0), "MACCN");
    // Drops what the load itself logged, so that only the traffic of the edit is examined.
    host.target.log.clear();
    EXPECT_TRUE(view.tree()->commitEdit(maccn, "0x1234"));
    EXPECT_EQ(host.posted, std::vector<int>{WatchTreeWnd::RefreshCommand});
    int valueWrites = 0;
    // Each match adds one. The register's two bytes go high byte first, 0x1234 as 12 34, and in a
    // single access. Writes to other addresses are let through, since the file's script may make
    // its own.
    for (const FakeExtRegBus::Access &a : host.target.xdataWrites())
        valueWrites += a.address == 0x200B && a.bytes == std::vector<std::uint8_t>{0x12, 0x34};
    EXPECT_EQ(valueWrites, 1);

    // Too wide, or the target not halted: nothing goes and nothing is posted.
    host.posted.clear();
    host.target.log.clear();
    // 0x12345 needs 17 bits and the register holds 16. The edit is refused whole, not cut down to
    // 0x2345.
    EXPECT_FALSE(view.tree()->commitEdit(maccn, "0x12345"));
    // The host stays connected, so this refusal comes from the idle state alone; the value 1 would
    // fit.
    host.idle = false;
    EXPECT_FALSE(view.tree()->canEdit(maccn));
    EXPECT_FALSE(view.tree()->commitEdit(maccn, "1"));
    EXPECT_TRUE(host.posted.empty());
    EXPECT_TRUE(host.target.log.empty());
}

TEST_F(ExternalRegViewTest, DeleteRadixMenuAndFont)
{
    loadBrowsed("labels_lf.ini");
    view.tree()->setCurrentItem(view.tree()->topLevelItem(1));
    EXPECT_TRUE(view.tree()->RemoveSelected());
    EXPECT_EQ(column(0), (std::vector<QString>{"TXCN", "RXCN", "MACADR"}));

    // Changed after the load, so the new value can show only if Refresh reads the target again.
    // RXCN is row 1 now that the row above it is gone.
    host.target.xdata[0x2011] = 9;
    view.SetRadix(1);
    view.Refresh();
    EXPECT_EQ(view.GetRadix(), 1);
    // Radix 1 shows two digits without the 0x prefix seen in the default radix.
    EXPECT_EQ(column(1)[1], "09");

    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    // Qt delivers a mouse context menu event in a scroll area to its viewport, so it is sent
    // there. sendEvent returns after the handling, which lets the count be checked at once.
    QCoreApplication::sendEvent(view.tree()->viewport(), &menu);
    EXPECT_EQ(host.menus, 1);

    QFont font("Monospace", 13);
    view.SetFont(font);
    EXPECT_EQ(view.tree()->font().pointSize(), 13);
}

TEST(ExternalRegViews, FrameMakesTheFourViewsAndClearsThem)
{
    QMainWindow frame;
    DebugWindows windows(frame);
    windows.createBars();
    // In the order of externalViews(). Three of the views share a title, so the bar id and the
    // file name are what tell them apart.
    const std::array<std::tuple<int, QString, std::string>, 4> expected = {{
        {59403, "External Register Window", "FullExtRegs.ini"},
        {33236, "External Register Window", "BasicExtRegs.ini"},
        {33237, "External Register Window", "CustomExtRegs.ini"},
        {33241, "Indirect MAC Registers", "MACRegs.ini"},
    }};
    ViewHost host;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        CExternalRegViewWnd *v = windows.externalViews()[i];
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->barId(), std::get<0>(expected[i]));
        EXPECT_EQ(v->windowTitle(), std::get<1>(expected[i]));
        EXPECT_EQ(v->name(), std::get<2>(expected[i]));
        EXPECT_FALSE(v->isVisible());
        // The load further down asks the host whether a device is connected, so it needs one set
        // first.
        v->setHost(&host);
    }
    CExternalRegViewWnd *mac = windows.externalViews()[3];
    ASSERT_TRUE(mac->LoadRegisterFile());
    EXPECT_GT(mac->tree()->topLevelItemCount(), 0);
    windows.clearExternalRegisters();
    EXPECT_EQ(mac->tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(mac->model().loaded());
}

} // namespace
} // namespace qm::views
