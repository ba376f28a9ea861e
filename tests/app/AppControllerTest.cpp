// The application controller and its window, offscreen: the list and the selection,
// the commands, every alert's afterwards, the quit question, the sites file after
// each change, the frame autosave, the preferences and the start-up checks.
#include "AppTestSupport.h"
#include "DevsiteProcess.h"
#include "FakeNotificationServer.h"
#include "Recorders.h"
#include "app/core/SiteListModel.h"
#include "app/gui/FWKSourceList.h"
#include "app/gui/MainWindow.h"
#include "app/gui/PreferenceController.h"
#include "app/gui/ProfileViews.h"
#include "app/gui/SiteListController.h"
#include "app/gui/StartupController.h"
#include "platform/DBusNoticePoster.h"
#include "platform/DesktopNotifications.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <csignal>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::test {

using namespace quillet::manager;
namespace {

void makeConnected(EESiteProfile& profile) {
    profile.helperNotice(QStringLiteral("FWKNotificationLoginSuccessful"), helperIdentity(profile));
}

void makeConnecting(EESiteProfile& profile) {
    profile.helperNotice(QStringLiteral("FWKNotificationAttemptingLogin"), helperIdentity(profile));
}

class AppControllerTest : public AppFixture {
  protected:
    void writeSites(const QJsonArray& sites) {
        std::ofstream(folder_ + "/sites.json") << QJsonDocument(sites).toJson().toStdString();
    }
    void showWindow() {
        app_->window()->show();
        app_->window()->activateWindow();
        QApplication::setActiveWindow(app_->window());
        QCoreApplication::processEvents();
    }
    FWKSourceList& list() { return *app_->window()->sourceList(); }
    QStringList menuFor(int row) {
        QMenu menu;
        app_->siteListController().fillMenuForRow(row, &menu);
        QStringList items;
        for (QAction* action : menu.actions()) {
            items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return items;
    }
    QJsonArray sitesOnDisk() {
        return QJsonDocument::fromJson(
                   QByteArray::fromStdString(readWholeFile(folder_ + "/sites.json").value_or("")))
            .array();
    }
};

TEST_F(AppControllerTest, FirstStartOffersOneBlankSiteForEditing) {
    launchApp();
    showWindow();
    ASSERT_EQ(app_->sites().count(), 1);
    EXPECT_FALSE(app_->sites().profileAt(0)->hasInformation());
    EXPECT_EQ(app_->selectedProfile(), app_->sites().profileAt(0));
    EXPECT_TRUE(app_->isEditing());
    EXPECT_EQ(app_->window()->panes()->currentWidget(), app_->window()->profileEditView());
    // A site's details start with the web site's address.
    EXPECT_EQ(QApplication::focusWidget(), app_->window()->profileEditView()->urlField());
    EXPECT_EQ(installer_.calls, 1);
}

TEST_F(AppControllerTest, FirstStartTakesTheURLAndUserNameFromTheDefaults) {
    defaults_->setValue(QStringLiteral("adminURL"),
                        QStringLiteral("http://defaults.example/system"));
    defaults_->setValue(QStringLiteral("username"), QStringLiteral("dora"));
    launchApp();
    ASSERT_EQ(app_->sites().count(), 1);
    EXPECT_EQ(app_->sites().profileAt(0)->cpURLText(),
              QStringLiteral("http://defaults.example/system"));
    EXPECT_EQ(app_->sites().profileAt(0)->username(), QStringLiteral("dora"));
}

TEST_F(AppControllerTest, SitesFileIsReadAtStartAndWrittenAfterEveryChange) {
    writeSites(
        {QJsonObject{{"name", "Blog"}, {"cp_url", "http://blog.example/system"}, {"username", "b"}},
         QJsonObject{{"name", "Shop"}, {"cp_url", "http://shop.example/system"}}});
    launchApp();
    ASSERT_EQ(app_->sites().count(), 2);
    EXPECT_FALSE(app_->isEditing());
    EXPECT_EQ(app_->selectedProfile()->name(), QStringLiteral("Blog"));

    // Added and edited: on disk at once, not only at quit.
    app_->addSite();
    EESiteProfile* added = app_->selectedProfile();
    ASSERT_EQ(app_->sites().count(), 3);
    added->setCpURL(QUrl(QStringLiteral("http://new.example/system")));
    added->setPassword(QStringLiteral("not on disk"));
    ASSERT_TRUE(waitFor([&] { return sitesOnDisk().size() == 3; }));
    EXPECT_EQ(sitesOnDisk()[2].toObject().value("cp_url").toString(),
              QStringLiteral("http://new.example/system"));
    EXPECT_EQ(readWholeFile(folder_ + "/sites.json").value_or("").find("not on disk"),
              std::string::npos);

    app_->sites().profileAt(0)->setName(QStringLiteral("Renamed"));
    ASSERT_TRUE(waitFor([&] { return sitesOnDisk()[0].toObject().value("name") == "Renamed"; }));
}

// A list that cannot be used costs no site: the user is told where the file went,
// and the copy outlives every later save.
TEST_F(AppControllerTest, ASitesFileThatCannotBeUsedIsNamedInAnAlertAndNeverSavedOver) {
    const std::string wrongShape = "[1,2,\"x\"]";
    std::ofstream(folder_ + "/sites.json") << wrongShape;
    launchApp();
    const Alert* alert =
        presenter_.withTitle(QStringLiteral("Your List of Sites Could Not Be Read"));
    ASSERT_NE(alert, nullptr);
    const QString prefix = QString::fromStdString(folder_ + "/sites.json.unreadable-");
    const qsizetype at = alert->text.indexOf(prefix);
    ASSERT_GE(at, 0) << alert->text.toStdString();
    const QString aside = alert->text.mid(at).section(QChar(0x201d), 0, 0);
    EXPECT_EQ(readWholeFile(aside.toStdString()).value_or(""), wrongShape);

    addProfile(QStringLiteral("http://one.example/system"), QStringLiteral("a"));
    app_->applicationWillTerminate();
    EXPECT_EQ(sitesOnDisk().size(), 1);
    EXPECT_EQ(readWholeFile(aside.toStdString()).value_or(""), wrongShape);
}

TEST_F(AppControllerTest, TerminationSavesOnlyProfilesWithInformation) {
    launchApp();
    addProfile(QStringLiteral("http://one.example/system"), QStringLiteral("a"));
    app_->sites().append(app_->makeProfile()); // no information
    addProfile(QStringLiteral("http://three.example/system"), QStringLiteral("c"));
    app_->applicationWillTerminate();
    const QJsonArray saved = sitesOnDisk();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].toObject().value("cp_url"), "http://one.example/system");
    EXPECT_EQ(saved[1].toObject().value("cp_url"), "http://three.example/system");
}

TEST_F(AppControllerTest, AddSiteOffersTheBlankProfileFirst) {
    launchApp();
    EESiteProfile* blank = app_->sites().profileAt(0);
    addProfile(QStringLiteral("http://one.example/system"), QStringLiteral("a"));
    app_->setSelectedProfile(app_->sites().profileAt(1));
    app_->editMode(false);
    app_->addSite();
    EXPECT_EQ(app_->sites().count(), 2);
    EXPECT_EQ(app_->selectedProfile(), blank);
    EXPECT_TRUE(app_->isEditing());

    blank->setCpURL(QUrl(QStringLiteral("http://two.example/system")));
    app_->addSite();
    EXPECT_EQ(app_->sites().count(), 3);
    EXPECT_EQ(app_->selectedProfile(), app_->sites().profileAt(2));
}

TEST_F(AppControllerTest, RemovingAsksAndNeverLeavesTheListEmpty) {
    launchApp();
    // A list whose only profile is blank: nothing, not even a question.
    app_->removeSite();
    EXPECT_TRUE(presenter_.shown.empty());

    EESiteProfile* only = app_->sites().profileAt(0);
    only->setCpURL(QUrl(QStringLiteral("http://only.example/system")));
    only->setName(QStringLiteral("Only"));
    presenter_.answers = {QStringLiteral("Keep It")};
    app_->removeSite();
    waitFor([&] { return presenter_.shown.size() == 1; });
    QCoreApplication::processEvents();
    EXPECT_EQ(app_->sites().count(), 1);
    ASSERT_EQ(presenter_.shown.size(), 1u);
    EXPECT_EQ(presenter_.shown[0].text, QStringLiteral("This will remove \"Only\" from Quillet."));
    EXPECT_EQ(presenter_.shown[0].kind, Alert::Kind::Sheet);

    presenter_.answers = {QStringLiteral("Remove It")};
    app_->removeSite();
    ASSERT_TRUE(waitFor([&] { return app_->sites().indexOf(only) < 0; }));
    ASSERT_EQ(app_->sites().count(), 1);
    EXPECT_FALSE(app_->sites().profileAt(0)->hasInformation());
    EXPECT_EQ(app_->selectedProfile(), app_->sites().profileAt(0));
}

TEST_F(AppControllerTest, SelectionIsTheSameInTheListAndTheController) {
    launchApp();
    app_->sites().remove(app_->sites().profileAt(0));
    addProfile(QStringLiteral("http://one.example/system"), QStringLiteral("a"), {},
               QStringLiteral("One"));
    addProfile(QStringLiteral("http://two.example/system"), QStringLiteral("b"), {},
               QStringLiteral("Two"));
    addProfile(QStringLiteral("http://three.example/system"), QStringLiteral("c"), {},
               QStringLiteral("Three"));
    showWindow();
    // Three profiles, four rows.
    EXPECT_TRUE(list().indexForRow(3).isValid());
    EXPECT_FALSE(list().indexForRow(4).isValid());

    list().selectionModel()->select(list().indexForRow(2), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(app_->selectedProfile(), app_->sites().profileAt(1));

    app_->setSelectedProfile(app_->sites().profileAt(2));
    const QModelIndexList selected = list().selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(list().rowForIndex(selected.front()), 3);

    // Selecting the group row changes nothing.
    list().selectionModel()->select(list().indexForRow(0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(app_->selectedProfile(), app_->sites().profileAt(2));

    // Selecting a connected profile leaves edit mode.
    app_->editMode(true);
    makeConnected(*app_->sites().profileAt(0));
    list().selectionModel()->select(list().indexForRow(1), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(app_->selectedProfile(), app_->sites().profileAt(0));
    EXPECT_FALSE(app_->isEditing());
}

TEST_F(AppControllerTest, ContextMenuFollowsTheConnection) {
    launchApp();
    EESiteProfile* blog = addProfile(QStringLiteral("http://blog.example/system"),
                                     QStringLiteral("b"), {}, QStringLiteral("Blog"));
    EXPECT_TRUE(menuFor(0).isEmpty());
    EXPECT_EQ(menuFor(2), (QStringList{"Connect 'Blog'", "-", "Connect When I Log In", "Rename"}));
    makeConnecting(*blog);
    EXPECT_EQ(menuFor(2),
              (QStringList{"Cancel Connecting", "-", "Connect When I Log In", "Rename"}));
    makeConnected(*blog);
    EXPECT_EQ(menuFor(2), (QStringList{"Eject 'Blog'", "-", "Show in File Manager", "-",
                                       "Connect When I Log In", "Rename"}));
}

TEST_F(AppControllerTest, ContextMenuOpensOnRightOrControlClickOnly) {
    launchApp();
    addProfile(QStringLiteral("http://blog.example/system"), QStringLiteral("b"), {},
               QStringLiteral("Blog"));
    showWindow();
    int requests = 0;
    QObject::connect(&list(), &FWKSourceList::contextMenuRequested,
                     [&](int, QMenu*) { ++requests; });
    const QPoint row = list().visualRect(list().indexForRow(2)).center();
    // The menu is closed as soon as it shows.
    auto closeMenu = [] {
        QTimer::singleShot(0, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
            }
        });
    };
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, row);
    EXPECT_EQ(requests, 0);
    closeMenu();
    QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::ControlModifier, row);
    EXPECT_EQ(requests, 1);
    closeMenu();
    list().openContextMenu(list().visualRect(list().indexForRow(0)).center());
    EXPECT_EQ(requests, 1); // the group row has none
}

TEST_F(AppControllerTest, RenameInPlaceAndDoubleClick) {
    const std::string helperFolder = makeTestFolder("double-click");
    launcher_ =
        std::make_unique<ProgramHelperLauncher>(writeFakeHelper(helperFolder, "exec sleep 300"));
    launchApp();
    EESiteProfile* blog =
        addProfile(QStringLiteral("http://blog.example/system"), QStringLiteral("b"),
                   QStringLiteral("pw"), QStringLiteral("Blog"));
    showWindow();
    QMenu menu;
    app_->siteListController().fillMenuForRow(2, &menu);
    menu.actions().back()->trigger(); // "Rename"
    QWidget* editor = list().indexWidget(list().indexForRow(2));
    if (editor == nullptr) {
        editor = QApplication::focusWidget();
    }
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor)->selectedText(), QStringLiteral("Blog"));
    QTest::keyClicks(editor, QStringLiteral("Journal")); // replaces the selected name
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits at the next turn of the loop.
    EXPECT_TRUE(waitFor([&] { return blog->name() == QStringLiteral("Journal"); }));

    // Idle: a double-click connects; connecting: nothing; connected: reveal, which
    // opens only a mounted volume (the scenario tests open a real one).
    const QPoint row = list().visualRect(list().indexForRow(2)).center();
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, row);
    EXPECT_TRUE(blog->connecting());
    const pid_t helper = blog->connection().helperPid();
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, row);
    EXPECT_EQ(blog->connection().helperPid(), helper);
    EXPECT_TRUE(opener_.opened.empty());
    makeConnected(*blog);
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, row);
    EXPECT_TRUE(blog->connected());
    EXPECT_TRUE(opener_.opened.empty()); // nothing is mounted at Volumes/blog.example
    blog->eject();
}

// A new site starts with its web address, from which the control panel is found: the
// first address that answers with the control panel's login form, said in the pane; when
// none does, the pane says what each address answered and the field is the user's.
TEST_F(AppControllerTest, TheWebSitesAddressFindsItsControlPanel) {
    DevsiteProcess site;
    ASSERT_TRUE(site.running());
    DevsiteProcess gone;
    ASSERT_TRUE(gone.running());
    const int closed = gone.port();
    gone.stop();
    launchApp();
    showWindow();
    ProfileEditView& edit = *app_->window()->profileEditView();
    struct Case {
        std::string typed;
        std::string found; // "" for none
        std::vector<std::string> said;
    };
    const std::string devsite = site.baseURL();
    const std::string nowhere = "127.0.0.1:" + std::to_string(closed);
    const Case cases[] = {
        {devsite, site.cpURL(), {"Found the control panel at /admin.php."}},
        {devsite + "/blog/index.php",
         "",
         {"No login page at /blog/admin.php (HTTP 404) or /blog/system/ (HTTP 404): type the "
          "control panel's address below."}},
        {nowhere, "", {nowhere + " did not answer. Type the control panel's address below."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        app_->addSite();
        EESiteProfile* profile = app_->selectedProfile();
        ASSERT_TRUE(edit.urlField()->hasFocus());
        QTest::keyClicks(edit.urlField(), QString::fromStdString(c.typed));
        QTest::keyClick(edit.urlField(), Qt::Key_Tab);
        EXPECT_TRUE(edit.finding());
        ASSERT_TRUE(waitFor([&] { return !edit.finding(); }, std::chrono::seconds(40)));
        EXPECT_EQ(profile->cpURLText().toStdString(), c.found);
        for (const std::string& said : c.said) {
            EXPECT_TRUE(edit.findingLabel()->text().contains(QString::fromStdString(said)))
                << edit.findingLabel()->text().toStdString();
        }
        // Found, the user goes on to the user name; not found, types the address.
        EXPECT_TRUE((c.found.empty() ? edit.cpURLField() : edit.usernameField())->hasFocus());
        if (c.found.empty()) {
            edit.cpURLField()->setText(QStringLiteral("http://127.0.0.1:1/admin.php"));
        }
        edit.usernameField()->setText(QStringLiteral("someone"));
        app_->save();
    }

    // With a control-panel URL already there, the site's address changes nothing.
    app_->setSelectedProfile(app_->sites().profileAt(0));
    app_->editMode(true);
    edit.urlField()->setText(QString::fromStdString(devsite));
    edit.urlWasEntered();
    EXPECT_FALSE(edit.finding());
    EXPECT_EQ(app_->sites().profileAt(0)->cpURLText().toStdString(), site.cpURL());
}

// A user name and password inside the control-panel URL would reach the sites file, the
// log and the helper's argument list: the pane refuses such a URL and says why, and an
// older list that holds one has them moved to their own fields.
TEST_F(AppControllerTest, CredentialsInTheURLAreRefusedOrMovedToTheirFields) {
    launchApp();
    showWindow();
    ProfileEditView& edit = *app_->window()->profileEditView();
    for (const char* typed : {"http://jane:s3cret@blog.example/system",
                              "jane:s3cret@blog.example/system", "http://jane@blog.example/"}) {
        SCOPED_TRACE(typed);
        edit.cpURLField()->setText(QString::fromLatin1(typed));
        app_->save();
        EXPECT_TRUE(app_->isEditing());
        EXPECT_FALSE(edit.problemLabel()->isHidden());
        EXPECT_TRUE(edit.problemLabel()->text().contains(QStringLiteral("user name and password")));
        EXPECT_FALSE(app_->selectedProfile()->cpURL().has_value());
        EXPECT_EQ(edit.cpURLField()->text(), QString::fromLatin1(typed)); // left to mend
    }
    edit.urlField()->setText(QStringLiteral("http://jane:s3cret@blog.example"));
    edit.cpURLField()->clear();
    edit.urlWasEntered();
    EXPECT_FALSE(app_->selectedProfile()->cpURL().has_value());
    edit.cpURLField()->setText(QStringLiteral("http://blog.localhost:1/system"));
    app_->save();
    EXPECT_FALSE(app_->isEditing());
    EXPECT_TRUE(edit.problemLabel()->isHidden());
    EXPECT_EQ(app_->selectedProfile()->cpURLText(),
              QStringLiteral("http://blog.localhost:1/system"));

    app_->applicationWillTerminate();
    app_.reset();
    writeSites({QJsonObject{{"cp_url", "http://jane:s3cret@shop.example/system"}}});
    launchApp();
    EESiteProfile* shop = app_->sites().profileAt(0);
    EXPECT_EQ(shop->cpURLText(), QStringLiteral("http://shop.example/system"));
    EXPECT_EQ(shop->username(), QStringLiteral("jane"));
    EXPECT_EQ(shop->password(), QStringLiteral("s3cret"));
    ASSERT_TRUE(waitFor([&] {
        return readWholeFile(folder_ + "/sites.json").value_or("").find("s3cret") ==
               std::string::npos;
    }));
}

// What a site, a file or the user wrote is shown as text: a site label of markup shows
// its characters, and never loads what an <img> names.
TEST_F(AppControllerTest, SiteTextIsShownAsTextNotMarkup) {
    launchApp();
    showWindow();
    const QString markup = QStringLiteral("<font size=6 color=red>PASSWORD EXPIRED</font>"
                                          "<img src=\"/dev/zero\">");
    EESiteProfile* site = addProfile(QStringLiteral("http://blog.example/system"), markup,
                                     QStringLiteral("pw"), markup);
    app_->setSelectedProfile(site);
    app_->editMode(false);
    ProfileView& view = *app_->window()->profileView();
    for (QLabel* label : view.findChildren<QLabel*>()) {
        if (label->text() == markup) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    }
    EXPECT_EQ(view.nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.usernameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.urlLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.nameLabel()->text(), markup);
    const QModelIndex row = list().indexForRow(app_->sites().indexOf(site) + 1);
    site->setCpURL(QUrl(QStringLiteral("http://blog.example/<b>bold</b>")));
    const QString tip = row.data(Qt::ToolTipRole).toString();
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>bold"))) << tip.toStdString();
}

// The password field shows the same mask for any password, so its length shows
// nowhere; typing replaces the password, and leaving the field untouched keeps it.
TEST_F(AppControllerTest, ThePasswordFieldNeverShowsTheLengthOfThePassword) {
    launchApp();
    showWindow();
    EESiteProfile* site = addProfile(QStringLiteral("http://blog.example/system"),
                                     QStringLiteral("b"), QStringLiteral("pw"));
    app_->setSelectedProfile(site);
    app_->editMode(true);
    QLineEdit* field = app_->window()->profileEditView()->passwordField();
    const QString mask = QString::fromUtf8(EESiteProfile::kHiddenPassword);
    EXPECT_EQ(field->displayText(), mask);
    site->setPassword(QStringLiteral("a much, much longer password"));
    EXPECT_EQ(field->displayText(), mask);
    EXPECT_EQ(app_->window()->profileView()->passwordLabel()->text(), mask); // the read-only pane

    field->setFocus();
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    EXPECT_TRUE(field->text().isEmpty());
    QTest::keyClicks(field, QStringLiteral("new"));
    EXPECT_EQ(field->displayText().size(), 3); // only what is being typed
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(site->password(), QStringLiteral("new"));
    EXPECT_EQ(field->displayText(), mask);

    field->setFocus();
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(site->password(), QStringLiteral("new"));
    EXPECT_EQ(field->displayText(), mask);
}

// An empty password is a password (one given to --add-site, or kept in the keyring): the
// panes show it as set, going through the edit pane keeps it, and Connect uses it.
TEST_F(AppControllerTest, AnEmptyPasswordIsKeptAndUsed) {
    const std::string helperFolder = makeTestFolder("empty-password");
    launcher_ = std::make_unique<ProgramHelperLauncher>(writeFakeHelper(helperFolder, "exit 0"));
    launchApp();
    showWindow();
    EESiteProfile* site =
        addProfile(QStringLiteral("http://127.0.0.1:1/system"), QStringLiteral("b"), QString());
    app_->setSelectedProfile(site);
    const QString mask = QString::fromUtf8(EESiteProfile::kHiddenPassword);
    EXPECT_EQ(app_->window()->profileView()->passwordLabel()->text(), mask);
    app_->editMode(true);
    QLineEdit* field = app_->window()->profileEditView()->passwordField();
    EXPECT_EQ(field->displayText(), mask);
    field->setFocus();
    ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
    QTest::keyClick(field, Qt::Key_Tab);
    app_->editMode(false);
    ASSERT_TRUE(site->password().has_value());
    EXPECT_TRUE(site->password()->isEmpty());

    app_->connectEject();
    ASSERT_TRUE(waitFor([&] { return site->connection().helperPid() == -1 && site->idle(); }));
    EXPECT_EQ(readWholeFile(helperFolder + "/stdin").value_or("?"), "\n");
    EXPECT_FALSE(presenter_.shownWithTitle(QStringLiteral("Invalid Login Details")));
}

// What users read speaks of their Linux desktop: no Finder, Keychain, Dock, Services
// menu or Cmd key in any menu, row menu or alert.
TEST_F(AppControllerTest, NoMacWordsReachTheUser) {
    const std::string helperFolder = makeTestFolder("words");
    launcher_ =
        std::make_unique<ProgramHelperLauncher>(writeFakeHelper(helperFolder, "exec sleep 300"));
    launchApp();
    EESiteProfile* site =
        addProfile(QStringLiteral("http://blog.example/system"), QStringLiteral("b"),
                   QStringLiteral("pw"), QStringLiteral("Blog"));
    QStringList texts;
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            texts << action->text() << action->toolTip();
            if (action->menu() != nullptr) {
                collect(action->menu());
            }
        }
    };
    for (QAction* top : app_->window()->menuBar()->actions()) {
        if (top->menu() != nullptr) {
            collect(top->menu());
        }
    }
    texts << menuFor(2);
    makeConnected(*site);
    texts << menuFor(2);
    site->eject();
    for (const SiteProblem& problem : everySiteProblem()) {
        const ProblemFacts facts{site->displayName(),
                                 site->cpURLText(),
                                 QStringLiteral("b"),
                                 QStringLiteral("/news/index.php"),
                                 {}};
        const Alert alert = app_->problems().alert(problem, facts);
        texts << alert.title << alert.text << alert.buttonTitles()
              << SiteProblems::fileAdvice(problem, facts);
    }
    for (const QString& text : texts) {
        for (const char* word : {"Finder", "Keychain", "Dock", "Services menu", "Cmd", "\u2318"}) {
            EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << text.toStdString();
        }
    }
}

// A desktop with nothing to open a page with: the user is told, not left waiting, and
// told only the site's host: a one-time login address is in no alert and no log line.
TEST_F(AppControllerTest, NothingToOpenWithIsSaid) {
    LogCapture log;
    DevsiteProcess devsite({"--username", "admin", "--password", "secret"});
    ASSERT_TRUE(devsite.running());
    launchApp();
    opener_.nothingToOpenWith = true;
    struct Case {
        const char* name;
        EESiteProfile* site;
        QString host;     // what the alert names
        QString notShown; // what it leaves out
    };
    const QString devsiteHost = QStringLiteral("127.0.0.1:%1").arg(devsite.port());
    const std::vector<Case> cases = {
        // No password: the control panel's own login page.
        {"login page", addProfile(QStringLiteral("http://127.0.0.1:1/system"), QStringLiteral("b")),
         QStringLiteral("127.0.0.1:1"), QStringLiteral("/system")},
        // The add-on's one-time address.
        {"one-time address",
         addProfile(QString::fromStdString(devsite.cpURL()), QStringLiteral("admin"),
                    QStringLiteral("secret")),
         devsiteHost, QStringLiteral("token")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter_.shown.clear();
        const std::size_t opened = opener_.opened.size();
        app_->setSelectedProfile(c.site);
        app_->loginToCP();
        ASSERT_TRUE(waitFor(
            [&] { return presenter_.shownWithTitle(QStringLiteral("No Web Browser Opened")); }));
        ASSERT_GT(opener_.opened.size(), opened);
        const QString text = presenter_.withTitle(QStringLiteral("No Web Browser Opened"))->text;
        EXPECT_TRUE(text.contains(c.host)) << text.toStdString();
        EXPECT_FALSE(text.contains(c.notShown)) << text.toStdString();
        EXPECT_TRUE(opener_.opened.back().toString().contains(c.notShown))
            << opener_.opened.back().toString().toStdString();
    }
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("token"), std::string::npos) << line;
    }
}

// Eject, then connect again at once: the old helper's late unmount notice is not taken
// for the new connection's, which stays connected and can be ejected.
TEST_F(AppControllerTest, AnEjectedHelpersLateNoticeLeavesTheNewConnectionAlone) {
    const std::string helperFolder = makeTestFolder("reconnect");
    const std::string hold = helperFolder + "/second-connected";
    launcher_ = std::make_unique<ProgramHelperLauncher>(writeFakeHelper(
        helperFolder, "POST_NOTICES_HOLD='" + hold + "' exec '" + std::string(QUILLET_BIN_DIR) +
                          "/post_notices' --on-term FWKNotificationDidUnmount "
                          "http://site.example/system s FWKNotificationLoginSuccessful"));
    launchApp();
    EESiteProfile* site = addProfile(QStringLiteral("http://site.example/system"),
                                     QStringLiteral("s"), QStringLiteral("pw"));
    site->connect();
    ASSERT_TRUE(waitFor([&] { return site->connected(); }));
    const pid_t first = site->connection().helperPid();
    site->eject(); // the first helper posts its unmount as it ends, late
    site->connect();
    const pid_t second = site->connection().helperPid();
    ASSERT_NE(first, second);
    ASSERT_TRUE(waitFor([&] { return site->connected(); }));
    std::ofstream(hold) << "go";
    ASSERT_TRUE(waitFor([&] { return ::kill(first, 0) != 0; }));
    bool settled = false;
    notices_->afterPendingNotices([&] { settled = true; });
    ASSERT_TRUE(waitFor([&] { return settled; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(site->connected());
    EXPECT_EQ(site->connection().helperPid(), second);
}

// Connect while the last helper has said it is done (it unmounted) but is still ending:
// the site shows connecting at once, and the next helper starts when that one has ended.
TEST_F(AppControllerTest, ConnectWaitsForTheHelperStillEnding) {
    const std::string helperFolder = makeTestFolder("connect-queued");
    const std::string runs = helperFolder + "/runs";
    const std::string postNotices = "exec '" + std::string(QUILLET_BIN_DIR) +
                                    "/post_notices' http://site.example/system s "
                                    "FWKNotificationLoginSuccessful";
    // The first posts its unmount and stays; the next one connects.
    launcher_ = std::make_unique<ProgramHelperLauncher>(
        writeFakeHelper(helperFolder, "echo run >> '" + runs + "'\n" + "if [ \"$(wc -l < '" + runs +
                                          "')\" -gt 1 ]; then " + postNotices + "; fi\n" +
                                          postNotices + " FWKNotificationDidUnmount"));
    launchApp();
    EESiteProfile* site = addProfile(QStringLiteral("http://site.example/system"),
                                     QStringLiteral("s"), QStringLiteral("pw"));
    app_->setSelectedProfile(site);
    site->connect();
    const pid_t first = site->connection().helperPid();
    ASSERT_GT(first, 0);
    // Unmounted: idle, its helper still running.
    ASSERT_TRUE(
        waitFor([&] { return site->idle() && app_->window()->connectButton()->isEnabled(); }));
    ASSERT_EQ(site->connection().helperPid(), first);

    app_->connectEject();
    EXPECT_TRUE(site->connecting());
    EXPECT_EQ(app_->window()->connectButton()->text(), QStringLiteral("Connecting..."));
    EXPECT_EQ(readWholeFile(helperFolder + "/runs").value_or(""), "run\n");
    // A second press while it waits starts nothing more.
    site->connect();

    ::kill(first, SIGTERM);
    ASSERT_TRUE(waitFor([&] { return site->connected(); }));
    EXPECT_NE(site->connection().helperPid(), first);
    EXPECT_EQ(readWholeFile(helperFolder + "/runs").value_or(""), "run\nrun\n");
    EXPECT_TRUE(presenter_.shown.empty());
}

TEST_F(AppControllerTest, EjectIconEjectsAndChangesUnderTheMouse) {
    const std::string helperFolder = makeTestFolder("eject-icon");
    launcher_ =
        std::make_unique<ProgramHelperLauncher>(writeFakeHelper(helperFolder, "exec sleep 300"));
    launchApp();
    EESiteProfile* blog =
        addProfile(QStringLiteral("http://blog.example/system"), QStringLiteral("b"),
                   QStringLiteral("pw"), QStringLiteral("Blog"));
    showWindow();
    blog->connect();
    ASSERT_GT(blog->connection().helperPid(), 0);
    // Connecting: a spinner turns, no eject icon.
    list().viewport()->repaint();
    EXPECT_TRUE(list().isAnimating());
    makeConnected(*blog);
    list().viewport()->repaint();
    EXPECT_FALSE(list().isAnimating());
    const QRect icon = list().trackingArea(2);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(18, 18));

    QTest::mouseMove(list().viewport(), icon.center());
    EXPECT_EQ(list().hoveredRow(), 2);
    QTest::mouseMove(list().viewport(), QPoint(5, icon.center().y()));
    EXPECT_EQ(list().hoveredRow(), -1);

    const pid_t helper = blog->connection().helperPid();
    QTest::mouseMove(list().viewport(), icon.center());
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, icon.center());
    EXPECT_TRUE(blog->idle());
    ASSERT_TRUE(waitFor([helper] { return ::kill(helper, 0) != 0; }));
}

TEST_F(AppControllerTest, QuitAsksOnlyWhileSitesAreMounted) {
    launchApp();
    EESiteProfile* a = addProfile(QStringLiteral("http://a.example/system"), QStringLiteral("a"));
    EESiteProfile* b = addProfile(QStringLiteral("http://b.example/system"), QStringLiteral("b"));
    EESiteProfile* c = addProfile(QStringLiteral("http://c.example/system"), QStringLiteral("c"));

    makeConnecting(*a); // connecting sites do not count
    app_->requestQuit();
    ASSERT_TRUE(waitFor([&] { return quits_ == 1; }));
    EXPECT_TRUE(presenter_.shown.empty());

    makeConnected(*a);
    presenter_.answers = {QStringLiteral("Stay Open")};
    app_->requestQuit();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter_.shown.size(), 1u);
    EXPECT_EQ(presenter_.shown[0].title,
              QStringLiteral("You still have an ExpressionEngine site mounted."));
    EXPECT_EQ(quits_, 1);

    makeConnected(*b);
    makeConnected(*c);
    presenter_.answers = {QStringLiteral("Quit Now")};
    app_->requestQuit();
    ASSERT_TRUE(waitFor([&] { return quits_ == 2; }));
    EXPECT_EQ(presenter_.shown.back().title,
              QStringLiteral("You still have 3 ExpressionEngine sites mounted."));
}

struct AfterwardsCase {
    SiteProblem problem;
    const char* title;
    const char* button;
    const char* page; // "" when none opens; "help:NAME" for a help page installed with Quillet
    bool ejected;
};

class AlertAfterwardsTest : public AppControllerTest,
                            public ::testing::WithParamInterface<AfterwardsCase> {};

TEST_P(AlertAfterwardsTest, AnswerDoesWhatTheAlertSays) {
    launchApp();
    EESiteProfile* site = addProfile(QStringLiteral("http://site.example/system"),
                                     QStringLiteral("s"), {}, QStringLiteral("Fernwick Gardens"));
    makeConnected(*site);
    const AfterwardsCase& c = GetParam();
    presenter_.answers = {QString::fromLatin1(c.button)};
    emit site->problemFound(ProblemReport{c.problem, {}, false});
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter_.shown.size(), 1u);
    EXPECT_EQ(presenter_.shown[0].title.toStdString(), c.title);
    EXPECT_EQ(site->idle(), c.ejected);
    QString page = QString::fromLatin1(c.page);
    if (page.startsWith(QLatin1String("help:"))) {
        page = AlertCatalogue::helpPage(page.mid(5));
    }
    if (page.isEmpty()) {
        EXPECT_TRUE(opener_.opened.empty());
    } else {
        ASSERT_EQ(opener_.opened.size(), 1u);
        EXPECT_EQ(opener_.opened[0].toString(), page);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlertAfterwardsTest,
    ::testing::Values(
        AfterwardsCase{FailureKind::LoginFailed, "Login Problem", "Ok", "", true},
        AfterwardsCase{ConnectionProblem::NoLoginPage, "No control panel login at this address",
                       "Ok", "", true},
        AfterwardsCase{ConnectionProblem::NoLoginPage, "No control panel login at this address",
                       "Where Is My Control Panel?", "help:control-panel-address.html", true},
        AfterwardsCase{FailureKind::ModuleMissing, "No Response from Quillet Module", "Ok", "",
                       true},
        AfterwardsCase{ConnectionProblem::MountFailed, "Mount Failed", "Ok", "", true},
        AfterwardsCase{FailureKind::WrongVersion,
                       "The quillet add-on on Fernwick Gardens needs updating", "Later", "", true},
        AfterwardsCase{FailureKind::NotAModuleUser, "s may not edit templates on Fernwick Gardens",
                       "Ok", "", true},
        AfterwardsCase{FailureKind::NotAModuleUser, "s may not edit templates on Fernwick Gardens",
                       "About Template Rights", "help:template-rights.html", true},
        // Before the volume is mounted, the connection ends with it: an alert says why.
        AfterwardsCase{FailureKind::BadAnswer,
                       "Fernwick Gardens gave an answer Quillet cannot read", "Ok", "", false},
        AfterwardsCase{ConnectionProblem::FileSyncOn, "File Sync is Not Supported", "Never mind",
                       "", true},
        AfterwardsCase{FailureKind::Forbidden, "Quillet was blocked by the web server",
                       "Never mind", "", false},
        AfterwardsCase{FailureKind::Forbidden, "Quillet was blocked by the web server",
                       "How can I fix this?", "help:blocked-403.html", false},
        AfterwardsCase{FailureKind::ModuleMissing, "No Response from Quillet Module",
                       "How to Install", "help:install-addon.html", true},
        AfterwardsCase{FailureKind::ModuleNotInstalled,
                       "The quillet add-on is not installed on Fernwick Gardens", "How to Install",
                       "help:install-addon.html", true}));

// While the volume is mounted, a problem nobody must decide about shows in the site's
// pane, with what the site said; the pane forgets it with the connection.
TEST_F(AppControllerTest, AProblemOfAMountedSiteShowsInItsPane) {
    launchApp();
    EESiteProfile* site = addProfile(QStringLiteral("http://site.example/admin.php"),
                                     QStringLiteral("s"), {}, QStringLiteral("Fernwick Gardens"));
    app_->setSelectedProfile(site);
    makeConnected(*site);
    site->helperNotice(QStringLiteral("FWKNotificationDidMount"), helperIdentity(*site));
    ASSERT_TRUE(site->mounted());
    SiteIdentity failed = helperIdentity(*site);
    failed[kNoticeReasonKey] = "HTTP status 500";
    site->helperNotice(QStringLiteral("FWKNotificationRecieved500"), failed);
    EXPECT_TRUE(presenter_.shown.empty()) << presenter_.shown.front().title.toStdString();
    QLabel* pane = app_->window()->profileView()->paneProblemLabel();
    EXPECT_FALSE(pane->isHidden());
    EXPECT_TRUE(pane->text().contains(
        QStringLiteral("The site failed with a server error (HTTP status 500).")))
        << pane->text().toStdString();
    // What asks the user to act is an alert, mounted or not.
    site->helperNotice(QStringLiteral("FWKNotificationRecieved403"), helperIdentity(*site));
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter_.shownWithTitle(QStringLiteral("Quillet was blocked by the web server")));
    site->eject();
    EXPECT_TRUE(site->paneProblem().isEmpty());
    EXPECT_TRUE(pane->isHidden());
}

TEST_F(AppControllerTest, InvalidDetailsSheetNamesTheMissingPasswordAndEjects) {
    launchApp();
    EESiteProfile* site =
        addProfile(QStringLiteral("http://site.example/system"), QStringLiteral("s"));
    app_->setSelectedProfile(site);
    app_->connectEject();
    ASSERT_TRUE(waitFor([&] { return !presenter_.shown.empty(); }));
    EXPECT_EQ(presenter_.shown[0].title, QStringLiteral("Invalid Login Details"));
    EXPECT_TRUE(presenter_.shown[0].text.startsWith(
        QStringLiteral("You have not entered a password for this site.")))
        << presenter_.shown[0].text.toStdString();
    EXPECT_EQ(presenter_.shown[0].kind, Alert::Kind::Sheet);
    EXPECT_TRUE(site->idle());
}

TEST_F(AppControllerTest, NoSiteDefaultAlertFollowsItsPreference) {
    launchApp();
    EESiteProfile* quiet =
        addProfile(QStringLiteral("http://quiet.example/system"), QStringLiteral("s"));
    EESiteProfile* site =
        addProfile(QStringLiteral("http://site.example/system"), QStringLiteral("s"));
    for (EESiteProfile* mounted : {quiet, site}) {
        makeConnected(*mounted);
        mounted->helperNotice(QStringLiteral("FWKNotificationDidMount"), helperIdentity(*mounted));
    }
    defaults_->setBool(QLatin1String(UserDefaults::kWarnWhenNoDefaultGroupSet), false);
    quiet->helperNotice(QStringLiteral("FWKNotificationNoSiteDefault"), helperIdentity(*quiet));
    EXPECT_TRUE(presenter_.shown.empty());
    defaults_->setBool(QLatin1String(UserDefaults::kWarnWhenNoDefaultGroupSet), true);
    site->helperNotice(QStringLiteral("FWKNotificationNoSiteDefault"), helperIdentity(*site));
    // Told once a connection: a helper that says it again is not asked about again.
    site->helperNotice(QStringLiteral("FWKNotificationNoSiteDefault"), helperIdentity(*site));
    EXPECT_EQ(presenter_.shown.size(), 1u);
    const Alert* alert = presenter_.withTitle(QStringLiteral("No Site Default Template Group Set"));
    ASSERT_NE(alert, nullptr);
    // The preference it names is there, in the preferences window.
    EXPECT_TRUE(alert->text.contains(QStringLiteral("Quillet's Preferences can turn this warning "
                                                    "off")));
    app_->showPreferencesPanel();
    EXPECT_TRUE(app_->preferenceController()->defaultGroupAlertCheckbox()->text().contains(
        QStringLiteral("no default template group")));
    EXPECT_TRUE(site->connected());
}

TEST_F(AppControllerTest, AnUnreachableKeyringIsToldOnce) {
    UnavailableKeyring unavailable;
    keyring_ = &unavailable;
    launchApp();
    addProfile(QStringLiteral("http://a.example/system"), QStringLiteral("a"),
               QStringLiteral("one"));
    addProfile(QStringLiteral("http://b.example/system"), QStringLiteral("b"),
               QStringLiteral("two"));
    ASSERT_TRUE(waitFor([&] { return unavailable.calls >= 2 && !presenter_.shown.empty(); }));
    QCoreApplication::processEvents();
    int told = 0;
    for (const Alert& alert : presenter_.shown) {
        told += alert.title == QStringLiteral("Passwords Are Not Being Saved") ? 1 : 0;
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(app_->sites().profileAt(1)->password(), QStringLiteral("one"));
    app_.reset(); // before the keyring goes
}

TEST_F(AppControllerTest, WindowFrameIsSavedAndRestoredAndTheRightPaneKeepsItsWidth) {
    launchApp();
    showWindow();
    app_->window()->resize(900, 600);
    QCoreApplication::processEvents();
    QWidget* right = app_->window()->splitView()->widget(1);
    EXPECT_EQ(right->width(), MainWindow::kRightPaneWidth);
    app_->window()->resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(right->width(), MainWindow::kRightPaneWidth);
    EXPECT_EQ(app_->window()->splitView()->widget(0)->width() + 1 + MainWindow::kRightPaneWidth,
              app_->window()->splitView()->width());

    app_->window()->resize(880, 560);
    app_->window()->close(); // the program goes on without a window
    EXPECT_FALSE(app_->window()->isVisible());
    EXPECT_FALSE(defaults_->dataForKey(QStringLiteral("QuilletSiteListWindowFrame")).isEmpty());
    EXPECT_EQ(quits_, 0);
    app_->applicationShouldHandleReopen();
    EXPECT_TRUE(app_->window()->isVisible());

    app_.reset();
    launchApp();
    EXPECT_EQ(app_->window()->size(), QSize(880, 560));
}

TEST_F(AppControllerTest, PreferencesAreStoredWhenClickedAndUsedAtTheNextConnect) {
    const std::string helperFolder = makeTestFolder("preferences");
    launcher_ = std::make_unique<ProgramHelperLauncher>(writeFakeHelper(helperFolder, "exit 0"));
    defaults_->remove(QLatin1String(UserDefaults::kOpenFinderWindowOnConnect)); // a fresh account
    launchApp();
    app_->showPreferencesPanel();
    PreferenceController* preferences = app_->preferenceController();
    ASSERT_NE(preferences, nullptr);
    EXPECT_TRUE(preferences->defaultGroupAlertCheckbox()->isChecked());
    EXPECT_TRUE(preferences->openFinderOnConnectCheckbox()->isChecked());
    EXPECT_FALSE(preferences->cacheDataCheckbox()->isChecked());
    EXPECT_TRUE(preferences->checkBeforeSaveCheckbox()->isChecked());
    EXPECT_EQ(preferences->pollIntervalField()->value(), 10);

    QTest::mouseClick(preferences->openFinderOnConnectCheckbox(), Qt::LeftButton);
    preferences->pollIntervalField()->selectAll();
    QTest::keyClicks(preferences->pollIntervalField(), QStringLiteral("0"));
    EXPECT_EQ(UserDefaults(defaults_->path()).integerForKey(QStringLiteral("pollInterval")), 0);
    preferences->pollIntervalField()->selectAll();
    QTest::keyClicks(preferences->pollIntervalField(), QStringLiteral("30"));
    EXPECT_EQ(UserDefaults(defaults_->path()).integerForKey(QStringLiteral("pollInterval")), 30);
    QTest::mouseClick(preferences->cacheDataCheckbox(), Qt::LeftButton);
    QTest::mouseClick(preferences->checkBeforeSaveCheckbox(), Qt::LeftButton);
    EXPECT_FALSE(UserDefaults(defaults_->path()).boolForKey(QStringLiteral("checkBeforeSave")));
    EXPECT_FALSE(
        UserDefaults(defaults_->path()).boolForKey(QStringLiteral("openFinderWindowOnConnect")));
    EXPECT_TRUE(UserDefaults(defaults_->path()).boolForKey(QStringLiteral("dontCacheData")));

    EESiteProfile* site = addProfile(QStringLiteral("http://127.0.0.1:1/system"),
                                     QStringLiteral("s"), QStringLiteral("pw"));
    site->connect();
    ASSERT_TRUE(waitFor([&] { return site->connection().helperPid() == -1; }));
    EXPECT_NE(readWholeFile(helperFolder + "/args")
                  .value_or("")
                  .find("-openFinderWindowOnConnect\n0\n-dontCacheData\n1\n-checkBeforeSave\n0\n"
                        "-pollInterval\n30\n"),
              std::string::npos);

    // The same window each time.
    app_->showPreferencesPanel();
    EXPECT_EQ(app_->preferenceController(), preferences);
}

// --- start-up checks ---

TEST_F(AppControllerTest, OldKernelIsToldAndTheProgramQuits) {
    probe_.kernel = {3, 19, 2};
    launchApp();
    ASSERT_TRUE(presenter_.shownWithTitle(QStringLiteral("Quillet requires Linux 4.0 or higher")));
    EXPECT_EQ(presenter_.shown[0].kind, Alert::Kind::Dialog);
    ASSERT_TRUE(waitFor([&] { return quits_ == 1; }));
    EXPECT_EQ(installer_.calls, 1); // the remaining steps still ran
}

TEST_F(AppControllerTest, MissingFuseCanBeInstalledOrQuits) {
    probe_.fuseInstalled = false;
    presenter_.answers = {QStringLiteral("Quit")};
    launchApp();
    ASSERT_TRUE(waitFor([&] { return quits_ == 1; }));
    EXPECT_EQ(presenter_.shown[0].title, QStringLiteral("Quillet requires FUSE 3."));
    EXPECT_EQ(presenter_.shown[0].kind, Alert::Kind::Sheet);
    EXPECT_TRUE(privileged_.commands.empty());

    app_.reset();
    presenter_.shown.clear();
    presenter_.answers = {QStringLiteral("Install Now")};
    launchApp();
    ASSERT_TRUE(waitFor([&] { return !privileged_.commands.empty(); }));
    EXPECT_EQ(privileged_.commands[0],
              (std::vector<std::string>{"apt-get", "install", "-y", "fuse3"}));
    ASSERT_TRUE(privileged_.ended);
    privileged_.ended(0, {}); // the installer ended
    EXPECT_EQ(quits_, 1);

    app_.reset();
    privileged_.canStart = false;
    presenter_.shown.clear();
    presenter_.answers = {QStringLiteral("Install Now")};
    launchApp();
    ASSERT_TRUE(waitFor([&] {
        return presenter_.shownWithTitle(QStringLiteral("The installation did not start"));
    }));
}

TEST_F(AppControllerTest, OutdatedFuseAsksUntilToldNotToForThisVersion) {
    probe_.fuseVersion = QStringLiteral("3.9.2");
    presenter_.answers = {QStringLiteral("Don't Ask Again")};
    launchApp();
    QCoreApplication::processEvents();
    ASSERT_TRUE(presenter_.shownWithTitle(QStringLiteral("You have an older version of FUSE 3.")));
    EXPECT_TRUE(defaults_->boolForKey(QStringLiteral("DontAskToUpgrade3.10")));

    app_.reset();
    presenter_.shown.clear();
    launchApp();
    EXPECT_TRUE(presenter_.shown.empty());

    // Another required version has its own answer.
    app_.reset();
    defaults_->setBool(QStringLiteral("DontAskToUpgrade3.10"), false);
    presenter_.answers = {QStringLiteral("Later")};
    launchApp();
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter_.shownWithTitle(QStringLiteral("You have an older version of FUSE 3.")));
    EXPECT_FALSE(defaults_->boolForKey(QStringLiteral("DontAskToUpgrade3.10")));

    // A version above the requirement (numerically) asks nothing.
    app_.reset();
    presenter_.shown.clear();
    probe_.fuseVersion = QStringLiteral("3.10");
    launchApp();
    EXPECT_TRUE(presenter_.shown.empty());
}

// The FUSE install through a stand-in for pkexec that ends as pkexec and apt-get do:
// whatever did not install FUSE 3 is said, with what the installer said, and offered
// again; an upgrade that did not happen is asked for again at the next start.
struct InstallCase {
    const char* name;
    bool upgrade;          // FUSE 3 3.9.2 is there (else none)
    const char* installer; // the stand-in's body; it installs by touching "installed"
    const char* says;      // in the alert; nullptr: no alert, FUSE 3 is in place
};

class FuseInstallResultTest : public ::testing::TestWithParam<InstallCase> {};

// FUSE 3 appears (as 3.14.0) once the stand-in installer has made its marker file.
class InstalledByMarkerProbe : public FakeProbe {
  public:
    explicit InstalledByMarkerProbe(std::string marker) : marker_(std::move(marker)) {}
    std::optional<std::string> fusermountPath() const override {
        return fuseInstalled || installed() ? std::optional<std::string>("/usr/bin/fusermount3")
                                            : std::nullopt;
    }
    bool fuseDeviceExists() const override { return fuseInstalled || installed(); }
    std::optional<QString> fusermountVersion() const override {
        return installed() ? QStringLiteral("3.14.0") : fuseVersion;
    }

  private:
    bool installed() const { return ::access(marker_.c_str(), F_OK) == 0; }
    std::string marker_;
};

TEST_P(FuseInstallResultTest, WhatWentWrongIsSaidAndOfferedAgain) {
    const InstallCase& c = GetParam();
    const std::string folder = makeTestFolder(std::string("install-") + c.name);
    const std::string pkexec = folder + "/pkexec";
    std::ofstream(pkexec) << "#!/bin/sh\necho \"$@\" >> '" << folder << "/runs'\ncd '" << folder
                          << "'\n"
                          << c.installer << "\n";
    ::chmod(pkexec.c_str(), 0700);
    PkexecRunner runner(pkexec);
    InstalledByMarkerProbe probe(folder + "/installed");
    probe.fuseInstalled = c.upgrade;
    probe.fuseVersion = QStringLiteral("3.9.2");
    UserDefaults defaults(QString::fromStdString(folder + "/Quillet.conf"));
    defaults.registerSiteManagerDefaults(QStringLiteral("3.10"));
    const AlertCatalogue catalogue{Deployment{}};
    ScriptedPresenter presenter;
    presenter.answers = {c.upgrade ? QStringLiteral("Upgrade Now") : QStringLiteral("Install Now"),
                         QStringLiteral("Try Again"), QStringLiteral("Later")};
    StartupController::Parts parts;
    parts.defaults = &defaults;
    parts.probe = &probe;
    parts.privileged = &runner;
    parts.catalogue = &catalogue;
    parts.present = [&presenter](const Alert& alert, AlertPresenter::Answer answer) {
        presenter.present(alert, std::move(answer));
    };
    int quits = 0;
    parts.quit = [&quits] { ++quits; };
    StartupController startup(std::move(parts));
    startup.checkFuse();
    const auto runs = [&] {
        const std::string text = readWholeFile(folder + "/runs").value_or("");
        return std::count(text.begin(), text.end(), '\n');
    };
    if (c.says == nullptr) {
        ASSERT_TRUE(waitFor([&] { return startup.fuseInstalled() && runs() == 1; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(presenter.shown.size(), 1u); // only the offer
        return;
    }
    // Told, then (Try Again) run again and told again.
    ASSERT_TRUE(waitFor([&] { return runs() == 2 && presenter.shown.size() == 3; }));
    EXPECT_EQ(readWholeFile(folder + "/runs").value_or(""),
              "apt-get install -y fuse3\napt-get install -y fuse3\n");
    const Alert& told = presenter.shown[1];
    EXPECT_EQ(told.title, c.upgrade ? QStringLiteral("FUSE 3 Was Not Upgraded")
                                    : QStringLiteral("FUSE 3 Was Not Installed"));
    EXPECT_TRUE(told.text.contains(QString::fromUtf8(c.says))) << told.text.toStdString();
    EXPECT_TRUE(told.text.contains(QStringLiteral("sudo apt-get install -y fuse3")));
    EXPECT_EQ(told.buttonTitles(),
              (QStringList{QStringLiteral("Try Again"), QStringLiteral("Later")}));
    EXPECT_FALSE(startup.fuseInstalled() && !c.upgrade);
    EXPECT_FALSE(defaults.boolForKey(UserDefaults::dontAskToUpgradeKey(QStringLiteral("3.10"))));
    EXPECT_EQ(presenter.shown[2].title, told.title);
    EXPECT_EQ(quits, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FuseInstallResultTest,
    ::testing::Values(
        InstallCase{"installed", false, "touch installed; exit 0", nullptr},
        InstallCase{"upgraded", true, "touch installed; exit 0", nullptr},
        InstallCase{"prompt_dismissed", false, "exit 126",
                    "the administrator's password was dismissed"},
        InstallCase{"not_authorized", false,
                    "echo 'Error executing command as another user: Not authorized' >&2; exit 127",
                    "could not get administrator rights to install it (the password was not "
                    "accepted, or this account may not install software), so nothing was "
                    "installed. It said: \u201c"
                    "Error executing command as another user: Not "
                    "authorized\u201d"},
        InstallCase{"apt_failed", false, "echo 'E: Unable to locate package fuse3' >&2; exit 100",
                    "The installer (apt-get install -y fuse3) failed with status 100. It said: "
                    "\u201c"
                    "E: Unable to locate package fuse3\u201d"},
        InstallCase{"upgrade_refused", true, "exit 126", "password was dismissed"},
        InstallCase{"nothing_installed", false, "exit 0",
                    "The installer finished, but fusermount3 or /dev/fuse is still missing."},
        InstallCase{"still_old", true, "exit 0",
                    "The installer finished, but FUSE 3 is still version 3.9.2; Quillet needs "
                    "3.10 or later."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppControllerTest, UsageCountersOnlyWithAnAccount) {
    launchApp();
    EXPECT_TRUE(statistics_.counters.empty());
    app_.reset();
    withStatistics_ = true;
    launchApp();
    EXPECT_EQ(statistics_.counters,
              (std::vector<std::pair<QString, int>>{{QStringLiteral("Quillet Launched"), 1},
                                                    {QStringLiteral("First Launch"), 1}}));
    EXPECT_FALSE(defaults_->boolForKey(QStringLiteral("firstLaunch2.5")));
    app_.reset();
    statistics_.counters.clear();
    launchApp();
    EXPECT_EQ(statistics_.counters.size(), 1u);
}

// A save the site refused becomes a desktop notification whose action opens the
// folder where the text was kept.
TEST_F(AppControllerTest, FileNoticesBecomeDesktopNotifications) {
    useNotifications();
    FakeNotificationServer& server = *notificationServer_;
    makeApp();
    app_->mainWindowDidLoad();
    EESiteProfile* site = addProfile(QStringLiteral("http://site.example/system"),
                                     QStringLiteral("s"), {}, QStringLiteral("Fernwick Gardens"));
    const std::string recoveredFolder = recoveredFolders().front() + "/site.example/news";
    ASSERT_TRUE(makeFolders(recoveredFolder));
    const std::string recovered = recoveredFolder + "/index.php 2026-12-15 10.00.00";
    SiteIdentity info = helperIdentity(*site);
    info["path"] = "/news/index.php";
    info["recovered"] = recovered;
    site->helperNotice(QStringLiteral("FWKNotificationSaveFailed"), info);
    ASSERT_TRUE(waitFor([&] { return server.calls.size() == 1; }));
    const FakeNotificationServer::Call& call = server.calls[0];
    EXPECT_TRUE(call.summary.contains(QStringLiteral("Fernwick Gardens")));
    EXPECT_TRUE(call.summary.contains(QStringLiteral("/news/index.php")));
    EXPECT_EQ(call.actions, (QStringList{"open-recovered", "Open Recovered Folder"}));
    EXPECT_EQ(call.hints.value("desktop-entry").toString(), QStringLiteral("com.fernwick.Quillet"));
    ASSERT_TRUE(waitFor(
        [&] {
            server.invokeAction(1, QStringLiteral("open-recovered"));
            QCoreApplication::processEvents();
            return !opener_.opened.empty();
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(opener_.opened[0], QUrl::fromLocalFile(QString::fromStdString(recoveredFolder)));

    // A notice about another site shows nothing.
    SiteIdentity elsewhere = info;
    elsewhere["username"] = "someone-else";
    site->helperNotice(QStringLiteral("FWKNotificationDeleteFailed"), elsewhere);
    site->helperNotice(QStringLiteral("FWKNotificationConnectionLost"),
                       {{"cp_url", "http://site.example/system"},
                        {"username", "s"},
                        {"source", "Quillet Helper"},
                        {"reason", "Couldn't connect to server"}});
    ASSERT_TRUE(waitFor([&] { return server.calls.size() == 2; }));
    EXPECT_TRUE(server.calls[1].summary.contains(QStringLiteral("connection lost")));
    EXPECT_TRUE(server.calls[1].body.contains(QStringLiteral("Couldn't connect to server")));
}

// What the helper says about a file, as the notification says it: the site's own
// sentence and what to do, and the actions that fit; a file put in the trash and one that
// changed on the site while open here have theirs.
TEST_F(AppControllerTest, FileNoticesSayWhatHappenedInTheSitesWords) {
    useNotifications();
    FakeNotificationServer& server = *notificationServer_;
    makeApp();
    app_->mainWindowDidLoad();
    EESiteProfile* site = addProfile(QStringLiteral("http://site.example/admin.php"),
                                     QStringLiteral("s"), {}, QStringLiteral("Fernwick Gardens"));
    const std::string recoveredFolder = recoveredFolders().front() + "/site.example/news";
    ASSERT_TRUE(makeFolders(recoveredFolder));
    struct Case {
        const char* notice;
        SiteIdentity details;
        const char* summary;
        const char* body; // how it starts
        const char* also; // a part of it further on ("" for none)
        QStringList actions;
    };
    const Case cases[] = {
        {"FWKNotificationOperationFailed",
         {{"operation", "create folder"},
          {"path", "/drafts"},
          {"failure", "not allowed"},
          {"reason", "the module did not succeed: Your role may not create template groups."}},
         "Fernwick Gardens: folder “/drafts” was not created",
         "Your role may not create template groups. Ask the site's administrator",
         "Members → Roles",
         {"help", "About Template Rights"}},
        {"FWKNotificationOperationFailed",
         {{"operation", "setting"},
          {"path", "/news/index.php"},
          {"failure", "not allowed"},
          {"reason", "This site does not allow PHP in templates ($config['allow_php'])."}},
         "Fernwick Gardens: the setting of “/news/index.php” was not changed",
         "This site does not allow PHP in templates ($config['allow_php']).",
         "",
         {"help", "About Template Rights"}},
        {"FWKNotificationSaveFailed",
         {{"path", "/news/index.php"},
          {"recovered", recoveredFolder + "/index.php 2026-12-15 10.00.00.php"},
          {"failure", "unreachable"},
          {"reason", "Couldn't connect to server"}},
         "Fernwick Gardens: “/news/index.php” was not saved",
         "The site could not be reached (Couldn't connect to server). Your text is kept in the "
         "Recovered folder.",
         "",
         {"open-recovered", "Open Recovered Folder"}},
        {"FWKNotificationDeleteFailed",
         {{"path", "/news/old.php"}, {"failure", "not found"}},
         "Fernwick Gardens: “/news/old.php” was not deleted",
         "The site has no such item, or none your role may see. It shows again on the volume.",
         "",
         {}},
        {"FWKNotificationMovedToTrash",
         {{"path", "/news/index.php"},
          {"recovered", recoveredFolder + "/index.php 2026-12-15 10.01.00.php"}},
         "Fernwick Gardens: “/news/index.php” was deleted on the site",
         "Putting news/index.php in the trash deleted it on the site",
         "its text is in Recovered",
         {"open-recovered", "Open Recovered"}},
        {"FWKNotificationChangedOnSite",
         {{"path", "/news/index.php"}, {"author", "Ann"}},
         "Fernwick Gardens: “/news/index.php” was edited on the site",
         "Ann changed news/index.php on the site; reload it in your editor.",
         "",
         {}},
        {"FWKNotificationChangedOnSite",
         {{"path", "/news/index.php"}},
         "Fernwick Gardens: “/news/index.php” was edited on the site",
         "news/index.php was changed on the site; reload it in your editor.",
         "",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        SiteIdentity info = helperIdentity(*site);
        info.insert(c.details.begin(), c.details.end());
        const qsizetype before = server.calls.size();
        site->helperNotice(QLatin1String(c.notice), info);
        ASSERT_TRUE(waitFor([&] { return server.calls.size() == before + 1; }));
        const FakeNotificationServer::Call& call = server.calls.back();
        EXPECT_EQ(call.summary.toStdString(), c.summary);
        EXPECT_TRUE(call.body.startsWith(QString::fromUtf8(c.body).toHtmlEscaped()))
            << call.body.toStdString();
        EXPECT_TRUE(call.body.contains(QString::fromUtf8(c.also).toHtmlEscaped()))
            << call.body.toStdString();
        EXPECT_EQ(call.actions, c.actions);
    }
    // The help action opens the installed page about what a role may do.
    ASSERT_TRUE(waitFor(
        [&] {
            server.invokeAction(1, QStringLiteral("help"));
            QCoreApplication::processEvents();
            return !opener_.opened.empty();
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(opener_.opened[0].toString(),
              AlertCatalogue::helpPage(QStringLiteral("template-rights.html")));
    EXPECT_TRUE(presenter_.shown.empty());
}

// Only the helper this site manager started speaks for its site. What another process
// on the bus posts in the site's name changes nothing and shows nothing; what the
// helper itself says is heard, but it cannot point the user's file manager anywhere.
TEST_F(AppControllerTest, NoticesCountOnlyFromTheSitesOwnHelper) {
    useNotifications();
    FakeNotificationServer& server = *notificationServer_;
    const std::string helperFolder = makeTestFolder("own-helper");
    launcher_ = std::make_unique<ProgramHelperLauncher>(writeFakeHelper(
        helperFolder, "exec '" + std::string(QUILLET_BIN_DIR) +
                          "/post_notices' http://site.example/system s "
                          "FWKNotificationLoginSuccessful "
                          "FWKNotificationDidMount:mount_path=/etc "
                          "'FWKNotificationSaveFailed:path=/a.php:recovered=/etc/passwd:"
                          "reason=<img src=\"/dev/zero\">'"));
    // What anyone on the bus sees of the helper's notices, its token too.
    std::string seenToken;
    DBusNoticeObserver eavesdropper([&](const QString&, const SiteIdentity& info) {
        if (auto token = info.find(kNoticeTokenKey); token != info.end()) {
            seenToken = token->second;
        }
    });
    launchApp();
    EESiteProfile* site = addProfile(QStringLiteral("http://site.example/system"),
                                     QStringLiteral("s"), QStringLiteral("pw"));
    EESiteProfile* other = addProfile(QStringLiteral("http://other.example/system"),
                                      QStringLiteral("o"), QStringLiteral("pw"));
    app_->setSelectedProfile(site);
    app_->connectEject();
    ASSERT_TRUE(waitFor([&] { return site->connected() && server.calls.size() == 1; }));
    // Its own helper: heard, but the mount path outside the volumes is not taken, the
    // notification's body is text, and no action leads out of the Recovered folders.
    EXPECT_TRUE(site->mountPath().isEmpty());
    EXPECT_TRUE(server.calls[0].body.contains(QStringLiteral("&lt;img")));
    for (qsizetype i = 0; i + 1 < server.calls[0].actions.size(); i += 2) {
        server.invokeAction(1, server.calls[0].actions[i]);
    }
    app_->revealInFinder();

    // Everyone else: a forged connect, unmount, mount path, fifty login failures and a
    // refused save.
    DBusNoticePoster forger;
    auto forge = [&](const char* name, SiteIdentity info) {
        forger.post(name, kNotificationSender, info, NoticeDelivery::Immediate);
    };
    forge(FWKNotificationLoginSuccessful, helperIdentity(*other));
    forge(FWKNotificationDidUnmount, helperIdentity(*site));
    SiteIdentity mount = helperIdentity(*site);
    mount[kNoticeMountPathKey] = "/etc";
    forge(FWKNotificationDidMount, mount);
    ASSERT_FALSE(seenToken.empty());
    SiteIdentity withToken = helperIdentity(*site);
    withToken[kNoticeTokenKey] = seenToken;
    for (int i = 0; i < 50; ++i) {
        forge(EENotificationLoginFailed, i % 2 == 0 ? helperIdentity(*site) : withToken);
    }
    SiteIdentity refused = helperIdentity(*site);
    refused[kNoticePathKey] = "/b.php";
    refused[kNoticeRecoveredKey] = "/etc/passwd";
    forge(FWKNotificationSaveFailed, refused);
    bool delivered = false;
    notices_->afterPendingNotices([&] { delivered = true; });
    ASSERT_TRUE(waitFor([&] { return delivered; }));
    QCoreApplication::processEvents();

    EXPECT_TRUE(site->connected());
    EXPECT_TRUE(other->idle());
    EXPECT_TRUE(site->mountPath().isEmpty());
    EXPECT_TRUE(presenter_.shown.empty()) << presenter_.shown[0].title.toStdString();
    EXPECT_EQ(server.calls.size(), 1);
    for (const QUrl& opened : opener_.opened) {
        EXPECT_FALSE(opened.toLocalFile().startsWith(QStringLiteral("/etc")))
            << opened.toString().toStdString();
    }
}

} // namespace
} // namespace quillet::test
