#pragma once

#include "model/base/SiteEvents.h"
#include "model/http/HTTPClient.h"
#include "model/http/HTTPCookie.h"
#include "model/module/EEInterfaceProtocol.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillet {

// What a control-panel page offers a login: its hidden XID token and the target of
// its last form whose method is "post" (lower case, as the control panel writes it).
struct LoginForm {
    bool parsed = false;    // the HTML reader made a document
    std::string parseError; // its description when not
    bool sawXID = false;    // an input named "XID" was found
    std::optional<std::string> xid;
    // ExpressionEngine 6 and 7 name the token "csrf_token" and have no "XID" input;
    // their token check takes it under either name.
    bool sawCSRFToken = false;
    std::optional<std::string> csrfToken;
    std::optional<std::string> target; // "&amp;" already turned into "&"
    // The other hidden inputs, in page order (the two-factor form's "return_path").
    std::vector<std::pair<std::string, std::string>> hidden;
    // An input named "mfa_code": the control panel's two-factor form.
    bool asksSecondFactor = false;
};
LoginForm readLoginForm(std::span<const std::uint8_t> body, const std::string& url);

// Whether the site answers: FWKNotificationConnectionLost is told once when a request
// fails to reach it, and FWKNotificationConnectionRestored when one gets through again.
// Nothing is told before the first answer (a first login that fails says so itself).
class ConnectionWatch {
  public:
    void lost(const std::string& reason, const SiteEvents& events);
    void answered(const SiteEvents& events);
    // The login page came: the site answers, without a notice (the login tells).
    void reached() {
        lost_ = false;
        hadConnection_ = true;
    }

  private:
    bool lost_ = false;
    bool hadConnection_ = false;
};

// A control-panel session as a browser keeps it: the host details, the cookie jar, the
// session id S, the XID token, the login form's address and the module's address, and
// the two steps of a login that are plain HTTP (reading the login page, posting the
// form). Whether the login took is the module's to say (ModuleExchange::login).
// One thread at a time uses it, except that the cookie jar has its own lock.
class ModuleSession {
  public:
    explicit ModuleSession(HTTPClient& http) : http_(http) {}
    ~ModuleSession();
    ModuleSession(const ModuleSession&) = delete;
    ModuleSession& operator=(const ModuleSession&) = delete;

    // "adminURL", "username" and "password" (the last two percent-encoded). The
    // password is wiped from memory when it is replaced and when the session ends.
    const HostDetails& hostDetails() const { return hostDetails_; }
    void setHostDetails(const HostDetails& hostDetails);
    const std::string& cpURL() const { return cpURL_; }
    void setCpURL(std::string url) { cpURL_ = std::move(url); }
    const std::string& loginURL() const { return loginURL_; }
    unsigned eeVersion() const { return eeVersion_; }
    // Whether the control panel addresses modules with "D=cp" ("?D=cp&C=addons_modules&
    // M=show_module_cp&module=quillet&method=…", ExpressionEngine 2 to 5): the generation
    // is 2. Every other generation (1, and the 6 or 7 an add-on reports) takes the form
    // "?C=modules&M=quillet&P=…", which the add-on answers on ExpressionEngine 6 and 7.
    bool dcpAddresses() const { return eeVersion_ == 2; }
    const std::optional<std::string>& xidString() const { return xidString_; }
    const std::optional<std::string>& eeSessionID() const { return eeSessionID_; }

    // Reads the login page with a new cookie jar (following its "Refresh" and redirect
    // pages up to kMaxLoginFollowUps times): its token, its form's target, the version.
    bool prepareLogin();
    bool prepareLogin(unsigned followUps);
    // Posts the login form; false when no answer came. The session id comes from the
    // redirects and the final page.
    bool postLoginForm();
    // After the password: reads the control panel's two-factor page and posts its form
    // with the code, as a browser does (ExpressionEngine 7's login/mfa); false when the
    // page has no such form or no answer came. Whether the code was right is the
    // module's to say.
    bool postSecondFactorForm(const std::string& code);
    // Ends the session of a login that goes no further (a missing or wrong code) with the
    // control panel's own logout page, which serves a session that owes its code.
    void abandonLogin();

    void addCookie(const HTTPCookie& cookie);
    void addCookies(const std::vector<HTTPCookie>& cookies);
    // Absent until the first login preparation.
    std::optional<std::vector<HTTPCookie>> cookies() const;
    std::vector<HTTPCookie> jarSnapshot() const;
    void requestRedirected(HTTPRequest& request, const std::vector<HTTPCookie>& cookies);

    std::string moduleURLStringforCommand(const std::string& command) const;
    // The URL of every POST command, made on first use and kept until the session id
    // changes.
    const std::string& moduleURL();
    // A form POST as the module and the login expect it: the headers in this order, the
    // body as UTF-8 bytes, the method kept across 301 and 302, the jar's cookies.
    HTTPRequest formRequest(const std::string& url, const std::string& body) const;
    // What a module answer says of the session: the version ("ee_version", 2 when
    // absent) and a new XID.
    void takeAnswerFields(const EEAnswer& answer);

    // Shorter limits for every request than HTTPRequest's defaults (tests of what a
    // time-out leaves behind).
    void setLimits(long inactivitySeconds, std::chrono::milliseconds total) {
        inactivityLimit_ = inactivitySeconds;
        totalLimit_ = total;
    }
    void applyLimits(HTTPRequest& request) const;
    const std::optional<std::chrono::milliseconds>& totalLimit() const { return totalLimit_; }

    ConnectionWatch& connection() { return connection_; }
    // Where the session's site tells what happened to it (none: logged and dropped).
    void setEvents(std::shared_ptr<const SiteEvents> events) { events_ = std::move(events); }
    const SiteEvents& events() const { return *events_; }
    const std::shared_ptr<const SiteEvents>& sharedEvents() const { return events_; }

    // What the module can do beyond its commands, as its status answer lists it
    // (kCapabilitiesKey); none until the login has asked.
    bool moduleCan(const std::string& capability) const;
    const std::optional<std::vector<std::string>>& templateTypes() const { return templateTypes_; }
    // The short name of the site the session works on, as the status answer (or a switch
    // of site) gave it; "" until then.
    const std::string& siteName() const { return siteName_; }
    void setSiteName(std::string name) { siteName_ = std::move(name); }
    void takeCapabilities(const EEAnswer& statusAnswer);

    static constexpr unsigned kMaxLoginFollowUps = 6;

  private:
    // The redirects of a login step keep the cookies they set and go on to their target
    // as a browser's do (requestRedirected).
    void followRedirectsAsABrowser(HTTPRequest& request);
    void applySessionIDRule(const std::optional<std::string>& query);
    // A page of the control panel by its route ("login/mfa"), with S when the session
    // keeps one in the URL.
    std::string controlPanelPage(const std::string& route) const;

    HTTPClient& http_;
    HostDetails hostDetails_;
    mutable std::mutex cookieLock_;
    std::optional<std::vector<HTTPCookie>> cookies_;
    std::optional<std::string> eeSessionID_ = std::string("0");
    unsigned eeVersion_ = 2;
    std::string cpURL_;
    std::optional<std::string> xidString_;
    std::optional<std::string> moduleURL_;
    std::string loginURL_;
    std::optional<long> inactivityLimit_;
    std::optional<std::chrono::milliseconds> totalLimit_;
    ConnectionWatch connection_;
    std::shared_ptr<const SiteEvents> events_ = SiteEvents::none();
    std::vector<std::string> capabilities_;
    std::optional<std::vector<std::string>> templateTypes_;
    std::string siteName_;
};

} // namespace quillet
