#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace quillet {

class EESiteProfile;

// The sites file, sites.json in the application-support folder: a JSON array with one
// object per profile, holding "name", "username", "cp_url" and "icon" (PNG bytes in
// Base64); a key is left out when its field is empty. Written atomically. The same
// object is a profile's pasteboard form (MIME type
// application/x-com.fernwick.eesiteprofile).
class SitesFile {
  public:
    static constexpr const char* kMimeType = "application/x-com.fernwick.eesiteprofile";

    // applicationSupportFolder()/sites.json
    SitesFile();
    explicit SitesFile(QString path) : path_(std::move(path)) {}
    const QString& path() const { return path_; }

    // The profiles' objects in list order. Nullopt when there is no file, or one
    // that does not decode (it is then moved aside as "sites.json.unreadable" so that
    // the next save cannot write over it), or an empty list.
    std::optional<std::vector<QJsonObject>> read() const;
    // Makes the folder when missing; false (logged) when the file could not be written.
    bool write(const std::vector<const EESiteProfile*>& profiles) const;

    static QJsonObject encode(const EESiteProfile& profile);
    // Sets the fields in the order of mutableKeys; a missing key sets the field to
    // none. The profile is marked not new.
    static void decodeInto(EESiteProfile& profile, const QJsonObject& object);

    static QByteArray pasteboardData(const EESiteProfile& profile);
    static std::optional<QJsonObject> objectFromPasteboardData(const QByteArray& data);

  private:
    QString path_;
};

} // namespace quillet
