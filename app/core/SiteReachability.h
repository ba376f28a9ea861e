#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

namespace quillet::manager {

// Waits until a site's address can be reached over the network, as a session that
// has just started may not have its network yet.
class SiteReachability {
  public:
    virtual ~SiteReachability() = default;
    // Calls `done` on the main thread once `url` can be reached (true), or once waiting
    // is given up (false).
    virtual void whenReachable(const QUrl& url, std::function<void(bool reached)> done) = 0;
};

// The network's own: a site on this machine at once; any other once a connection to
// its host and port opens, tried again with a growing pause, given up after a while.
class NetworkReachability : public QObject, public SiteReachability {
    Q_OBJECT

  public:
    explicit NetworkReachability(QObject* parent = nullptr);
    void whenReachable(const QUrl& url, std::function<void(bool reached)> done) override;

    // 127.0.0.0/8, ::1, "localhost" and its subdomains (any case).
    static bool isLocalHost(const QString& host);

  private:
    void attempt(const QUrl& url, std::function<void(bool)> done, int tries);
};

} // namespace quillet::manager
