// The status icon's menu and the window's close, and connecting at login: the setting in
// the sites file and its autostart entry, the wait for a locked keyring (the test's own
// gnome-keyring, locked and unlocked for real), the one prompt and its refusal.
#include "AppTestSupport.h"
#include "DevsiteProcess.h"
#include "app/core/ConnectAtLogin.h"
#include "app/core/HeldKeyring.h"
#include "app/core/SiteListModel.h"
#include "app/core/SiteReachability.h"
#include "app/gui/MainWindow.h"
#include "app/gui/ProfileViews.h"
#include "app/gui/SiteListController.h"
#include "app/gui/StatusIcon.h"
#include "platform/KeyringLock.h"
#include "platform/MountTable.h"

#include <QAction>
#include <QCheckBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <fstream>

namespace quillet::test {

using namespace quillet::manager;
namespace {

constexpr const char* kUser = "Site Admin";
constexpr const char* kPassword = "pa&ss wörd";
constexpr const char* kTestKeyringPassword = "quillet-test-keyring"; // KeyringDaemon's

QStringList menuTexts(const QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions()) {
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// --- the test keyring's default collection, locked and unlocked as a login does ---

QDBusMessage callSecrets(const QString& path, const QString& interface, const QString& method,
                         const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

QString defaultCollection() {
    const QDBusMessage reply =
        callSecrets(QStringLiteral("/org/freedesktop/secrets"),
                    QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"),
                    {QStringLiteral("default")});
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

bool lockKeyring() {
    const QDBusMessage reply = callSecrets(
        QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
        {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(defaultCollection())})});
    return reply.type() == QDBusMessage::ReplyMessage;
}

// What the login does: gnome-keyring's own call that unlocks with the login password,
// sent in a plain session.
bool unlockKeyring() {
    const QDBusMessage session =
        callSecrets(QStringLiteral("/org/freedesktop/secrets"),
                    QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
                    {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (session.type() != QDBusMessage::ReplyMessage) {
        return false;
    }
    QDBusArgument secret;
    secret.beginStructure();
    secret << session.arguments().value(1).value<QDBusObjectPath>() << QByteArray()
           << QByteArray(kTestKeyringPassword) << QStringLiteral("text/plain");
    secret.endStructure();
    const QDBusMessage reply = callSecrets(
        QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
        QStringLiteral("UnlockWithMasterPassword"),
        {QVariant::fromValue(QDBusObjectPath(defaultCollection())), QVariant::fromValue(secret)});
    return reply.type() == QDBusMessage::ReplyMessage;
}

class StatusAndLoginTest : public AppFixture {
  protected:
    void TearDown() override {
        for (const std::string& path : mounts_) {
            if (isMountPoint(path)) {
                runProgram({"fusermount3", "-u", "-z", path}, std::chrono::seconds(10));
            }
        }
        AppFixture::TearDown();
    }
    void writeSites(const QJsonArray& sites) {
        std::ofstream(folder_ + "/sites.json") << QJsonDocument(sites).toJson().toStdString();
    }
    QJsonArray sitesOnDisk() {
        return QJsonDocument::fromJson(
                   QByteArray::fromStdString(readWholeFile(folder_ + "/sites.json").value_or("")))
            .array();
    }
    std::string autostartPath() const {
        return folder_ + "/autostart/" + AutostartEntry::kFileName;
    }
    bool mounted(EESiteProfile* profile) {
        if (!profile->connected() || profile->mountPath().isEmpty()) {
            return false;
        }
        if (mounts_.empty()) {
            mounts_.push_back(profile->mountPath().toStdString());
        }
        return true;
    }
    std::vector<std::string> mounts_;
    // A start at login's parts; they outlive the controller, which TearDown ends.
    std::unique_ptr<SecretServiceLock> lock_;
    std::unique_ptr<NetworkReachability> reachability_;
};

// The menu follows the real helper's connect and eject; Open shows the volume, Eject
// ejects it. Closing the window leaves the site connected and, with no status area to
// come back by, says so once.
TEST_F(StatusAndLoginTest, TheStatusMenuFollowsTheSitesAndTheWindowClosesWithoutEjecting) {
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    useNotifications();
    launchApp();
    app_->window()->show();
    EESiteProfile* profile =
        addProfile(QString::fromStdString(site.cpURL()), QString::fromUtf8(kUser),
                   QString::fromUtf8(kPassword), QStringLiteral("Fernwick & Co"));
    QMenu& menu = *app_->statusIcon().menu();
    EXPECT_EQ(menuTexts(menu), (QStringList{"No Sites Connected", "-", "&Show Quillet", "&Quit"}));

    profile->connect();
    ASSERT_TRUE(waitFor([&] { return mounted(profile); }, std::chrono::seconds(30)))
        << "alerts: " << presenter_.shown.size();
    EXPECT_EQ(menuTexts(menu),
              (QStringList{"Fernwick && Co", "Open", "Eject", "-", "&Show Quillet", "&Quit"}));
    ASSERT_NE(app_->statusIcon().openAction(profile), nullptr);
    app_->statusIcon().openAction(profile)->trigger();
    ASSERT_FALSE(opener_.opened.empty());
    EXPECT_EQ(opener_.opened.back(), QUrl::fromLocalFile(profile->mountPath()));

    // Closed: the site stays mounted and the program runs; a notice says so, once.
    app_->window()->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(app_->window()->isVisible());
    EXPECT_TRUE(profile->connected());
    EXPECT_TRUE(isMountPoint(profile->mountPath().toStdString()));
    EXPECT_EQ(quits_, 0);
    ASSERT_TRUE(waitFor([&] { return notificationServer_->calls.size() == 1; }));
    EXPECT_EQ(notificationServer_->calls[0].summary, QStringLiteral("Quillet Is Still Running"));
    app_->statusIcon().showAction()->trigger();
    EXPECT_TRUE(app_->window()->isVisible());
    app_->window()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(notificationServer_->calls.size(), 1);

    ASSERT_NE(app_->statusIcon().ejectAction(profile), nullptr);
    app_->statusIcon().ejectAction(profile)->trigger();
    ASSERT_TRUE(waitFor([&] { return profile->idle(); }));
    EXPECT_EQ(app_->statusIcon().ejectAction(profile), nullptr);
    EXPECT_EQ(menuTexts(menu).value(0), QStringLiteral("No Sites Connected"));
    ASSERT_TRUE(waitFor([&] { return !isMountPoint(mounts_.front()); }));

    // Quit from the menu, nothing mounted: no question.
    app_->statusIcon().quitAction()->trigger();
    ASSERT_TRUE(waitFor([&] { return quits_ == 1; }));
    EXPECT_TRUE(presenter_.shown.empty());
}

// Only where there is no status icon does a closed window with a site connecting say
// that the site stays connected.
TEST_F(StatusAndLoginTest, ClosingTheWindowSaysSoOnlyWithoutAStatusArea) {
    const std::string helper = writeFakeHelper(folder_, "exec sleep 300");
    launcher_ = std::make_unique<ProgramHelperLauncher>(helper);
    useNotifications();
    // A notice that should not have come would arrive before the one that should.
    for (const bool statusArea : {true, false}) {
        SCOPED_TRACE(statusArea ? "status area" : "none");
        statusArea_ = statusArea;
        launchApp();
        app_->window()->show();
        EESiteProfile* profile = addProfile(QStringLiteral("http://127.0.0.1:1/system"),
                                            QStringLiteral("u"), QStringLiteral("p"));
        // Nothing connected: nothing to say.
        app_->window()->close();
        app_->window()->show();
        profile->connect();
        ASSERT_TRUE(profile->connecting());
        app_->window()->close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(profile->connecting());
        if (!statusArea) {
            ASSERT_TRUE(waitFor([&] { return !notificationServer_->calls.isEmpty(); }));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(notificationServer_->calls.size(), statusArea ? 0 : 1);
        app_->applicationWillTerminate();
        ASSERT_TRUE(waitFor([&] { return profile->connection().helperPid() < 0; }));
        app_.reset();
    }
}

// The setting lives in the sites file (lists without it read as off); the autostart
// entry exists exactly while a site has it, whichever way it was set.
TEST_F(StatusAndLoginTest, ConnectAtLoginIsKeptWithTheSiteAndTogglesTheAutostartEntry) {
    writeSites(
        {QJsonObject{{"name", "Old"}, {"username", "a"}, {"cp_url", "http://old.example/system"}},
         QJsonObject{
             {"name", "Blog"}, {"username", "b"}, {"cp_url", "http://blog.example/system"}}});
    launchApp();
    EESiteProfile* old = app_->sites().profileAt(0);
    EESiteProfile* blog = app_->sites().profileAt(1);
    EXPECT_FALSE(old->connectAtLogin());
    EXPECT_FALSE(blog->connectAtLogin());
    EXPECT_FALSE(readWholeFile(autostartPath()).has_value());

    // On in the edit pane: kept in the file, and the entry starts quillet --autostart.
    app_->setSelectedProfile(old);
    app_->editMode(true);
    QCheckBox* box = app_->window()->profileEditView()->connectAtLoginBox();
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(old->connectAtLogin());
    ASSERT_TRUE(waitFor([&] {
        return sitesOnDisk().at(0).toObject().value("connect_at_login") == QJsonValue(true);
    }));
    EXPECT_FALSE(sitesOnDisk().at(1).toObject().contains("connect_at_login"));
    const std::string entry = readWholeFile(autostartPath()).value_or("");
    EXPECT_NE(entry.find("Exec=/usr/bin/quillet --autostart\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << entry;

    // The row's menu shows and changes the same setting.
    auto atLoginItem = [&](int row, QMenu& menu) -> QAction* {
        app_->siteListController().fillMenuForRow(row, &menu);
        for (QAction* action : menu.actions()) {
            if (action->text() == QStringLiteral("Connect When I Log In")) {
                return action;
            }
        }
        return nullptr;
    };
    {
        QMenu menu;
        QAction* item = atLoginItem(1, menu);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isCheckable());
        EXPECT_TRUE(item->isChecked());
    }
    {
        QMenu menu;
        atLoginItem(2, menu)->trigger();
        EXPECT_TRUE(blog->connectAtLogin());
    }
    // Off for one of two: the entry stays; off for both, or the last one removed: gone.
    box->click();
    EXPECT_FALSE(old->connectAtLogin());
    EXPECT_TRUE(readWholeFile(autostartPath()).has_value());
    app_->setSelectedProfile(blog);
    EXPECT_TRUE(box->isChecked());
    presenter_.answers = {QStringLiteral("Remove It")};
    app_->removeSite();
    ASSERT_TRUE(waitFor([&] { return app_->sites().count() == 1; }));
    EXPECT_FALSE(readWholeFile(autostartPath()).has_value());

    // Read again at the next start.
    old->setConnectAtLogin(true);
    app_->applicationWillTerminate();
    app_.reset();
    launchApp();
    EXPECT_TRUE(app_->sites().profileAt(0)->connectAtLogin());
}

// Started at login with the keyring still locked: nothing is read or connected until
// the login unlocks it; then the password comes from the keyring and the site mounts,
// with no window and no alert.
TEST_F(StatusAndLoginTest, AtLoginTheSiteWaitsForTheKeyringAndConnectsOnceItIsUnlocked) {
    if (!keyringRunning()) {
        GTEST_SKIP() << "gnome-keyring did not start";
    }
    DevsiteProcess site({"--username", kUser, "--password", kPassword});
    ASSERT_TRUE(site.running());
    const QString url = QString::fromStdString(site.cpURL());
    {
        EESiteProfile attributesOf(ProfileServices{});
        attributesOf.setUsername(QString::fromUtf8(kUser));
        attributesOf.setCpURL(QUrl(url));
        SecretServiceKeyring keyring;
        std::optional<bool> stored;
        keyring.storePassword(*attributesOf.keyringAttributes(), "Fernwick Gardens", kPassword,
                              [&](bool ok, const std::string&) { stored = ok; });
        ASSERT_TRUE(waitFor([&] { return stored.has_value(); }));
        ASSERT_TRUE(*stored);
    }
    writeSites({QJsonObject{{"name", "Fernwick Gardens"},
                            {"username", kUser},
                            {"cp_url", url},
                            {"connect_at_login", true}},
                QJsonObject{{"name", "Other"},
                            {"username", "other"},
                            {"cp_url", "http://127.0.0.1:1/system"}}});
    // As on a fresh account: volumes open in the file manager when connected by hand.
    defaults_->setBool(QLatin1String(UserDefaults::kOpenFinderWindowOnConnect), true);
    ASSERT_TRUE(lockKeyring());

    lock_ = std::make_unique<SecretServiceLock>();
    reachability_ = std::make_unique<NetworkReachability>();
    useRealKeyring_ = true;
    moreServices_ = [this](AppServices& services) {
        services.startedAtLogin = true;
        services.keyringLock = lock_.get();
        services.reachability = reachability_.get();
    };
    launchApp();
    EESiteProfile* profile = app_->sites().profileAt(0);
    EESiteProfile* other = app_->sites().profileAt(1);
    ASSERT_NE(app_->connectAtLogin(), nullptr);
    ASSERT_TRUE(waitFor([&] { return lock_->state() == KeyringLock::State::Locked; }));
    EXPECT_EQ(app_->connectAtLogin()->stage(), ConnectAtLogin::Stage::WaitingForKeyring);
    EXPECT_TRUE(profile->idle());
    EXPECT_FALSE(profile->password().has_value());

    ASSERT_TRUE(unlockKeyring());
    ASSERT_TRUE(waitFor([&] { return mounted(profile); }, std::chrono::seconds(40)))
        << "alerts: " << presenter_.shown.size();
    EXPECT_EQ(profile->password(), QString::fromUtf8(kPassword));
    EXPECT_EQ(app_->connectAtLogin()->stage(), ConnectAtLogin::Stage::Done);
    EXPECT_TRUE(other->idle()); // not marked
    EXPECT_FALSE(app_->window()->isVisible());
    EXPECT_TRUE(presenter_.shown.empty());
    // Nobody asked to see the volume at login: no file-manager window opens for it.
    std::ifstream cmdline("/proc/" + std::to_string(profile->connection().helperPid()) +
                          "/cmdline");
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(cmdline, argument, '\0');) {
        arguments.push_back(argument);
    }
    const auto flag = std::find(arguments.begin(), arguments.end(), "-openFinderWindowOnConnect");
    ASSERT_NE(flag, arguments.end());
    ASSERT_NE(flag + 1, arguments.end());
    EXPECT_EQ(*(flag + 1), "0");
}

// A keyring whose prompt can be dismissed, which the test daemon cannot do.
class FakeKeyringLock : public KeyringLock {
  public:
    void check() override {}
    void watch() override { ++watched; }
    void requestUnlock() override {
        ++prompts;
        emit unlockRefused(QStringLiteral("the keyring's prompt was dismissed"));
    }
    void set(State state) { setState(state); }
    int watched = 0;
    int prompts = 0;
};

// Answers every lookup with the one password, and counts them.
class CountingKeyring : public Keyring {
  public:
    void findPassword(const KeyringAttributes&, LookupCallback done) override {
        ++lookups;
        QTimer::singleShot(0, [done] {
            done(KeyringLookup{KeyringLookup::Status::Found, "from the keyring", {}});
        });
    }
    void storePassword(const KeyringAttributes&, const std::string&, const std::string&,
                       DoneCallback done) override {
        QTimer::singleShot(0, [done] { done(true, {}); });
    }
    void removePassword(const KeyringAttributes&, DoneCallback done) override {
        QTimer::singleShot(0, [done] { done(true, {}); });
    }
    int lookups = 0;
};

// The prompt asks once; its refusal is told for each marked site, which still connects
// (with the password read only now) when the keyring is unlocked later.
TEST(ConnectAtLoginTest, ARefusedPromptIsToldAndAnUnlockLaterStillConnects) {
    FakeKeyringLock lock;
    CountingKeyring keyring;
    HeldKeyring held(keyring);
    auto makeSite = [&](const char* host, bool atLogin) {
        auto profile =
            std::make_unique<EESiteProfile>(ProfileServices{&held, nullptr, nullptr, {}, false});
        profile->setUsername(QStringLiteral("u"));
        profile->setCpURL(QUrl(QStringLiteral("http://%1/system").arg(QLatin1String(host))));
        profile->setConnectAtLogin(atLogin);
        return profile;
    };
    std::unique_ptr<EESiteProfile> marked = makeSite("marked.example", true);
    std::unique_ptr<EESiteProfile> unmarked = makeSite("unmarked.example", false);
    lock.set(KeyringLock::State::Locked);

    std::vector<EESiteProfile*> connected;
    std::vector<EESiteProfile*> told;
    ConnectAtLogin::Parts parts;
    parts.lock = &lock;
    parts.keyring = &held;
    parts.connect = [&](EESiteProfile* site) {
        EXPECT_EQ(site->password(), QStringLiteral("from the keyring"));
        connected.push_back(site);
    };
    parts.keyringStayedLocked = [&](EESiteProfile* site, const QString&) { told.push_back(site); };
    parts.promptAfterMilliseconds = 0;
    ConnectAtLogin atLogin(std::move(parts));
    atLogin.start({marked.get(), unmarked.get()});
    EXPECT_EQ(lock.watched, 1);
    ASSERT_TRUE(waitFor([&] { return lock.prompts == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(told, std::vector<EESiteProfile*>{marked.get()});
    EXPECT_EQ(keyring.lookups, 0); // held while locked: no second prompt from a lookup
    EXPECT_TRUE(connected.empty());
    EXPECT_EQ(atLogin.stage(), ConnectAtLogin::Stage::WaitingForKeyring);

    lock.set(KeyringLock::State::Unlocked);
    ASSERT_TRUE(waitFor([&] { return atLogin.stage() == ConnectAtLogin::Stage::Done; }));
    EXPECT_EQ(connected, std::vector<EESiteProfile*>{marked.get()});
    EXPECT_EQ(keyring.lookups, 2);
    EXPECT_EQ(lock.prompts, 1);
}

TEST(SiteReachabilityTest, SitesOnThisMachineAreReachedAtOnce) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"127.0.0.1", true}, {"127.4.5.6", true},     {"localhost", true},
        {"::1", true},       {"dev.localhost", true}, {"LOCALHOST", true},
        {"10.0.0.1", false}, {"example.com", false},  {"localhost.example.com", false},
    };
    for (const auto& [host, local] : cases) {
        EXPECT_EQ(NetworkReachability::isLocalHost(QString::fromLatin1(host)), local) << host;
    }
}

} // namespace
} // namespace quillet::test
