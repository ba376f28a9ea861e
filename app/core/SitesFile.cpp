#include "SitesFile.h"

#include "EELog.h"
#include "EESiteProfile.h"
#include "XDGFolders.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

namespace quillet {

SitesFile::SitesFile()
    : path_(QString::fromStdString(applicationSupportFolder() + "/sites.json")) {}

std::optional<std::vector<QJsonObject>> SitesFile::read() const {
    std::optional<std::string> bytes = readWholeFile(path_.toStdString());
    if (!bytes) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        const QString aside = path_ + QStringLiteral(".unreadable");
        std::rename(path_.toLocal8Bit().constData(), aside.toLocal8Bit().constData());
        EELog("The sites file " + path_.toStdString() + " could not be read (" +
              (error.error != QJsonParseError::NoError ? error.errorString().toStdString()
                                                       : std::string("not a list")) +
              "); kept as " + aside.toStdString());
        return std::nullopt;
    }
    std::vector<QJsonObject> profiles;
    for (const QJsonValue& value : document.array()) {
        if (value.isObject()) {
            profiles.push_back(value.toObject());
        }
    }
    if (profiles.empty()) {
        return std::nullopt;
    }
    return profiles;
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
    if (!profile.icon().empty() && !profile.icon().front().isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (profile.icon().front().save(&buffer, "PNG")) {
            object.insert(QStringLiteral("icon"), QString::fromLatin1(png.toBase64()));
        }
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
    profile.setUsername(text("username"));
    const std::optional<QString> url = text("cp_url");
    profile.setCpURL(url ? std::optional<QUrl>(QUrl(*url)) : std::nullopt);
    ProfileIcon icon;
    if (const std::optional<QString> encoded = text("icon")) {
        QImage image;
        if (image.loadFromData(QByteArray::fromBase64(encoded->toLatin1()), "PNG")) {
            icon.push_back(std::move(image));
        }
    }
    profile.setIcon(std::move(icon));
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

} // namespace quillet
