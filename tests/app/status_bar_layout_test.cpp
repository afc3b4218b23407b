// The status bar's panes keep their widths and never lie over each other, whatever the window's
// width: a window too narrow for all of them cuts the row at its right end.

#include "app/main_frame.h"
#include "app/zed_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

using namespace qm;

namespace {

TEST(StatusBarLayout, PanesNeverOverlap)
{
    app::CZedApp app;
    app.setSettingsSection(std::make_unique<app::MemoryProfileSection>());
    ASSERT_TRUE(app.InitInstance({}));
    app::CMainFrame *frame = app.mainFrame();
    for (int width : {420, 700, 1400}) {
        SCOPED_TRACE(width);
        frame->resize(width, 500);
        QApplication::processEvents();
        int right = 0;
        for (int i = 0; i < 12; ++i) {
            const QLabel *pane = frame->statusPane(i);
            const int left = pane->mapTo(frame, QPoint(0, 0)).x();
            EXPECT_GE(left, right) << "pane " << i << " lies over the one before";
            if (i > 0) {
                EXPECT_EQ(pane->width(), pane->minimumWidth()) << "pane " << i;
            }
            right = left + pane->width();
        }
        if (width == 1400) {
            EXPECT_LE(right, frame->width()) << "a wide window shows every pane";
        }
    }
}

} // namespace
