#include <QCoreApplication>
#include <gtest/gtest.h>

// D-Bus signals reach observers through the Qt event loop, so these tests run with
// an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
