#pragma once

// The site manager end to end, as its scenario tests drive it: its window, the real
// quillet-fuse-helper against the devsite, the notices over the private session bus,
// the real keyring. Sites are entered as a user types them, and every volume a test
// mounted is detached when it ends.
#include "AppTestSupport.h"
#include "DevsiteProcess.h"
#include "app/gui/MainWindow.h"
#include "app/gui/ProfileViews.h"
#include "model/base/SharedUtilities.h"
#include "platform/MountTable.h"
#include "platform/Subprocess.h"

#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillet::test {

using namespace quillet::manager;

inline constexpr const char* kUser = "Site Admin";
inline constexpr const char* kPassword = "pa&ss wörd";

// Types text key by key; letters outside ASCII go in as key events carrying their text.
inline void typeText(QWidget* field, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClicks(field, QString(c));
        } else {
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

class SiteManagerScenario : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        useRealKeyring_ = keyringRunning();
    }
    void TearDown() override {
        for (const std::string& path : mounts_) {
            detachIfMounted(path);
        }
        AppFixture::TearDown();
    }
    static void detachIfMounted(const std::string& path) {
        if (isMountPoint(path)) {
            runProgram({"fusermount3", "-u", "-z", path}, std::chrono::seconds(10));
        }
    }
    // Types the site's details into the edit pane as a user would, and saves.
    void enterSite(const std::string& cpURL, const QString& user, const QString& password) {
        ProfileEditView& edit = *app_->window()->profileEditView();
        edit.cpURLField()->setFocus();
        edit.cpURLField()->selectAll();
        QTest::keyClicks(edit.cpURLField(), QString::fromStdString(cpURL));
        QTest::keyClick(edit.cpURLField(), Qt::Key_Tab);
        typeText(edit.usernameField(), user);
        QTest::keyClick(edit.usernameField(), Qt::Key_Tab);
        typeText(edit.passwordField(), password);
        QTest::mouseClick(edit.saveButton(), Qt::LeftButton);
    }
    void connectSelected() { QTest::mouseClick(app_->window()->connectButton(), Qt::LeftButton); }
    EESiteProfile* connectNewSite(DevsiteProcess& site,
                                  const QString& password = QString::fromUtf8(kPassword)) {
        launchApp();
        app_->window()->show();
        enterSite(site.cpURL(), QString::fromUtf8(kUser), password);
        EESiteProfile* profile = app_->selectedProfile();
        connectSelected();
        return profile;
    }
    // Connects a new site and waits until its volume is mounted; null when it was not.
    EESiteProfile* connectAndMount(DevsiteProcess& site) {
        EESiteProfile* profile = connectNewSite(site);
        if (!waitFor([&] { return profile->connected() && !profile->mountPath().isEmpty(); },
                     std::chrono::seconds(30))) {
            return nullptr;
        }
        remember(profile);
        return profile;
    }
    void remember(EESiteProfile* profile) {
        if (!profile->mountPath().isEmpty()) {
            mounts_.push_back(profile->mountPath().toStdString());
        }
    }

    // The text of a template as the site holds it ("" when there is none).
    static std::string templateText(const DevsiteProcess& site, const std::string& group,
                                    const std::string& name) {
        // Held in a variable: a range-for over a member of a temporary would dangle.
        const nlohmann::json state = site.state();
        for (const auto& record : state.at("groups")) {
            if (record.at("name") != group) {
                continue;
            }
            for (const auto& tmpl : record.at("templates")) {
                if (tmpl.at("name") == name) {
                    return tmpl.value("data", std::string());
                }
            }
        }
        return {};
    }
    // Writes a file as an editor saves in place: 0, or the errno of the write or close.
    static int save(const std::string& path, const std::string& text) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        const bool written =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        const int closed = fd >= 0 ? ::close(fd) : -1;
        return written && closed == 0 ? 0 : errno;
    }

    std::vector<std::string> mounts_;
};

} // namespace quillet::test
