#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace quillet::manager {

// One site manager per session: the first one owns the bus name
// "com.fernwick.Quillet" and serves org.freedesktop.Application at
// /com/fernwick/Quillet; a later one asks it to come forward and ends.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
  public:
    static constexpr const char* kServiceName = "com.fernwick.Quillet";
    static constexpr const char* kObjectPath = "/com/fernwick/Quillet";

    explicit SingleInstance(QObject* parent = nullptr);
    // True when this process is the one instance (or no session bus exists).
    bool claim();
    // Asks the running instance to come forward, with `platformData` for it; true
    // when it answered.
    static bool activateRunningInstance(const QVariantMap& platformData);

  public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter,
                        const QVariantMap& platformData);

  signals:
    void activated(const QVariantMap& platformData);
};

} // namespace quillet::manager
