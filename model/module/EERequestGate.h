#pragma once

namespace quillet {

// Told when a module request begins and ends on the calling thread (a request with the
// login and repeat it may start counts as one). The helper uses it to let other
// filesystem requests, which the tree answers from memory, be served while one waits
// for the site, and to keep the site's requests one at a time.
class EERequestGate {
  public:
    virtual ~EERequestGate() = default;
    virtual void willSendRequest() = 0;
    virtual void didSendRequest() = 0;
};

// Brackets one request; a null gate does nothing.
class EERequestGateScope {
  public:
    explicit EERequestGateScope(EERequestGate* gate) : gate_(gate) {
        if (gate_ != nullptr) {
            gate_->willSendRequest();
        }
    }
    ~EERequestGateScope() {
        if (gate_ != nullptr) {
            gate_->didSendRequest();
        }
    }
    EERequestGateScope(const EERequestGateScope&) = delete;
    EERequestGateScope& operator=(const EERequestGateScope&) = delete;

  private:
    EERequestGate* gate_;
};

} // namespace quillet
