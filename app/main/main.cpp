/*
 * Sets up the Qt application, gives the platform layer its message boxes, file dialogs and HID
 * library, and then runs the IDE object until the event loop ends. The two responders live on
 * main's stack and are registered by address, so both are unregistered before main returns. If
 * InitInstance reports false, the event loop is not entered and the exit code stays 1.
 */
#include "app/ide_settings.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "platform/gui/file_dialogs.h"
#include "platform/gui/qt_message_box.h"
#include "platform/hid_api_library.h"
#include "platform/profile_store.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quillmark IDE");
    QApplication::setOrganizationName("QuillmarkIDE");

    // Installed before start-up: the library check at its very beginning must be able to speak.
    qm::platform::QtMessageBoxResponder boxes;
    boxes.setDefaultCaption("Quillmark IDE");
    qm::platform::installMessageBoxResponder(&boxes);
    qm::platform::QtFileDialogResponder fileDialogs;
    qm::platform::installFileDialogResponder(&fileDialogs);

    // Real USB adapters through hidapi; "USB Vendor Id" narrows the search to one maker.
    {
        const qm::platform::ProfileStore settings("Software\\QuillmarkIDE\\Quillmark IDE");
        const uint16_t vendor = qm::platform::parseUsbVendorId(
            settings.GetProfileString(qm::app::IdeSettings::Section, "USB Vendor Id"));
        qm::platform::installHidLibrary(std::make_shared<qm::platform::HidApiLibrary>(
            qm::platform::systemHidDeviceApi(), vendor));
    }

    // The program name in argv[0] is left out: with argc at 3 the vector holds two strings.
    std::vector<std::string> args(argv + 1, argv + argc);
    qm::app::CZedApp app;
    const bool started = app.InitInstance(args);
    int result = 1;
    if (started) {
        // Boxes and dialogs raised during InitInstance have not been given the frame as parent;
        // later ones have.
        boxes.setParent(app.mainFrame());
        fileDialogs.setParent(app.mainFrame());
        result = application.exec();
        app.ExitInstance();
    }
    qm::platform::installMessageBoxResponder(nullptr);
    qm::platform::installFileDialogResponder(nullptr);
    return result;
}
