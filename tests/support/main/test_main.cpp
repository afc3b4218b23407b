#include "platform/serial_port.h"
#include "tests/support/scripted_message_box.h"
#include "tests/support/test_user_folders.h"

#include <gtest/gtest.h>

#include <string>

// Pure tests: no QApplication, but a box nobody scripted still fails the test.
int main(int argc, char **argv)
{
    const qm::test::TestUserFolders userFolders;
    ::testing::InitGoogleTest(&argc, argv);
    // No test reaches a serial device of the machine it runs on: a COM port without a test's
    // own mapping leads to a path that does not exist.
    qm::platform::setComPortMapping(
        [](int port) { return "/nonexistent/qm-test-ttyS" + std::to_string(port - 1); });
    qm::test::UnscriptedMessageBoxes unscripted;
    return RUN_ALL_TESTS();
}
