#include "app/core/UserDefaults.h"

#include "model/site/FWKHelperParameters.h"
#include "platform/XDGFolders.h"

namespace quillet::manager {

UserDefaults::UserDefaults()
    : UserDefaults(QString::fromStdString(configHome() + "/Quillet/Quillet.conf")) {}

UserDefaults::UserDefaults(const QString& path)
    : path_(path), settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    registered_ = defaults;
}

void UserDefaults::registerSiteManagerDefaults(const QString& fuseVersion) {
    registerDefaults({
        {kWarnWhenNoDefaultGroupSet, true},
        {kOpenFinderWindowOnConnect, true},
        {kDontCacheData, false},
        {kCheckBeforeSave, true},
        {kPollInterval, FWKHelperParameters::kDefaultPollInterval},
        {dontAskToUpgradeKey(fuseVersion), false},
        {kFirstLaunch, true},
    });
}

QVariant UserDefaults::value(const QString& key) const {
    if (settings_->contains(key)) {
        return settings_->value(key);
    }
    return registered_.value(key);
}

bool UserDefaults::boolForKey(const QString& key) const {
    const QVariant stored = value(key);
    // INI files hold text: "true"/"false" as written by us, or a number by hand.
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString().trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("yes") || (text.toInt() != 0);
    }
    return stored.toBool();
}

long long UserDefaults::integerForKey(const QString& key) const {
    bool ok = false;
    // INI files hold text; a hand-written " 30 " is a number too.
    const long long number = value(key).toString().trimmed().toLongLong(&ok);
    return ok ? number : 0;
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
    const QVariant stored = value(key);
    if (!stored.isValid() || stored.isNull()) {
        return std::nullopt;
    }
    return stored.toString();
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
    return value(key).toByteArray();
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    settings_->setValue(key, value);
    settings_->sync();
}

void UserDefaults::remove(const QString& key) {
    settings_->remove(key);
    settings_->sync();
}

QString UserDefaults::dontAskToUpgradeKey(const QString& version) {
    return QLatin1String(kDontAskToUpgradePrefix) + version;
}

} // namespace quillet::manager
