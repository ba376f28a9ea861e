#include "app/core/ControlPanelFinder.h"

#include "app/core/HTMLPage.h"

#include "model/base/EELog.h"
#include "model/http/HTTPClient.h"
#include "model/module/ModuleSession.h"

#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <memory>

namespace quillet::manager {

namespace {

// A site that has not answered by then has no control panel worth waiting for; the user
// is told what was asked and types the address.
constexpr std::chrono::seconds kLongestAsk{15};
constexpr long kSilenceSeconds = 10;
// A front page may link to many scripts; a control panel is among the first few.
constexpr std::size_t kMostLinked = 3;

// Two addresses of one place: the same scheme, host, port and path.
bool samePlace(const QUrl& a, const QUrl& b) {
    return a.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash) ==
           b.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
}

HTTPResult ask(HTTPClient& http, const QUrl& url) {
    HTTPRequest request;
    request.url = url.toString(QUrl::FullyEncoded).toStdString();
    request.totalTimeout = kLongestAsk;
    request.inactivityTimeoutSeconds = kSilenceSeconds;
    // A control panel's login page is small; a large answer is something else.
    request.maxBodyBytes = std::size_t{4} << 20;
    return http.send(std::move(request));
}

} // namespace

QUrl ControlPanelFinder::siteFolder(const QUrl& site) {
    QUrl folder = site.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString path = folder.path();
    // A script named in the address ("…/index.php") is not a folder.
    if (const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        path.mid(slash + 1).contains(QLatin1Char('.'))) {
        path.truncate(slash + 1);
    }
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    folder.setPath(path);
    return folder;
}

std::vector<QUrl> ControlPanelFinder::firstCandidates(const QUrl& site) {
    const QUrl folder = siteFolder(site);
    return {folder.resolved(QUrl(QStringLiteral("admin.php"))),
            folder.resolved(QUrl(QStringLiteral("system/")))};
}

std::vector<QUrl> ControlPanelFinder::linkedCandidates(const QString& page, const QUrl& pageURL) {
    std::vector<QUrl> found;
    const HTMLPage html(page, pageURL);
    QUrl base = pageURL;
    html.forEachElement([&](xmlNode* node) {
        const auto is = [node](const char* name) { return HTMLPage::is(node, name); };
        if (is("base") && base == pageURL) {
            if (const QString href = HTMLPage::attributeOf(node, "href").trimmed();
                !href.isEmpty()) {
                base = pageURL.resolved(QUrl(href));
            }
            return;
        }
        const QString reference =
            HTMLPage::attributeOf(node, is("form") ? "action" : "href").trimmed();
        if (reference.isEmpty() || !(is("a") || is("link") || is("form"))) {
            return;
        }
        const QUrl target = base.resolved(QUrl(reference));
        if (target.host().compare(pageURL.host(), Qt::CaseInsensitive) != 0 ||
            target.port(-1) != pageURL.port(-1) ||
            !target.scheme().startsWith(QLatin1String("http"))) {
            return;
        }
        const QString path = target.path();
        const QString script = path.section(QLatin1Char('/'), -1);
        std::optional<QUrl> candidate;
        if (const qsizetype system = path.indexOf(QLatin1String("/system/"));
            path.endsWith(QLatin1String("/system")) || system >= 0) {
            QUrl folder = target.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
            folder.setPath(system >= 0 ? path.left(system) + QStringLiteral("/system/")
                                       : path + QLatin1Char('/'));
            candidate = folder;
        } else if (script.endsWith(QLatin1String(".php"), Qt::CaseInsensitive) &&
                   script.compare(QLatin1String("index.php"), Qt::CaseInsensitive) != 0) {
            candidate = target.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
        } else if (target.query().startsWith(QLatin1String("/cp/"))) {
            candidate = target.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
        }
        if (candidate && found.size() < kMostLinked &&
            std::none_of(found.begin(), found.end(),
                         [&](const QUrl& known) { return samePlace(known, *candidate); })) {
            found.push_back(*candidate);
        }
    });
    return found;
}

bool ControlPanelFinder::isLoginPage(const std::string& page, const std::string& url) {
    const LoginForm form = readLoginForm(
        std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size()), url);
    if (!form.parsed || !form.target) {
        return false;
    }
    // ExpressionEngine's login posts to "…C=login&M=authenticate" (and "D=cp" since 2.0),
    // or to "…?/cp/login/authenticate" since 6.0.
    return QString::fromStdString(*form.target)
        .contains(QLatin1String("login"), Qt::CaseInsensitive);
}

ControlPanelFinder::Result ControlPanelFinder::findNow(const QUrl& site) {
    Result result;
    result.site = siteFolder(site);
    HTTPClient http;
    auto tryAt = [&](const QUrl& url) {
        for (const Attempt& asked : result.tried) {
            if (samePlace(asked.url, url)) {
                return false;
            }
        }
        const HTTPResult answer = ask(http, url);
        Attempt attempt{url, {}};
        EELog("Looking for the control panel at " + url.toString().toStdString() + ": " +
              (answer.response ? "HTTP " + std::to_string(answer.response->status)
                               : answer.errorDescription));
        if (!answer.response) {
            attempt.answer = QString::fromStdString(answer.errorDescription);
            attempt.reached = false;
        } else if (answer.response->status != 200) {
            attempt.answer = tr("HTTP %1").arg(answer.response->status);
        } else if (isLoginPage(answer.response->text(), answer.response->url)) {
            attempt.answer = tr("its login page");
            result.found = url;
        } else {
            attempt.answer = tr("a page without a login form");
        }
        result.tried.push_back(std::move(attempt));
        return result.found.has_value();
    };
    for (const QUrl& url : firstCandidates(site)) {
        if (tryAt(url)) {
            return result;
        }
    }
    const QUrl front = siteFolder(site);
    const HTTPResult page = ask(http, front);
    if (page.response && page.response->status == 200) {
        const QUrl at = QUrl(QString::fromStdString(page.response->url));
        for (const QUrl& url : linkedCandidates(QString::fromStdString(page.response->text()),
                                                at.isValid() ? at : front)) {
            if (tryAt(url)) {
                return result;
            }
        }
    }
    return result;
}

void ControlPanelFinder::find(const QUrl& site, QObject* context, Done done) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([site, guard, done = std::move(done)] {
        Result result = findNow(site);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, result = std::move(result), done] {
                if (guard) {
                    done(result);
                }
            },
            Qt::QueuedConnection);
    });
}

QString ControlPanelFinder::summary(const Result& result) {
    const auto place = [&](const QUrl& url) {
        const bool here = url.scheme() == result.site.scheme() &&
                          url.host() == result.site.host() && url.port() == result.site.port();
        return here ? url.path(QUrl::PrettyDecoded) : url.toString();
    };
    if (result.found) {
        return tr("Found the control panel at %1.").arg(place(*result.found));
    }
    const bool silent =
        !result.tried.empty() &&
        std::all_of(result.tried.begin(), result.tried.end(), [&](const Attempt& attempt) {
            return !attempt.reached && attempt.answer == result.tried.front().answer;
        });
    if (silent) {
        // Why, in the words of the connection, is in the log; here the pane is short.
        return tr("%1 did not answer. Type the control panel's address below.")
            .arg(result.site.authority());
    }
    QStringList asked;
    for (const Attempt& attempt : result.tried) {
        asked << tr("%1 (%2)").arg(place(attempt.url),
                                   attempt.reached ? attempt.answer
                                                   : tr("no answer: %1").arg(attempt.answer));
    }
    return tr("No login page at %1: type the control panel's address below.")
        .arg(asked.join(tr(" or ")));
}

} // namespace quillet::manager
