// The IDE's start-up to its first idle turn, as a whole process: the frame is built and shown
// as quillmark-ide builds it, and the program quits when the event loop first has nothing to
// do. With --bare it shows a plain QMainWindow instead: the floor of a Qt widget program.
// Run it against a fresh profile, e.g. with /usr/bin/time -v:
//   HOME=$(mktemp -d) QT_QPA_PLATFORM=offscreen build-rel/bench/app/startup_bench [--bare]

#include "app/main_frame.h"
#include "app/zed_app.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstring>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quillmark IDE");
    QApplication::setOrganizationName("QuillmarkIDE");
    const bool bare = argc > 1 && std::strcmp(argv[1], "--bare") == 0;
    // Queued once the window is up: it runs after the events the start-up left are handled.
    const auto quitWhenIdle = [&application] {
        QTimer::singleShot(0, &application, &QApplication::quit);
    };
    if (bare) {
        QMainWindow window;
        window.show();
        quitWhenIdle();
        return application.exec();
    }
    qm::app::CZedApp app;
    if (!app.InitInstance({}))
        return 1;
    quitWhenIdle();
    const int result = application.exec();
    app.ExitInstance();
    return result;
}
