// What a screen reader hears of Lookwell's panels, and the panels by keyboard alone,
// offscreen against the demo site mounted by the real helper: every control and image of
// each panel has a name, every Tab stop shows its focus, and a template's PHP stage and a
// group's default are set with keys only.
#include "AccessibilityWalk.h"
#include "LookwellTestSupport.h"

#include "service/InfoPanel.h"
#include "service/InfoPanelRules.h"
#include "service/ItemFileSystem.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <functional>

using namespace quillet;
using namespace quillet::lookwell;
using namespace quillet::test;

namespace {

class PanelAccessibilityTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(volume_.ready()) << volume_.helperLog(); }

    InfoPanel& open(InfoPanelKind kind, const std::string& relative) {
        panels_.push_back(std::make_unique<InfoPanel>(kind, fileSystem_, alerts_));
        InfoPanel& panel = *panels_.back();
        panel.infoView()->setFilePath(volume_.qat(relative));
        panel.show();
        QApplication::setActiveWindow(&panel);
        QCoreApplication::processEvents();
        return panel;
    }
    std::string snippet() {
        for (const auto& entry : std::filesystem::directory_iterator(volume_.at("Snippets "))) {
            if (entry.path().filename().string().starts_with("snp_sidebar")) {
                return "Snippets /" + entry.path().filename().string();
            }
        }
        return {};
    }

    MountedVolume volume_;
    LocalItemFileSystem fileSystem_;
    ScriptedAlertPresenter alerts_;
    std::vector<std::unique_ptr<InfoPanel>> panels_;
};

TEST_F(PanelAccessibilityTest, EveryControlAndImageOfEachPanelHasANameAndShowsItsFocus) {
    struct Case {
        const char* name;
        std::function<InfoPanel&()> open;
    };
    const Case cases[] = {
        {"a template",
         [&]() -> InfoPanel& { return open(InfoPanelKind::Template, "site/index.php"); }},
        {"the default group", [&]() -> InfoPanel& { return open(InfoPanelKind::Group, "site"); }},
        {"another group", [&]() -> InfoPanel& { return open(InfoPanelKind::Group, "news"); }},
        {"a snippet", [&]() -> InfoPanel& { return open(InfoPanelKind::Variable, snippet()); }},
        {"a change the site refused",
         [&]() -> InfoPanel& {
             volume_.site().control({{"fail", {{"command", "set_php"}, {"mode", "500"}}}});
             InfoPanel& panel = open(InfoPanelKind::Template, "site/search.php");
             chooseMenuItem(panel.findChild<QComboBox*>("php_stage"), kPHPStageOutput);
             EXPECT_FALSE(panel.infoView()->refusalMessage().isEmpty());
             return panel;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InfoPanel& panel = c.open();
        const QStringList unnamed = unnamedControls(panel);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
        const QStringList plain = stopsWithoutVisibleFocus(panel);
        EXPECT_TRUE(plain.isEmpty()) << plain.join(QStringLiteral(", ")).toStdString();
        panel.close();
    }
}

TEST_F(PanelAccessibilityTest, APanelsSettingsNeedNoMouse) {
    // A template's panel starts on its first control; Tab reaches the PHP stage, whose
    // arrow keys set it on the site.
    InfoPanel& page = open(InfoPanelKind::Template, "site/about.html");
    auto* stage = page.findChild<QComboBox*>("php_stage");
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(page.isAncestorOf(QApplication::focusWidget()));
    for (int i = 0; i < 10 && QApplication::focusWidget() != stage; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), stage);
    stage->setCurrentIndex(stage->findData(kPHPStageOff));
    QTest::keyClick(stage, Qt::Key_Down);
    EXPECT_EQ(stage->currentData().toInt(), kPHPStageInput);
    const std::optional<nlohmann::json> about = siteTemplate(volume_.site(), "site", "about");
    ASSERT_TRUE(about.has_value());
    EXPECT_EQ(about->value("allow_php", ""), "y");
    EXPECT_EQ(about->value("php_parse_output", ""), "n");
    page.close();

    // A group's panel: its one control takes the focus, and Space makes it the default
    // after the question is answered.
    InfoPanel& news = open(InfoPanelKind::Group, "news");
    auto* button = news.findChild<QPushButton*>("defaultButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), button);
    alerts_.setNextAnswer(QStringLiteral("Make Default"));
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(siteDefaultGroup(volume_.site()), "news");
}

} // namespace
