#include "DevsiteProcess.h"
#include "Recorders.h"
#include "model/base/SharedUtilities.h"
#include "model/module/EEWebInterface.h"
#include "platform/DBusNoticePoster.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QMap>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

struct Observed {
    std::string name;
    SiteIdentity identity;
};

// Runs the event loop until `count` notices arrived or five seconds passed.
void waitFor(const std::vector<Observed>& observed, std::size_t count) {
    QDeadlineTimer deadline(5000);
    while (observed.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// Lets signals already on the bus arrive, for tests that expect nothing more.
void drain() {
    QDeadlineTimer deadline(300);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

class DBusNoticeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "run the tests inside dbus-run-session";
        observer_ = std::make_unique<DBusNoticeObserver>(
            [this](const QString& name, const SiteIdentity& identity) {
                observed_.push_back({name.toStdString(), identity});
            });
        ASSERT_TRUE(observer_->isConnected());
        setNoticePoster(std::make_shared<DBusNoticePoster>());
    }
    void TearDown() override {
        setNoticePoster(nullptr);
        setSiteIdentityProvider(nullptr);
    }

    std::vector<Observed> observed_;
    std::unique_ptr<DBusNoticeObserver> observer_;
};

TEST_F(DBusNoticeTest, PostedNoticeCarriesNameSenderAndIdentityWithoutEmptyKeys) {
    setSiteIdentityProvider(
        std::make_shared<FixedIdentity>(SiteIdentity{{"cp_url", "http://127.0.0.1:1/admin.php"},
                                                     {"username", "a%20b"},
                                                     {"source", "Quillet Helper"},
                                                     {"empty", ""}}));
    postHelperNotification(FWKNotificationDidMount, NoticeDelivery::Immediate);
    waitFor(observed_, 1);
    ASSERT_EQ(observed_.size(), 1U);
    EXPECT_EQ(observed_[0].name, "FWKNotificationDidMount");
    EXPECT_EQ(observed_[0].identity, (SiteIdentity{{"cp_url", "http://127.0.0.1:1/admin.php"},
                                                   {"username", "a%20b"},
                                                   {"source", "Quillet Helper"}}));
}

TEST_F(DBusNoticeTest, SignalsFromOtherSendersAreFilteredOut) {
    QDBusMessage foreign =
        QDBusMessage::createSignal(kNoticeObjectPath, kNoticeInterface, "FWKNotificationDidMount");
    foreign << QString("Someone Else") << QVariant::fromValue(QMap<QString, QString>{});
    ASSERT_TRUE(QDBusConnection::sessionBus().send(foreign));
    drain();
    EXPECT_TRUE(observed_.empty());
}

// A login through the module client shows up on the bus in order, with the helper's
// identity, and the password never leaves the process: not in a log line, not in a
// notice. The user name travels only as the identity's "username".
TEST_F(DBusNoticeTest, LoginNoticesReachTheBusWithoutTheSecret) {
    const std::string user = "carol.w";
    const std::string password = "s3cret-Pa55word!";
    DevsiteProcess site({"--username", user, "--password", password});
    HostDetails details{{"adminURL", site.cpURL()},
                        {"username", urlEncodedString(user)},
                        {"password", urlEncodedString(password)}};
    setSiteIdentityProvider(
        std::make_shared<FixedIdentity>(SiteIdentity{{"cp_url", site.cpURL()},
                                                     {"username", urlEncodedString(user)},
                                                     {"source", "Quillet Helper"}}));

    LogCapture logs;
    auto client = EEWebInterface::initWithHostDetails(details, {}, SiteEvents::postingNotices());
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->logout());

    details["password"] = "wrong";
    EXPECT_EQ(EEWebInterface::initWithHostDetails(details, {}, SiteEvents::postingNotices()),
              nullptr);
    waitFor(observed_, 4);

    std::vector<std::string> names;
    for (const auto& notice : observed_) {
        names.push_back(notice.name);
        EXPECT_EQ(notice.identity.at("cp_url"), site.cpURL());
        EXPECT_EQ(notice.identity.at("source"), "Quillet Helper");
        for (const auto& [key, value] : notice.identity) {
            EXPECT_EQ(value.find(password), std::string::npos);
            if (key != "username") {
                EXPECT_EQ(value.find(user), std::string::npos);
            }
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "FWKNotificationAttemptingLogin", "FWKNotificationLoginSuccessful",
                         "FWKNotificationAttemptingLogin", "EENotificationLoginFailed"}));
    for (const std::string& line : logs.lines()) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find(urlEncodedString(password)), std::string::npos) << line;
        EXPECT_EQ(line.find(user), std::string::npos) << line;
    }
}

} // namespace
