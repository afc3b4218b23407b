/*
 * Checks that a main window's toolbar and dock layout survives a round trip through the dock state
 * records. The fixture builds a shown window with two toolbar rows and two dock widgets, plus a
 * table tying each widget to a bar id and style. The test captures and tidies that layout, moves
 * some bars, applies the records, then captures again and compares the top side's list with the
 * first one.
 */
#include "editor/dock_layout.h"

#include <gtest/gtest.h>

#include <QDockWidget>
#include <QMainWindow>
#include <QToolBar>
#include <QtTest/QTest>

using namespace qm;
using editor::CCustomSECDockState;
using editor::ControlBar;
using editor_model::SECControlBarInfo;

namespace {

struct Layout : ::testing::Test
{
    QMainWindow window;
    // Created without a parent; adding the bars to the window makes it their owner, so nothing
    // here deletes them.
    QToolBar *file = new QToolBar("File");
    QToolBar *build = new QToolBar("Build");
    QToolBar *debug = new QToolBar("Debug");
    QDockWidget *output = new QDockWidget("Output");
    QDockWidget *project = new QDockWidget("Project");
    // Must stay declared after the widgets: it copies their pointers, and members are initialised
    // in declaration order.
    std::vector<ControlBar> bars{{59392, file, 0x300}, {59399, build, 0x300},
                                 {59398, debug, 0x300}, {59139, output, 0xF00},
                                 {59140, project, 0xF00}};

    Layout()
    {
        for (QToolBar *bar : {file, build, debug})
            bar->addAction(bar->windowTitle());
        window.setCentralWidget(new QWidget);
        window.addToolBar(Qt::TopToolBarArea, file);
        window.addToolBar(Qt::TopToolBarArea, build);
        // The break starts a second row, so Debug's id follows a 0 in the captured top list.
        window.addToolBarBreak(Qt::TopToolBarArea);
        window.addToolBar(Qt::TopToolBarArea, debug);
        window.addDockWidget(Qt::BottomDockWidgetArea, output);
        window.addDockWidget(Qt::LeftDockWidgetArea, project);
        window.resize(800, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The result points into `state.bars`, so it holds only while that vector is unchanged; null
    // means no record has the id.
    const SECControlBarInfo *record(const CCustomSECDockState &state, std::uint32_t id) const
    {
        for (const SECControlBarInfo &r : state.bars) {
            if (r.barId == id)
                return &r;
        }
        return nullptr;
    }
};

// Capture lists each dock side's bars in order with 0 between rows, and every bar's own
// record; applied to a shuffled frame, the records put each bar back.
TEST_F(Layout, CapturedRowsAndSidesComeBack)
{
    debug->hide();
    CCustomSECDockState state;
    state.CaptureBarStates(window, bars);
    state.tidy();
    const SECControlBarInfo *top = record(state, SECControlBarInfo::kDockBarTop);
    ASSERT_NE(top, nullptr);
    // File and Build, 0 ending their row, then Debug and its own 0: a hidden bar still keeps its
    // place.
    EXPECT_EQ(top->bars, (std::vector<std::uint32_t>{59392, 59399, 0, 59398, 0}));
    const SECControlBarInfo *hidden = record(state, 59398);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->visible);
    EXPECT_EQ(hidden->exStyle, 0x300u);
    EXPECT_EQ(hidden->mruDockId, SECControlBarInfo::kDockBarTop);
    EXPECT_EQ(record(state, 59140)->mruDockId, SECControlBarInfo::kDockBarLeft);

    // Debug is shown, Build goes to the bottom and Project to the right; Output stays as a bar
    // that must not move.
    debug->show();
    window.addToolBar(Qt::BottomToolBarArea, build);
    window.addDockWidget(Qt::RightDockWidgetArea, project);
    std::vector<std::pair<QWidget *, std::uint32_t>> styled;
    state.apply(window, bars,
                [&](QWidget *bar, std::uint32_t style) { styled.emplace_back(bar, style); });
    EXPECT_EQ(window.toolBarArea(build), Qt::TopToolBarArea);
    EXPECT_TRUE(window.toolBarBreak(debug));
    EXPECT_TRUE(debug->isHidden());
    EXPECT_EQ(window.dockWidgetArea(project), Qt::LeftDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(output), Qt::BottomDockWidgetArea);
    EXPECT_EQ(styled.size(), bars.size());

    // A separate state, because `top` still points into the first one.
    CCustomSECDockState again;
    again.CaptureBarStates(window, bars);
    again.tidy();
    EXPECT_EQ(record(again, SECControlBarInfo::kDockBarTop)->bars, top->bars);
}

} // namespace
