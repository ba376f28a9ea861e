/*
 * Wraps another keyring, queueing calls while held and counting each one until it is answered. The
 * three overrides pack request and callback into a closure for submit(), which counts it and
 * queues or runs it; release() drains the queue. An answer first runs the caller's callback, then
 * answered(), which lowers the count and at zero runs what whenAnswered() stored.
 */
#include "app/core/HeldKeyring.h"

#include <utility>

namespace quillet::manager {

void HeldKeyring::release() {
    held_ = false;
    while (!calls_.empty()) {
        // Taken off the queue before it runs, so a call that leads back into release() does not
        // meet itself in calls_.
        std::function<void()> call = std::move(calls_.front());
        calls_.pop_front();
        call();
    }
}

void HeldKeyring::whenAnswered(std::function<void()> then) {
    if (outstanding_ == 0) {
        then();
        return;
    }
    waiting_.push_back(std::move(then));
}

void HeldKeyring::submit(std::function<void()> call) {
    // Counted here, not when passed on, so whenAnswered also waits for held calls: two of them
    // give 2, and waiting_ runs when the second answer brings it to 0.
    ++outstanding_;
    if (held_) {
        calls_.push_back(std::move(call));
    } else {
        call();
    }
}

void HeldKeyring::answered(const std::weak_ptr<HeldKeyring*>& self) {
    const std::shared_ptr<HeldKeyring*> keyring = self.lock();
    if (!keyring) {
        return; // the answer outlived the site manager
    }
    HeldKeyring& held = **keyring;
    if (--held.outstanding_ > 0) {
        return;
    }
    // The list is emptied first: a callback that calls whenAnswered again adds to a fresh list,
    // not to the one being walked.
    for (std::function<void()>& then : std::exchange(held.waiting_, {})) {
        then();
    }
}

// Each callback runs before the call counts as answered, so a call it makes in turn
// keeps whenAnswered waiting.
void HeldKeyring::findPassword(const KeyringAttributes& attributes, LookupCallback done) {
    submit([this, attributes, done = std::move(done)]() mutable {
        keyring_.findPassword(attributes, [self = alive(), done](const KeyringLookup& lookup) {
            // Runs even when the keyring object has gone; only the counting is skipped then.
            done(lookup);
            answered(self);
        });
    });
}

void HeldKeyring::storePassword(const KeyringAttributes& attributes, const std::string& label,
                                const std::string& password, DoneCallback done) {
    submit([this, attributes, label, password, done = std::move(done)]() mutable {
        keyring_.storePassword(attributes, label, password,
                               [self = alive(), done](bool ok, const std::string& error) {
                                   done(ok, error);
                                   answered(self);
                               });
    });
}

void HeldKeyring::removePassword(const KeyringAttributes& attributes, DoneCallback done) {
    submit([this, attributes, done = std::move(done)]() mutable {
        keyring_.removePassword(attributes,
                                [self = alive(), done](bool ok, const std::string& error) {
                                    done(ok, error);
                                    answered(self);
                                });
    });
}

} // namespace quillet::manager
