#include "app/core/SitesFile.h"

#include "app/core/EESiteProfile.h"
#include "app/core/ValueTransformers.h"
#include "model/base/EELog.h"
#include "platform/XDGFolders.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillet::manager {

SitesFile::SitesFile()
    : path_(QString::fromStdString(applicationSupportFolder() + "/sites.json")) {}

namespace {

// The file's bytes; nullopt with `error` set to errno when it cannot be read.
std::optional<QByteArray> readBytes(const QString& path, int* error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

// Why the list cannot be used as a list of profiles; empty when it can.
QString shapeProblem(const QJsonDocument& document) {
    if (!document.isArray()) {
        return QStringLiteral("it is not a list");
    }
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject()) {
            return QStringLiteral("entry %1 is not a site").arg(i + 1);
        }
        const QJsonObject object = array.at(i).toObject();
        for (const char* key : {"name", "username", "cp_url", "icon", SitesFile::kVolumeNameKey,
                                SitesFile::kSiteKey}) {
            const QJsonValue value = object.value(QLatin1String(key));
            if (!value.isUndefined() && !value.isString()) {
                return QStringLiteral("the %1 of entry %2 is not text")
                    .arg(QLatin1String(key))
                    .arg(i + 1);
            }
        }
        const QJsonValue icons = object.value(QLatin1String(SitesFile::kIconsKey));
        bool iconsAreText = icons.isUndefined() || icons.isArray();
        for (const QJsonValue& icon : icons.toArray()) {
            iconsAreText = iconsAreText && icon.isString();
        }
        if (!iconsAreText) {
            return QStringLiteral("the %1 of entry %2 is not a list of text")
                .arg(QLatin1String(SitesFile::kIconsKey))
                .arg(i + 1);
        }
        const QJsonValue atLogin = object.value(QLatin1String(SitesFile::kConnectAtLoginKey));
        if (!atLogin.isUndefined() && !atLogin.isBool()) {
            return QStringLiteral("the %1 of entry %2 is not true or false")
                .arg(QLatin1String(SitesFile::kConnectAtLoginKey))
                .arg(i + 1);
        }
    }
    return {};
}

} // namespace

QString SitesFile::asideName(const QDateTime& when, int attempt) const {
    QString name =
        path_ + QStringLiteral(".unreadable-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (attempt > 1) {
        name += QStringLiteral("-%1").arg(attempt);
    }
    return name;
}

SitesFile::Contents SitesFile::read() const {
    Contents contents;
    int error = 0;
    const std::optional<QByteArray> bytes = readBytes(path_, &error);
    if (!bytes && error == ENOENT) {
        return contents;
    }
    if (bytes) {
        QJsonParseError parse{};
        const QJsonDocument document = QJsonDocument::fromJson(*bytes, &parse);
        contents.problem =
            parse.error != QJsonParseError::NoError ? parse.errorString() : shapeProblem(document);
        if (contents.problem.isEmpty()) {
            contents.state = Contents::State::Read;
            for (const QJsonValue& value : document.array()) {
                contents.profiles.push_back(value.toObject());
            }
            return contents;
        }
    } else {
        contents.problem = QString::fromLocal8Bit(std::strerror(error));
    }
    // Never written over: moved to a name of its own, or left where it is.
    const QDateTime now = QDateTime::currentDateTime();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString aside = asideName(now, attempt);
        if (::renameat2(AT_FDCWD, QFile::encodeName(path_).constData(), AT_FDCWD,
                        QFile::encodeName(aside).constData(), RENAME_NOREPLACE) == 0) {
            contents.state = Contents::State::SetAside;
            contents.asidePath = aside;
            EELog("The sites file " + path_.toStdString() + " could not be used (" +
                  contents.problem.toStdString() + "); kept as " + aside.toStdString());
            return contents;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    contents.state = Contents::State::LeftAlone;
    EELog("The sites file " + path_.toStdString() + " could not be used (" +
          contents.problem.toStdString() + ") nor moved aside (" + std::strerror(errno) +
          "); it is left as it is and not saved over");
    return contents;
}

bool SitesFile::write(const std::vector<const EESiteProfile*>& profiles) const {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        EELog("Making the directory");
        makeFolders(folder.toStdString());
    }
    QJsonArray array;
    for (const EESiteProfile* profile : profiles) {
        array.append(encode(*profile));
    }
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);
    if (!writeFileAtomically(
            path_.toStdString(),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        EELog("Failed to save sites plist.");
        return false;
    }
    return true;
}

QJsonObject SitesFile::encode(const EESiteProfile& profile) {
    QJsonObject object;
    if (profile.name() && !profile.name()->isEmpty()) {
        object.insert(QStringLiteral("name"), *profile.name());
    }
    if (profile.username() && !profile.username()->isEmpty()) {
        object.insert(QStringLiteral("username"), *profile.username());
    }
    if (profile.cpURL()) {
        object.insert(QStringLiteral("cp_url"), profile.cpURLText());
    }
    // "icon" holds the first representation, as lists have always had it; "icons" every
    // one, so the list draws the small one it needs after a restart too.
    QJsonArray icons;
    for (const QImage& image : profile.icon()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull() && image.save(&buffer, "PNG")) {
            icons.append(QString::fromLatin1(png.toBase64()));
        }
    }
    if (!icons.isEmpty()) {
        object.insert(QStringLiteral("icon"), icons.first());
    }
    if (icons.size() > 1) {
        object.insert(QLatin1String(kIconsKey), icons);
    }
    if (profile.connectAtLogin()) {
        object.insert(QLatin1String(kConnectAtLoginKey), true);
    }
    if (profile.volumeName()) {
        object.insert(QLatin1String(kVolumeNameKey), *profile.volumeName());
    }
    if (profile.site()) {
        object.insert(QLatin1String(kSiteKey), *profile.site());
    }
    return object;
}

void SitesFile::decodeInto(EESiteProfile& profile, const QJsonObject& object) {
    profile.setIsNew(false);
    auto text = [&](const char* key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    // The order of mutableKeys: the user name before the URL, so that the URL's
    // change handler finds the password in the keyring.
    profile.setName(text("name"));
    std::optional<QString> username = text("username");
    const std::optional<QString> url = text("cp_url");
    std::optional<QUrl> cpURL = url ? std::optional<QUrl>(QUrl(*url)) : std::nullopt;
    // Credentials written into the URL by an older list move to their own fields (the
    // password to the keyring) and out of the URL.
    std::optional<QString> password;
    if (cpURL && carriesCredentials(*cpURL)) {
        if (!username && !cpURL->userName().isEmpty()) {
            username = cpURL->userName();
        }
        if (!cpURL->password().isEmpty()) {
            password = cpURL->password();
        }
        cpURL->setUserInfo(QString());
    }
    profile.setUsername(username);
    profile.setCpURL(cpURL);
    if (password) {
        profile.setPassword(password);
    }
    auto decoded = [](const QString& encoded) {
        QImage image;
        image.loadFromData(QByteArray::fromBase64(encoded.toLatin1()), "PNG");
        return image;
    };
    ProfileIcon icon;
    const QJsonArray icons = object.value(QLatin1String(kIconsKey)).toArray();
    for (const QJsonValue& encoded : icons) {
        if (QImage image = decoded(encoded.toString()); !image.isNull()) {
            icon.push_back(std::move(image));
        }
    }
    // A list written before "icons" (or whose icons do not decode) has the one "icon".
    if (const std::optional<QString> encoded = text("icon"); icon.empty() && encoded) {
        if (QImage image = decoded(*encoded); !image.isNull()) {
            icon.push_back(std::move(image));
        }
    }
    profile.setIcon(std::move(icon));
    // Lists written before the setting existed read as off.
    profile.setConnectAtLogin(object.value(QLatin1String(kConnectAtLoginKey)).toBool(false));
    // Lists written before these keys: the volume is named at the next connect, and the
    // site is the one the control panel's session starts on.
    profile.setVolumeName(text(kVolumeNameKey));
    profile.setSite(text(kSiteKey));
}

QByteArray SitesFile::pasteboardData(const EESiteProfile& profile) {
    return QJsonDocument(encode(profile)).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> SitesFile::objectFromPasteboardData(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

SitesFileLock::SitesFileLock(const QString& sitesPath) {
    const QString folder = QFileInfo(sitesPath).absolutePath();
    makeFolders(folder.toStdString());
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/sites.lock"));
    // Close-on-exec: a helper that outlives us must not keep the lock.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        char text[32] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        holder_ = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        if (why != EWOULDBLOCK) {
            error_ = QString::fromLocal8Bit(std::strerror(why));
        }
        ::close(fd);
        return;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        EELog(std::string("Could not note our process in the sites lock: ") + std::strerror(errno));
    }
    fd_ = fd;
}

SitesFileLock::~SitesFileLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

} // namespace quillet::manager
