#include "LoginPage.h"

#include "DesktopOpener.h"
#include "EELog.h"
#include "EESettings.h"
#include "EEWebInterface.h"
#include "ValueReading.h"
#include "XDGFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace quillet {

LoginPage::LoginPage(DesktopOpener& opener, QObject* parent) : QObject(parent), opener_(opener) {}

LoginPage::~LoginPage() {
    for (const QString& path : pending_) {
        cleanUpTemporaryFile(path);
    }
    if (!privateFolder_.isEmpty()) {
        ::rmdir(privateFolder_.toLocal8Bit().constData());
    }
}

QString LoginPage::folder() {
    if (!folder_.isEmpty()) {
        return folder_;
    }
    if (std::optional<std::string> runtime = runtimeFolder()) {
        return QString::fromStdString(*runtime);
    }
    if (privateFolder_.isEmpty()) {
        std::string pattern = "/tmp/quillet-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            privateFolder_ = QString::fromStdString(pattern);
        }
    }
    return privateFolder_;
}

std::optional<QUrl> LoginPage::browserLoginAddress(const HostDetails& hostDetails) {
    EEWebInterface client;
    client.setHostDetails(hostDetails);
    if (!client.login()) {
        return std::nullopt;
    }
    std::optional<QUrl> address;
    if (std::optional<EEAnswer> answer =
            client.request(EEBrowserLoginRequest, EERequestData::object())) {
        if (std::optional<std::string> text = textValue(*answer, "url"); text && !text->empty()) {
            const QUrl base(QString::fromStdString(client.cpURL()));
            const QUrl made = base.resolved(
                QUrl(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()))));
            // The answer may only send the browser to the control panel's own site.
            if (made.isValid() && made.scheme() == base.scheme() && made.host() == base.host() &&
                made.port() == base.port()) {
                address = made;
            } else {
                EELog("The site's login address leads elsewhere: " + made.toString().toStdString());
            }
        }
    }
    client.logout();
    return address;
}

std::optional<LoginPage::FormTarget> LoginPage::prepare(const HostDetails& hostDetails) {
    EEWebInterface client;
    client.setHostDetails(hostDetails);
    if (!client.prepareLogin()) {
        return std::nullopt;
    }
    if (!client.xidString() || client.loginURL().empty()) {
        return std::nullopt;
    }
    return FormTarget{QString::fromStdString(client.loginURL()),
                      QString::fromStdString(*client.xidString())};
}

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
        const QString key = page.mid(open + 1, close - open - 1);
        auto found = values.find(key);
        result += page.mid(at, open - at);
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
        if (n <= 0) {
            ok = false;
            break;
        }
        written += n;
    }
    if (::close(fd) != 0 || !ok) {
        EELog("creating temp file for login failed");
        ::unlink(path.toLocal8Bit().constData());
        return std::nullopt;
    }
    return path;
}

void LoginPage::cleanUpTemporaryFile(const QString& path) {
    ::unlink(path.toLocal8Bit().constData());
}

void LoginPage::open(const HostDetails& hostDetails, const std::optional<QString>& username,
                     const std::optional<QString>& password,
                     std::function<void(const QString&)> done) {
    QPointer<LoginPage> guard(this);
    QThreadPool::globalInstance()->start([hostDetails, username, password, guard, done] {
        const std::optional<QUrl> address = browserLoginAddress(hostDetails);
        std::optional<FormTarget> target;
        if (!address) {
            target = prepare(hostDetails);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, address, target, username, password, done] {
                if (guard && address) {
                    guard->opener_.openURL(*address);
                    if (done) {
                        done(address->toString());
                    }
                } else if (guard) {
                    guard->made(target, username, password, done);
                } else if (done) {
                    done(QString());
                }
            },
            Qt::QueuedConnection);
    });
}

void LoginPage::made(const std::optional<FormTarget>& target,
                     const std::optional<QString>& username, const std::optional<QString>& password,
                     const std::function<void(const QString&)>& done) {
    auto finish = [&done](const QString& path) {
        if (done) {
            done(path);
        }
    };
    if (!target) {
        finish(QString());
        return;
    }
    const QString resources = QString::fromStdString(resourcesDirectory());
    QFile file(QString::fromStdString(resourcePath("login_template_ee2.html")));
    if (!file.open(QIODevice::ReadOnly)) {
        EELog("The login page template is missing: " + file.fileName().toStdString());
        finish(QString());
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
        finish(QString());
        return;
    }
    pending_.append(*path);
    opener_.openURL(QUrl::fromLocalFile(*path));
    // A precise timer: a coarse one may fire up to 5% early.
    QTimer::singleShot(removalDelay_, Qt::PreciseTimer, this, [this, removed = *path] {
        cleanUpTemporaryFile(removed);
        pending_.removeAll(removed);
    });
    finish(*path);
}

} // namespace quillet
