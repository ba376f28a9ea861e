// Which panels Lookwell opens for a request, when it quits, how the panels refresh
// together, and how a second lookwell hands its items to the running one.
#include "LookwellTestSupport.h"

#include "Recorders.h"
#include "service/GroupInfoView.h"
#include "service/ItemFileSystem.h"
#include "service/LookwellAppDelegate.h"
#include "service/LookwellService.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

using namespace quillet;
using namespace quillet::lookwell;
using namespace quillet::test;

namespace {

QString fileURL(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
}

// Runs the real delegate on local files or a mounted volume, with quitting replaced by a record.
// Tests ask for items, turn the event loop, then look at the open panels and at the recorded exit
// statuses.
class LookwellAppDelegateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        // Each file holds its own name, so a.html starts with 6 bytes; a later test relies on its
        // size changing.
        for (const char* name : {"a.html", "b.php", "c.css"}) {
            std::ofstream(at(name)) << name;
        }
    }

    std::string at(const std::string& name) const { return folder_.path() + "/" + name; }

    // The object name tells which kind of panel was opened, in the order the delegate keeps them.
    std::vector<QString> panelNames() const {
        std::vector<QString> names;
        for (const auto& panel : delegate_.infoWindows()) {
            names.push_back(panel->objectName());
        }
        return names;
    }

    std::vector<std::string> panelPaths() const {
        std::vector<std::string> paths;
        for (const auto& panel : delegate_.infoWindows()) {
            paths.push_back(panel->infoView()->filePath().toStdString());
        }
        return paths;
    }

    // Lets the event loop turn a few times: whatever was due "at the next turn" is done.
    static void turnTheEventLoop() {
        // processEvents() alone leaves deferred deletions waiting when no event loop is running,
        // so they are sent explicitly. Further rounds carry out what the earlier ones queued.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    TemporaryFolder folder_{"lookwell-items-"};
    LocalItemFileSystem fileSystem_;
    ScriptedAlertPresenter alerts_;
    std::vector<int> quits_;
    // Declared after the members it is given, so it is built after them and destroyed before them.
    // The function only notes the exit status: the test process goes on, and a test can see how
    // often quitting was asked for and with what status.
    LookwellAppDelegate delegate_{fileSystem_, alerts_,
                                  [this](int exitStatus) { quits_.push_back(exitStatus); }};
};

TEST_F(LookwellAppDelegateTest, FourItemsOfAVolumeOpenTheirFourPanelsInOrder) {
    MountedVolume volume;
    ASSERT_TRUE(volume.ready()) << volume.helperLog();
    std::string snippet;
    // Any snippet in the folder will do; the loop keeps the last one it meets.
    for (const auto& entry : std::filesystem::directory_iterator(volume.at("Snippets "))) {
        snippet = entry.path().string();
    }
    ASSERT_FALSE(snippet.empty());
    delegate_.getQuilletInfo({fileURL(volume.at("site/index.php")), fileURL(volume.at("news")),
                              fileURL(snippet), fileURL(volume.at("Snippets "))});
    EXPECT_EQ(panelNames(), (std::vector<QString>{"LookwellPanel", "LookwellGroupPanel",
                                                  "VariableInfoPanel", "VariableInfoPanel"}));
    ASSERT_EQ(delegate_.infoWindows().size(), 4u);
    EXPECT_EQ(delegate_.infoWindows()[0]->infoView()->filePath(), volume.qat("site/index.php"));
    // The snippet and the snippet folder use panels with the same object name, so the window title
    // tells them apart.
    EXPECT_EQ(delegate_.infoWindows()[3]->windowTitle(), "Snippet Folder");
    for (const auto& panel : delegate_.infoWindows()) {
        EXPECT_TRUE(panel->isVisible());
    }
    turnTheEventLoop();
    EXPECT_TRUE(quits_.empty());
}

TEST_F(LookwellAppDelegateTest, ItemsOffAVolumeGetTheTemplateOrGroupPanel) {
    // The first argument is a single file given as a plain path; its panel comes before those of
    // the list. The list may mix URLs and plain paths, as it does here.
    delegate_.applicationDidFinishLaunching(
        QString::fromStdString(at("a.html")),
        {fileURL(folder_.path()), QString::fromStdString(at("b.php"))});
    EXPECT_EQ(panelNames(),
              (std::vector<QString>{"LookwellPanel", "LookwellGroupPanel", "LookwellPanel"}));
    EXPECT_EQ(delegate_.infoWindows()[1]->infoView()->filePath(),
              QString::fromStdString(folder_.path()));
}

TEST_F(LookwellAppDelegateTest, AnItemThatIsNotThereIsLoggedAndSkipped) {
    LogCapture log;
    delegate_.getQuilletInfo({fileURL(at("a.html")), fileURL(at("missing.php"))});
    EXPECT_EQ(panelNames(), (std::vector<QString>{"LookwellPanel"}));
    EXPECT_TRUE(log.contains("file '" + at("missing.php") + "' doesn't exist"));
    // A quit would come only at a later turn, so the loop must run before its absence means
    // anything.
    turnTheEventLoop();
    EXPECT_TRUE(quits_.empty());
}

TEST_F(LookwellAppDelegateTest, ARequestThatOpensNothingQuits) {
    LogCapture log;
    // One item is a URL and one a plain path; both are logged as plain paths.
    delegate_.getQuilletInfo({fileURL(at("x")), QString::fromStdString(at("y"))});
    EXPECT_TRUE(delegate_.infoWindows().empty());
    EXPECT_TRUE(log.contains("file '" + at("x") + "' doesn't exist"));
    EXPECT_TRUE(log.contains("file '" + at("y") + "' doesn't exist"));
    EXPECT_TRUE(quits_.empty()); // at the next turn, not at once
    turnTheEventLoop();
    // Two missing items lead to one quit, not two, and its status is 1 because nothing could be
    // opened.
    EXPECT_EQ(quits_, std::vector<int>{1});
}

TEST_F(LookwellAppDelegateTest, AMissingFileParameterQuits) {
    delegate_.applicationDidFinishLaunching(QString::fromStdString(at("missing")), {});
    turnTheEventLoop();
    EXPECT_EQ(quits_, std::vector<int>{1});
}

TEST_F(LookwellAppDelegateTest, ClosingThePanelsInAnyOrderQuitsAfterTheLast) {
    delegate_.getQuilletInfo({fileURL(at("a.html")), fileURL(at("b.php")), fileURL(at("c.css"))});
    ASSERT_EQ(delegate_.infoWindows().size(), 3u);
    // The delegate owns the panels and deletes them after they close. A QPointer turns null at
    // that moment, where a plain pointer would dangle.
    QPointer<InfoPanel> panels[] = {delegate_.infoWindows()[0].get(),
                                    delegate_.infoWindows()[1].get(),
                                    delegate_.infoWindows()[2].get()};
    // Closes the middle panel, then the first, and leaves the third for last, so the order of
    // closing differs from that of opening.
    for (int index : {1, 0}) {
        ASSERT_TRUE(panels[index]->close());
        turnTheEventLoop();
        EXPECT_TRUE(panels[index].isNull()); // gone once its close has returned
        EXPECT_TRUE(quits_.empty());
    }
    EXPECT_EQ(delegate_.infoWindows().size(), 1u);
    ASSERT_TRUE(panels[2]->close());
    // The delegate drops a closed panel from its list at once; the quit follows only when the loop
    // turns. Its status is 0, as panels had been shown.
    EXPECT_TRUE(delegate_.infoWindows().empty());
    turnTheEventLoop();
    EXPECT_EQ(quits_, std::vector<int>{0});
}

TEST_F(LookwellAppDelegateTest, CtrlQQuitsAtTheNextTurnWithPanelsOpen) {
    delegate_.getQuilletInfo({fileURL(at("a.html")), fileURL(folder_.path())});
    InfoPanel* panel = delegate_.infoWindows()[1].get();
    QApplication::setActiveWindow(panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    QTest::keyClick(panel->infoView(), Qt::Key_Q, Qt::ControlModifier);
    // The key press has been handled by now, but the quit is only queued.
    EXPECT_TRUE(quits_.empty());
    turnTheEventLoop();
    EXPECT_EQ(quits_, std::vector<int>{0});
}

TEST_F(LookwellAppDelegateTest, MakingAGroupTheDefaultRefreshesEveryPanel) {
    MountedVolume volume;
    ASSERT_TRUE(volume.ready()) << volume.helperLog();
    delegate_.getQuilletInfo({fileURL(volume.at("site")), fileURL(volume.at("news")),
                              fileURL(volume.at("site/index.php"))});
    ASSERT_EQ(delegate_.infoWindows().size(), 3u);
    InfoPanel& site = *delegate_.infoWindows()[0];
    InfoPanel& news = *delegate_.infoWindows()[1];
    InfoPanel& index = *delegate_.infoWindows()[2];
    // The volume starts with "site" as its default group, so the click below has a default to take
    // away.
    EXPECT_EQ(site.findChild<QLabel*>("makeDefaultLabel")->text(), "Default Group");
    // Changed behind the panel's back: it shows only after a refresh.
    ASSERT_EQ(::setxattr(volume.at("site/index.php").c_str(), "com.fernwick.hits", "7", 1, 0), 0);
    // The panel still shows the value it read when it was opened, though the attribute on the
    // volume is now 7.
    EXPECT_EQ(index.findChild<QLabel*>("hits")->text(), "1843");

    // Must be set before the click: the alert comes up and is answered while the click is being
    // handled.
    alerts_.setNextAnswer(QStringLiteral("Make Default"));
    QTest::mouseClick(news.findChild<QPushButton*>("defaultButton"), Qt::LeftButton);
    // Read back from the volume, so the change was stored and not only shown.
    EXPECT_EQ(siteDefaultGroup(volume.site()), "news");
    EXPECT_EQ(site.findChild<QLabel*>("makeDefaultLabel")->text(), "");
    EXPECT_TRUE(site.findChild<QPushButton*>("defaultButton")->isEnabled());
    EXPECT_EQ(site.infoView()->iconName(), "folder-icon.png");
    EXPECT_EQ(news.findChild<QLabel*>("makeDefaultLabel")->text(), "Default Group");
    EXPECT_FALSE(news.findChild<QPushButton*>("defaultButton")->isEnabled());
    // This panel had no part in the change of default. Showing 7 proves that it was read again
    // along with the group panels.
    EXPECT_EQ(index.findChild<QLabel*>("hits")->text(), "7");
}

// Ejected (here from outside, as a file manager does): the panels of its items say they
// are gone and offer no change, whatever else asks them to read again; a panel of an
// item elsewhere is left as it was.
TEST_F(LookwellAppDelegateTest, PanelsOfAnEjectedVolumeSayTheItemIsGone) {
    MountedVolume volume;
    ASSERT_TRUE(volume.ready()) << volume.helperLog();
    delegate_.getQuilletInfo(
        {fileURL(volume.at("site/index.php")), fileURL(volume.at("news")), fileURL(at("a.html"))});
    ASSERT_EQ(delegate_.infoWindows().size(), 3u);
    InfoPanel& index = *delegate_.infoWindows()[0];
    InfoPanel& news = *delegate_.infoWindows()[1];
    InfoPanel& local = *delegate_.infoWindows()[2];
    // These checks stop the test early: if the controls were off from the start, finding them off
    // after the ejection would prove nothing.
    ASSERT_TRUE(index.infoView()->isOnVolume());
    ASSERT_TRUE(index.findChild<QComboBox*>("filetype")->isEnabled());
    ASSERT_TRUE(news.findChild<QPushButton*>("defaultButton")->isEnabled());
    // Kept now, because the attribute cannot be read from the volume once it is unmounted.
    const QString hits = index.findChild<QLabel*>("hits")->text();

    ASSERT_EQ(std::system(("fusermount3 -u '" + volume.path() + "'").c_str()), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The panels learn of the ejection through the event loop, some time after the unmount command
    // has returned. The loop ends when both know it, or after 20 seconds.
    while (!(index.infoView()->volumeGone() && news.infoView()->volumeGone()) &&
           std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    for (InfoPanel* panel : {&index, &news}) {
        SCOPED_TRACE(panel->objectName().toStdString());
        // The wait above may also have ended at its deadline; this tells the two cases apart.
        ASSERT_TRUE(panel->infoView()->volumeGone());
        EXPECT_FALSE(panel->infoView()->isOnVolume());
        const QString message = panel->infoView()->offVolumeMessage();
        EXPECT_TRUE(message.contains(QStringLiteral("was ejected"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromStdString(volume.path())));
    }
    for (const char* control : {"filetype", "php_stage"}) {
        EXPECT_FALSE(index.findChild<QComboBox*>(control)->isEnabled()) << control;
    }
    EXPECT_FALSE(index.findChild<QSlider*>("cache")->isEnabled());
    EXPECT_FALSE(news.findChild<QPushButton*>("defaultButton")->isEnabled());
    // Still what it held, greyed; a refresh of every panel keeps it so.
    delegate_.updateGroupInfoWindows();
    // The refresh finds nothing to read, and must neither clear the old value nor bring the label
    // back to life.
    EXPECT_EQ(index.findChild<QLabel*>("hits")->text(), hits);
    EXPECT_FALSE(index.findChild<QLabel*>("hits")->isEnabled());
    EXPECT_TRUE(index.infoView()->volumeGone());
    EXPECT_TRUE(index.infoView()->refusalMessage().isEmpty());
    // The panel on the local file shows that only the ejected volume's panels are marked.
    EXPECT_FALSE(local.infoView()->volumeGone());
    EXPECT_TRUE(local.findChild<QLabel*>("filename")->isEnabled());
}

// Asking again for an item whose panel is open brings that panel forward, read afresh;
// however many times, and however the item is named.
TEST_F(LookwellAppDelegateTest, AnItemHasOnePanelHoweverOftenItIsAskedFor) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run inside dbus-run-session";
    LookwellService service;
    // Serving means that this process now owns the bus name. Had another process owned it, the
    // call would not have returned this and the test would stop.
    ASSERT_EQ(service.startOrHandOff({}), LookwellService::Start::Serving);
    // From here on, items that arrive over the bus reach the delegate as if it had been asked
    // directly.
    QObject::connect(&service, &LookwellService::openRequested, &delegate_,
                     &LookwellAppDelegate::getQuilletInfo);
    // Another client on the bus, as a file manager or a script would be.
    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "another-client");
    // Three ways to name a.html: as a URL, as a plain path together with the URL, and with a
    // needless "/./" in the path. The third also asks for b.php.
    const QStringList namings[] = {
        {fileURL(at("a.html"))},
        {QString::fromStdString(at("a.html")), fileURL(at("a.html"))},
        {QString::fromStdString(folder_.path() + "/./a.html"), fileURL(at("b.php"))},
    };
    std::vector<QDBusPendingCall> calls;
    // Of the 100 calls, 34 use the first naming and 33 each of the others. That makes 166 items
    // asked for, 133 times a.html and 33 times b.php, and just two panels.
    for (int i = 0; i < 100; ++i) {
        QDBusMessage open = QDBusMessage::createMethodCall(
            kLookwellServiceName, kLookwellObjectPath, kApplicationInterface, "Open");
        open << namings[i % 3] << QVariantMap();
        // Must not block: the service answers from this same thread, so waiting here for a reply
        // would keep it from being made.
        calls.push_back(client.asyncCall(open));
    }
    // Runs the event loop while it waits, which lets the service receive the calls and answer
    // them.
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(calls.begin(), calls.end(),
                           [](const QDBusPendingCall& call) { return call.isFinished(); });
    }));
    for (const QDBusPendingCall& call : calls) {
        EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
    }
    EXPECT_EQ(panelPaths(), (std::vector<std::string>{at("a.html"), at("b.php")}));

    // Read afresh when asked again; once closed, asked again it opens anew.
    InfoPanel* first = delegate_.infoWindows()[0].get();
    // Replaces the 6 bytes with 18. The temporary stream is closed at the end of the statement, so
    // the text is on disk before the item is asked for again.
    std::ofstream(at("a.html")) << "longer than before";
    delegate_.getQuilletInfo({fileURL(at("a.html"))});
    // Read through the pointer taken before the second request: the open panel was refreshed, not
    // replaced by another.
    EXPECT_EQ(first->findChild<QLabel*>("filesize")->text().toStdString(), "18 bytes");
    ASSERT_TRUE(first->close());
    // Asked before the loop turns again. The closed panel must not be taken for an open one, and
    // the new panel goes to the end, after b.php.
    delegate_.getQuilletInfo({fileURL(at("a.html"))});
    EXPECT_EQ(panelPaths(), (std::vector<std::string>{at("b.php"), at("a.html")}));
    // Qt keeps a named connection open until it is disconnected by name; the local object going
    // out of scope does not end it.
    QDBusConnection::disconnectFromBus("another-client");
}

// Runs bin/lookwell with the test's session bus and offscreen display; its standard
// error goes to a file.
class LookwellProcess {
  public:
    // A start that fails is reported but does not stop the test, as a constructor cannot use a
    // fatal assertion. The other methods therefore allow for there being no process.
    LookwellProcess(const std::vector<std::string>& arguments, const std::string& logPath,
                    const std::string& workingDirectory = {})
        : logPath_(logPath) {
        Subprocess::Options options;
        options.arguments = {std::string(QUILLET_BIN_DIR) + "/lookwell"};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"}};
        // Both streams go to one file, so log() holds whatever the program prints, on either of
        // them.
        options.standardOutput = options.standardError = Subprocess::Stream::File;
        options.standardOutputFile = options.standardErrorFile = logPath;
        // Asks for the child to be ended if the test process dies, so that none is left behind
        // holding the bus name.
        options.parentDeathSignal = SIGTERM;
        options.workingDirectory = workingDirectory;
        std::string error;
        process_ = Subprocess::start(options, &error);
        EXPECT_TRUE(process_) << error;
    }
    ~LookwellProcess() {
        // A process that has already ended is left alone; one that still runs, for instance after
        // a failed assertion, is stopped here.
        if (process_ && !process_->exitStatus()) {
            process_->stop(std::chrono::seconds(5));
        }
    }

    // Waits, running this process's event loop (the other lookwell may be calling it).
    std::optional<int> exitCode(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        if (!process_) {
            return std::nullopt;
        }
        waitUntil([this] { return process_->poll().has_value(); }, timeout);
        const std::optional<int> status = process_->exitStatus();
        // No exit code comes back when the wait timed out or a signal ended the process. A
        // comparison with 0 then fails, where reading the code without this check would give a
        // meaningless number.
        if (!status || !WIFEXITED(*status)) {
            return std::nullopt;
        }
        return WEXITSTATUS(*status);
    }
    bool running() { return process_ && !process_->poll(); }
    void stop() {
        if (process_) {
            process_->stop(std::chrono::seconds(5));
        }
    }
    // Read from the file at each call, so a test can ask repeatedly while the process is still
    // writing.
    std::string log() const { return readWholeFile(logPath_).value_or(""); }

  private:
    std::unique_ptr<Subprocess> process_;
    std::string logPath_;
};

// Asks the bus whether anyone owns the name, be it this process or a child.
bool lookwellIsServing() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kLookwellServiceName);
}

TEST_F(LookwellAppDelegateTest, ASecondLookwellHandsItsItemsToTheRunningOne) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run inside dbus-run-session";
    LookwellService service;
    ASSERT_EQ(service.startOrHandOff({}), LookwellService::Start::Serving);
    QObject::connect(&service, &LookwellService::openRequested, &delegate_,
                     &LookwellAppDelegate::getQuilletInfo);
    LogCapture log;

    TemporaryFolder logs("lookwell-logs-");
    // Relative paths are taken from the second lookwell's working folder, not ours.
    LookwellProcess second({"a.html", "missing.php", fileURL(at("c.css")).toStdString()},
                           logs.path() + "/second.log", folder_.path());
    // The status tells that the items were handed over, not that they all exist: missing.php is
    // among them and it is still 0.
    EXPECT_EQ(second.exitCode(), 0) << second.log();
    EXPECT_EQ(panelNames(), (std::vector<QString>{"LookwellPanel", "LookwellPanel"}));
    EXPECT_EQ(delegate_.infoWindows()[0]->infoView()->filePath(),
              QString::fromStdString(at("a.html")));
    // Logged in this process, which did the opening, and with the second process's working folder
    // in front of the relative name.
    EXPECT_TRUE(log.contains("file '" + at("missing.php") + "' doesn't exist"));

    LookwellProcess third({"-file", "b.php"}, logs.path() + "/third.log", folder_.path());
    EXPECT_EQ(third.exitCode(), 0) << third.log();
    ASSERT_EQ(delegate_.infoWindows().size(), 3u);
    EXPECT_EQ(delegate_.infoWindows()[2]->infoView()->filePath(),
              QString::fromStdString(at("b.php")));
    // Two other processes have come and gone, and the name is still held here.
    EXPECT_TRUE(service.isServing());
}

// Items after "--" are files, never Qt's options: none of these may choose the display,
// the style, a style sheet or where plug-ins come from.
TEST_F(LookwellAppDelegateTest, ItemsNamedLikeQtOptionsAreItems) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run inside dbus-run-session";
    LookwellService service;
    ASSERT_EQ(service.startOrHandOff({}), LookwellService::Start::Serving);
    QObject::connect(&service, &LookwellService::openRequested, &delegate_,
                     &LookwellAppDelegate::getQuilletInfo);
    // Option names are followed by what Qt would take as their values. If even one pair were read
    // as an option, its two items would be missing from the panels.
    const std::vector<std::string> names = {
        "-platform",           "a.html", "-style",   "b.php", "-stylesheet", "c.css",
        "-platformpluginpath", ".",      "-display", ":9",    "-reverse"};
    std::vector<std::string> expected;
    for (const std::string& name : names) {
        // The three files from SetUp and "." exist already and are left as they are; the rest are
        // created under their odd names.
        if (!std::filesystem::exists(at(name))) {
            std::ofstream(at(name)) << name;
        }
        // The item "." must come out as the folder's plain path, without a "/." at its end.
        expected.push_back(name == "." ? folder_.path() : at(name));
    }
    std::vector<std::string> arguments = {"--"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    TemporaryFolder logs("lookwell-logs-");
    LookwellProcess second(arguments, logs.path() + "/second.log", folder_.path());
    EXPECT_EQ(second.exitCode(), 0) << second.log();
    // All eleven items must be there, in the order given: none taken as an option, none dropped,
    // none opened twice.
    EXPECT_EQ(panelPaths(), expected);
}

// This process starts no service of its own, so the name is free for the child processes to take
// and give back.
TEST_F(LookwellAppDelegateTest, TheFirstLookwellServesTheNextOnesAndEndsWithNothingToShow) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run inside dbus-run-session";
    TemporaryFolder logs("lookwell-logs-");

    // Nothing to show: the lookwell ends at once, and gives the name back.
    LookwellProcess nothing({at("missing.php")}, logs.path() + "/nothing.log");
    // The same status the delegate asks for when a request opens nothing.
    EXPECT_EQ(nothing.exitCode(), 1);
    EXPECT_NE(nothing.log().find("file '" + at("missing.php") + "' doesn't exist"),
              std::string::npos)
        << nothing.log();
    EXPECT_FALSE(lookwellIsServing());

    LookwellProcess first({at("a.html")}, logs.path() + "/first.log");
    // The second process must not start before the name is taken, or it might become the serving
    // one itself. The first keeps running because its panel stays open.
    ASSERT_TRUE(waitUntil([] { return lookwellIsServing(); }, std::chrono::seconds(60)))
        << first.log();
    LookwellProcess second({at("b.php"), at("gone.php")}, logs.path() + "/second.log");
    // Status 0 although gone.php does not exist: finding that out is left to the process that
    // serves.
    EXPECT_EQ(second.exitCode(), 0) << second.log();
    // The first one opened the panel and logged what was missing.
    EXPECT_TRUE(waitUntil([&] {
        return first.log().find("gone.php' doesn't exist") != std::string::npos;
    })) << first.log();
    EXPECT_TRUE(first.running());
    // AddressSanitizer writes its reports to standard error, which goes to this log, so a report
    // made while the process was ending would be found here.
    EXPECT_EQ(second.log().find("AddressSanitizer"), std::string::npos) << second.log();
    // The open panel would keep this process running, so it is ended by hand.
    first.stop();
}

} // namespace
