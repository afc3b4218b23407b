#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

// Pure tests: no QApplication, but a box nobody scripted still fails the test.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qm::test::UnscriptedMessageBoxes unscripted;
    return RUN_ALL_TESTS();
}
