#include <QCoreApplication>
#include <gtest/gtest.h>

// The volume tests wait for mounts through the Qt event loop, as the helper tests do.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
