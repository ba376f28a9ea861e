#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace quillet::manager {

class EESiteProfile;

// The sites file, sites.json in the application-support folder: a JSON array with one
// object per profile, holding "name", "username", "cp_url" and "icon" (PNG bytes in
// Base64), "connect_at_login" true for a site that connects at login, "volume_name" (the
// name its volume was given at its first connect) and "site" (the short name of its site
// of a multi-site install); a key is left out when its field is empty (or false), and a
// list of before a key existed reads as that field empty. Written atomically. The same
// object is a profile's pasteboard form (MIME type
// application/x-com.fernwick.eesiteprofile).
class SitesFile {
  public:
    // Beside "icon" (the first representation, PNG in Base64, which every list has had):
    // all of the icon's representations, so the list draws the one of its size after a
    // restart too. Written when the icon has more than one.
    static constexpr const char* kIconsKey = "icons";
    static constexpr const char* kMimeType = "application/x-com.fernwick.eesiteprofile";
    static constexpr const char* kConnectAtLoginKey = "connect_at_login";
    static constexpr const char* kVolumeNameKey = "volume_name";
    static constexpr const char* kSiteKey = "site";

    // applicationSupportFolder()/sites.json
    SitesFile();
    explicit SitesFile(QString path) : path_(std::move(path)) {}
    const QString& path() const { return path_; }

    // What reading the file found.
    struct Contents {
        enum class State {
            Missing,   // no file: a first start
            Read,      // `profiles` holds the list (it may be empty)
            SetAside,  // it could not be used and now lies at `asidePath`
            LeftAlone, // it could not be used nor moved: no save may replace it
        };
        State state = State::Missing;
        std::vector<QJsonObject> profiles;
        QString asidePath;
        QString problem; // why it could not be used
    };
    // The profiles' objects in list order. A file that cannot be read, is not JSON, or
    // is not a list of profile objects with text fields is moved aside under a name no
    // earlier copy has ("sites.json.unreadable-<date>-<time>[-n]"), so that nothing is
    // ever written over it; when even that fails it is left where it is.
    Contents read() const;
    // Makes the folder when missing; false (logged) when the file could not be written.
    bool write(const std::vector<const EESiteProfile*>& profiles) const;
    // The name beside the file that a copy set aside at `when` takes, `attempt` > 1
    // adding "-attempt".
    QString asideName(const QDateTime& when, int attempt) const;

    static QJsonObject encode(const EESiteProfile& profile);
    // Sets the fields in the order of mutableKeys; a missing key sets the field to
    // none. The profile is marked not new.
    static void decodeInto(EESiteProfile& profile, const QJsonObject& object);

    static QByteArray pasteboardData(const EESiteProfile& profile);
    static std::optional<QJsonObject> objectFromPasteboardData(const QByteArray& data);

  private:
    QString path_;
};

// Keeps one site manager per sites file, whatever session bus each one has: an
// advisory lock on "sites.lock" beside the file, held while this object lives (and
// never inherited by the helpers it starts).
class SitesFileLock {
  public:
    explicit SitesFileLock(const QString& sitesPath);
    ~SitesFileLock();
    SitesFileLock(const SitesFileLock&) = delete;
    SitesFileLock& operator=(const SitesFileLock&) = delete;

    // True when this process holds the lock; otherwise `holder` is the process id the
    // holder wrote (0 when unknown) and `error` says why when it is not a holder.
    bool held() const { return fd_ >= 0; }
    long holder() const { return holder_; }
    const QString& error() const { return error_; }

  private:
    int fd_ = -1;
    long holder_ = 0;
    QString error_;
};

} // namespace quillet::manager
