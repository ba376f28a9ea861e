// The panels on items that are not on a site volume (file managers offer "Quillet
// Info" on every item), and the panels' keys.
#include "LookwellTestSupport.h"

#include "InfoPanel.h"
#include "InfoPanelRules.h"
#include "ItemFileSystem.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <fstream>

using namespace quillet;
using namespace quillet::test;

namespace {

class LocalItemPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        std::ofstream(at("about.html")) << std::string(1536, 'x');
        std::ofstream(at("about.rss")) << "<rss/>";
    }

    std::string at(const std::string& name) const { return folder_.path() + "/" + name; }

    InfoPanel& open(InfoPanelKind kind, const std::string& name) {
        panels_.push_back(std::make_unique<InfoPanel>(kind, fileSystem_, alerts_));
        panels_.back()->infoView()->setFilePath(QString::fromStdString(at(name)));
        panels_.back()->show();
        return *panels_.back();
    }

    static QString text(QWidget& panel, const char* name) {
        auto* label = panel.findChild<QLabel*>(name);
        return label ? label->text() : QString("(no such label)");
    }

    TemporaryFolder folder_{"lookwell-local-"};
    LocalItemFileSystem fileSystem_;
    ScriptedAlertPresenter alerts_;
    std::vector<std::unique_ptr<InfoPanel>> panels_;
};

TEST_F(LocalItemPanelTest, AFileOffTheVolumeShowsWhatItHas) {
    InfoPanel& panel = open(InfoPanelKind::Template, "about.html");
    EXPECT_EQ(text(panel, "filename"), "about.html");
    EXPECT_EQ(text(panel, "group"), QString::fromStdString(lastPathComponent(folder_.path())));
    EXPECT_EQ(text(panel, "filesize"), "1.5 KB");
    EXPECT_FALSE(text(panel, "modified").isEmpty());
    EXPECT_EQ(text(panel, "hits"), "");
    EXPECT_EQ(text(panel, "cache_label"), "Off");
    EXPECT_EQ(selectedTag(panel.findChild<QComboBox*>("filetype")), kFileTypeStatic);
    EXPECT_EQ(panel.infoView()->iconName(), "static.png");

    // Such a file takes no settings; the panel says why.
    chooseMenuItem(panel.findChild<QComboBox*>("php_stage"), kPHPStageOutput);
    EXPECT_EQ(panel.infoView()->refusalMessage(),
              "The PHP stage was not changed: operation not supported.");

    InfoPanel& folder = open(InfoPanelKind::Group, "");
    EXPECT_EQ(text(folder, "makeDefaultLabel"), "");
    EXPECT_EQ(folder.infoView()->iconName(), "folder-icon.png");
}

TEST_F(LocalItemPanelTest, AnItemThatCannotBeReadShowsEmptyFields) {
    InfoPanel& panel = open(InfoPanelKind::Template, "gone/index.php");
    EXPECT_EQ(text(panel, "filename"), "index.php");
    EXPECT_EQ(text(panel, "group"), "gone");
    EXPECT_EQ(text(panel, "modified"), "");
    EXPECT_EQ(text(panel, "filesize"), "");
    EXPECT_EQ(text(panel, "hits"), "");
    EXPECT_EQ(text(panel, "cache_label"), "Off");
    EXPECT_EQ(selectedTag(panel.findChild<QComboBox*>("filetype")), kFileTypeWebpage);
    InfoPanel& group = open(InfoPanelKind::Group, "gone");
    EXPECT_TRUE(group.findChild<QPushButton*>("defaultButton")->isEnabled());
}

TEST_F(LocalItemPanelTest, ATypeChangeNeverReplacesAnotherFile) {
    InfoPanel& panel = open(InfoPanelKind::Template, "about.html");
    chooseMenuItem(panel.findChild<QComboBox*>("filetype"), kFileTypeFeed);
    EXPECT_EQ(panel.infoView()->refusalMessage(),
              "The type was not changed: a file named “about.rss” is already there.");
    EXPECT_EQ(readWholeFile(at("about.rss")), "<rss/>");
    EXPECT_EQ(readWholeFile(at("about.html"))->size(), 1536u);
    EXPECT_EQ(text(panel, "filename"), "about.html");

    // Where nothing is in the way the file is renamed, as on a volume.
    chooseMenuItem(panel.findChild<QComboBox*>("filetype"), kFileTypeCSS);
    EXPECT_EQ(panel.infoView()->refusalMessage(), "");
    EXPECT_EQ(readWholeFile(at("about.css"))->size(), 1536u);
    EXPECT_EQ(text(panel, "filename"), "about.css");
    EXPECT_EQ(panel.infoView()->iconName(), "css.png");
}

TEST_F(LocalItemPanelTest, CtrlWClosesThePanelAndCtrlQQuits) {
    InfoPanel& panel = open(InfoPanelKind::Template, "about.html");
    QSignalSpy closing(&panel, &InfoPanel::windowWillClose);
    QSignalSpy quitting(panel.infoView(), &InfoView::quitRequested);
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));

    // Ctrl+Shift+W is not the view's: it goes on to the default handling.
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(panel.infoView(), &shifted);
    EXPECT_FALSE(shifted.isAccepted());
    QTest::keyClick(panel.infoView(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(closing.count(), 0);

    // From any control of the panel, a pop-up menu's type-ahead search included.
    QTest::keyClick(panel.findChild<QComboBox*>("php_stage"), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quitting.count(), 1);
    EXPECT_TRUE(panel.isVisible());
    QTest::keyClick(panel.findChild<QComboBox*>("filetype"), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(closing.count(), 1);

    InfoPanel& group = open(InfoPanelKind::Group, "");
    QApplication::setActiveWindow(&group);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&group));
    QTest::keyClick(group.infoView(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(group.isVisible());
}

} // namespace
