// The panels on items that are not on a site volume (file managers offer "Quillet
// Info" on every item), and the panels' keys.
#include "LookwellTestSupport.h"

#include "service/GroupInfoView.h"
#include "service/InfoPanel.h"
#include "service/InfoPanelRules.h"
#include "service/ItemFileSystem.h"
#include "service/TemplateInfoView.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <fstream>

using namespace quillet;
using namespace quillet::lookwell;
using namespace quillet::test;

namespace {

// This machine's files, with a record of every change asked of them. With
// `answerKinds` its items answer a kind as a volume's do: a local file cannot carry
// "com.fernwick.class" (only "user." names are allowed there).
class RecordingFileSystem final : public ItemFileSystem {
  public:
    // Read at each attribute query, so a test can switch it on before opening a panel. While it is
    // false, those queries pass straight to the local files.
    bool answerKinds = false;
    // An entry is added before the call is forwarded, so an attempt that then fails is recorded
    // too. An empty list means no change was even tried through this object.
    std::vector<std::string> changes;

    std::optional<ItemFileAttributes> attributesOfItemAtPath(const std::string& path,
                                                             int* error = nullptr) override {
        return local_.attributesOfItemAtPath(path, error);
    }
    std::optional<std::vector<std::string>>
    extendedAttributeNamesOfItemAtPath(const std::string& path) override {
        auto names = local_.extendedAttributeNamesOfItemAtPath(path);
        // A listing that failed stays empty-handed: an item that cannot be read does not gain the
        // class name.
        if (names && answerKinds) {
            names->push_back(kClassAttribute);
        }
        return names;
    }
    std::optional<Bytes> extendedAttributeOfItemAtPath(const std::string& name,
                                                       const std::string& path) override {
        // The kind is made up from the item itself: a folder answers "EEGroup", anything else
        // answers kKindTemplate, including an item whose attributes cannot be read.
        if (answerKinds && name == kClassAttribute) {
            const auto attributes = local_.attributesOfItemAtPath(path);
            return bytesFromString(attributes && attributes->isDirectory ? "EEGroup"
                                                                         : kKindTemplate);
        }
        return local_.extendedAttributeOfItemAtPath(name, path);
    }
    int setExtendedAttributeOfItemAtPathToDataTraverseLink(const std::string& name,
                                                           const std::string& path,
                                                           const Bytes& data,
                                                           bool traverseLink) override {
        changes.push_back("set " + name + " of " + path);
        return local_.setExtendedAttributeOfItemAtPathToDataTraverseLink(name, path, data,
                                                                         traverseLink);
    }
    int moveItemAtPathToPath(const std::string& from, const std::string& to) override {
        changes.push_back("move " + from + " to " + to);
        return local_.moveItemAtPathToPath(from, to);
    }

  private:
    LocalItemFileSystem local_;
};

// Opens panels directly, without the application delegate, on files in a temporary folder. The
// file system and the alert presenter are shared by the panels of one test, so their records add
// up over all of them.
class LocalItemPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running. With an empty folder path,
        // at("about.html") would be "/about.html", in the root of the machine.
        ASSERT_FALSE(folder_.path().empty());
        // 1536 bytes are one and a half times 1024, which the panel shows as "1.5 KB".
        std::ofstream(at("about.html")) << std::string(1536, 'x');
        // Stands in the way when about.html is turned into a feed, whose file name would be
        // about.rss.
        std::ofstream(at("about.rss")) << "<rss/>";
        std::ofstream(at("notes.txt")) << "my notes";
    }

    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives no particular order, so the names are sorted before a test
        // compares them with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // An empty name gives the folder itself with a slash at its end; the group panel tests open
    // the folder that way.
    std::string at(const std::string& name) const { return folder_.path() + "/" + name; }

    // The returned reference stays good when more panels are opened: the vector may move its
    // pointers, but not the panels they own. The path is set before the panel is shown.
    InfoPanel& open(InfoPanelKind kind, const std::string& name) {
        panels_.push_back(std::make_unique<InfoPanel>(kind, fileSystem_, alerts_));
        panels_.back()->infoView()->setFilePath(QString::fromStdString(at(name)));
        panels_.back()->show();
        return *panels_.back();
    }

    // A missing label gives a text that no test expects, so a renamed label fails the comparison,
    // even where "" is expected, and does not crash on a null pointer.
    static QString text(QWidget& panel, const char* name) {
        auto* label = panel.findChild<QLabel*>(name);
        return label ? label->text() : QString("(no such label)");
    }

    TemporaryFolder folder_{"lookwell-local-"};
    RecordingFileSystem fileSystem_;
    ScriptedAlertPresenter alerts_;
    // Declared last, so the panels are destroyed first, while the file system and the alert
    // presenter they were built with still exist.
    std::vector<std::unique_ptr<InfoPanel>> panels_;
};

TEST_F(LocalItemPanelTest, AFileOffTheVolumeShowsWhatItHas) {
    InfoPanel& panel = open(InfoPanelKind::Template, "about.html");
    EXPECT_EQ(text(panel, "filename"), "about.html");
    // The group shown for a file is the name of the folder that holds it, here the temporary
    // folder.
    EXPECT_EQ(text(panel, "group"), QString::fromStdString(lastPathComponent(folder_.path())));
    EXPECT_EQ(text(panel, "filesize"), "1.5 KB");
    EXPECT_FALSE(text(panel, "modified").isEmpty());
    EXPECT_EQ(text(panel, "hits"), "");
    EXPECT_EQ(text(panel, "cache_label"), "Off");
    EXPECT_EQ(selectedTag(panel.findChild<QComboBox*>("filetype")), kFileTypeStatic);
    EXPECT_EQ(panel.infoView()->iconName(), "static.png");

    InfoPanel& folder = open(InfoPanelKind::Group, "");
    EXPECT_EQ(text(folder, "makeDefaultLabel"), "");
    EXPECT_EQ(folder.infoView()->iconName(), "folder-icon.png");
}

// Such an item has no settings: its panel says it is not on a volume, every control is
// off, and nothing a control would do changes it (a type change renamed notes.txt to
// notes.txt.php).
TEST_F(LocalItemPanelTest, AnItemOffTheVolumeSaysSoAndIsNeverChanged) {
    // Two files that exist, a file and a folder that do not, and the temporary folder itself (the
    // empty name). The last two entries use the group panel.
    const std::pair<InfoPanelKind, std::string> items[] = {
        {InfoPanelKind::Template, "notes.txt"}, {InfoPanelKind::Template, "about.html"},
        {InfoPanelKind::Template, "gone.php"},  {InfoPanelKind::Group, ""},
        {InfoPanelKind::Group, "gone"},
    };
    for (const auto& [kind, name] : items) {
        SCOPED_TRACE(name);
        InfoPanel& panel = open(kind, name);
        EXPECT_EQ(panel.infoView()->offVolumeMessage(),
                  QString("“%1” is not on a Quillet volume: it has no site settings to show or "
                          "change.")
                      .arg(QString::fromStdString(lastPathComponent(at(name)))));
        EXPECT_FALSE(panel.infoView()->isOnVolume());
        const QList<QWidget*> controls = panel.findChildren<QWidget*>();
        for (QWidget* control : controls) {
            // Only pop-up menus, sliders and buttons count as controls here; labels and plain
            // containers may stay enabled.
            if (qobject_cast<QComboBox*>(control) || qobject_cast<QSlider*>(control) ||
                qobject_cast<QPushButton*>(control)) {
                EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
            }
        }
        // What each control would do, asked all the same.
        if (auto* view = qobject_cast<TemplateInfoView*>(panel.infoView())) {
            // Being disabled stops only the user's input: code can still move a menu or slider and
            // call the handlers. This shows that the view itself declines the change, not just the
            // greyed control.
            auto* filetype = panel.findChild<QComboBox*>("filetype");
            filetype->setCurrentIndex(filetype->findData(kFileTypeWebpage));
            view->changeFileType();
            auto* stage = panel.findChild<QComboBox*>("php_stage");
            stage->setCurrentIndex(stage->findData(kPHPStageOutput));
            view->changePHP();
            panel.findChild<QSlider*>("cache")->setValue(60);
            view->commitPendingChanges();
            // The menu must have gone back to the type of the path. For about.html it was moved to
            // kFileTypeWebpage above and must show kFileTypeStatic again.
            EXPECT_EQ(selectedTag(filetype), fileTypeTagForPath(at(name)));
            EXPECT_EQ(text(panel, "cache_label"), "Off");
        } else {
            // The list holds only template and group panels, so a view that is not a
            // TemplateInfoView is a GroupInfoView and the cast holds.
            static_cast<GroupInfoView*>(panel.infoView())->makeDefault();
        }
        EXPECT_EQ(panel.infoView()->refusalMessage(), "");
    }
    EXPECT_TRUE(alerts_.alerts().empty());
    EXPECT_EQ(fileSystem_.changes, std::vector<std::string>{});
    // Looks at the disk as well as at the record, so a rename or a new file made without going
    // through fileSystem_ would show here.
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"about.html", "about.rss", "notes.txt"}));
}

// The folder "gone" does not exist, so name, group and type can come only from the text of the
// path. What needs the file itself, such as size and date, stays empty.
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
    EXPECT_EQ(text(group, "groupName"), "gone");
    EXPECT_EQ(group.infoView()->iconName(), "folder-icon.png");
}

TEST_F(LocalItemPanelTest, ATypeChangeNeverReplacesAnotherFile) {
    fileSystem_.answerKinds = true; // as if the folder were a group of a volume
    InfoPanel& panel = open(InfoPanelKind::Template, "about.html");
    // For about.html, choosing the feed type means a rename to about.rss, which SetUp has already
    // written.
    chooseMenuItem(panel.findChild<QComboBox*>("filetype"), kFileTypeFeed);
    EXPECT_EQ(panel.infoView()->refusalMessage(),
              "The type was not changed: a file named “about.rss” is already there.");
    // Both files are read back: the one in the way keeps its contents and the one to be renamed is
    // still there in full.
    EXPECT_EQ(readWholeFile(at("about.rss")), "<rss/>");
    EXPECT_EQ(readWholeFile(at("about.html"))->size(), 1536u);
    EXPECT_EQ(text(panel, "filename"), "about.html");

    // Where nothing is in the way the file is renamed, as on a volume.
    chooseMenuItem(panel.findChild<QComboBox*>("filetype"), kFileTypeCSS);
    // The message of the refused change must not outlive a change that succeeds.
    EXPECT_EQ(panel.infoView()->refusalMessage(), "");
    // The same 1536 bytes under the new name show that the file was moved, not made anew.
    EXPECT_EQ(readWholeFile(at("about.css"))->size(), 1536u);
    EXPECT_EQ(text(panel, "filename"), "about.css");
    EXPECT_EQ(panel.infoView()->iconName(), "css.png");
}

TEST_F(LocalItemPanelTest, CtrlWClosesThePanelAndCtrlQQuits) {
    InfoPanel& panel = open(InfoPanelKind::Template, "about.html");
    QSignalSpy closing(&panel, &InfoPanel::windowWillClose);
    QSignalSpy quitting(panel.infoView(), &InfoView::quitRequested);
    // Qt matches shortcuts only in the active window, so the panel must be active before keys are
    // sent to it.
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));

    // Ctrl+Shift+W is not the view's: it goes on to the default handling.
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(panel.infoView(), &shifted);
    // A key event starts out accepted. Finding it not accepted shows that the widgets it reached
    // let it pass.
    EXPECT_FALSE(shifted.isAccepted());
    // The same keys again by way of QTest, which also offers them as a shortcut; the event sent
    // directly above skips that step.
    QTest::keyClick(panel.infoView(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(closing.count(), 0);

    // From any control of the panel, a pop-up menu's type-ahead search included.
    QTest::keyClick(panel.findChild<QComboBox*>("php_stage"), Qt::Key_Q, Qt::ControlModifier);
    // The view only emits the signal. Nothing but the spy listens in this test, so the panel stays
    // open and can be used for Ctrl+W next.
    EXPECT_EQ(quitting.count(), 1);
    EXPECT_TRUE(panel.isVisible());
    QTest::keyClick(panel.findChild<QComboBox*>("filetype"), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(closing.count(), 1);

    // The first panel is closed by now; the group panel has a view of another class, which must
    // answer the same key.
    InfoPanel& group = open(InfoPanelKind::Group, "");
    QApplication::setActiveWindow(&group);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&group));
    QTest::keyClick(group.infoView(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(group.isVisible());
}

} // namespace
