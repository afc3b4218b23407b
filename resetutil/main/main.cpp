// tollrig: resets the serial adapter and erases its firmware pages, so that the IDE reloads
// the firmware at its next Connect.
#include "platform/gui/qt_message_box.h"
#include "platform/profile_store.h"
#include "platform/serial_port.h"
#include "resetutil/tollrig_app.h"
#include "resetutil/tollrig_dlg.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Tollrig");
    QApplication::setOrganizationName("Quillmark");

    namespace platform = qm::platform;
    // ~/.config/Quillmark/Tollrig.ini: the chosen port, and "COM Ports" mapping a port to a tty.
    auto profile = std::make_shared<platform::ProfileStore>(qm::resetutil::kProfileRootKey);
    platform::QtMessageBoxResponder boxes;
    boxes.setDefaultCaption("Tollrig");
    platform::installMessageBoxResponder(&boxes);
    const platform::ComPortMapping previous
        = platform::setComPortMapping(platform::profileComPortMapping(profile));

    qm::resetutil::CTollrigApp app(profile);
    app.InitInstance(&boxes);

    platform::setComPortMapping(previous);
    platform::installMessageBoxResponder(nullptr);
    return 0;
}
