// Lookwell's template panel on a real ExpressionEngine site (tests/real/run.sh starts
// it) mounted by the helper: the PHP stage chosen in the panel becomes the template's
// own on the site where the site allows PHP in templates ($config['allow_php']), and is
// refused, the panel showing what the site holds, where it does not.
#include "LookwellTestSupport.h"

#include "RealSite.h"
#include "service/InfoPanel.h"
#include "service/InfoPanelRules.h"
#include "service/ItemFileSystem.h"
#include "service/TemplateInfoView.h"

#include <fstream>
#include <regex>

namespace quillet::test {

using namespace quillet::lookwell;
namespace {

// One line added to the site's config.php for as long as the object lives; the file's
// text is put back afterwards. ExpressionEngine reads the file at every request.
class ConfigLine {
  public:
    ConfigLine(const RealSite& site, const std::string& line)
        : path_(site.siteDir + "/system/user/config/config.php") {
        original_ = readWholeFile(path_);
        if (!original_) {
            ADD_FAILURE() << "no " << path_;
            return;
        }
        std::ofstream(path_, std::ios::app) << "\n" << line << "\n";
    }
    ~ConfigLine() {
        if (original_) {
            std::ofstream(path_, std::ios::trunc) << *original_;
        }
    }
    ConfigLine(const ConfigLine&) = delete;
    ConfigLine& operator=(const ConfigLine&) = delete;

  private:
    std::string path_;
    std::optional<std::string> original_;
};

// The real site mounted by quillet-fuse-helper for its administrator (a Super Admin)
// under a folder of its own; the helper is stopped by its pid when the object goes.
class RealVolume {
  public:
    explicit RealVolume(const RealSite& site) {
        path_ = root_.path() + "/127.0.0.1";
        helper_ = std::make_unique<HelperProcess>(
            std::vector<std::string>{"--args", "-admin_url", site.cpURL, "-username",
                                     urlEncodedString(site.adminUser), "-mountRoot", root_.path()},
            urlEncodedString(site.adminPassword), logs_.path() + "/helper.log",
            std::vector<std::string>{"XDG_DATA_HOME=" + data_.path()});
        waitUntil(
            [this] {
                return !helper_->running() ||
                       (mountedAt(path_) && attributeOf(path_, "com.fernwick.quillet"));
            },
            std::chrono::seconds(60));
    }
    ~RealVolume() {
        if (helper_) {
            expectNoSanitizerReport(*helper_);
            helper_.reset(); // SIGTERM: the helper unmounts and ends
        }
        detachIfMounted(path_);
    }
    RealVolume(const RealVolume&) = delete;
    RealVolume& operator=(const RealVolume&) = delete;

    bool ready() const { return helper_ && mountedAt(path_); }
    std::string at(const std::string& relative) const { return path_ + "/" + relative; }
    std::string helperLog() const { return helper_ ? helper_->log() : std::string(); }

  private:
    TemporaryFolder root_{"quillet-real-lookwell-"};
    TemporaryFolder data_{"quillet-real-lookwell-data-"};
    TemporaryFolder logs_{"quillet-real-lookwell-logs-"};
    std::string path_;
    std::unique_ptr<HelperProcess> helper_;
};

// One choice in the PHP menu and what follows on the site and in the panel.
struct PHPStep {
    int tag;                 // the item chosen
    const char* allowPHP;    // the template's allow_php afterwards
    const char* parseOutput; // its php_parse_output afterwards; null: not looked at
    int shownTag;            // the item the menu shows afterwards
    bool refused;            // the panel says the change was refused
};

struct PHPStageCase {
    const char* name;
    bool siteAllowsPHP;
    std::vector<PHPStep> steps;
};

class RealTemplatePanelTest : public ::testing::TestWithParam<PHPStageCase> {};

TEST_P(RealTemplatePanelTest, ChoosingThePHPStage) {
    QUILLET_REQUIRE_REAL_SITE(site);
    const PHPStageCase& c = GetParam();
    // The default theme's about page: a web page, PHP off.
    const std::string group = "about";
    const std::string name = "index";
    CPSession admin(site);
    ASSERT_TRUE(admin.logIn(site.adminUser, site.adminPassword));
    const nlohmann::json before = admin.templateRecord(group, name);
    ASSERT_TRUE(before.is_object()) << "no template " << group << "/" << name;
    ASSERT_EQ(before.value("allow_php", ""), "n");

    std::optional<ConfigLine> allowPHP;
    if (c.siteAllowsPHP) {
        allowPHP.emplace(site, "$config['allow_php'] = 'y';");
    }
    // PHP's code cache looks at a changed file again only after a while: the add-on's
    // page in the control panel tells when the site has read it.
    // Its table's row, as the control panel draws it: a cell of the item, one of its value
    // (each may carry the column's name for narrow screens).
    const std::string said = std::string("PHP in templates: ") + (c.siteAllowsPHP ? "Yes" : "No");
    const std::regex row(
        std::string(R"re(PHP in templates\s*</td>\s*<td[^>]*>\s*(<span[^>]*>[^<]*</span>)?\s*)re") +
        (c.siteAllowsPHP ? "Yes" : "No") + R"re(\s*</td>)re");
    ASSERT_TRUE(waitUntil([&] {
        const httplib::Result page = admin.get("/admin.php?/cp/addons/settings/quillet");
        return page && std::regex_search(page->body, row);
    })) << "the add-on's page does not say "
        << said;
    RealVolume volume(site);
    ASSERT_TRUE(volume.ready()) << volume.helperLog();
    const std::string file = volume.at(group + "/" + name + ".php");

    LocalItemFileSystem fileSystem;
    ScriptedAlertPresenter alerts;
    InfoPanel panel(InfoPanelKind::Template, fileSystem, alerts);
    panel.infoView()->setFilePath(QString::fromStdString(file));
    panel.show();
    auto* stage = panel.findChild<QComboBox*>("php_stage");
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(selectedTag(stage), kPHPStageOff);

    for (const PHPStep& step : c.steps) {
        SCOPED_TRACE(phpValueForTag(step.tag));
        chooseMenuItem(stage, step.tag);
        const nlohmann::json record = admin.templateRecord(group, name);
        ASSERT_TRUE(record.is_object());
        EXPECT_EQ(record.value("allow_php", ""), step.allowPHP);
        if (step.parseOutput != nullptr) {
            EXPECT_EQ(record.value("php_parse_output", ""), step.parseOutput);
        }
        EXPECT_EQ(selectedTag(stage), step.shownTag);
        EXPECT_EQ(attributeOf(file, "com.fernwick.php"), phpValueForTag(step.shownTag));
        const std::string refusal = panel.infoView()->refusalMessage().toStdString();
        if (step.refused) {
            // The site says it does not allow that (its refusal's kind: not allowed).
            EXPECT_EQ(refusal, "The PHP stage was not changed: permission denied.");
        } else {
            EXPECT_EQ(refusal, "") << volume.helperLog();
        }
    }
    EXPECT_TRUE(alerts.alerts().empty());
    panel.close();
}

INSTANTIATE_TEST_SUITE_P(
    Table, RealTemplatePanelTest,
    ::testing::Values(PHPStageCase{"SiteAllowsPHP",
                                   true,
                                   {{kPHPStageOutput, "y", "y", kPHPStageOutput, false},
                                    {kPHPStageInput, "y", "n", kPHPStageInput, false},
                                    {kPHPStageOff, "n", nullptr, kPHPStageOff, false}}},
                      PHPStageCase{"SiteDoesNotAllowPHP",
                                   false,
                                   {{kPHPStageOutput, "n", nullptr, kPHPStageOff, true},
                                    {kPHPStageInput, "n", nullptr, kPHPStageOff, true}}}),
    [](const ::testing::TestParamInfo<PHPStageCase>& info) {
        return std::string(info.param.name);
    });

} // namespace
} // namespace quillet::test
