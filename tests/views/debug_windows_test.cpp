/*
 * Checks the viewer windows that DebugWindows creates around a main window: their order, ids and
 * starting state, and how an option set once reaches them. The fixture makes the bars and then the
 * viewers before each test, and the tests examine the result through viewers().
 */
#include "views/debug_bars.h"
#include "views/watch_control_bar.h"
#include "views/debug_windows.h"

#include <gtest/gtest.h>

#include <QMainWindow>

using qm::views::DebugWindows;

namespace {

struct Windows : ::testing::Test
{
    void SetUp() override
    {
        windows.createBars();
        windows.createViewers();
        frame.show();
    }
    // Declared before windows, which holds on to it from construction; members are destroyed in
    // reverse, so the frame goes last.
    QMainWindow frame;
    DebugWindows windows{frame};
};

TEST_F(Windows, ViewersComeFromTheTableHiddenAndDocked)
{
    // Stops the test on a wrong count, since the loop indexes expectedIds with the viewer's
    // position.
    ASSERT_EQ(windows.viewers().size(), 14u);
    const int expectedIds[] = {61871, 61875, 61956, 61939, 62014, 61905, 61891,
                               62007, 62062, 62063, 62089, 62077, 62083, 62088};
    for (size_t i = 0; i < windows.viewers().size(); ++i) {
        qm::views::DebugBar *bar = windows.viewers()[i];
        SCOPED_TRACE(bar->windowTitle().toStdString());
        EXPECT_EQ(bar->barId(), expectedIds[i]);
        EXPECT_TRUE(bar->isHidden());
        EXPECT_TRUE(bar->isReadOnly());
        EXPECT_EQ(frame.dockWidgetArea(bar), Qt::RightDockWidgetArea);
    }
    auto *ram = qobject_cast<qm::views::MemWnd *>(windows.viewers()[1]);
    ASSERT_NE(ram, nullptr);
    EXPECT_EQ(ram->settings().endAddress, 0x200u);
    EXPECT_EQ(ram->settings().pageCount, 1024);
    EXPECT_TRUE(windows.watchBar()->isHidden());
}

// The ASCII column is an option of the five memory windows; the disassembly has none.
TEST_F(Windows, AsciiOptionReachesTheMemoryWindowsOnly)
{
    windows.setShowAscii(false);
    int off = 0;
    for (qm::views::DebugBar *bar : windows.viewers()) {
        // The cast gives null for a viewer that is not a MemWnd, which keeps it out of the count.
        if (auto *memory = qobject_cast<qm::views::MemWnd *>(bar))
            off += memory->showAscii() ? 0 : 1;
    }
    EXPECT_EQ(off, 5);
    EXPECT_FALSE(windows.snapshot().watchVisible);
    windows.watchBar()->show();
    EXPECT_TRUE(windows.snapshot().watchVisible);
}

} // namespace
