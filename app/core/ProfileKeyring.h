#pragma once

#include "platform/Keyring.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace quillet::manager {

// Keeps one site profile's password in the keyring, in step with the profile: the entry
// is looked up (its password then fills in the profile's) or made on first need, moved
// when the URL or user name changes (a cleared user name leaves it under no account),
// and written again when the password or the label does. A password typed while the
// lookup runs wins over the stored one.
class ProfileKeyring : public QObject {
    Q_OBJECT
  public:
    // What changed in the profile.
    enum class Change { Attributes, Account, Password };
    // What the keyring needs of the profile, and what it tells it.
    struct Owner {
        std::function<std::optional<KeyringAttributes>()> attributes; // none: not yet
        std::function<std::optional<QString>()> password;
        std::function<QString()> label;
        std::function<void(const QString& password)> passwordFound;
        std::function<void(const std::string& reason)> unavailable;
    };
    // No keyring: nothing is ever kept.
    ProfileKeyring(Keyring* keyring, Owner owner, QObject* parent = nullptr);

    void changed(Change change);
    // The entry held, if any, takes a new label (the site's own label came).
    void relabel(const QString& label);
    // The attributes of the entry held, if any.
    std::optional<KeyringAttributes> heldEntry() const;

  private:
    void updateHeldEntry(const KeyringAttributes& attributes, const QString& label);

    struct Entry {
        KeyringAttributes attributes;
        QString label;
    };
    Keyring* keyring_;
    Owner owner_;
    std::optional<Entry> entry_;
    bool lookupRunning_ = false;
    bool lookupAgain_ = false;
    bool pendingPasswordWrite_ = false;
};

} // namespace quillet::manager
