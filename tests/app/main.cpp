/*
 * Sets up a throwaway home under /tmp, starts Qt and the keyring inside it, runs the tests and
 * removes it again. The helpers above main give test cases that home and the keyring's state
 * through two shared variables. Main fills both, so the helpers are of use only while the tests
 * run.
 */
#include "AppTestSupport.h"
#include "KeyringDaemon.h"
#include "app/core/AppSiteIdentity.h"
#include "platform/DBusNoticePoster.h"
#include "platform/XDGFolders.h"

#include <QApplication>
#include <QThreadPool>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillet::test {

using namespace quillet::manager;

namespace {
std::string home;
std::unique_ptr<KeyringDaemon> keyring;
} // namespace

const std::string& testHome() {
    return home;
}

bool keyringRunning() {
    return keyring && keyring->running();
}

// One counter serves every name: "a", "a", "b" give a-1, a-2, b-3.
std::string makeTestFolder(const std::string& name) {
    static int counter = 0;
    const std::string folder = home + "/" + name + "-" + std::to_string(++counter);
    makeFolders(folder);
    return folder;
}

} // namespace quillet::test

// The site manager's tests run its windows offscreen, in a home of their own, with a
// real keyring on the private session bus that ctest gives every test program.
int main(int argc, char** argv) {
    // Writing to a closed pipe or socket now returns an error instead of ending the whole run.
    std::signal(SIGPIPE, SIG_IGN);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/quillet-app-tests-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        return 2;
    }
    quillet::test::home = pattern;
    const std::string& home = quillet::test::home;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    const std::string runtime = home + "/runtime";
    quillet::makeFolders(runtime, 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    // Qt reads its platform and folders from the environment, so the variables are set first.
    QApplication application(argc, argv);
    quillet::setNoticePoster(std::make_shared<quillet::DBusNoticePoster>());
    quillet::setSiteIdentityProvider(std::make_shared<quillet::manager::AppSiteIdentity>());
    quillet::test::keyring = std::make_unique<quillet::test::KeyringDaemon>(home + "/keyring");
    // Only reported: the tests still run and can ask keyringRunning().
    if (!quillet::test::keyring->running()) {
        std::fprintf(stderr, "app_tests: no keyring (%s)\n",
                     quillet::test::keyring->error().c_str());
    }

    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // Pool jobs may outlast their tests, so they finish before the keyring and home go.
    QThreadPool::globalInstance()->waitForDone();
    quillet::test::keyring.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
