#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace quillet::manager {

// The site manager's user defaults: QSettings in INI form at
// $XDG_CONFIG_HOME/Quillet/Quillet.conf. Registered defaults live in memory and
// answer while the user has set no value of their own. Every write reaches the file
// at once.
class UserDefaults {
  public:
    // The keys.
    static constexpr const char* kWarnWhenNoDefaultGroupSet = "warnWhenNoDefaultGroupSet";
    static constexpr const char* kOpenFinderWindowOnConnect = "openFinderWindowOnConnect";
    static constexpr const char* kDontCacheData = "dontCacheData";
    static constexpr const char* kCheckBeforeSave = "checkBeforeSave";
    // How often a mounted site is asked what changed on it, in seconds; 0: never.
    static constexpr const char* kPollInterval = "pollInterval";
    static constexpr const char* kDontAskToUpgradePrefix = "DontAskToUpgrade";
    static constexpr const char* kFirstLaunch = "firstLaunch2.5";
    static constexpr const char* kAdminURL = "adminURL";
    static constexpr const char* kUsername = "username";
    static constexpr const char* kWindowFrame = "QuilletSiteListWindowFrame";

    // The file in the user's configuration folder.
    UserDefaults();
    // Another file (tests).
    explicit UserDefaults(const QString& path);

    const QString& path() const { return path_; }

    // Replaces the registered defaults with these (one step).
    void registerDefaults(const QVariantMap& defaults);
    // The defaults of the site manager, with the upgrade key of `fuseVersion`.
    void registerSiteManagerDefaults(const QString& fuseVersion);

    QVariant value(const QString& key) const;
    bool boolForKey(const QString& key) const;
    // A whole number; 0 for a value that is none.
    long long integerForKey(const QString& key) const;
    std::optional<QString> stringForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void setBool(const QString& key, bool value) { setValue(key, value); }
    void remove(const QString& key);

    // "DontAskToUpgrade" followed by the version.
    static QString dontAskToUpgradeKey(const QString& version);

  private:
    QString path_;
    std::unique_ptr<QSettings> settings_;
    QVariantMap registered_;
};

} // namespace quillet::manager
