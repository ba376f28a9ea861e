// The quillet program itself: one instance per session, the site handed to it on the
// command line (password on standard input), the list saved when the session ends it;
// and the real message boxes its alerts appear in.
#include "AppTestSupport.h"
#include "DevsiteProcess.h"
#include "KeyringDaemon.h"
#include "app/gui/MessageBoxPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <optional>
#include <sys/wait.h>

namespace quillet::test {

using namespace quillet::manager;
namespace {

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = makeTestFolder("program");
        makeFolders(home_ + "/runtime", 0700);
    }
    std::unique_ptr<Subprocess> startQuillet(const std::vector<std::string>& arguments,
                                             const std::optional<std::string>& input,
                                             const std::string& log) {
        Subprocess::Options options;
        options.arguments = {std::string(QUILLET_BIN_DIR) + "/quillet"};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.environment = {
            {"QT_QPA_PLATFORM", "offscreen"},        {"HOME", home_},
            {"XDG_DATA_HOME", home_ + "/data"},      {"XDG_CONFIG_HOME", home_ + "/config"},
            {"XDG_RUNTIME_DIR", home_ + "/runtime"}, {"QUILLET_MOUNT_ROOT", home_ + "/Volumes"}};
        options.standardInput = input ? Subprocess::Stream::Pipe : Subprocess::Stream::Null;
        options.standardOutput = Subprocess::Stream::Null;
        options.standardError = Subprocess::Stream::File;
        options.standardErrorFile = home_ + "/" + log;
        options.parentDeathSignal = SIGTERM;
        std::string error;
        std::unique_ptr<Subprocess> process = Subprocess::start(options, &error);
        EXPECT_TRUE(process) << error;
        if (process && input) {
            process->writeToStandardInput(*input + "\n");
            process->closeStandardInput();
        }
        return process;
    }
    std::string home_;
};

TEST_F(ProgramTest, OneInstanceTakesTheSiteAndSavesItWhenEnded) {
    DevsiteProcess site({"--username", "admin", "--password", "secret"});
    ASSERT_TRUE(site.running());
    std::unique_ptr<Subprocess> first =
        startQuillet({"--add-site", site.cpURL(), "--username", "admin", "--password-stdin"},
                     "secret", "first.log");
    ASSERT_TRUE(first);
    ASSERT_TRUE(
        waitFor([] { return busNameHasOwner("com.fernwick.Quillet"); }, std::chrono::seconds(30)))
        << readWholeFile(home_ + "/first.log").value_or("");

    // A second start hands over to the first and ends.
    std::unique_ptr<Subprocess> second = startQuillet({}, std::nullopt, "second.log");
    ASSERT_TRUE(second);
    const std::optional<int> status = second->waitFor(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << readWholeFile(home_ + "/second.log").value_or("");
    EXPECT_NE(readWholeFile(home_ + "/second.log").value_or("").find("already running"),
              std::string::npos);

    // The site was added (and its label looked up) and is on disk before any quit.
    const std::string sitesPath = home_ + "/data/Quillet/sites.json";
    ASSERT_TRUE(waitFor(
        [&] {
            return readWholeFile(sitesPath).value_or("").find("Fernwick Gardens") !=
                   std::string::npos;
        },
        std::chrono::seconds(30)))
        << readWholeFile(home_ + "/first.log").value_or("");

    // The session ends it: it saves its list and ends cleanly.
    first->terminate();
    const std::optional<int> ended = first->waitFor(std::chrono::seconds(30));
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0);
    const std::string log = readWholeFile(home_ + "/first.log").value_or("");
    EXPECT_EQ(log.find("AddressSanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
    const QJsonArray sites =
        QJsonDocument::fromJson(QByteArray::fromStdString(readWholeFile(sitesPath).value_or("")))
            .array();
    ASSERT_EQ(sites.size(), 1);
    EXPECT_EQ(sites[0].toObject().value("cp_url").toString().toStdString(), site.cpURL());
    EXPECT_EQ(sites[0].toObject().value("username").toString(), QStringLiteral("admin"));
    EXPECT_EQ(readWholeFile(sitesPath).value_or("").find("secret"), std::string::npos);
}

// Started at login it runs with no window; another start at login ends at once, and a
// start by hand hands over to it as to any running one.
TEST_F(ProgramTest, AStartAtLoginRunsWithoutAWindowAndAnotherOneEndsAtOnce) {
    std::unique_ptr<Subprocess> atLogin = startQuillet({"--autostart"}, std::nullopt, "login.log");
    ASSERT_TRUE(atLogin);
    ASSERT_TRUE(
        waitFor([] { return busNameHasOwner("com.fernwick.Quillet"); }, std::chrono::seconds(30)))
        << readWholeFile(home_ + "/login.log").value_or("");
    const std::vector<std::pair<std::vector<std::string>, std::string>> later = {
        {{"--autostart"}, "nothing to start at login"},
        {{}, "already running"},
    };
    for (const auto& [arguments, said] : later) {
        SCOPED_TRACE(said);
        std::unique_ptr<Subprocess> second = startQuillet(arguments, std::nullopt, "second.log");
        ASSERT_TRUE(second);
        const std::optional<int> status = second->waitFor(std::chrono::seconds(30));
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        EXPECT_NE(readWholeFile(home_ + "/second.log").value_or("").find(said), std::string::npos)
            << readWholeFile(home_ + "/second.log").value_or("");
    }
    atLogin->terminate();
    const std::optional<int> ended = atLogin->waitFor(std::chrono::seconds(30));
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0);
    const std::string log = readWholeFile(home_ + "/login.log").value_or("");
    EXPECT_EQ(log.find("AddressSanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
}

// A second site manager on the same home folder but another session bus (or none)
// may not write the list: it says so and ends, and the first one's sites stay.
TEST_F(ProgramTest, ASecondInstanceOnAnotherBusLeavesTheListAlone) {
    std::unique_ptr<Subprocess> first =
        startQuillet({"--add-site", "http://127.0.0.1:1/system", "--username", "first"},
                     std::nullopt, "first.log");
    ASSERT_TRUE(first);
    const std::string sitesPath = home_ + "/data/Quillet/sites.json";
    ASSERT_TRUE(waitFor(
        [&] { return readWholeFile(sitesPath).value_or("").find("first") != std::string::npos; },
        std::chrono::seconds(30)))
        << readWholeFile(home_ + "/first.log").value_or("");

    Subprocess::Options options;
    options.arguments = {std::string(QUILLET_BIN_DIR) + "/quillet", "--add-site",
                         "http://127.0.0.1:2/system", "--username", "second"};
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                           {"HOME", home_},
                           {"XDG_DATA_HOME", home_ + "/data"},
                           {"XDG_CONFIG_HOME", home_ + "/config"},
                           {"XDG_RUNTIME_DIR", home_ + "/runtime"},
                           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home_ + "/no-bus"}};
    options.standardOutput = Subprocess::Stream::Null;
    options.standardError = Subprocess::Stream::File;
    options.standardErrorFile = home_ + "/second.log";
    options.parentDeathSignal = SIGTERM;
    std::unique_ptr<Subprocess> second = Subprocess::start(options);
    ASSERT_TRUE(second);
    // It shows its alert; the session's end closes it.
    ASSERT_TRUE(waitFor(
        [&] {
            return readWholeFile(home_ + "/second.log").value_or("").find("already open") !=
                       std::string::npos ||
                   !second->running();
        },
        std::chrono::seconds(30)));
    second->terminate();
    const std::optional<int> status = second->waitFor(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1)
        << readWholeFile(home_ + "/second.log").value_or("");
    EXPECT_NE(readWholeFile(home_ + "/second.log").value_or("").find("already open"),
              std::string::npos);

    first->terminate();
    ASSERT_TRUE(first->waitFor(std::chrono::seconds(30)).has_value());
    const std::string saved = readWholeFile(sitesPath).value_or("");
    EXPECT_NE(saved.find("first"), std::string::npos);
    EXPECT_EQ(saved.find("second"), std::string::npos);
}

TEST_F(ProgramTest, AddSiteRefusesAURLThatHoldsAPassword) {
    std::unique_ptr<Subprocess> quillet = startQuillet(
        {"--add-site", "http://jane:s3cret@127.0.0.1:1/system"}, std::nullopt, "add.log");
    ASSERT_TRUE(quillet);
    const std::optional<int> status = quillet->waitFor(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2);
    EXPECT_NE(readWholeFile(home_ + "/add.log").value_or("").find("--password-stdin"),
              std::string::npos);
    EXPECT_FALSE(readWholeFile(home_ + "/data/Quillet/sites.json").has_value());
}

// The real presenter: a sheet is window-modal and answers later, a dialog is
// application-modal and answers before present() returns. The answer is the role of the
// button pressed, also when the style marked its title with an accelerator.
TEST(MessageBoxPresenterTest, SheetsAndDialogs) {
    QMainWindow window;
    window.show();
    MessageBoxPresenter presenter(&window);
    const Alert sheet{Alert::Kind::Sheet,
                      QStringLiteral("Login Problem"),
                      QStringLiteral("<b>Text</b> from a site<img src=\"/dev/zero\">"),
                      {{QStringLiteral("Remove It"), Alert::Role::Accept},
                       {QStringLiteral("Keep It"), Alert::Role::Cancel}},
                      {}};
    std::optional<Alert::Role> answer;
    presenter.present(sheet, [&](Alert::Role role) { answer = role; });
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Login Problem"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("<b>Text</b> from a site<img src=\"/dev/zero\">"));
    // Shown as the characters it holds.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().contains(QLatin1Char('<'))) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    ASSERT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Remove It"));
    EXPECT_FALSE(answer.has_value());
    QPushButton* keep = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QStringLiteral("Keep It")) {
            keep = qobject_cast<QPushButton*>(button);
        }
    }
    ASSERT_NE(keep, nullptr);
    keep->setText(QStringLiteral("&Keep It"));
    keep->click();
    EXPECT_EQ(answer, Alert::Role::Cancel);

    const Alert dialog{Alert::Kind::Dialog,
                       QStringLiteral("Mount Failed"),
                       QStringLiteral("Text"),
                       {{QStringLiteral("Ok"), Alert::Role::Accept}},
                       {}};
    // exec() runs its own loop: the box is answered from inside it.
    QTimer::singleShot(0, [] {
        auto* running = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(running, nullptr);
        EXPECT_EQ(running->windowModality(), Qt::ApplicationModal);
        running->defaultButton()->click();
    });
    answer.reset();
    presenter.present(dialog, [&](Alert::Role role) { answer = role; });
    EXPECT_EQ(answer, Alert::Role::Accept);

    // Escape answers as the second button does.
    const Alert question{Alert::Kind::Dialog,
                         QStringLiteral("Quit?"),
                         QStringLiteral("Text"),
                         {{QStringLiteral("Quit Now"), Alert::Role::Accept},
                          {QStringLiteral("Stay Open"), Alert::Role::Cancel}},
                         {}};
    QTimer::singleShot(0,
                       [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    answer.reset();
    presenter.present(question, [&](Alert::Role role) { answer = role; });
    EXPECT_EQ(answer, Alert::Role::Cancel);
}

// An alert with a field: the box shows it between the text and the buttons, with the
// focus, as dots when it is secret; the answer carries what was typed with the role of
// the button, Return pressing the default one, and the box keeps none of it.
TEST(MessageBoxPresenterTest, AFieldsTextGoesWithTheAnswer) {
    QMainWindow window;
    window.show();
    MessageBoxPresenter presenter(&window);
    Alert alert{Alert::Kind::Sheet,
                QStringLiteral("Code?"),
                QStringLiteral("Type it."),
                {{QStringLiteral("Log In"), Alert::Role::Accept},
                 {QStringLiteral("Cancel"), Alert::Role::Cancel}},
                {}};
    alert.field = Alert::Field{QStringLiteral("Code"), QStringLiteral("123456"), true};
    struct Case {
        const char* name;
        bool secret;
        std::function<void(QMessageBox&, QLineEdit&)> answer;
        Alert::Role role;
        QString text;
    };
    const std::vector<Case> cases = {
        {"Return", true,
         [](QMessageBox&, QLineEdit& field) { QTest::keyClick(&field, Qt::Key_Return); },
         Alert::Role::Accept, QStringLiteral("042917")},
        {"Cancel", false,
         [](QMessageBox& box, QLineEdit&) {
             for (QAbstractButton* button : box.buttons()) {
                 if (button->text() == QStringLiteral("Cancel")) {
                     button->click();
                 }
             }
         },
         Alert::Role::Cancel, QStringLiteral("042917")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alert.field->secret = c.secret;
        std::optional<Alert::Role> role;
        QString text;
        presenter.present(alert, [&](Alert::Role chosen, const QString& typed) {
            role = chosen;
            text = typed;
        });
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->show();
        auto* field = box->findChild<QLineEdit*>(QStringLiteral("alertField"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->echoMode(), c.secret ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(field->placeholderText(), QStringLiteral("123456"));
        QCoreApplication::processEvents();
        EXPECT_EQ(box->focusWidget(), field);
        // Below the text, above the buttons.
        auto* buttons = box->findChild<QDialogButtonBox*>();
        auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(buttons, nullptr);
        ASSERT_NE(informative, nullptr);
        EXPECT_GT(field->geometry().top(), informative->geometry().top());
        EXPECT_LT(field->geometry().bottom(), buttons->geometry().top());
        QTest::keyClicks(field, c.text);
        QPointer<QLineEdit> held(field);
        c.answer(*box, *field);
        ASSERT_TRUE(waitFor([&] { return role.has_value(); }, std::chrono::seconds(5)));
        EXPECT_EQ(role, c.role);
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(!held || held->text().isEmpty());
    }
    // An alert without a field shows none.
    presenter.present(Alert{Alert::Kind::Sheet,
                            QStringLiteral("Plain"),
                            QStringLiteral("Text"),
                            {{QStringLiteral("Ok"), Alert::Role::Accept}},
                            {}},
                      [](Alert::Role) {});
    auto* plain = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->findChild<QLineEdit*>(), nullptr);
    plain->defaultButton()->click();
}

} // namespace
} // namespace quillet::test
