#pragma once

// One Lookwell per user session. The first one takes the name "com.fernwick.Lookwell"
// on the session bus and serves org.freedesktop.Application at
// "/com/fernwick/Lookwell"; a later one hands its items over with Open and ends, so
// every panel of the user lives in one process and is refreshed with the others.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace quillet::lookwell {

inline constexpr const char* kLookwellServiceName = "com.fernwick.Lookwell";
inline constexpr const char* kLookwellObjectPath = "/com/fernwick/Lookwell";
inline constexpr const char* kApplicationInterface = "org.freedesktop.Application";

class LookwellService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
  public:
    enum class Start {
        Serving,   // this process is the session's Lookwell
        HandedOff, // the running one took the items; this process may end
        Alone,     // no bus, or the running one did not answer: open the items here
    };

    explicit LookwellService(QDBusConnection connection = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);
    ~LookwellService() override;

    // Takes the name, or hands `fileURLs` to whoever holds it. A holder that goes away
    // meanwhile (it was quitting) leaves the name free, and this process takes it.
    Start startOrHandOff(const QStringList& fileURLs);
    // Gives the name back (at quit), so that the next Lookwell starts afresh.
    void stopServing();
    bool isServing() const { return serving_; }

    // Why the last start-up ended Alone; empty otherwise.
    const QString& lastError() const { return lastError_; }

  signals:
    void openRequested(const QStringList& fileURLs);
    void activateRequested();

  public slots:
    // org.freedesktop.Application. Only this user's processes are answered.
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& actionName, const QVariantList& parameter,
                        const QVariantMap& platformData);

  private:
    bool callerIsThisUser();

    QDBusConnection connection_;
    bool registered_ = false;
    bool serving_ = false;
    QString lastError_;
};

} // namespace quillet::lookwell
