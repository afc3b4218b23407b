#include "platform/gui/modal_dialog.h"
#include "platform/serial_port.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/test_user_folders.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

#include <string>

namespace {

// No test may wait for a person: a modal dialog that the test did not answer fails it and is
// closed as Cancel would close it. Message boxes get the same guard (UnscriptedMessageBoxes).
class UnexpectedDialogs : public qm::platform::ModalDialogResponder
{
public:
    int respond(QDialog &, const std::string &name) override
    {
        ADD_FAILURE() << "unexpected modal dialog " << name;
        return QDialog::Rejected;
    }
};

} // namespace

// Widget tests run offscreen: no display on CI.
int main(int argc, char **argv)
{
    const qm::test::TestUserFolders userFolders;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // No test reaches a serial device of the machine it runs on: a COM port without a test's
    // own mapping leads to a path that does not exist.
    qm::platform::setComPortMapping(
        [](int port) { return "/nonexistent/qm-test-ttyS" + std::to_string(port - 1); });
    UnexpectedDialogs unexpected;
    qm::platform::installModalDialogResponder(&unexpected);
    qm::test::UnscriptedMessageBoxes unscripted;
    const int result = RUN_ALL_TESTS();
    qm::platform::installModalDialogResponder(nullptr);
    return result;
}
