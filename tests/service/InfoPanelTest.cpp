// The three panels, offscreen, against the demo site mounted by the real helper: what
// they show is what the site holds, and what they change reaches the site.
#include "LookwellTestSupport.h"

#include "service/AlertPresenter.h"
#include "service/GroupInfoView.h"
#include "service/InfoPanel.h"
#include "service/InfoPanelRules.h"
#include "service/ItemFileSystem.h"
#include "service/TemplateInfoView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <fstream>
#include <sys/stat.h>

using namespace quillet;
using namespace quillet::lookwell;
using namespace quillet::test;

namespace {

// Gives a test its own mounted demo site and keeps the panels it opens. Members are destroyed in
// reverse order, so panels_ stays last: the panels then go while the file system, the alert
// presenter and the mount they were built on still exist.
class InfoPanelTest : public ::testing::Test {
  protected:
    // A fatal failure here makes the test framework skip the test body, so no panel is opened on a
    // volume that didn't mount. The helper's log says why.
    void SetUp() override { ASSERT_TRUE(volume_.ready()) << volume_.helperLog(); }

    // Opens a panel on a path relative to the mount and sets the path before showing it. The
    // returned reference stays valid when later calls grow the vector, because the panels are held
    // by pointer, and earlier panels stay open until the test ends.
    InfoPanel& open(InfoPanelKind kind, const std::string& relative) {
        panels_.push_back(std::make_unique<InfoPanel>(kind, fileSystem_, alerts_));
        panels_.back()->infoView()->setFilePath(volume_.qat(relative));
        panels_.back()->show();
        return *panels_.back();
    }

    template <typename Control> static Control* control(QWidget& panel, const char* name) {
        Control* found = panel.findChild<Control*>(name);
        // A missing control is recorded as a failure and comes back null. ASSERT can't be used
        // here, because it returns without a value from a function that has to return one.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString text(QWidget& panel, const char* name) {
        QLabel* label = control<QLabel>(panel, name);
        return label ? label->text() : QString();
    }

    // Reads the template from the site itself and not through the mount, so a check on it proves
    // that a change arrived. The name is given without its extension: "about" stands for
    // about.html and, after a rename, for about.rss.
    std::optional<nlohmann::json> record(const std::string& group, const std::string& name) {
        return siteTemplate(volume_.site(), group, name);
    }

    MountedVolume volume_;
    LocalItemFileSystem fileSystem_;
    ScriptedAlertPresenter alerts_;
    std::vector<std::unique_ptr<InfoPanel>> panels_;
};

TEST_F(InfoPanelTest, TemplatePanelShowsWhatTheSiteHolds) {
    struct Case {
        const char* path;
        const char* hits;
        int type;
        const char* image;
        int php;
        int cache;
        const char* cacheText;
    };
    // The tags are the numbers tested with the panel rules: 700 to 706 are file types, 800 and 801
    // are PHP stages. The rows cover both ends of the refresh range, 0 and 1440.
    const Case cases[] = {
        {"site/index.php", "1843", 701, "webpage.png", 800, 60, "1 Hours 0 Mins"},
        {"site/about.html", "212", 700, "static.png", 800, 0, "Off"},
        {"site/search.php", "45", 701, "webpage.png", 801, 0, "Off"},
        {"news/rss.rss", "6023", 704, "feed.png", 800, 15, "0 Hours 15 Mins"},
        {"sitemap/index.xml", "77", 705, "xml.png", 800, 1440, "24 Hours 0 Mins"},
        {"site/robots", "3021", 706, "unset.png", 800, 0, "Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        InfoPanel& panel = open(InfoPanelKind::Template, c.path);
        EXPECT_EQ(panel.objectName(), "LookwellPanel");
        EXPECT_EQ(text(panel, "filename"), QString::fromStdString(lastPathComponent(c.path)));
        EXPECT_EQ(text(panel, "group"), QString::fromStdString(groupNameForPath(c.path)));
        struct stat info {};
        // The expected size comes from the mounted file, so the table needs no byte counts that
        // would break when the demo site's text changes.
        ASSERT_EQ(::stat(volume_.at(c.path).c_str(), &info), 0);
        EXPECT_EQ(text(panel, "filesize"),
                  QString::fromStdString(stringFromFileSize(info.st_size)));
        EXPECT_FALSE(text(panel, "modified").isEmpty());
        EXPECT_EQ(text(panel, "hits"), c.hits);
        EXPECT_EQ(selectedTag(control<QComboBox>(panel, "filetype")), c.type);
        EXPECT_EQ(panel.infoView()->iconName(), c.image);
        EXPECT_EQ(selectedTag(control<QComboBox>(panel, "php_stage")), c.php);
        EXPECT_EQ(control<QSlider>(panel, "cache")->value(), c.cache);
        EXPECT_EQ(text(panel, "cache_label"), c.cacheText);
        EXPECT_EQ(panel.windowTitle(), QString::fromStdString(lastPathComponent(c.path)) + " Info");
    }
    // A refresh time beyond a day shows as a day.
    ASSERT_EQ(
        ::setxattr(volume_.at("site/index.php").c_str(), "com.fernwick.caching", "5000", 4, 0), 0);
    // A new panel is opened so that it reads the attribute just written; 5000 is then cut to 1440
    // for both the slider and its label.
    InfoPanel& panel = open(InfoPanelKind::Template, "site/index.php");
    EXPECT_EQ(control<QSlider>(panel, "cache")->value(), 1440);
    EXPECT_EQ(text(panel, "cache_label"), "24 Hours 0 Mins");
}

TEST_F(InfoPanelTest, ChoosingATypeRenamesTheTemplate) {
    InfoPanel& panel = open(InfoPanelKind::Template, "site/about.html");
    auto* filetype = control<QComboBox>(panel, "filetype");

    // The effects are checked right after the choice, without waiting: the rename has to be
    // finished when the menu's handler returns.
    chooseMenuItem(filetype, kFileTypeFeed);
    EXPECT_TRUE(std::filesystem::exists(volume_.at("site/about.rss")));
    EXPECT_FALSE(std::filesystem::exists(volume_.at("site/about.html")));
    EXPECT_EQ(record("site", "about")->value("type", ""), "feed");
    // The panel has to follow the file to its new path. The later choices in this test start from
    // that path, and would otherwise act on a file that is gone.
    EXPECT_EQ(panel.infoView()->filePath(), volume_.qat("site/about.rss"));
    EXPECT_EQ(text(panel, "filename"), "about.rss");
    EXPECT_EQ(panel.infoView()->iconName(), "feed.png");
    EXPECT_EQ(selectedTag(filetype), kFileTypeFeed);
    EXPECT_EQ(text(panel, "hits"), "212"); // the same template, settings and all

    // Unset takes the extension away; a type then brings its own.
    chooseMenuItem(filetype, kFileTypeOther);
    EXPECT_EQ(text(panel, "filename"), "about");
    EXPECT_EQ(panel.infoView()->iconName(), "unset.png");
    EXPECT_EQ(record("site", "about")->value("type", ""), "unset");
    chooseMenuItem(filetype, kFileTypeWebpage);
    EXPECT_EQ(text(panel, "filename"), "about.php");
    EXPECT_EQ(record("site", "about")->value("type", ""), "webpage");
    EXPECT_EQ(panel.infoView()->refusalMessage(), "");
    // Three choices give three renames and nothing else in this list, so the template was never
    // created anew or deleted on the way from about.html to about.rss, about and about.php.
    EXPECT_EQ(namespaceCommands(volume_.site()),
              (std::vector<std::string>{"rename_template", "rename_template", "rename_template"}));
}

TEST_F(InfoPanelTest, ChoosingThePHPStageSetsItOnTheSite) {
    InfoPanel& panel = open(InfoPanelKind::Template, "site/about.html");
    auto* stage = control<QComboBox>(panel, "php_stage");
    // about.html starts with PHP off, so the steps begin with output and end with off to make each
    // one a real change. The last row has no expected parse stage, and null skips that check.
    const std::tuple<int, const char*, const char*> steps[] = {
        {kPHPStageOutput, "y", "y"},
        {kPHPStageInput, "y", "n"},
        {kPHPStageOff, "n", nullptr},
    };
    for (const auto& [tag, allowPHP, parseOutput] : steps) {
        chooseMenuItem(stage, tag);
        const nlohmann::json about = *record("site", "about");
        EXPECT_EQ(about.value("allow_php", ""), allowPHP) << tag;
        if (parseOutput != nullptr) {
            EXPECT_EQ(about.value("php_parse_output", ""), parseOutput) << tag;
        }
        // The attribute on the mounted file has to agree with the site, since a panel opened later
        // reads its state through the mount.
        EXPECT_EQ(attributeOf(volume_.at("site/about.html"), "com.fernwick.php"),
                  phpValueForTag(tag));
    }
    EXPECT_EQ(commandsNamed(volume_.site(), "set_php").size(), 3u);
}

TEST_F(InfoPanelTest, ABurstOfRefreshTimeChangesIsWrittenOnceWithTheLastValue) {
    InfoPanel& panel = open(InfoPanelKind::Template, "site/about.html");
    // hasPendingCacheWrite() belongs to the template view, and the cast holds because the panel
    // was opened with the Template kind.
    auto* view = static_cast<TemplateInfoView*>(panel.infoView());
    auto* cache = control<QSlider>(panel, "cache");
    cache->setFocus();
    // Keys arrive one after another without the event loop turning: far closer together
    // than 0.3 seconds.
    QTest::keyClick(cache, Qt::Key_PageUp); // 60
    QTest::keyClick(cache, Qt::Key_PageUp); // 120
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(cache, Qt::Key_Right); // 125
    }
    QTest::keyClick(cache, Qt::Key_Left); // 124
    // The slider starts at 0 for this template: 60 + 60 + 5 - 1 = 124, which is 2 hours and 4
    // minutes.
    EXPECT_EQ(cache->value(), 124);
    EXPECT_EQ(text(panel, "cache_label"), "2 Hours 4 Mins");
    // The slider and label follow the keys at once, while the site has heard nothing yet. Both
    // halves matter: a write for each key would give eight commands instead of one.
    EXPECT_TRUE(view->hasPendingCacheWrite());
    EXPECT_TRUE(commandsNamed(volume_.site(), "set_caching").empty());

    // Waiting lets the event loop turn, which the delayed write needs in order to run.
    ASSERT_TRUE(waitUntil([&] { return !view->hasPendingCacheWrite(); }));
    EXPECT_EQ(commandsNamed(volume_.site(), "set_caching").size(), 1u);
    EXPECT_EQ(record("site", "about")->value("cache_refresh", 0), 124);
    EXPECT_EQ(record("site", "about")->value("should_cache", ""), "y");

    // Back to 0 turns caching off.
    QTest::keyClick(cache, Qt::Key_Home);
    // Zero is shown at once but goes through the same delay, so the site is checked only after the
    // second wait.
    EXPECT_EQ(text(panel, "cache_label"), "Off");
    ASSERT_TRUE(waitUntil([&] { return !view->hasPendingCacheWrite(); }));
    EXPECT_EQ(record("site", "about")->value("should_cache", ""), "n");
    EXPECT_EQ(commandsNamed(volume_.site(), "set_caching").size(), 2u);
}

TEST_F(InfoPanelTest, AChangeStillWaitingIsWrittenWhenThePanelCloses) {
    InfoPanel& panel = open(InfoPanelKind::Template, "news/archive.php");
    auto* cache = control<QSlider>(panel, "cache");
    cache->setFocus();
    QTest::keyClick(cache, Qt::Key_PageUp);
    // Closing has to write the waiting value before it returns. The site is checked on the next
    // line with no turn of the event loop between, so a write left to the timer would fail here.
    EXPECT_TRUE(panel.close());
    EXPECT_EQ(record("news", "archive")->value("cache_refresh", 0), 60);
    EXPECT_EQ(commandsNamed(volume_.site(), "set_caching").size(), 1u);
}

TEST_F(InfoPanelTest, ARefusedChangeShowsWhatTheSiteHoldsAndSaysSo) {
    InfoPanel& panel = open(InfoPanelKind::Template, "site/search.php");
    auto* view = static_cast<TemplateInfoView*>(panel.infoView());

    // Tells the site to answer the set_php command with an error, so the refusal takes the same
    // route through the mount as a real one.
    volume_.site().control({{"fail", {{"command", "set_php"}, {"mode", "500"}}}});
    chooseMenuItem(control<QComboBox>(panel, "php_stage"), kPHPStageOutput);
    EXPECT_EQ(view->refusalMessage(), "The PHP stage was not changed: the site refused it.");
    // The menu has already moved to output when the refusal arrives, so the panel has to put it
    // back to input, the stage that search.php had before.
    EXPECT_EQ(selectedTag(control<QComboBox>(panel, "php_stage")), kPHPStageInput);
    EXPECT_EQ(record("site", "search")->value("php_parse_output", ""), "n");

    volume_.site().control({{"fail", {{"command", "set_caching"}, {"mode", "403"}}}});
    auto* cache = control<QSlider>(panel, "cache");
    cache->setFocus();
    QTest::keyClick(cache, Qt::Key_PageUp);
    EXPECT_EQ(view->refusalMessage(), ""); // a new change clears the old message
    // A refused refresh time is known only once the delayed write has run, unlike the PHP stage
    // and the type, whose messages can be checked right after the choice.
    ASSERT_TRUE(waitUntil([&] { return !view->hasPendingCacheWrite(); }));
    EXPECT_EQ(view->refusalMessage(),
              "The cache refresh time was not changed: the site refused it.");
    // The key press had moved the slider to 60; the refusal takes it and its label back to what
    // the site holds.
    EXPECT_EQ(cache->value(), 0);
    EXPECT_EQ(text(panel, "cache_label"), "Off");

    volume_.site().control({{"fail", {{"command", "rename_template"}, {"mode", "500"}}}});
    chooseMenuItem(control<QComboBox>(panel, "filetype"), kFileTypeStatic);
    EXPECT_EQ(view->refusalMessage(), "The type was not changed: the site refused it.");
    // A refused rename must leave the old path in place. If the view kept the new one, the next
    // change would go to a file that doesn't exist.
    EXPECT_EQ(view->filePath(), volume_.qat("site/search.php"));
    EXPECT_EQ(text(panel, "filename"), "search.php");
    EXPECT_EQ(selectedTag(control<QComboBox>(panel, "filetype")), kFileTypeWebpage);
    EXPECT_EQ(view->iconName(), "webpage.png");
    EXPECT_EQ(record("site", "search")->value("type", ""), "webpage");

    // The next change that goes through clears the message.
    chooseMenuItem(control<QComboBox>(panel, "php_stage"), kPHPStageOff);
    EXPECT_EQ(view->refusalMessage(), "");
    EXPECT_EQ(record("site", "search")->value("allow_php", ""), "n");
}

TEST_F(InfoPanelTest, ATypeChangeNeverTakesATemplateOffTheSite) {
    // "4913" is the name vim probes a folder with: a file of that name stays on this
    // computer, so renaming the template to it would delete it from the site.
    std::ofstream(volume_.at("site/4913.html")) << "<p>probe</p>\n";
    // The stream above is a temporary that closes at the end of its statement, so the file is
    // complete by now. The site must hold the template first, or its survival below would prove
    // nothing.
    ASSERT_TRUE(record("site", "4913"));
    InfoPanel& panel = open(InfoPanelKind::Template, "site/4913.html");
    chooseMenuItem(control<QComboBox>(panel, "filetype"), kFileTypeOther);
    // The message names the file that the change would have made. The rename is stopped before it
    // happens, so file, type and menu all stay as they were.
    EXPECT_NE(panel.infoView()->refusalMessage().indexOf("“4913”"), -1)
        << panel.infoView()->refusalMessage().toStdString();
    EXPECT_TRUE(std::filesystem::exists(volume_.at("site/4913.html")));
    EXPECT_EQ(record("site", "4913")->value("type", ""), "static");
    EXPECT_EQ(selectedTag(control<QComboBox>(panel, "filetype")), kFileTypeStatic);
}

TEST_F(InfoPanelTest, GroupPanelMakesAGroupTheDefaultAfterAsking) {
    InfoPanel& site = open(InfoPanelKind::Group, "site");
    EXPECT_EQ(site.objectName(), "LookwellGroupPanel");
    EXPECT_EQ(text(site, "groupName"), "site");
    EXPECT_EQ(text(site, "makeDefaultLabel"), "Default Group");
    EXPECT_EQ(site.infoView()->iconName(), "folder-icon-default.png");
    // The group that is already the default can't be chosen again, so its button is disabled and
    // its text states the fact instead of offering the change.
    EXPECT_FALSE(control<QPushButton>(site, "defaultButton")->isEnabled());
    EXPECT_EQ(control<QPushButton>(site, "defaultButton")->text(), "This is the default group");

    InfoPanel& news = open(InfoPanelKind::Group, "news");
    auto* button = control<QPushButton>(news, "defaultButton");
    EXPECT_EQ(text(news, "makeDefaultLabel"), "");
    EXPECT_EQ(news.infoView()->iconName(), "folder-icon.png");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), "Make this the default group");

    // The spy has to exist before the first click, because it counts only signals sent after it is
    // connected.
    QSignalSpy changed(static_cast<GroupInfoView*>(news.infoView()),
                       &GroupInfoView::siteDefaultGroupWasChanged);
    // The answer is set before the click, since the question is asked and answered while the click
    // is being handled.
    alerts_.setNextAnswer(QStringLiteral("Don't Make Default"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(alerts_.alerts().size(), 1u);
    const Alert& asked = alerts_.alerts().front();
    EXPECT_EQ(asked.style, Alert::Style::Critical);
    EXPECT_EQ(asked.title, "Are you sure you wish to make this the default group?");
    EXPECT_EQ(asked.text, "Expression Engine uses the index template in the default "
                          "group as the site's home page.");
    EXPECT_EQ(asked.buttonTitles(), (QStringList{"Make Default", "Don't Make Default"}));
    // Declining sends no command and no signal, so windows that listen for a new default group
    // aren't told of one.
    EXPECT_TRUE(commandsNamed(volume_.site(), "set_site_default").empty());
    EXPECT_EQ(changed.count(), 0);

    alerts_.setNextAnswer(QStringLiteral("Make Default"));
    button->setFocus();
    // The second try uses the keyboard: Space presses the focused button, so the question and the
    // change are covered without the mouse too.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(siteDefaultGroup(volume_.site()), "news");
    EXPECT_EQ(changed.count(), 1);
    // The panel is refreshed explicitly before its label and button are checked against the new
    // default group.
    news.infoView()->refresh();
    EXPECT_EQ(text(news, "makeDefaultLabel"), "Default Group");
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(InfoPanelTest, ARefusedDefaultGroupSaysSo) {
    InfoPanel& news = open(InfoPanelKind::Group, "news");
    QSignalSpy changed(static_cast<GroupInfoView*>(news.infoView()),
                       &GroupInfoView::siteDefaultGroupWasChanged);
    volume_.site().control({{"fail", {{"command", "set_site_default"}, {"mode", "500"}}}});
    alerts_.setNextAnswer(QStringLiteral("Make Default"));
    QTest::mouseClick(control<QPushButton>(news, "defaultButton"), Qt::LeftButton);
    EXPECT_EQ(news.infoView()->refusalMessage(),
              "news was not made the default group: the site refused it.");
    EXPECT_EQ(siteDefaultGroup(volume_.site()), "site");
    // After a refusal the button stays enabled so the user can try again, and no signal goes out
    // because the site's default group is still "site".
    EXPECT_TRUE(control<QPushButton>(news, "defaultButton")->isEnabled());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(InfoPanelTest, VariablePanelShowsTheNameATemplateUses) {
    std::string snippet;
    std::string variable;
    // The files are found by how their names begin, so the test doesn't depend on the extension
    // they have on the volume. The folder names end in a space, which is part of the path.
    for (const auto& entry : std::filesystem::directory_iterator(volume_.at("Snippets "))) {
        if (entry.path().filename().string().starts_with("snp_sidebar")) {
            snippet = "Snippets /" + entry.path().filename().string();
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(volume_.at("Global Variables "))) {
        if (entry.path().filename().string().starts_with("gv_tagline")) {
            variable = "Global Variables /" + entry.path().filename().string();
        }
    }
    // Both must be found before the table is built; an empty path would open a panel on the
    // mount's root instead.
    ASSERT_FALSE(snippet.empty());
    ASSERT_FALSE(variable.empty());
    const std::tuple<std::string, const char*, const char*, const char*> cases[] = {
        {snippet, "{snp_sidebar}", "snippet.png", "Snippet Preferences"},
        {variable, "{gv_tagline}", "global_variable.png", "Variable Preferences"},
        {"Snippets ", "Snippets", "snippet.png", "Snippet Folder"},
        {"Global Variables ", "Global Variables", "global_variable.png", "Global Variables"},
    };
    // The four rows share one panel kind: the item's own kind decides the name, image and title.
    // Files show their name in braces, as a template would write it, and folders show theirs
    // without the final space.
    for (const auto& [path, name, image, title] : cases) {
        SCOPED_TRACE(path);
        InfoPanel& panel = open(InfoPanelKind::Variable, path);
        EXPECT_EQ(panel.objectName(), "VariableInfoPanel");
        EXPECT_EQ(text(panel, "variableName"), name);
        EXPECT_EQ(panel.infoView()->iconName(), image);
        EXPECT_EQ(panel.windowTitle(), title);
    }
}

// The real message box names items and repeats what the site said: as text, so a
// template named like markup shows its characters.
TEST(LookwellAlertTest, TheMessageBoxShowsTextAsText) {
    MessageBoxAlertPresenter presenter;
    std::vector<Qt::TextFormat> formats;
    // This is queued before the box opens because runModal() blocks. The box's own event loop then
    // runs it, while the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QLabel* label : box->findChildren<QLabel*>()) {
            // Only the labels that hold the marked-up title and text are of interest; a box has
            // other labels, such as the one for its icon.
            if (label->text().contains(QLatin1Char('<'))) {
                formats.push_back(label->textFormat());
            }
        }
        // Pressing the single button ends the modal loop, which lets runModal() below return.
        box->buttons().front()->click();
    });
    Alert alert;
    alert.title = QStringLiteral("<b>index</b> could not be renamed");
    alert.text = QStringLiteral("<img src=\"/dev/zero\">");
    alert.buttons = {{QStringLiteral("OK"), Alert::Role::Accept}};
    EXPECT_EQ(presenter.runModal(nullptr, alert), Alert::Role::Accept);
    // Both the title and the text must have been found, and this is fatal because the next lines
    // index the two entries.
    ASSERT_EQ(formats.size(), 2u);
    // Qt's default format guesses from the content and would treat these strings as rich text, so
    // plain text has to be set explicitly on both labels.
    EXPECT_EQ(formats[0], Qt::PlainText);
    EXPECT_EQ(formats[1], Qt::PlainText);
}

} // namespace
