#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillet::manager {

// Finds a site's control panel from the address of the site: asks admin.php beside it
// (where ExpressionEngine 6 and 7 have it), then system/ (older sites), then the
// addresses the front page's links point at that may be a control panel (a renamed
// admin.php, a system folder elsewhere). The first that answers with ExpressionEngine's
// login form is the control panel; nothing is guessed.
class ControlPanelFinder {
    Q_DECLARE_TR_FUNCTIONS(ControlPanelFinder)

  public:
    // One address asked, and what it answered, for people ("HTTP 404", "no answer: …").
    struct Attempt {
        QUrl url;
        QString answer;
        bool reached = true; // false: no answer came (no connection, a time-out)
    };
    struct Result {
        QUrl site; // the site's folder, from the address typed
        std::optional<QUrl> found;
        std::vector<Attempt> tried; // in the order asked, the one found last
    };
    using Done = std::function<void(const Result& result)>;

    // Asks on a thread of Qt's global pool; `done` runs on the main thread, unless
    // `context` has gone.
    static void find(const QUrl& site, QObject* context, Done done);
    // The same, on this thread.
    static Result findNow(const QUrl& site);

    // The folder the site's address names ("http://example.com/blog/" for
    // "http://example.com/blog" and "http://example.com/blog/index.php").
    static QUrl siteFolder(const QUrl& site);
    // The addresses asked first, in order: admin.php and system/ in the site's folder.
    static std::vector<QUrl> firstCandidates(const QUrl& site);
    // The addresses the front page at `pageURL` links to that may be a control panel, on
    // the site's own host, each once: a PHP script other than index.php, a "system"
    // folder, or a "?/cp/" address (the script is what is asked).
    static std::vector<QUrl> linkedCandidates(const QString& page, const QUrl& pageURL);
    // Whether a page is ExpressionEngine's control-panel login: a form that posts to the
    // control panel's login.
    static bool isLoginPage(const std::string& page, const std::string& url);

    // What the user is told: where it was found, or what each address answered; the
    // places on the site's own host by their path, as the field above names the host.
    static QString summary(const Result& result);
};

} // namespace quillet::manager
