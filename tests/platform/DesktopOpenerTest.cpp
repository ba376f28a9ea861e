#include "platform/DesktopOpener.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillet {
namespace {

// xdg-open ends with 3 when the desktop has nothing to open a URL with (no file
// manager, no browser): that only shows once it has ended, and is told then.
TEST(DesktopOpenerTest, NothingToOpenWithIsToldWhenXdgOpenEnds) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string script = folder.path().toStdString() + "/xdg-open";
    const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder.path().toStdString() + ":" + savedPath).c_str(), 1);
    // A stand-in that has a handler for everything but what names "missing".
    std::ofstream(script) << "#!/bin/sh\ncase \"$1\" in *missing*) exit 3;; esac\nexit 0\n";
    ::chmod(script.c_str(), 0700);
    XdgDesktopOpener opener;
    std::vector<QUrl> failed;
    opener.setFailureHandler([&](const QUrl& url) { failed.push_back(url); });
    const QUrl opens = QUrl::fromLocalFile(QStringLiteral("/tmp/Volumes/site"));
    const QUrl missing = QUrl::fromLocalFile(QStringLiteral("/tmp/Volumes/missing"));
    ASSERT_TRUE(opener.openURL(opens));
    ASSERT_TRUE(opener.openURL(missing));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (failed.empty() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(failed, std::vector<QUrl>{missing});
    ::setenv("PATH", savedPath.c_str(), 1);
}

} // namespace
} // namespace quillet
