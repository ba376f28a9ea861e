/*
 * Finds out whether a site answers by opening a TCP connection to it and dropping it again. A
 * local host is reported at once; for others attempt() calls itself after a pause until a
 * connection opens or the tries run out. The sockets and timers belong to this object, so `done`
 * is not called once it is destroyed.
 */
#include "app/core/SiteReachability.h"

#include "model/base/EELog.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace quillet::manager {

namespace {
constexpr int kConnectTimeoutMs = 5'000;
constexpr int kFirstPauseMs = 2'000;
constexpr int kLongestPauseMs = 30'000;
constexpr int kTries = 30; // about a quarter of an hour
} // namespace

NetworkReachability::NetworkReachability(QObject* parent) : QObject(parent) {}

bool NetworkReachability::isLocalHost(const QString& host) {
    const QString name = host.toLower();
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"))) {
        return true;
    }
    // A name that is not a literal address gives a null address; nothing is looked up.
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

void NetworkReachability::whenReachable(const QUrl& url, std::function<void(bool)> done) {
    if (isLocalHost(url.host())) {
        // Deferred, so that `done` does not run before this call has returned.
        QTimer::singleShot(0, this, [done = std::move(done)] { done(true); });
        return;
    }
    attempt(url, std::move(done), 0);
}

void NetworkReachability::attempt(const QUrl& url, std::function<void(bool)> done, int tries) {
    auto* socket = new QTcpSocket(this);
    auto finished = std::make_shared<bool>(false);
    auto finish = [this, socket, finished, url, done, tries](bool reached) {
        // Connection, error and timeout may each call this; the first one counts. The flag is set
        // before abort(), so a signal it raises is ignored.
        if (std::exchange(*finished, true)) {
            return;
        }
        socket->abort();
        socket->deleteLater();
        if (reached) {
            done(true);
            return;
        }
        if (tries + 1 >= kTries) {
            EELog("Gave up waiting for " + url.host().toStdString() + " to be reachable");
            done(false);
            return;
        }
        // Pauses run 2, 4, 8, 16 and then 30 seconds (32 capped). The 29 pauses make 780 seconds,
        // and 30 timeouts add up to 150.
        const int pause = std::min(kLongestPauseMs, kFirstPauseMs << std::min(tries, 4));
        QTimer::singleShot(pause, this,
                           [this, url, done, tries] { attempt(url, done, tries + 1); });
    };
    connect(socket, &QTcpSocket::connected, this, [finish] { finish(true); });
    connect(socket, &QTcpSocket::errorOccurred, this, [finish] { finish(false); });
    QTimer::singleShot(kConnectTimeoutMs, socket, [finish] { finish(false); });
    const quint16 port =
        static_cast<quint16>(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
    socket->connectToHost(url.host(), port);
}

} // namespace quillet::manager
