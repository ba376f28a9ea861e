// What a screen reader hears of the site manager, and the site manager by keyboard
// alone: every control and image of each window has a name, every stop of a window's
// Tab chain shows that it has the focus, and adding a site, logging in to the control
// panel, connecting, ejecting and the preferences need no mouse.
#include "AccessibilityWalk.h"
#include "AppTestSupport.h"
#include "DevsiteProcess.h"
#include "app/core/SiteListModel.h"
#include "app/gui/FWKSourceList.h"
#include "app/gui/MainWindow.h"
#include "app/gui/MessageBoxPresenter.h"
#include "app/gui/PreferenceController.h"
#include "app/gui/ProfileViews.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <functional>

namespace quillet::test {

using namespace quillet::manager;
namespace {

class AccessibilityTest : public AppFixture {
  protected:
    void launchWithSites() {
        launchApp();
        EESiteProfile* first = app_->sites().profileAt(0);
        first->setName(QStringLiteral("Fernwick Gardens"));
        first->setCpURL(QUrl(QStringLiteral("http://127.0.0.1:1/admin.php")));
        first->setUsername(QStringLiteral("ann"));
        first->setPassword(QStringLiteral("pw"));
        addProfile(QStringLiteral("http://127.0.0.1:1/system"), QStringLiteral("bo"),
                   QStringLiteral("pw"), QStringLiteral("Harbour Bakery"));
        app_->setSelectedProfile(first);
        app_->editMode(false);
        show(*app_->window());
    }
    static void show(QWidget& window) {
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
    }
    // The window each case looks at, made as the user would see it.
    struct Window {
        const char* name;
        std::function<QWidget*(AccessibilityTest&)> open;
    };
    static std::vector<Window> windows() {
        return {
            {"the main window, a site not connected",
             [](AccessibilityTest& t) { return static_cast<QWidget*>(t.app_->window()); }},
            {"the main window, a site connected",
             [](AccessibilityTest& t) {
                 EESiteProfile* site = t.app_->selectedProfile();
                 site->helperNotice(QStringLiteral("FWKNotificationLoginSuccessful"),
                                    helperIdentity(*site));
                 QCoreApplication::processEvents();
                 return static_cast<QWidget*>(t.app_->window());
             }},
            {"the edit pane",
             [](AccessibilityTest& t) {
                 t.app_->editMode(true);
                 QCoreApplication::processEvents();
                 return static_cast<QWidget*>(t.app_->window());
             }},
            {"the preferences",
             [](AccessibilityTest& t) {
                 t.app_->showPreferencesPanel();
                 QWidget* preferences = t.app_->preferenceController();
                 show(*preferences);
                 return preferences;
             }},
            {"an alert",
             [](AccessibilityTest& t) {
                 const Alert alert = AlertCatalogue::removeSite(QStringLiteral("Blog"));
                 QMessageBox* box = MessageBoxPresenter::makeMessageBox(
                     alert, t.app_->window(), [](Alert::Role, const QString&) {});
                 show(*box);
                 return static_cast<QWidget*>(box);
             }},
        };
    }
};

TEST_F(AccessibilityTest, EveryControlAndImageOfEachWindowHasAName) {
    launchWithSites();
    for (const Window& window : windows()) {
        SCOPED_TRACE(window.name);
        QWidget* shown = window.open(*this);
        ASSERT_NE(shown, nullptr);
        const QStringList unnamed = unnamedControls(*shown);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
        shown->close();
        app_->editMode(false);
        show(*app_->window());
    }
}

TEST_F(AccessibilityTest, EveryTabStopOfEachWindowShowsItsFocus) {
    launchWithSites();
    for (const Window& window : windows()) {
        SCOPED_TRACE(window.name);
        QWidget* shown = window.open(*this);
        ASSERT_NE(shown, nullptr);
        const QStringList plain = stopsWithoutVisibleFocus(*shown);
        EXPECT_TRUE(plain.isEmpty()) << plain.join(QStringLiteral(", ")).toStdString();
        shown->close();
        app_->editMode(false);
        show(*app_->window());
    }
}

// Keys go where the focus is, as the keyboard's do.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) {
        target = QApplication::activeWindow();
    }
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    QCoreApplication::processEvents();
}

void type(const QString& text) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClicks(target, text);
}

TEST_F(AccessibilityTest, TheMainPathsNeedNoMouse) {
    DevsiteProcess site({"--username", "ann", "--password", "garden-pw"});
    ASSERT_TRUE(site.running());
    const std::string helperFolder = makeTestFolder("keyboard-helper");
    launcher_ =
        std::make_unique<ProgramHelperLauncher>(writeFakeHelper(helperFolder, "exec sleep 300"));
    launchWithSites();
    MainWindow& window = *app_->window();
    ProfileEditView& pane = *window.profileEditView();

    // Add a site: its details, field by field with Tab, and saved with the Save button.
    press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(app_->isEditing());
    EESiteProfile* added = app_->selectedProfile();
    ASSERT_EQ(app_->sites().count(), 3);
    ASSERT_EQ(QApplication::focusWidget(), pane.urlField());
    const struct {
        QWidget* field;
        QString typed;
    } fields[] = {
        {pane.cpURLField(), QString::fromStdString(site.cpURL())},
        {pane.usernameField(), QStringLiteral("ann")},
        {pane.passwordField(), QStringLiteral("garden-pw")},
    };
    for (const auto& [field, typed] : fields) {
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), field) << typed.toStdString();
        type(typed);
    }
    while (QApplication::focusWidget() != pane.saveButton()) {
        press(Qt::Key_Tab);
        ASSERT_TRUE(pane.isAncestorOf(QApplication::focusWidget()));
    }
    press(Qt::Key_Space);
    ASSERT_FALSE(app_->isEditing());
    EXPECT_EQ(added->cpURLText(), QString::fromStdString(site.cpURL()));
    EXPECT_EQ(added->username(), QStringLiteral("ann"));
    EXPECT_EQ(added->password(), QStringLiteral("garden-pw"));

    // Log In to Control Panel opens the logged-in control panel in the browser.
    press(Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return !opener_.opened.empty(); }));

    // Connect starts its helper; the same keys eject the connected site.
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(added->connecting());
    added->helperNotice(QStringLiteral("FWKNotificationLoginSuccessful"), helperIdentity(*added));
    ASSERT_TRUE(added->connected());
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return !added->connected() && !added->connecting(); }));

    // The preferences: a check box turned by Space, the field typed, Escape closes.
    press(Qt::Key_Comma, Qt::ControlModifier);
    PreferenceController* preferences = app_->preferenceController();
    ASSERT_NE(preferences, nullptr);
    ASSERT_TRUE(preferences->isVisible());
    QApplication::setActiveWindow(preferences);
    ASSERT_TRUE(preferences->isAncestorOf(QApplication::focusWidget()));
    while (QApplication::focusWidget() != preferences->cacheDataCheckbox()) {
        press(Qt::Key_Tab);
        ASSERT_TRUE(preferences->isAncestorOf(QApplication::focusWidget()));
    }
    press(Qt::Key_Space);
    EXPECT_TRUE(UserDefaults(defaults_->path()).boolForKey(QStringLiteral("dontCacheData")));
    while (QApplication::focusWidget() != preferences->pollIntervalField()) {
        press(Qt::Key_Tab);
    }
    preferences->pollIntervalField()->selectAll();
    type(QStringLiteral("30"));
    EXPECT_EQ(UserDefaults(defaults_->path()).integerForKey(QStringLiteral("pollInterval")), 30);
    press(Qt::Key_Escape);
    EXPECT_FALSE(preferences->isVisible());
}

} // namespace
} // namespace quillet::test
