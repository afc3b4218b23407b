/*
 * Drives the real file dialog and checks the answer, the column layout and the starting folder.
 * Each test fills a request, arms a timer and then calls respond(), which blocks until the timer's
 * action accepts or rejects the dialog. Anything to be checked about the dialog itself is copied
 * out inside that action, while it is still open.
 */
#include "platform/gui/file_dialogs.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace qm::platform;

// Polls every 10 ms for an active modal file dialog and hands it to the action once; after three
// seconds without one it records a failure. It must be called before respond(), whose event loop
// is what lets the timer fire.
void whenFileDialogShows(std::function<void(QFileDialog &)> act)
{
    auto *timer = new QTimer;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog && clock.elapsed() < 3000)
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog)
            act(*dialog);
        else
            ADD_FAILURE() << "no file dialog came up";
    });
    timer->start(10);
}

TEST(QtFileDialog, OpenAndCancelAnswerTheRequest)
{
    qm::test::TempDir dir;
    const std::string file = dir.write("main.c", "x").string();
    QtFileDialogResponder responder;
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.caption = "Open";
    request.folder = dir.path().string();
    request.filter = "C Files (*.c);;All Files (*)";

    QString title;
    whenFileDialogShows([&](QFileDialog &d) {
        title = d.windowTitle();
        d.selectFile(QString::fromStdString(file));
        // QFileDialog makes accept() protected, while QDialog has it public. The call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog &>(d).accept();
    });
    FileDialogResult result = responder.respond(request);
    EXPECT_EQ(title, "Open");
    ASSERT_TRUE(result.accepted);
    ASSERT_EQ(result.paths.size(), 1u);
    EXPECT_EQ(result.paths[0], file);

    whenFileDialogShows([](QFileDialog &d) { d.reject(); });
    result = responder.respond(request);
    EXPECT_FALSE(result.accepted);
    // A cancelled request must carry no path, not even the file chosen in the first round.
    EXPECT_TRUE(result.paths.empty());
}

// Sound: the list's Size, Type and Date columns take the width their texts need. Faulty: they
// kept a fixed width and cut "C source code" to "C s...ode".
TEST(QtFileDialog, TheListShowsItsColumnsWhole)
{
    qm::test::TempDir dir;
    dir.write("main.c", "x");
    QtFileDialogResponder responder;
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.caption = "Open";
    request.folder = dir.path().string();

    std::vector<QHeaderView::ResizeMode> modes;
    whenFileDialogShows([&](QFileDialog &d) {
        if (auto *view = d.findChild<QTreeView *>()) {
            // Starts at 1 because column 0 holds the file name, which is not sized to its
            // contents.
            for (int column = 1; column < view->header()->count(); ++column)
                modes.push_back(view->header()->sectionResizeMode(column));
        }
        d.reject();
    });
    responder.respond(request);
    // The model has four columns, so three remain. This also catches a dialog without a tree view,
    // where the loop below would check nothing.
    ASSERT_EQ(modes.size(), 3u);
    for (QHeaderView::ResizeMode mode : modes)
        EXPECT_EQ(mode, QHeaderView::ResizeToContents);
}

TEST(QtFileDialog, StartsInAFolderWrittenWithBackslashes)
{
    qm::test::TempDir dir;
    std::string stored = dir.path().string();
    // Turns /tmp/x into \tmp\x, for example, the form in which a folder may be stored.
    std::replace(stored.begin(), stored.end(), '/', '\\');
    QtFileDialogResponder responder;
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.caption = "Open";
    request.folder = stored;

    QString shown;
    whenFileDialogShows([&](QFileDialog &d) {
        shown = d.directory().absolutePath();
        d.reject();
    });
    (void)responder.respond(request);
    // A folder that was not understood would leave the dialog somewhere else, so the comparison is
    // with the native path.
    EXPECT_EQ(shown.toStdString(), dir.path().string());
}

} // namespace
