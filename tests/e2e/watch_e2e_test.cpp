// The watch window in the real frame, offscreen, over the simulated adapter on a real pty as
// COM1, with globals of a real SDCC build: what the chip holds is what the cells show, and a
// value typed into a cell reaches the chip.

// The simulator names a member "emit": it comes before any Qt header defines that word.
#include "sim/pty_server.h"

#include "tests/e2e/connected_frame.h"

#include "tests/support/debug_session_test_access.h"
#include "tests/support/omf_builder.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"

#include "app/build_commands.h"
#include "app/command_hub.h"
#include "app/watch_commands.h"
#include "app/workspace_host_p.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "editor/source_doc_template.h"
#include "editor/workspace_manager.h"
#include "editor/zed_view.h"
#include "objfiles/sym_file.h"
#include "toolchain/build_manager.h"
#include "toolchain/project_build_config.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_pump.h"
#include "resources/command_ids.h"
#include "views/debug_windows.h"
#include "views/model/watch_types.h"
#include "views/tab_wnd.h"
#include "views/watch_control_bar.h"
#include "views/watch_tree_wnd.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <tuple>

using namespace qm;
namespace cmd = resources::cmd;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

constexpr char Source[] = QM_FIXTURES_DIR "/watch/watch.c";
constexpr int LoopLine = 22; // "        counter++;", counted from 0

class WatchRoad : public test::ConnectedFrame
{
protected:
    WatchRoad() : ConnectedFrame(20, test::FrameSettings().unconnected().sized(1200, 900)) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ConnectedFrame::SetUp());
        frame->show();
        // An SDCC project: its compiler stores values low byte first.
        if (sdccProject)
            frame->buildCommands().buildConfig().toolChainType = 5;
        ASSERT_NO_FATAL_FAILURE(connect());
        ASSERT_NO_FATAL_FAILURE(download(QM_FIXTURES_DIR "/watch/watch.omf"));
        test::ScriptedMessageBox boxes;
        ASSERT_TRUE(frame->documents().openSourceFile(Source));
        frame->documents().activeView()->setCursorPosition(LoopLine, 0);
        ASSERT_TRUE(frame->hub()->execute(cmd::ToggleBreakpoint));
        ASSERT_NO_FATAL_FAILURE(go());
        EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
        bar = frame->debugWindows().watchBar();
    }

    void go()
    {
        debug::RunControl &run = Access::runControl(frame->debugSession());
        ASSERT_TRUE(frame->hub()->execute(cmd::Go));
        ASSERT_TRUE(platform::WaitUntil([&] { return !run.running(); }, 5000));
        QCoreApplication::processEvents();
    }

    // The editor's request for a word, then the command the user picks.
    void addFromEditor(const std::string &word, int command)
    {
        editor::EditorContextRecord record;
        record.watchWord = word;
        record.line = LoopLine;
        record.path = Source;
        frame->editorHost().storeContextRecord(record);
        ASSERT_TRUE(frame->hub()->execute(command)) << word;
    }

    // The Symbol View's request for a symbol of the table, then the command.
    void addFromSymbolView(const std::string &name, int command)
    {
        const objfiles::CSymFile &symbols = *frame->debugSession().symFile();
        objfiles::OmfSymbolRecord record;
        for (std::size_t i = 0, next = 0; symbols.GetSymbolByIndex(next, record); i = next) {
            if (record.name == name) {
                views::WatchCandidate candidate;
                candidate.text = name + ", 0x" + std::to_string(record.address) + ", Data";
                candidate.symbolIndex = i;
                frame->watchCommands().noteSymbolViewRequest(candidate);
                ASSERT_TRUE(frame->hub()->execute(command)) << name;
                return;
            }
        }
        FAIL() << name << " is not in the symbol table";
    }

    std::int32_t addressOf(const std::string &name)
    {
        std::int32_t address = -1;
        EXPECT_TRUE(frame->debugSession().symFile()->FindSymbolAddress(name, address)) << name;
        return address;
    }
    template<typename Fn>
    auto sim(Fn fn)
    {
        return server.with([&](sim::AdapterSim &a) { return fn(a.target()); });
    }
    std::vector<std::uint8_t> ram(const std::string &name, int length)
    {
        const std::int32_t at = addressOf(name);
        return sim([&](sim::TargetModel &t) {
            std::vector<std::uint8_t> bytes;
            for (int i = 0; i < length; ++i)
                bytes.push_back(t.readIndirectDebug(std::uint8_t(at + i)));
            return bytes;
        });
    }
    QTreeWidgetItem *row(const QString &label)
    {
        views::WatchTreeWnd *tree = bar->tree(0);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->text(0) == label)
                return tree->topLevelItem(i);
        }
        return nullptr;
    }
    QString value(const QString &label)
    {
        QTreeWidgetItem *item = row(label);
        return item ? item->text(1) : QString("(no row)");
    }
    // Types into a value cell as the user does: the cell's editor, then Enter.
    bool type(QTreeWidgetItem *item, const QString &text)
    {
        views::WatchTreeWnd *tree = bar->tree(0);
        tree->setCurrentItem(item, 1);
        tree->editItem(item, 1);
        auto *editor = tree->findChild<QLineEdit *>();
        if (!editor)
            return false;
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits from the event loop, and the refresh it posts runs after that.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return true;
    }

    views::WatchControlBar *bar = nullptr;
    bool sdccProject = true;
};

// A fresh profile with no project: the object alone is downloaded.
class FreshWatchRoad : public WatchRoad
{
protected:
    FreshWatchRoad() { sdccProject = false; }
};

std::uint32_t littleEndian(const std::vector<std::uint8_t> &bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

} // namespace

// Sound: each global shows the chip's bytes read low byte first, as SDCC stores them, in both
// bases, and follows the program after the next halt.
TEST_F(WatchRoad, GlobalsShowTheChipsValuesInBothBases)
{
    addFromEditor("uc", cmd::WatchUnsignedChar);
    addFromEditor("sc", cmd::WatchSignedChar);
    addFromEditor("si", cmd::WatchSignedInt);
    addFromSymbolView("ui", cmd::WatchUnsignedInt);
    addFromSymbolView("sl", cmd::WatchSignedLong);
    addFromSymbolView("ul", cmd::WatchUnsignedLong);
    addFromEditor("fl", cmd::WatchFloat);
    addFromEditor("ss", cmd::WatchSignedShort);
    addFromEditor("counter", cmd::WatchUnsignedChar);
    EXPECT_TRUE(bar->isVisible()) << "an add shows the window";

    EXPECT_EQ(value("uc"), "251");
    EXPECT_EQ(value("sc"), QString("-05 '") + QChar(0xFB) + "'");
    EXPECT_EQ(value("si"), QString::number(std::int16_t(littleEndian(ram("si", 2)))));
    EXPECT_EQ(value("si"), "4660");
    EXPECT_EQ(value("ui"), "40000");
    EXPECT_EQ(value("sl"), "-100000");
    EXPECT_EQ(value("ul"), "305419896");
    EXPECT_EQ(value("fl"), "1.500000");
    EXPECT_EQ(value("ss"), "-02");

    ASSERT_TRUE(frame->hub()->execute(cmd::WatchHex));
    EXPECT_EQ(value("si"), "0x1234");
    EXPECT_EQ(value("ul"), "0x12345678");
    EXPECT_EQ(value("uc"), "0xfb '\u00fb'");
    char counterHex[16];
    const std::uint8_t now = ram("counter", 1)[0];
    std::snprintf(counterHex, sizeof counterHex, "0x%02x '%s", now, now ? ".'" : "");
    EXPECT_EQ(value("counter"), counterHex);
    // A NUL character ends the cell's text after the opening quote.
    const std::int32_t uc = addressOf("uc");
    sim([&](sim::TargetModel &t) {
        t.writeIndirectDebug(std::uint8_t(uc), 0);
        return 0;
    });
    bar->RefreshAll();
    EXPECT_EQ(value("uc"), "0x00 '");

    const std::uint8_t before = ram("counter", 1)[0];
    ASSERT_NO_FATAL_FAILURE(go());
    std::snprintf(counterHex, sizeof counterHex, "0x%02x '.'", std::uint8_t(before + 1));
    EXPECT_EQ(value("counter"), counterHex) << "the halt refreshed the watch";
    test::grabbed(*bar, "watch_e2e");
}

// Sound: on a fresh profile without a project the multi-byte watches read low byte first from
// the first refresh after the download, as the tool chain a project would get (SDCC) stores
// them. Faulty: they showed the unreversed bytes (12027 for -1234) until the Tool Chain
// Integration dialog was opened once.
TEST_F(FreshWatchRoad, MultiByteWatchesReadLowByteFirstFromTheFirstRefresh)
{
    ASSERT_EQ(frame->buildManager().record(), nullptr) << "no project record";
    addFromSymbolView("si", cmd::WatchSignedInt);
    addFromSymbolView("ui", cmd::WatchUnsignedInt);
    addFromSymbolView("sl", cmd::WatchSignedLong);
    addFromSymbolView("fl", cmd::WatchFloat);
    const auto expectChipsValues = [&] {
        EXPECT_EQ(value("si"), QString::number(std::int16_t(littleEndian(ram("si", 2)))));
        EXPECT_EQ(value("ui"), QString::number(littleEndian(ram("ui", 2))));
        EXPECT_EQ(value("sl"), QString::number(std::int32_t(littleEndian(ram("sl", 4)))));
        EXPECT_EQ(value("fl"), "1.500000");
    };
    expectChipsValues();
    ASSERT_NO_FATAL_FAILURE(go());
    expectChipsValues();
    ASSERT_TRUE(frame->hub()->execute(cmd::WatchHex));
    EXPECT_EQ(value("si"), "0x1234");
}

// Sound: a HI-TECH project's PRO mode, as its file gives it, decides the byte order the
// watches are read in: PRO low byte first, the classic compiler high byte first. Faulty: the
// watch window kept a PRO flag of its own that four places had to push.
TEST_F(WatchRoad, HitechProModeOfTheProjectDecidesTheByteOrder)
{
    test::TempDir dir;
    const std::string path = (dir.path() / "hitech.wsp").string();
    toolchain::ProjectBuildConfig &project = frame->buildCommands().buildConfig();
    project.toolChainType = 4;
    project.workspacePath = path;
    project.projectFiles.clear();
    frame->documents().sourceDocuments().closeAllDocuments();
    const std::vector<std::uint8_t> bytes = ram("si", 2);
    editor::CCustomWrkspcEx &workspace = frame->documents().workspaceManager();
    test::ScriptedMessageBox boxes;
    for (bool pro : {true, false, true}) {
        SCOPED_TRACE(pro);
        frame->buildManager().setProMode(pro);
        ASSERT_TRUE(workspace.OnSaveProject());
        frame->buildManager().setProMode(!pro);
        ASSERT_EQ(workspace.OpenWorkspaceFile(path, true), 1);
        ASSERT_EQ(frame->buildManager().projectVendor(), 4);
        bar->ClearAll();
        ASSERT_TRUE(bar->AddWatch("si", views::watch_type::Int, -1));
        const std::uint32_t number = pro ? littleEndian(bytes) : bytes[0] << 8 | bytes[1];
        EXPECT_EQ(value("si"), QString::number(std::int16_t(number)));
    }
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

// Sound: a value typed into a cell reaches the chip, and the cell keeps it after the refresh
// the edit posts; a number wider than the type writes its low byte (faulty: nothing and no
// word); an element of an external RAM array is written where it lies. While the
// program runs no cell takes typing.
TEST_F(WatchRoad, EditedCellsReachTheChip)
{
    addFromEditor("si", cmd::WatchSignedInt);
    ASSERT_TRUE(type(row("si"), "0x0102"));
    EXPECT_EQ(ram("si", 2), (std::vector<std::uint8_t>{0x02, 0x01}));
    EXPECT_EQ(value("si"), "258");
    // A number wider than the type: its low byte.
    addFromEditor("uc", cmd::WatchUnsignedChar);
    ASSERT_TRUE(type(row("uc"), "300"));
    EXPECT_EQ(ram("uc", 1), std::vector<std::uint8_t>{0x2C});
    EXPECT_EQ(value("uc"), "44");

    // The array command asks for the last index first.
    platform::ScopedModalResponder rows([](QDialog &dialog, const std::string &name) {
        EXPECT_EQ(name, "Warraydims");
        dialog.findChild<QLineEdit *>("1228")->setText("7");
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        return dialog.result();
    });
    bar->ClearAll();
    addFromSymbolView("xbuf", cmd::WatchUnsignedCharArray);
    QTreeWidgetItem *array = row("xbuf");
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->childCount(), 8);
    EXPECT_EQ(array->child(3)->text(1), "04");
    ASSERT_TRUE(type(array->child(3), "200"));
    EXPECT_EQ(sim([](sim::TargetModel &t) { return t.xdata()[0x103]; }), 200);
    EXPECT_EQ(bar->tree(0)->topLevelItem(0)->child(3)->text(1), "200");

    // Running: the cells take no typing.
    debug::RunControl &run = Access::runControl(frame->debugSession());
    bar->tree(0)->topLevelItem(0)->setSelected(true);
    ASSERT_TRUE(frame->hub()->execute(cmd::Go));
    ASSERT_TRUE(run.running() || platform::WaitUntil([&] { return run.running(); }, 2000));
    EXPECT_FALSE(type(bar->tree(0)->topLevelItem(0)->child(2), "9"));
    ASSERT_TRUE(frame->hub()->execute(cmd::Stop));
    ASSERT_TRUE(platform::WaitUntil([&] { return !run.running(); }, 5000));
}

// Sound: two watches in one 64-byte block of external RAM cost the adapter one read per
// refresh, as one watch does. Faulty: each watch read the block again.
TEST_F(WatchRoad, TwoWatchesInOneXdataBlockReadItOnce)
{
    const auto framesOfARefresh = [&] {
        const int before = server.with([](sim::AdapterSim &a) { return a.stats().frames; });
        bar->RefreshAll();
        return server.with([](sim::AdapterSim &a) { return a.stats().frames; }) - before;
    };
    ASSERT_TRUE(bar->AddWatch("xbuf", views::watch_type::UnsignedChar, -1));
    const int one = framesOfARefresh();
    ASSERT_GT(one, 0);
    ASSERT_TRUE(bar->AddWatch("xbuf[07][00]", views::watch_type::UnsignedChar, -1));
    EXPECT_EQ(framesOfARefresh(), one);
    EXPECT_EQ(value("xbuf"), "01");
    ASSERT_EQ(bar->tree(0)->topLevelItemCount(), 2);
    EXPECT_EQ(bar->tree(0)->topLevelItem(1)->child(7)->text(1), "08");
}

// Sound: both pages survive a save, a reopen and a second save before any download without a
// box, byte for byte, and the next download brings them back in their order with values; a
// stored watch the object no longer has is dropped with one box. Faulty: the save before the
// download wrote the still empty window and every watch was lost.
TEST_F(WatchRoad, WatchListsSurviveSaveReopenSaveAndDownload)
{
    test::TempDir dir;
    const std::string path = (dir.path() / "watch.wsp").string();
    toolchain::ProjectBuildConfig &project = frame->buildCommands().buildConfig();
    project.workspacePath = path;
    // No source travels with the file here, only the watches.
    project.projectFiles.clear();
    frame->documents().sourceDocuments().closeAllDocuments();
    using namespace views::watch_type;
    // SDCC writes no types: each watch goes in with its detailed type.
    ASSERT_TRUE(bar->AddWatch("si", Int, -1));
    ASSERT_TRUE(bar->AddWatch("text[05][00]", SignedChar, -1));
    ASSERT_TRUE(bar->AddWatch("uc", UnsignedChar, -1));
    bar->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(bar->AddWatch("counter", UnsignedChar, -1));
    bar->tabs()->setCurrentIndex(0);
    const auto labels = [&](int page) {
        std::vector<std::string> out;
        for (const views::WatchItem &item : bar->book().page(page).items())
            out.push_back(item.row.label + "=" + item.row.value);
        return out;
    };
    const std::vector<std::string> page1 = labels(0), page2 = labels(1);
    ASSERT_EQ(page1.size(), 3u);

    // The watch nodes of the saved file, in their order.
    const auto watchNodes = [&] {
        const std::string text = test::readFile(path);
        std::string nodes;
        for (std::size_t at = text.find("[WorkState_v1_1.Watch"); at != std::string::npos;
             at = text.find("[WorkState_v1_1.Watch", at + 1))
            nodes += text.substr(at, text.find("\n[", at) - at) + "|";
        return nodes;
    };
    test::ScriptedMessageBox boxes;
    editor::CCustomWrkspcEx &workspace = frame->documents().workspaceManager();
    ASSERT_TRUE(workspace.OnSaveProject());
    const std::string saved = watchNodes();
    ASSERT_NE(saved.find("Name=counter"), std::string::npos);
    ASSERT_EQ(workspace.OpenWorkspaceFile(path, true), 1);
    ASSERT_TRUE(workspace.OnSaveProject());
    EXPECT_EQ(watchNodes(), saved);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();

    frame->debugSession().DownloadOmfFile(QM_FIXTURES_DIR "/watch/watch.omf");
    EXPECT_EQ(labels(0), page1);
    EXPECT_EQ(labels(1), page2);
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();

    // A list whose second watch the object does not have.
    views::DebugWindows &windows = frame->debugWindows();
    std::vector<editor_model::WatchEntry> stored = app::toWatchEntries(windows.GetWatchList(2));
    ASSERT_EQ(stored.size(), 1u);
    stored.push_back({"gone", stored[0].module, stored[0].function, 3, 256});
    windows.SetPendingWatchList(app::toWatchList(stored), 2);
    boxes.expectOk("Symbol \"gone\" not found!");
    frame->debugSession().DownloadOmfFile(QM_FIXTURES_DIR "/watch/watch.omf");
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_EQ(labels(0), page1);
    EXPECT_EQ(labels(1), page2);
}

namespace {

// An object with type records: a structure, a union, a pointer, an array of structures and a
// bit field in internal RAM, and code that spins on itself.
std::string typedObject(const test::TempDir &dir)
{
    using test::OmfBuilder;
    OmfBuilder::Payload t;
    t.u8(0x20).u16(2).u16(0).u8(4).name("a").u16(2).u8(3).name("c"); // #32 int a; uchar c
    t.u8(0x25).u16(3).u8(32).u8(0);                                    // #33 structure
    t.u8(0x24).u8(0).name("union u_tag");                              // #34 its tag's name
    t.u8(0x25).u16(2).u8(32).u8(34);                                   // #35 union
    t.u8(0x21).u8(3);                                                  // #36 uchar pointer
    t.u8(0x22).u8(1).u16(2).u8(33);                                    // #37 [2] structures
    t.u8(0x26).u8(0).u8(1).u8(1);                                      // #38 bit 1 of a byte
    t.u8(0x20).u16(2).u16(0).u8(38).name("f1").u16(1).u8(3).name("after"); // #39
    t.u8(0x25).u16(2).u8(39).u8(0);                                    // #40 with a bit field
    OmfBuilder::Payload symbols = OmfBuilder::P().u8(1);
    for (const auto &[name, address, index] :
         {std::tuple<const char *, unsigned, unsigned>{"s", 0x30, 33}, {"u", 0x34, 35},
          {"p", 0x36, 36}, {"arr", 0x38, 37}, {"bf", 0x3E, 40}})
        symbols.u8(0).u8(2).u16(address).u8(index).name(name);
    OmfBuilder b;
    b.header("typed").scope(0, "TYPED").record(0x20, t).record(0x22, symbols);
    b.content(0, 0, "\x80\xFE"); // SJMP $
    b.scope(3, "TYPED").end("typed");
    return dir.write("typed.omf", b.bytes()).string();
}

// Every row under a top-level row, label=value, in tree order.
std::vector<std::string> rowsOf(const QTreeWidgetItem *item)
{
    std::vector<std::string> out{(item->text(0) + "=" + item->text(1)).toStdString()};
    for (int i = 0; i < item->childCount(); ++i) {
        const std::vector<std::string> more = rowsOf(item->child(i));
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

} // namespace

// Sound: a typed object's structure, union, pointer, array of structures and bit field expand
// with the chip's bytes, and an edited member changes only its own bytes on the chip.
TEST_F(WatchRoad, TypedObjectsExpandWithTheChipsBytes)
{
    test::TempDir dir;
    test::ScriptedMessageBox boxes;
    frame->debugSession().DownloadOmfFile(typedObject(dir));
    ASSERT_TRUE(frame->frameState().downloaded);
    const std::vector<std::uint8_t> bytes = {0x34, 0x12, 0x41, 0,    0x78, 0x56, 0x40, 0,
                                             1,    0,    2,    3,    0,    4,    0x02, 0x5A};
    sim([&](sim::TargetModel &t) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            t.writeIndirectDebug(std::uint8_t(0x30 + i), bytes[i]);
        t.writeIndirectDebug(0x40, 0x39);
        return 0;
    });
    bar->SetActiveBase(0);
    for (const char *name : {"s", "u", "p", "arr", "bf"})
        ASSERT_TRUE(bar->AddWatch(name, -1, -1)) << name;
    bar->RefreshAll();
    std::vector<std::string> shown;
    for (int i = 0; i < bar->tree(0)->topLevelItemCount(); ++i) {
        const std::vector<std::string> rows = rowsOf(bar->tree(0)->topLevelItem(i));
        shown.insert(shown.end(), rows.begin(), rows.end());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "s={...}", "a=0x1234", "c=0x41 'A'",
                         "u={...}", "a=0x5678", "c=0x78 'x'",
                         "p=0x0040", "*p=0x39 '9'",
                         "arr=0x38", "arr[0]={...}", "a=0x0001", "c=0x02 '.'",
                         "arr[1]={...}", "a=0x0003", "c=0x04 '.'",
                         "bf={...}", "f1=1", "after=0x5a 'Z'"}));
    EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();

    // The member c of s: one byte written, its neighbours as they were.
    QTreeWidgetItem *s = row("s");
    ASSERT_TRUE(s);
    ASSERT_TRUE(type(s->child(1), "0x7E"));
    const std::vector<std::uint8_t> after = sim([&](sim::TargetModel &t) {
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            out.push_back(t.readIndirectDebug(std::uint8_t(0x30 + i)));
        return out;
    });
    std::vector<std::uint8_t> want = bytes;
    want[2] = 0x7E;
    EXPECT_EQ(after, want);
    bar->RefreshAll();
    EXPECT_EQ(row("s")->child(1)->text(1), "0x7e '~'");
}

// Sound: a watch window shown again while halted reads the watches it shows; faulty: it showed
// the values of the last halt it saw before it was hidden, as if they were current.
TEST_F(WatchRoad, AWatchWindowShownAgainReadsWhatItShows)
{
    addFromEditor("counter", cmd::WatchUnsignedChar);
    const QString before = value("counter");
    ASSERT_TRUE(frame->hub()->execute(cmd::WatchWindow));
    ASSERT_FALSE(bar->isVisible());
    ASSERT_NO_FATAL_FAILURE(go());
    ASSERT_TRUE(frame->hub()->execute(cmd::WatchWindow));
    ASSERT_TRUE(bar->isVisible());
    const QString shown = value("counter");
    EXPECT_NE(shown, before) << "the loop counts between the halts";
    ASSERT_TRUE(frame->hub()->execute(cmd::Refresh));
    EXPECT_EQ(shown, value("counter"));
}
