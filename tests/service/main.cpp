#include <QApplication>
#include <gtest/gtest.h>

namespace {

// The offscreen platform says at every window that it has no window manager to ask
// for sizes, raising or keyboard grabs; that is the point of it.
void quietOffscreenMessages(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) {
        return;
    }
    qt_message_output(type, context, message);
}

} // namespace

// The panels are real widgets: they run offscreen, with an application object and its
// event loop (D-Bus calls and the panels' timers arrive through it).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(quietOffscreenMessages);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
