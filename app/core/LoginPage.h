#pragma once

#include "model/module/EEInterfaceProtocol.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>

namespace quillet {
class DesktopOpener;
} // namespace quillet

namespace quillet::manager {

// Logs a user in to a site's control panel in their web browser. Where the site's module
// offers it, the browser opens a one-time address on the site that logs it in as the
// member (ExpressionEngine 6 and 7 take their login form only with the token cookie that
// came with the form, so no page of the desktop's own can post it there). Otherwise it
// opens a page: the resource "login_template_ee2.html" with the login form's action,
// its XID token, the user name and the password filled in, written to a private file
// that is removed 8 seconds after the browser was asked to open it, or at the next
// start when the program was ended before. Without a password it opens the control
// panel's own login page. When nothing could be opened, `failed` says why.
class LoginPage : public QObject {
    Q_OBJECT
  public:
    struct FormTarget {
        QString action; // absolute
        QString xid;
    };

    // Pages are written to pagesFolder() unless setFolder() names another.
    explicit LoginPage(DesktopOpener& opener, QObject* parent = nullptr);
    ~LoginPage() override; // removes every page still there

    // Asks the site for a one-time address, or else runs the login preparation, on a
    // pool thread; then (here) opens the address, or makes the page, writes it and opens
    // it. `done` tells the address or the page's path, or "" when nothing was opened.
    // A member whose login asks for a two-factor code is asked for it (the second-factor
    // question), and the login made again with it; cancelled, nothing is opened.
    void open(const HostDetails& hostDetails, const std::optional<QString>& username,
              const std::optional<QString>& password, std::function<void(const QString&)> done);

    // Asks the user for the two-factor code of the member of `hostDetails`: `wrong` when
    // the site did not take the one given last. `answer` gets the code, or none when the
    // user would rather not log in. None set: such a login opens the login page instead.
    using SecondFactorAnswer = std::function<void(const std::optional<QString>& code)>;
    using SecondFactorQuestion =
        std::function<void(const HostDetails& hostDetails, bool wrong, SecondFactorAnswer answer)>;
    void setSecondFactorQuestion(SecondFactorQuestion ask) { askSecondFactor_ = std::move(ask); }

    void setFolder(const QString& folder) { folder_ = folder; }
    // The folder pages go to, made owner-only when missing; empty when it cannot be.
    QString folder();
    // $XDG_RUNTIME_DIR/quillet/login-pages (gone at logout), else "login-pages" in the
    // application-support folder: never a shared folder, and known, so that what a
    // crash left is found again.
    static QString pagesFolder();
    // Removes the pages a program that was ended before its time left in `folder`,
    // and those of older versions in private folders under /tmp. Only one site
    // manager uses a home folder, so none of them is in use.
    static void removeLeftoverPages(const QString& folder = pagesFolder());

    // --- the steps, each on its own ---
    // Logs in (with `secondFactor` when the site asks for the member's two-factor code)
    // and asks the module for a one-time address that logs a browser in as the member;
    // none when the login or the module says no, or the address would lead off the
    // control panel's own site, and then whether the login asked for a code and got none,
    // or one the site did not take. The session that asked is logged out again.
    struct BrowserLogin {
        std::optional<QUrl> address;
        enum class SecondFactor { NotAsked, Missing, Wrong };
        SecondFactor secondFactor = SecondFactor::NotAsked;
    };
    static BrowserLogin browserLoginAddress(const HostDetails& hostDetails,
                                            const std::optional<std::string>& secondFactor = {});
    // The login form's action URL and token, or nullopt when either is missing.
    static std::optional<FormTarget> prepare(const HostDetails& hostDetails);
    // Every "{key}" with a value is replaced by the value encoded for HTML text; keys
    // without a value stay as they are.
    static QString fill(QString page, const std::map<QString, std::optional<QString>>& values);
    static QString htmlEscaped(const QString& text);
    // Makes "quillet_tempfile<n>.html" (n from 0 to 99999) in `folder`, new and
    // owner-only, holding `page` as UTF-8; its path, or nullopt (logged).
    static std::optional<QString> writeTemporaryPage(const QString& folder, const QString& page);
    // Removes a file, ignoring errors.
    static void cleanUpTemporaryFile(const QString& path);

  signals:
    // Nothing was opened: the reason, in a sentence for the user.
    void failed(const QString& reason);

  private:
    void openLoggedIn(const HostDetails& hostDetails, const std::optional<QString>& username,
                      const std::optional<QString>& password,
                      const std::optional<QString>& secondFactor,
                      std::function<void(const QString&)> done);
    void fail(const QString& reason, const std::function<void(const QString&)>& done);
    void made(const QUrl& cpURL, const std::optional<FormTarget>& target,
              const std::optional<QString>& username, const std::optional<QString>& password,
              const std::function<void(const QString&)>& done);

    DesktopOpener& opener_;
    static constexpr int kRemovalDelayMs = 8000;
    QString folder_;
    QStringList pending_; // pages not yet removed
    SecondFactorQuestion askSecondFactor_;
};

} // namespace quillet::manager
