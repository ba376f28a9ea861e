#pragma once

// What the site manager's tests share: a presenter that answers alerts as told, an
// opener that records what it was asked to open, fakes for the start-up checks' system
// questions, and a fixture that builds the application controller on real parts (the
// helper program, the session bus, the keyring) in a folder of its own.

#include "FakeNotificationServer.h"
#include "app/core/EESiteProfile.h"
#include "app/core/HelperLauncher.h"
#include "app/core/HelperNoticeCenter.h"
#include "app/core/SiteProblems.h"
#include "app/core/StartupChecks.h"
#include "app/core/UserDefaults.h"
#include "app/gui/FWKAppDelegate.h"
#include "platform/Alert.h"
#include "platform/DesktopNotifications.h"
#include "platform/DesktopOpener.h"
#include "platform/Keyring.h"
#include "platform/XDGFolders.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillet::test {

using namespace quillet::manager;

// What a helper's notices say of the site they are about: its control panel and member,
// and that a helper sent them.
inline SiteIdentity helperIdentity(const std::string& url, const std::string& username) {
    return {{"cp_url", url}, {"username", username}, {"source", "Quillet Helper"}};
}
inline SiteIdentity helperIdentity(const EESiteProfile& profile) {
    return helperIdentity(profile.cpURLText().toStdString(),
                          profile.username().value_or(QString()).toStdString());
}

// The folder the test program made for itself (HOME and the XDG folders point into it).
const std::string& testHome();
// True when the test program's own gnome-keyring runs.
bool keyringRunning();

// Runs the event loop until `done` holds or the time is up; the last answer of `done`.
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A fresh folder under the test home.
std::string makeTestFolder(const std::string& name);

// Every problem the table of site problems knows: each failure kind and each connection
// problem, up to the first number that names none.
inline std::vector<SiteProblem> everySiteProblem() {
    std::vector<SiteProblem> problems;
    for (int i = 0; std::string_view(failureKindName(static_cast<FailureKind>(i))) != "unknown";
         ++i) {
        problems.emplace_back(static_cast<FailureKind>(i));
    }
    for (int i = 0; SiteProblems::name(static_cast<ConnectionProblem>(i)) != "unknown"; ++i) {
        problems.emplace_back(static_cast<ConnectionProblem>(i));
    }
    return problems;
}

// Answers alerts: with the queued answers in turn, else with the first button; an alert
// with a field, with the next of the queued texts typed into it ("" when none is
// queued). A dialog is answered before present() returns, a sheet at the next turn of
// the loop.
class ScriptedPresenter : public AlertPresenter {
  public:
    void present(const Alert& alert, Answer answer) override {
        shown.push_back(alert);
        Alert::Role role =
            alert.buttons.isEmpty() ? Alert::Role::Accept : alert.buttons.front().role;
        if (!answers.empty()) {
            EXPECT_TRUE(alert.buttonTitles().contains(answers.front()))
                << "no button \"" << answers.front().toStdString() << "\" on \""
                << alert.title.toStdString() << "\"";
            role = alert.roleOf(answers.front());
            answers.pop_front();
        }
        QString text;
        if (alert.field && !typed.empty()) {
            text = typed.front();
            typed.pop_front();
        }
        if (alert.kind == Alert::Kind::Dialog) {
            answer(role, text);
        } else {
            QTimer::singleShot(0, [answer, role, text] { answer(role, text); });
        }
    }
    bool shownWithTitle(const QString& title) const {
        for (const Alert& alert : shown) {
            if (alert.title == title) {
                return true;
            }
        }
        return false;
    }
    const Alert* withTitle(const QString& title) const {
        for (const Alert& alert : shown) {
            if (alert.title == title) {
                return &alert;
            }
        }
        return nullptr;
    }

    std::vector<Alert> shown;
    std::deque<QString> answers;
    std::deque<QString> typed; // into the fields of alerts that have one, in turn
};

class RecordingOpener : public DesktopOpener {
  public:
    bool openURL(const QUrl& url) override {
        opened.push_back(url);
        if (onOpen) {
            onOpen(url);
        }
        if (nothingToOpenWith) {
            openingFailed(url); // as xdg-open ending without a handler
        }
        return true;
    }
    bool nothingToOpenWith = false; // the desktop has no file manager or browser
    std::vector<QUrl> opened;
    std::function<void(const QUrl&)> onOpen;
};

class FakeProbe : public SystemProbe {
  public:
    std::array<int, 3> kernelVersion() const override { return kernel; }
    std::optional<std::string> fusermountPath() const override {
        return fuseInstalled ? std::optional<std::string>("/usr/bin/fusermount3") : std::nullopt;
    }
    bool fuseDeviceExists() const override { return fuseInstalled; }
    std::optional<QString> fusermountVersion() const override { return fuseVersion; }

    std::array<int, 3> kernel{6, 1, 0};
    bool fuseInstalled = true;
    QString fuseVersion = QStringLiteral("3.14.0");
};

class FakePrivilegedRunner : public PrivilegedRunner {
  public:
    bool run(const std::vector<std::string>& command, Ended ended, std::string* error) override {
        commands.push_back(command);
        if (!canStart) {
            *error = "pkexec: no such program";
            return false;
        }
        this->ended = std::move(ended);
        return true;
    }
    std::vector<std::vector<std::string>> commands;
    Ended ended;
    bool canStart = true;
};

class FakeInstaller : public InfoServiceInstaller {
  public:
    void install(std::function<void(bool)> done) override {
        ++calls;
        done(true);
    }
    int calls = 0;
};

class RecordingStatistics : public UsageStatistics {
  public:
    void postCounter(const QString& counter, int count) override {
        counters.push_back({counter, count});
    }
    std::vector<std::pair<QString, int>> counters;
};

// A keyring that cannot be reached (no Secret Service, or a prompt dismissed).
class UnavailableKeyring : public Keyring {
  public:
    void findPassword(const KeyringAttributes&, LookupCallback done) override {
        ++calls;
        QTimer::singleShot(0, [done] {
            done(KeyringLookup{KeyringLookup::Status::Unavailable,
                               {},
                               "The name org.freedesktop.secrets was not provided by any "
                               ".service files"});
        });
    }
    void storePassword(const KeyringAttributes&, const std::string&, const std::string&,
                       DoneCallback done) override {
        ++calls;
        QTimer::singleShot(0, [done] { done(false, "the prompt was dismissed"); });
    }
    void removePassword(const KeyringAttributes&, DoneCallback done) override {
        QTimer::singleShot(0, [done] { done(false, "unavailable"); });
    }
    int calls = 0;
};

// A stand-in helper: a shell script that records its arguments and standard input
// in `folder` and then does what `body` says.
std::string writeFakeHelper(const std::string& folder, const std::string& body);

// The application controller on real parts, in a folder of the test's own.
class AppFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the controller (the keyring and favicon choices must be made before).
    void makeApp();
    // Builds it and runs both parts of the start-up.
    void launchApp();
    // A profile as the list holds it, with a usable URL.
    EESiteProfile* addProfile(const QString& url, const QString& username,
                              const std::optional<QString>& password = {},
                              const QString& name = {});

    std::string folder_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<SecretServiceKeyring> realKeyring_;
    Keyring* keyring_ = nullptr; // none unless a test sets one or asks for the real one
    bool useRealKeyring_ = false;
    std::unique_ptr<ProgramHelperLauncher> launcher_;
    ScriptedPresenter presenter_;
    RecordingOpener opener_;
    FakeProbe probe_;
    FakePrivilegedRunner privileged_;
    FakeInstaller installer_;
    RecordingStatistics statistics_;
    bool withStatistics_ = false;
    bool fetchFavicons_ = false;
    std::unique_ptr<HelperNoticeCenter> notices_;
    // A desktop-notification server on the test's bus and a notifier for the controller;
    // none unless a test asks for them before it builds the controller.
    void useNotifications();
    std::unique_ptr<FakeNotificationServer> notificationServer_;
    std::unique_ptr<DesktopNotifications> notifications_;
    std::optional<std::string> diffViewer_; // the desktop's diff viewer, if any
    std::optional<std::string> mergeTool_;  // the desktop's merge tool, if any
    std::vector<std::vector<std::string>> startedPrograms_;
    // Whether the desktop has a status area (the offscreen platform has none).
    bool statusArea_ = false;
    // Changes the services before the controller is built (a start at login, …).
    std::function<void(AppServices&)> moreServices_;
    std::unique_ptr<FWKAppDelegate> app_;
    int quits_ = 0;
};

} // namespace quillet::test
