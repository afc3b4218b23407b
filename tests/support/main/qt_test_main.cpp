#include <QApplication>

#include <gtest/gtest.h>

// Widget tests run offscreen: no display on CI, and nothing may wait for a person.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
