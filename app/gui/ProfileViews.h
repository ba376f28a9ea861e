#pragma once

#include "app/core/EESiteProfile.h"

#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;

namespace quillet::manager {

class EESiteProfile;
class LoginPage;

// The dark background of both profile panes: grey (white level 0.243) with the two
// gradient images centred at 108 and 231 points below the top.
class ProfileViewBackground : public QWidget {
    Q_OBJECT
  public:
    explicit ProfileViewBackground(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A text field for the dark panes: no background of its own, white text over a dark
// field with a vertical gradient.
class SSTextField : public QLineEdit {
    Q_OBJECT
  public:
    explicit SSTextField(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The password field. While it is not being edited it shows the same nine "•" for any
// password, an empty one too, so its length shows nowhere; editing starts empty, and
// what is typed then replaces the password (leaving it empty keeps the old one).
class FWKSecureTextField : public SSTextField {
    Q_OBJECT
  public:
    explicit FWKSecureTextField(QWidget* parent = nullptr);
    // The password the field holds: what is being typed, else the one it was given
    // (none when it was given none; an empty password is a password).
    std::optional<QString> secret() const;
    void setSecret(const std::optional<QString>& secret);

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void showMask();
    void startEditing();

    std::optional<QString> secret_;
    bool editing_ = false;
};

// A button for dark backgrounds: rounded bezel, light outline, grey gradient, white
// title with a dark shadow; half-grey when disabled.
class AMDarkButton : public QPushButton {
    Q_OBJECT
  public:
    explicit AMDarkButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The selected profile, read-only: icon, name, control-panel URL (shortened), user
// name, hidden password, and the command that logs in to the control panel in a
// browser.
class ProfileView : public ProfileViewBackground {
    Q_OBJECT
  public:
    ProfileView(LoginPage& loginPage, QWidget* parent = nullptr);
    void setSite(EESiteProfile* site);
    EESiteProfile* site() const { return site_; }
    // Opens the control panel in the browser, logged in; `done` gets the page's path.
    void loginToCP(std::function<void(const QString&)> done = {});

    QLabel* nameLabel() const { return name_; }
    QLabel* urlLabel() const { return url_; }
    QLabel* usernameLabel() const { return username_; }
    QLabel* passwordLabel() const { return password_; }
    // What went wrong lately on the mounted site; hidden while nothing did.
    QLabel* paneProblemLabel() const { return paneProblem_; }
    QPushButton* loginButton() const { return login_; }

  private:
    void refresh();

    LoginPage& loginPage_;
    QPointer<EESiteProfile> site_;
    QLabel* icon_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* url_ = nullptr;
    QLabel* username_ = nullptr;
    QLabel* password_ = nullptr;
    QLabel* state_ = nullptr;
    QLabel* paneProblem_ = nullptr; // what went wrong lately while mounted
    QPushButton* login_ = nullptr;
};

// The selected profile for editing: the web site's address (from which the control panel
// is found), the control-panel URL, user name and password.
class ProfileEditView : public ProfileViewBackground {
    Q_OBJECT
  public:
    explicit ProfileEditView(QWidget* parent = nullptr);
    void setSite(EESiteProfile* site);
    EESiteProfile* site() const { return site_; }

    // The web-site field ended editing: with the control-panel URL empty, looks for the
    // control panel at that address (ControlPanelFinder) and fills it in when found; the
    // pane says where it was found, or what was asked.
    void urlWasEntered();
    // Focus on the web-site field, which a new site's details start with.
    void createNew();
    // Writes what the fields hold into the profile; false when the control-panel URL
    // was refused (it carries a user name or password), which the pane then says.
    bool commitFields();

    QLineEdit* urlField() const { return url_; }
    QLineEdit* cpURLField() const { return cpURL_; }
    QLineEdit* usernameField() const { return username_; }
    QLineEdit* passwordField() const { return password_; }
    // "Connect when I log in": changes the site at once.
    QCheckBox* connectAtLoginBox() const { return connectAtLogin_; }
    QPushButton* saveButton() const { return save_; }
    // Says why what was typed was refused; hidden while nothing was.
    QLabel* problemLabel() const { return problem_; }
    // Where the control panel was found, or what was asked; hidden before a search.
    QLabel* findingLabel() const { return finding_; }
    // A search for the control panel is under way.
    bool finding() const { return searching_; }

  signals:
    void saveRequested();

  private:
    void refresh();
    void showValue(QLineEdit* field);
    void commitCpURL();
    void showFinding(const QString& text);
    // False, and says so, for a URL that carries credentials.
    bool acceptable(const std::optional<QUrl>& url);

    QPointer<EESiteProfile> site_;
    QLabel* heading_ = nullptr;
    QLabel* hint_ = nullptr;
    SSTextField* url_ = nullptr;
    SSTextField* cpURL_ = nullptr;
    SSTextField* username_ = nullptr;
    FWKSecureTextField* password_ = nullptr;
    QCheckBox* connectAtLogin_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* problem_ = nullptr;
    QLabel* finding_ = nullptr;
    // Each search has its number; only the latest one's answer is taken.
    int search_ = 0;
    bool searching_ = false;
};

} // namespace quillet::manager
