#include "app/core/LoginPage.h"

#include "model/base/EELog.h"
#include "model/base/EESettings.h"
#include "model/base/PlainText.h"
#include "model/base/ValueReading.h"
#include "model/module/EEWebInterface.h"
#include "model/module/ModuleSession.h"
#include "platform/DesktopOpener.h"
#include "platform/XDGFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::manager {

LoginPage::LoginPage(DesktopOpener& opener, QObject* parent) : QObject(parent), opener_(opener) {}

LoginPage::~LoginPage() {
    // The removal timers end with this object, so pages whose timer has not fired are removed
    // here.
    for (const QString& path : pending_) {
        cleanUpTemporaryFile(path);
    }
}

QString LoginPage::pagesFolder() {
    if (std::optional<std::string> runtime = runtimeFolder()) {
        return QString::fromStdString(*runtime + "/quillet/login-pages");
    }
    return QString::fromStdString(applicationSupportFolder() + "/login-pages");
}

QString LoginPage::folder() {
    const QString where = folder_.isEmpty() ? pagesFolder() : folder_;
    // 0700 keeps other users out of the folder, since its pages are filled with login details. An
    // empty result tells made() that there is nowhere to write.
    if (!makeFolders(where.toStdString(), 0700)) {
        EELog("The folder for login pages could not be made: " + where.toStdString());
        return {};
    }
    return where;
}

namespace {

bool isLoginPageName(const QString& name) {
    // Must match the names writeTemporaryPage gives; a page named otherwise would be left behind
    // and keep its folder from being removed.
    return name.startsWith(QLatin1String("quillet_tempfile")) &&
           name.endsWith(QLatin1String(".html"));
}

// Removes the login pages in `folder`; true when nothing else is left there.
bool removePagesIn(const QString& folder) {
    bool onlyPages = true;
    const QDir dir(folder);
    // Hidden and System also list dot files, sockets and broken links, so that they count as
    // something else left in the folder.
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (isLoginPageName(name)) {
            LoginPage::cleanUpTemporaryFile(dir.filePath(name));
        } else {
            onlyPages = false;
        }
    }
    return onlyPages;
}

} // namespace

void LoginPage::removeLeftoverPages(const QString& folder) {
    removePagesIn(folder);
    // Older versions made a private folder "quillet-XXXXXX" under /tmp when there was no
    // runtime folder; ours (owned by us, closed to others) that hold only pages go.
    const QDir temporary(QStringLiteral("/tmp"));
    for (const QString& name :
         temporary.entryList({QStringLiteral("quillet-??????")},
                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        const QString path = temporary.filePath(name);
        struct stat info {};
        // lstat judges the entry itself, not what a link points to. 0077 masks the bits of group
        // and others: mode 0700 gives 0 and goes on, 0755 gives 0055 and is skipped.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid != ::getuid() ||
            (info.st_mode & 0077) != 0) {
            continue;
        }
        // True for an empty folder as well. rmdir refuses a folder that still holds something, so
        // a page that could not be deleted keeps its folder.
        if (removePagesIn(path)) {
            ::rmdir(QFile::encodeName(path).constData());
        }
    }
}

LoginPage::BrowserLogin LoginPage::browserLoginAddress(const HostDetails& hostDetails,
                                                       const std::optional<std::string>& code) {
    BrowserLogin login;
    EEWebInterface client;
    client.session().setHostDetails(hostDetails);
    bool asked = false;
    client.exchange().setSecondFactorSource([&asked, &code]() -> std::optional<std::string> {
        asked = true;
        return code;
    });
    if (!client.login()) {
        if (asked) {
            login.secondFactor =
                code ? BrowserLogin::SecondFactor::Wrong : BrowserLogin::SecondFactor::Missing;
        }
        return login;
    }
    if (Outcome<EEAnswer> answer = client.request(EEBrowserLoginRequest, EERequestData::object())) {
        if (std::optional<std::string> text = textValue(*answer, "url"); text && !text->empty()) {
            const QUrl base(QString::fromStdString(client.session().cpURL()));
            const QUrl made = base.resolved(
                QUrl(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()))));
            // The answer may only send the browser to the control panel's own site.
            if (made.isValid() && made.scheme() == base.scheme() && made.host() == base.host() &&
                made.port() == base.port()) {
                login.address = made;
            } else {
                // The address logs a browser in: it goes into no log, only where it leads.
                EELog("The site's login address leads elsewhere (" + made.scheme().toStdString() +
                      "://" + made.host().toStdString() + "), so it was not opened");
            }
        }
    }
    (void)client.logout(); // a failed logout leaves a session that times out
    return login;
}

std::optional<LoginPage::FormTarget> LoginPage::prepare(const HostDetails& hostDetails) {
    HTTPClient http;
    ModuleSession session(http);
    session.setHostDetails(hostDetails);
    if (!session.prepareLogin()) {
        return std::nullopt;
    }
    if (!session.xidString() || session.loginURL().empty()) {
        return std::nullopt;
    }
    return FormTarget{QString::fromStdString(session.loginURL()),
                      QString::fromStdString(*session.xidString())};
}

// Handles both kinds of quote so the text also fits inside a quoted attribute. Going character by
// character, it does not escape its own output: a&"b becomes a&amp;&quot;b.
QString LoginPage::htmlEscaped(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            escaped += QLatin1String("&amp;");
            break;
        case '<':
            escaped += QLatin1String("&lt;");
            break;
        case '>':
            escaped += QLatin1String("&gt;");
            break;
        case '"':
            escaped += QLatin1String("&quot;");
            break;
        case '\'':
            escaped += QLatin1String("&#39;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// With xid "1", the page "A{xid}B{foo}" gives "A1B{foo}": the first round finds open 1 and close
// 5, adds "A" and "1" and goes on at 6; the second knows no "foo" and keeps it.
QString LoginPage::fill(QString page, const std::map<QString, std::optional<QString>>& values) {
    // One pass, so that a value holding "{xid}" is not filled in again.
    QString result;
    result.reserve(page.size());
    qsizetype at = 0;
    while (at < page.size()) {
        const qsizetype open = page.indexOf(QLatin1Char('{'), at);
        if (open < 0) {
            break;
        }
        const qsizetype close = page.indexOf(QLatin1Char('}'), open);
        if (close < 0) {
            break;
        }
        // The key runs from the first open brace to the next closing one. In "p{{xid}}" it is
        // "{xid", which is not found, so a placeholder inside other braces stays unfilled.
        const QString key = page.mid(open + 1, close - open - 1);
        auto found = values.find(key);
        result += page.mid(at, open - at);
        // A key whose value is nullopt is treated like an unknown one and stays in the page as
        // written.
        if (found != values.end() && found->second) {
            result += htmlEscaped(*found->second);
        } else {
            result += page.mid(open, close - open + 1);
        }
        at = close + 1;
    }
    result += page.mid(at);
    return result;
}

std::optional<QString> LoginPage::writeTemporaryPage(const QString& folder, const QString& page) {
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> number(0, 99999);
    const QString path = folder + QStringLiteral("/quillet_tempfile%1.html").arg(number(random));
    // O_EXCL refuses a name that exists, even as a link, so no existing file is written to; a
    // number already in use makes the call fail. 0600 limits the file to its owner before anything
    // is in it.
    const int fd = ::open(path.toLocal8Bit().constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        EELog("creating temp file for login failed");
        return std::nullopt;
    }
    const QByteArray bytes = page.toUtf8();
    qsizetype written = 0;
    bool ok = true;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written,
                                  static_cast<std::size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // write may take only part of the bytes, hence the loop; 0 counts as a failure, since
        // going on without progress might not end.
        if (n <= 0) {
            ok = false;
            break;
        }
        written += n;
    }
    // close stands first so that the descriptor is closed even after a failed write. It can also
    // report a write error of its own, and either failure deletes the partial page.
    if (::close(fd) != 0 || !ok) {
        EELog("creating temp file for login failed");
        ::unlink(path.toLocal8Bit().constData());
        return std::nullopt;
    }
    return path;
}

// The result is ignored, as a page that is already gone needs no removal.
void LoginPage::cleanUpTemporaryFile(const QString& path) {
    ::unlink(path.toLocal8Bit().constData());
}

// Logs, emits the signal, then calls `done` with an empty string. A caller must not call `done`
// itself afterwards, or it would run twice.
void LoginPage::fail(const QString& reason, const std::function<void(const QString&)>& done) {
    EELog("Log in to the control panel: " + reason.toStdString());
    emit failed(reason);
    if (done) {
        done(QString());
    }
}

void LoginPage::open(const HostDetails& hostDetails, const std::optional<QString>& username,
                     const std::optional<QString>& password,
                     std::function<void(const QString&)> done) {
    const auto url = hostDetails.find("adminURL");
    const QUrl cpURL(url == hostDetails.end() ? QString() : QString::fromStdString(url->second));
    if (!cpURL.isValid() || cpURL.host().isEmpty() ||
        (cpURL.scheme() != QLatin1String("http") && cpURL.scheme() != QLatin1String("https"))) {
        fail(tr("\u201c%1\u201d is not the address of a web site: a control panel URL starts "
                "with http:// or https://.")
                 .arg(cpURL.toString()),
             done);
        return;
    }
    if (!password || password->isEmpty()) {
        // Nothing to log in with: the control panel's own login page asks for it (a form
        // posted with a made-up password would count toward the site's lockout).
        if (!opener_.openURL(cpURL)) {
            fail(tr("No web browser could be opened."), done);
        } else if (done) {
            done(cpURL.toString());
        }
        return;
    }
    openLoggedIn(hostDetails, username, password, std::nullopt, std::move(done));
}

void LoginPage::openLoggedIn(const HostDetails& hostDetails, const std::optional<QString>& username,
                             const std::optional<QString>& password,
                             const std::optional<QString>& secondFactor,
                             std::function<void(const QString&)> done) {
    const QUrl cpURL(QString::fromStdString(hostDetails.at("adminURL")));
    QPointer<LoginPage> guard(this);
    const bool asks = static_cast<bool>(askSecondFactor_);
    std::optional<std::string> code;
    if (secondFactor) {
        code = secondFactor->toStdString();
    }
    QThreadPool::globalInstance()->start([hostDetails, cpURL, username, password, guard, done, asks,
                                          code]() mutable {
        const BrowserLogin login = browserLoginAddress(hostDetails, code);
        if (code) {
            wipeSecret(*code);
        }
        const bool askCode =
            asks && !login.address && login.secondFactor != BrowserLogin::SecondFactor::NotAsked;
        std::optional<FormTarget> target;
        if (!login.address && !askCode) {
            target = prepare(hostDetails);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, hostDetails, cpURL, login, askCode, target, username, password, done] {
                if (guard && askCode && guard->askSecondFactor_) {
                    // The member's login asks for the code: asked for, then made again.
                    const bool wrong = login.secondFactor == BrowserLogin::SecondFactor::Wrong;
                    guard->askSecondFactor_(
                        hostDetails, wrong,
                        [guard, hostDetails, username, password,
                         done](const std::optional<QString>& code) {
                            if (!guard) {
                                return;
                            }
                            if (!code || code->trimmed().isEmpty()) {
                                EELog("Log in to the control panel: no two-factor code given");
                                if (done) {
                                    done(QString());
                                }
                                return;
                            }
                            guard->openLoggedIn(hostDetails, username, password, code->trimmed(),
                                                done);
                        });
                } else if (guard && login.address) {
                    if (!guard->opener_.openURL(*login.address)) {
                        guard->fail(tr("No web browser could be opened."), done);
                    } else if (done) {
                        done(login.address->toString());
                    }
                } else if (guard) {
                    guard->made(cpURL, target, username, password, done);
                } else if (done) {
                    done(QString());
                }
            },
            Qt::QueuedConnection);
    });
}

void LoginPage::made(const QUrl& cpURL, const std::optional<FormTarget>& target,
                     const std::optional<QString>& username, const std::optional<QString>& password,
                     const std::function<void(const QString&)>& done) {
    if (!target) {
        fail(tr("Quillet could not reach the control panel at \u201c%1\u201d, or it showed no "
                "login form. Check the address and your connection, then try again.")
                 .arg(cpURL.toString()),
             done);
        return;
    }
    const QString resources = QString::fromStdString(resourcesDirectory());
    QFile file(QString::fromStdString(resourcePath("login_template_ee2.html")));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(tr("The login page that comes with Quillet is missing (%1).").arg(file.fileName()),
             done);
        return;
    }
    const QString page =
        fill(QString::fromUtf8(file.readAll()), {{QStringLiteral("action"), target->action},
                                                 {QStringLiteral("xid"), target->xid},
                                                 {QStringLiteral("username"), username},
                                                 {QStringLiteral("password"), password},
                                                 {QStringLiteral("resource_path"), resources}});
    const QString where = folder();
    const std::optional<QString> path =
        where.isEmpty() ? std::nullopt : writeTemporaryPage(where, page);
    if (!path) {
        fail(tr("Quillet could not write its login page to \u201c%1\u201d.").arg(where), done);
        return;
    }
    pending_.append(*path);
    // A precise timer: a coarse one may fire up to 5% early.
    QTimer::singleShot(kRemovalDelayMs, Qt::PreciseTimer, this, [this, removed = *path] {
        cleanUpTemporaryFile(removed);
        pending_.removeAll(removed);
    });
    if (!opener_.openURL(QUrl::fromLocalFile(*path))) {
        fail(tr("No web browser could be opened."), done);
        return;
    }
    if (done) {
        done(*path);
    }
}

} // namespace quillet::manager
