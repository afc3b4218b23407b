#include "app/zed_app.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quillmark IDE");
    QApplication::setOrganizationName("QuillmarkIDE");

    std::vector<std::string> args(argv + 1, argv + argc);
    qm::app::CZedApp app;
    if (!app.InitInstance(args))
        return 1;
    const int result = application.exec();
    return app.ExitInstance() == 0 ? result : 1;
}
