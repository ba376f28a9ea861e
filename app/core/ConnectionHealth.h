#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>

namespace quillet::manager {

// Whether a connected site answers. The helper tells when a request found the site out
// of reach and when one got through again; in between, the site manager asks the
// control panel's address now and then, so that it can say the site is back without
// waiting for the next save (the helper logs in again by itself when it must).
class ConnectionHealth : public QObject {
    Q_OBJECT

  public:
    explicit ConnectionHealth(QObject* parent = nullptr);

    bool reachable() const { return reachable_; }
    // Why the site could not be reached, as the helper said; empty while reachable.
    const QString& reason() const { return reason_; }

    // The address asked while the site is out of reach.
    void setProbeURL(const QUrl& url) { probeURL_ = url; }
    void setProbeInterval(std::chrono::milliseconds interval);

    // The helper found the site out of reach.
    void lost(const QString& reason);
    // The site answered again (the helper's request, or the site manager's own).
    void restored();
    // The connection ended: nothing is out of reach, nothing is asked.
    void reset();

  signals:
    // Reachable or not, each time that changes.
    void changed(bool reachable);

  private:
    void probe();

    QTimer timer_;
    QUrl probeURL_;
    QString reason_;
    bool reachable_ = true;
    bool probing_ = false;
};

} // namespace quillet::manager
