#pragma once

#include "platform/Keyring.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace quillet::manager {

// A keyring whose calls wait until it is released. Started at login, the site manager
// reads its passwords only once the keyring has been unlocked: a lookup in a locked
// keyring would put up the keyring's prompt while the login is still unlocking it.
// Calls keep their order; released, it passes every call straight on.
class HeldKeyring : public Keyring {
  public:
    explicit HeldKeyring(Keyring& keyring) : keyring_(keyring) {}

    bool held() const { return held_; }
    // Passes the held calls on, in order, and every later call at once.
    void release();
    // Runs `then` once every call made so far has been answered (at once when none is
    // outstanding); calls made by their callbacks count too.
    void whenAnswered(std::function<void()> then);

    void findPassword(const KeyringAttributes& attributes, LookupCallback done) override;
    void storePassword(const KeyringAttributes& attributes, const std::string& label,
                       const std::string& password, DoneCallback done) override;
    void removePassword(const KeyringAttributes& attributes, DoneCallback done) override;

  private:
    void submit(std::function<void()> call);
    std::weak_ptr<HeldKeyring*> alive() const { return alive_; }
    static void answered(const std::weak_ptr<HeldKeyring*>& self);

    Keyring& keyring_;
    bool held_ = true;
    std::deque<std::function<void()>> calls_;
    int outstanding_ = 0;
    std::vector<std::function<void()>> waiting_;
    // Answers that come after this object has gone find it expired.
    std::shared_ptr<HeldKeyring*> alive_ = std::make_shared<HeldKeyring*>(this);
};

} // namespace quillet::manager
