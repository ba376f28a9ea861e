/*
 * Keeps at most one keyring entry in step with a profile. Each change enters through changed():
 * with an entry held it goes to updateHeldEntry(), otherwise a lookup starts whose reply either
 * adopts the stored entry or creates one from the profile's current password. Keyring replies come
 * through callbacks, so the three flags record what happened while one was awaited, and the
 * profile is read afresh through owner_ when a reply arrives. Keyring errors go to
 * owner_.unavailable().
 */
#include "app/core/ProfileKeyring.h"

#include <QPointer>
#include <utility>

namespace quillet::manager {

ProfileKeyring::ProfileKeyring(Keyring* keyring, Owner owner, QObject* parent)
    : QObject(parent), keyring_(keyring), owner_(std::move(owner)) {}

std::optional<KeyringAttributes> ProfileKeyring::heldEntry() const {
    return entry_ ? std::optional<KeyringAttributes>(entry_->attributes) : std::nullopt;
}

void ProfileKeyring::relabel(const QString& label) {
    if (entry_) {
        updateHeldEntry(entry_->attributes, label);
    }
}

// Rewrites the held entry under the given attributes and label, with the profile's password of
// this moment; a profile without one stores an empty string. Does nothing until an entry is held.
void ProfileKeyring::updateHeldEntry(const KeyringAttributes& attributes, const QString& label) {
    if (keyring_ == nullptr || !entry_) {
        return;
    }
    // Copied before the overwrite, because callers may pass entry_->attributes itself; the reply
    // compares old and new to tell a move from a plain rewrite.
    const KeyringAttributes old = entry_->attributes;
    entry_->attributes = attributes;
    entry_->label = label;
    QPointer<ProfileKeyring> guard(this);
    keyring_->storePassword(
        attributes, label.toStdString(), owner_.password().value_or(QString()).toStdString(),
        [guard, old, attributes, keyring = keyring_](bool ok, const std::string& error) {
            if (!ok) {
                if (guard) {
                    guard->owner_.unavailable(error);
                }
                return;
            }
            // The entry moved: the one under the old attributes goes.
            if (!(old == attributes)) {
                // Only after the new entry is stored, so a failed write leaves the old one in the
                // keyring. The keyring pointer is captured by itself so that this also happens
                // when this object is gone.
                keyring->removePassword(old, [](bool, const std::string&) {});
            }
        });
}

void ProfileKeyring::changed(Change change) {
    if (keyring_ == nullptr) {
        return;
    }
    const std::optional<KeyringAttributes> attributes = owner_.attributes();
    if (entry_) {
        // A new password is written under the attributes already held, whatever the profile's are
        // now.
        if (change == Change::Password) {
            updateHeldEntry(entry_->attributes, entry_->label);
        } else if (attributes && !(*attributes == entry_->attributes)) {
            updateHeldEntry(*attributes, entry_->label);
        } else if (!attributes && change == Change::Account &&
                   !entry_->attributes.account.empty()) {
            // The user name was cleared: the entry keeps the password under no account,
            // and moves to the next user name typed.
            KeyringAttributes nameless = entry_->attributes;
            nameless.account.clear();
            // The held account is now empty, so a second clearing no longer meets the condition
            // above and writes nothing.
            updateHeldEntry(nameless, entry_->label);
        }
        return;
    }
    if (!attributes) {
        return; // no host or user name yet: the next change tries again
    }
    // One lookup runs at a time; later changes only leave flags for its reply.
    if (lookupRunning_) {
        lookupAgain_ = true;
        if (change == Change::Password) {
            pendingPasswordWrite_ = true;
        }
        return;
    }
    if (change == Change::Password) {
        pendingPasswordWrite_ = true;
    }
    lookupRunning_ = true;
    QPointer<ProfileKeyring> guard(this);
    // Kept so that the reply can tell whether it still answers for the profile's current
    // attributes.
    const KeyringAttributes asked = *attributes;
    keyring_->findPassword(asked, [guard, asked](const KeyringLookup& lookup) {
        if (!guard) {
            return;
        }
        ProfileKeyring& self = *guard;
        self.lookupRunning_ = false;
        const bool again = std::exchange(self.lookupAgain_, false);
        const std::optional<KeyringAttributes> now = self.owner_.attributes();
        if (lookup.status == KeyringLookup::Status::Unavailable) {
            self.pendingPasswordWrite_ = false;
            self.owner_.unavailable(lookup.error);
            return;
        }
        // pendingPasswordWrite_ is left set here, so a password typed during the outdated lookup
        // still wins in the next one.
        if (!now || !(*now == asked)) {
            // The URL or user name changed while we asked: ask again for the new ones.
            if (again || now) {
                self.changed(Change::Attributes);
            }
            return;
        }
        if (lookup.status == KeyringLookup::Status::Found) {
            self.entry_ = Entry{asked, self.owner_.label()};
            if (std::exchange(self.pendingPasswordWrite_, false)) {
                // The password the user just typed wins over the stored one.
                self.updateHeldEntry(asked, self.owner_.label());
            } else {
                self.owner_.passwordFound(QString::fromUtf8(
                    lookup.password.data(), static_cast<qsizetype>(lookup.password.size())));
            }
            return;
        }
        // No entry exists, so the password is read directly and the flag has no more use.
        self.pendingPasswordWrite_ = false;
        const std::optional<QString> password = self.owner_.password();
        if (!password) {
            return; // nothing to keep yet
        }
        // Held before the store is confirmed, so that changes meanwhile update this entry rather
        // than look it up again. A failed store drops it, and the next change starts with a new
        // lookup.
        self.entry_ = Entry{asked, self.owner_.label()};
        self.lookupRunning_ = true;
        self.keyring_->storePassword(asked, self.owner_.label().toStdString(),
                                     password->toStdString(),
                                     [guard](bool ok, const std::string& error) {
                                         if (!guard) {
                                             return;
                                         }
                                         guard->lookupRunning_ = false;
                                         if (!ok) {
                                             guard->entry_.reset();
                                             guard->owner_.unavailable(error);
                                             return;
                                         }
                                         // Changes made while the entry was being added.
                                         if (std::exchange(guard->lookupAgain_, false) ||
                                             std::exchange(guard->pendingPasswordWrite_, false)) {
                                             guard->changed(Change::Password);
                                         }
                                     });
    });
}

} // namespace quillet::manager
