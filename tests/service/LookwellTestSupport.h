#pragma once

// What the Lookwell tests share: the demo site mounted by the real helper in a folder
// of the test's own, an alert presenter that answers as told, and ways to work the
// panels' controls the way a user does.

#include "HelperProcess.h"
#include "HelperTestSupport.h"
#include "service/AlertPresenter.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <sys/xattr.h>
#include <vector>

namespace quillet::test {

using namespace quillet::lookwell;

// The demo site served by quillet-devsite and mounted by quillet-fuse-helper under a
// temporary folder; unmounted (the helper stopped by its pid) when the object goes.
class MountedVolume {
  public:
    MountedVolume() {
        site_ = std::make_unique<DevsiteProcess>(
            std::vector<std::string>{"--username", kUser, "--password", kPassword});
        if (!site_->running() || root_.path().empty()) {
            ADD_FAILURE() << "the site or the mount folder is missing";
            return;
        }
        path_ = root_.path() + "/127.0.0.1";
        helper_ = std::make_unique<HelperProcess>(
            std::vector<std::string>{"--args", "-admin_url", site_->cpURL(), "-username", kUser,
                                     "-mountRoot", root_.path()},
            "s3cret%20pass", logs_.path() + "/helper.log",
            std::vector<std::string>{"XDG_DATA_HOME=" + data_.path()});
        const bool mounted = waitUntil(
            [this] {
                char value[4];
                return mountedAt(path_) &&
                       ::getxattr(path_.c_str(), "com.fernwick.quillet", value, sizeof value) == 1;
            },
            std::chrono::seconds(60));
        if (!mounted) {
            ADD_FAILURE() << "the volume did not mount: " << helper_->log();
            return;
        }
        site_->clearCommandLog();
    }

    ~MountedVolume() {
        if (helper_) {
            expectNoSanitizerReport(*helper_);
            helper_.reset(); // SIGTERM: the helper unmounts and ends
        }
        detachIfMounted(path_);
    }
    MountedVolume(const MountedVolume&) = delete;
    MountedVolume& operator=(const MountedVolume&) = delete;

    bool ready() const { return helper_ && mountedAt(path_); }
    // The mount path of an item of the volume ("site/index.php").
    std::string at(const std::string& relative) const { return path_ + "/" + relative; }
    QString qat(const std::string& relative) const { return QString::fromStdString(at(relative)); }
    const std::string& path() const { return path_; }
    DevsiteProcess& site() const { return *site_; }
    std::string helperLog() const { return helper_ ? helper_->log() : std::string(); }

  private:
    std::unique_ptr<DevsiteProcess> site_;
    TemporaryFolder root_{"lookwell-mount-"};
    TemporaryFolder data_{"lookwell-data-"};
    TemporaryFolder logs_{"lookwell-logs-"};
    std::string path_;
    std::unique_ptr<HelperProcess> helper_;
};

// Answers every alert as the user would by pressing the button of the title it was told
// (the first button until told), and keeps the alerts.
class ScriptedAlertPresenter : public PanelAlertPresenter {
  public:
    void setNextAnswer(QString buttonTitle) { answer_ = std::move(buttonTitle); }
    Alert::Role runModal(QWidget*, const Alert& alert) override {
        alerts_.push_back(alert);
        if (answer_.isEmpty()) {
            return alert.buttons.isEmpty() ? Alert::Role::Accept : alert.buttons.front().role;
        }
        EXPECT_TRUE(alert.buttonTitles().contains(answer_))
            << "no button \"" << answer_.toStdString() << "\"";
        return alert.roleOf(answer_);
    }
    const std::vector<Alert>& alerts() const { return alerts_; }

  private:
    QString answer_;
    std::vector<Alert> alerts_;
};

// Picks the item of a pop-up menu with this tag as a user does: opens the menu, moves
// to the item and presses Return (one choice, one action).
inline void chooseMenuItem(QComboBox* menu, int tag) {
    const int index = menu->findData(tag);
    ASSERT_GE(index, 0) << "no item with the tag " << tag;
    menu->showPopup();
    QAbstractItemView* list = menu->view();
    list->setCurrentIndex(list->model()->index(index, menu->modelColumn(), menu->rootModelIndex()));
    QTest::keyClick(list, Qt::Key_Return);
}

inline int selectedTag(const QComboBox* menu) {
    return menu->currentData().toInt();
}

// An extended attribute of a volume item as the kernel hands it to any program.
inline std::optional<std::string> attributeOf(const std::string& path, const char* name) {
    char value[256];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    if (size < 0) {
        return std::nullopt;
    }
    return std::string(value, static_cast<std::size_t>(size));
}

// The devsite's answer to whether a group is the default.
inline std::string siteDefaultGroup(const DevsiteProcess& site) {
    const nlohmann::json state = site.state();
    return state.value("default_group", nlohmann::json()).is_string()
               ? state["default_group"].get<std::string>()
               : std::string();
}

} // namespace quillet::test
