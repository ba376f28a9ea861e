#include <QApplication>
#include <gtest/gtest.h>

// The panels are real widgets: they run offscreen, with an application object and its
// event loop (D-Bus calls and the panels' timers arrive through it).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
