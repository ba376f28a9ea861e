#pragma once

#include "model/base/ModuleResult.h"
#include "model/module/EEInterfaceProtocol.h"
#include "model/site/EECacheExpiry.h"

#include <atomic>
#include <functional>
#include <memory>

namespace quillet {

// What every object of one site's tree reaches its site through: the module client that
// carries its requests, the mode (caching or live), and the site's events (the client's),
// which hear of a failure that no caller waits for. The site makes it; a folder hands it
// to every object it takes in.
class SiteLink {
  public:
    explicit SiteLink(std::shared_ptr<EEInterfaceProtocol> client) : client_(std::move(client)) {}

    const std::shared_ptr<EEInterfaceProtocol>& client() const { return client_; }
    bool caching() const { return caching_.load(); }
    void setCaching(bool caching) { caching_.store(caching); }

    const SiteEvents& events() const { return client_ ? client_->events() : *SiteEvents::none(); }
    // Logs a failure of a request that no caller waits for (the reload of a list in live
    // mode, the removal of a template that a move replaced) and tells it to the site's
    // events.
    void reportBackgroundFailure(const Failure& failure) const;
    // In live mode, reloads a list whose expiry went stale, once per tick. A failed
    // reload keeps the list as it was (a passing network fault must not make it look
    // empty) and is reported as above; either way the next one waits for the next tick.
    void reloadIfStale(EECacheExpiry& expiry, const std::function<Done()>& reload) const;

  private:
    std::shared_ptr<EEInterfaceProtocol> client_;
    std::atomic<bool> caching_{true};
};

// The part of a tree's object that knows its site. An object that joined no site (made
// on its own, as a test may) sends nothing: its requests fail as not connected, and it
// caches.
class SiteMember {
  public:
    // A folder passes the link on to everything it holds.
    virtual void joinSite(std::shared_ptr<SiteLink> link) { link_ = std::move(link); }
    const std::shared_ptr<SiteLink>& siteLink() const { return link_; }

  protected:
    // The module client of the object's site; null when it joined none.
    EEInterfaceProtocol* siteClient() const { return link_ ? link_->client().get() : nullptr; }
    bool siteIsCaching() const { return !link_ || link_->caching(); }
    void reportBackgroundFailure(const Failure& failure) const;
    // The site's rule for a stale list (SiteLink::reloadIfStale); nothing without a site.
    void reloadIfStale(EECacheExpiry& expiry, const std::function<Done()>& reload) const {
        if (link_) {
            link_->reloadIfStale(expiry, reload);
        }
    }

    ~SiteMember() = default;

  private:
    std::shared_ptr<SiteLink> link_;
};

} // namespace quillet
