#include "app/core/EESiteProfile.h"

#include "app/core/ProfileKeyring.h"
#include "app/core/SiteLabel.h"
#include "app/core/SiteVolume.h"
#include "app/core/ValueTransformers.h"
#include "model/base/EELog.h"
#include "model/base/SharedUtilities.h"

#include <QCoreApplication>
#include <utility>

namespace quillet::manager {

QString EESiteProfile::fromUTF8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string EESiteProfile::urlEncoded(const std::optional<QString>& text) {
    return text ? urlEncodedString(text->toStdString()) : std::string();
}

EESiteProfile::EESiteProfile(ProfileServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), name_(QString::fromLatin1(kNewSiteName)),
      icon_(SiteFavicon::defaultIcon()) {
    SiteConnection::Owner site;
    site.address = [this] { return cpURLText(); };
    site.hostDetails = [this] { return hostDetails(); };
    site.missingDetail = [this] { return missingDetail(); };
    site.volumeName = [this] { return nameVolume(); };
    site.isAboutThisSite = [this](const SiteIdentity& userInfo) {
        return notificationIsAboutThisSite(userInfo);
    };
    connection_ = std::make_unique<SiteConnection>(
        SiteConnection::Services{services_.launcher, services_.defaults,
                                 services_.afterPendingNotices},
        std::move(site));
    QObject::connect(connection_.get(), &SiteConnection::changed, this,
                     &EESiteProfile::connectionChanged);
    QObject::connect(connection_.get(), &SiteConnection::posted, this, &EESiteProfile::posted);
    QObject::connect(connection_.get(), &SiteConnection::problemFound, this,
                     &EESiteProfile::problemFound);
    QObject::connect(connection_.get(), &SiteConnection::fileNotice, this,
                     &EESiteProfile::fileNotice);
    ProfileKeyring::Owner owner;
    owner.attributes = [this] { return keyringAttributes(); };
    owner.password = [this] { return password_; };
    owner.label = [this] { return displayName(); };
    owner.passwordFound = [this](const QString& password) {
        applyingKeyringPassword_ = true;
        setPassword(password);
        applyingKeyringPassword_ = false;
    };
    owner.unavailable = [this](const std::string& error) { reportKeyring(error); };
    keyring_ = new ProfileKeyring(services_.keyring, std::move(owner), this);
}

EESiteProfile::~EESiteProfile() = default;

std::unique_ptr<EESiteProfile> EESiteProfile::copyOf(const EESiteProfile& other, QObject* parent) {
    auto copy = std::make_unique<EESiteProfile>(other.services_, parent);
    copy->isNew_ = false;
    copy->name_ = other.name_;
    copy->icon_ = other.icon_;
    copy->username_ = other.username_;
    copy->password_ = other.password_;
    copy->connection_->copyStateOf(*other.connection_);
    return copy;
}

// --- fields ---

void EESiteProfile::setName(std::optional<QString> name) {
    if (name == name_) {
        return;
    }
    name_ = std::move(name);
    emit nameChanged();
    emit archivedFieldChanged();
}

void EESiteProfile::setIcon(ProfileIcon icon) {
    icon_ = std::move(icon);
    emit iconChanged();
    emit archivedFieldChanged();
}

QString EESiteProfile::cpURLText() const {
    return cpURL_ ? cpURL_->toString(QUrl::FullyEncoded) : QString();
}

void EESiteProfile::setCpURL(std::optional<QUrl> url) {
    if (url && (url->isEmpty() || !url->isValid())) {
        url.reset();
    }
    // A user name or password in the URL would reach the sites file, the log and the
    // helper's arguments; callers that take URLs from outside refuse or move them first.
    if (url && carriesCredentials(*url)) {
        url->setUserInfo(QString());
    }
    if (url == cpURL_) {
        return;
    }
    cpURL_ = std::move(url);
    emit cpURLChanged();
    emit archivedFieldChanged();
    // A URL without a scheme or a host (a cleared one too) reaches no site.
    if (!cpURL_ || cpURL_->scheme().isEmpty() || cpURL_->host().isEmpty()) {
        return;
    }
    fetchFavicon();
    keyring_->changed(ProfileKeyring::Change::Attributes);
}

void EESiteProfile::setUsername(std::optional<QString> username) {
    if (username == username_) {
        return;
    }
    username_ = std::move(username);
    emit usernameChanged();
    emit archivedFieldChanged();
    keyring_->changed(ProfileKeyring::Change::Account);
}

void EESiteProfile::setPassword(std::optional<QString> password) {
    if (password == password_) {
        return;
    }
    password_ = std::move(password);
    emit passwordChanged();
    if (!applyingKeyringPassword_) {
        keyring_->changed(ProfileKeyring::Change::Password);
    }
}

void EESiteProfile::setVolumeName(std::optional<QString> name) {
    if (name && name->isEmpty()) {
        name.reset();
    }
    if (name == volumeName_) {
        return;
    }
    volumeName_ = std::move(name);
    emit archivedFieldChanged();
}

void EESiteProfile::setSite(std::optional<QString> site) {
    if (site && site->isEmpty()) {
        site.reset();
    }
    if (site == site_) {
        return;
    }
    site_ = std::move(site);
    emit archivedFieldChanged();
}

void EESiteProfile::setConnectAtLogin(bool on) {
    if (on == connectAtLogin_) {
        return;
    }
    connectAtLogin_ = on;
    emit connectAtLoginChanged();
    emit archivedFieldChanged();
}

// --- derived values ---

bool EESiteProfile::hasInformation() const {
    return username_.has_value() || password_.has_value() || cpURL_.has_value();
}

QString EESiteProfile::hiddenPasswordString() const {
    return password_ ? QString::fromUtf8(kHiddenPassword) : QString();
}

QString EESiteProfile::connectionStatusDescription() const {
    if (connected()) {
        return tr("Eject");
    }
    return connecting() ? tr("Connecting...") : tr("Connect");
}

HostDetails EESiteProfile::hostDetails() const {
    HostDetails details = {{"username", urlEncoded(username_)},
                           {"password", urlEncoded(password_)},
                           {"adminURL", cpURLText().toStdString()}};
    if (site_) {
        details[kSiteKey] = site_->toStdString();
    }
    return details;
}

const QStringList& EESiteProfile::mutableKeys() {
    static const QStringList keys = {QStringLiteral("name"), QStringLiteral("username"),
                                     QStringLiteral("cp_url"), QStringLiteral("icon")};
    return keys;
}

std::optional<ConnectionProblem> EESiteProfile::missingDetail() const {
    if (!cpURL_) {
        return ConnectionProblem::NoControlPanelURL;
    }
    if (!username_) {
        return ConnectionProblem::NoUsername;
    }
    if (!password_) {
        return ConnectionProblem::NoPassword;
    }
    return std::nullopt;
}

ProblemFacts EESiteProfile::problemFacts() const {
    ProblemFacts facts;
    facts.address = cpURLText();
    facts.site = name_ && !name_->isEmpty() && *name_ != QLatin1String(kNewSiteName)
                     ? *name_
                     : facts.address;
    facts.user = username_.value_or(QString());
    return facts;
}

// --- the connection ---

QString EESiteProfile::nameVolume() {
    if (!volumeName_ && cpURL_) {
        // Named once, apart from every volume mounted here and every other profile's.
        setVolumeName(SiteVolume::chooseName(
            *cpURL_, username_.value_or(QString()), site_, [this](const QString& name) {
                return SiteVolume::mountedNow(name) ||
                       (services_.volumeNameKept && services_.volumeNameKept(name, this));
            }));
        EELog("The volume of " + cpURLText().toStdString() + " is named \"" +
              volumeName_->toStdString() + "\"");
    }
    return volumeName_.value_or(QString());
}

void EESiteProfile::adoptVolume(pid_t helper, const QString& mountPath) {
    if (connection_->adoptVolume(helper, mountPath) && !volumeName_) {
        // A volume of before names were kept: its name is the profile's from now on.
        setVolumeName(mountPath.section(QLatin1Char('/'), -1));
    }
}

bool EESiteProfile::notificationIsAboutThisSite(const SiteIdentity& userInfo) const {
    auto value = [&](const char* key) -> std::optional<std::string> {
        auto found = userInfo.find(key);
        return found == userInfo.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    if (!cpURL_) {
        return false;
    }
    return value("cp_url") == cpURLText().toStdString() &&
           value("username") == urlEncoded(username_.value_or(QString())) &&
           value("source") == std::string(kNotificationSender);
}

// --- site label ---

void EESiteProfile::updateSiteLabel(std::function<void()> done) {
    // Without this profile any more, `done` still runs: its caller waits for it.
    QPointer<EESiteProfile> guard(this);
    SiteLabel::lookUp(hostDetails(), QCoreApplication::instance(),
                      [guard, done = std::move(done)](const SiteStatus& status) {
                          if (guard) {
                              guard->applySiteStatus(status);
                          }
                          if (done) {
                              done();
                          }
                      });
}

void EESiteProfile::applySiteStatus(const SiteStatus& status) {
    if (!status.sites.empty()) {
        installSites_ = status.sites;
    }
    if (status.shortName) {
        lookedUpSite_ = status.shortName;
    }
    if (status.label) {
        setName(*status.label);
        keyring_->relabel(*status.label);
        emit posted(QStringLiteral("SiteLabelWasUpdated"));
    }
    if (name_ == QString::fromLatin1(kNewSiteName) && cpURL_ && !cpURL_->host().isEmpty()) {
        QString host = cpURL_->host();
        if (host.startsWith(QLatin1String("www."))) {
            host.remove(0, 4);
        }
        setName(host);
        emit posted(QStringLiteral("SiteLabelWasUpdated"));
    }
}

// --- favicon ---

void EESiteProfile::fetchFavicon() {
    if (!services_.fetchFavicons || !cpURL_) {
        return;
    }
    QPointer<EESiteProfile> guard(this);
    favicon_.fetch(*cpURL_, [guard](ProfileIcon icon, bool composited) {
        if (!guard) {
            return;
        }
        guard->setIcon(std::move(icon));
        if (composited) {
            emit guard->posted(QStringLiteral("SiteIconWasUpdated"));
        }
    });
}

// --- keyring ---

std::optional<KeyringAttributes> EESiteProfile::keyringAttributes() const {
    if (!cpURL_ || cpURL_->host().isEmpty() || !username_ || username_->isEmpty()) {
        return std::nullopt;
    }
    KeyringAttributes attributes;
    attributes.server = cpURL_->host().toStdString();
    attributes.account = username_->toStdString();
    attributes.path = cpURL_->path(QUrl::FullyEncoded).toStdString();
    attributes.port = cpURL_->port(0);
    attributes.protocol = cpURL_->scheme() == QLatin1String("https") ? "https" : "http";
    return attributes;
}

std::optional<KeyringAttributes> EESiteProfile::heldKeyringEntry() const {
    return keyring_->heldEntry();
}

void EESiteProfile::reportKeyring(const std::string& error) {
    EELog("Keyring unavailable: " + error);
    emit keyringUnavailable(fromUTF8(error));
}

} // namespace quillet::manager
