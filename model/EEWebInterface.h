#pragma once

#include "EEInterfaceProtocol.h"
#include "EERequestGate.h"
#include "HTTPClient.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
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
};
LoginForm readLoginForm(std::span<const std::uint8_t> body, const std::string& url);

// The one object through which the system talks to a site: the control-panel login
// (cookies, session id S, XID token) and the commands of the site's `quillet`
// module. Calls are synchronous; one thread at a time uses an object, except that
// the cookie jar is guarded by its own lock.
class EEWebInterface : public EEInterfaceProtocol {
  public:
    EEWebInterface();
    ~EEWebInterface() override;

    // Makes the object, posts FWKNotificationAttemptingLogin and logs in; on success
    // posts FWKNotificationLoginSuccessful. Null (after "Initial Login Failed") when
    // the login fails.
    static std::shared_ptr<EEWebInterface> initWithHostDetails(const HostDetails& hostDetails);

    // --- session fields ---
    const HostDetails& hostDetails() const { return hostDetails_; }
    void setHostDetails(const HostDetails& hostDetails);
    unsigned EE_VERSION() const override { return eeVersion_; }
    const std::optional<std::string>& xidString() const { return xidString_; }
    const std::optional<std::string>& eeSessionID() const { return eeSessionID_; }
    const std::string& cpURL() const { return cpURL_; }
    void setCpURL(std::string url) { cpURL_ = std::move(url); }
    const std::string& loginURL() const { return loginURL_; }

    // --- login ---
    bool prepareLogin();
    bool prepareLogin(unsigned followUps);
    bool login() override;
    bool isLoggedIn();
    void addCookie(const HTTPCookie& cookie);
    void addCookies(const std::vector<HTTPCookie>& cookies);
    // Absent until the first login preparation.
    std::optional<std::vector<HTTPCookie>> cookies() const;
    void requestRedirected(HTTPRequest& request, const std::vector<HTTPCookie>& cookies);

    // --- module requests ---
    Outcome<EEAnswer> request(int type, const std::optional<EERequestData>& data = {}) override;
    Outcome<EEAnswer> request(int type, const std::optional<EERequestData>& data, bool isRetry);
    // The answer kept as its text, read in full only by the caller; judged (logs,
    // session fields, one repeat after a login) as `request` judges.
    Outcome<EEAnswerText> requestAnswerText(int type,
                                            const std::optional<EERequestData>& data = {}) override;
    std::string moduleURLStringforCommand(const std::string& command) const;
    // The URL of every POST command, made on first use and kept until the session id
    // changes.
    const std::string& moduleURL();

    // A changing command got no answer after it went out (a time-out, a dropped
    // connection): the site may or may not have carried it out. The next changing
    // command first takes a fresh XID (the old one may be spent), logging in again
    // when none comes.
    bool takeUncertainChange() override { return std::exchange(uncertainChange_, false); }
    void setRequestGate(std::shared_ptr<EERequestGate> gate) override { gate_ = std::move(gate); }

    // Limits of the one request that brings a whole site ("list_all"); every other
    // request has HTTPRequest's defaults (60 seconds, 128 MiB).
    static constexpr std::chrono::milliseconds kListAllTimeout{300'000};
    static constexpr std::size_t kListAllMaxBytes = std::size_t{512} << 20;

    // Judges one HTTP result for a command (logs, session fields, the kind of a
    // failure) and yields the answer. Without isRetry a lapsed session leads to a login
    // and one repeat.
    Outcome<EEAnswer> judge(int type, const std::optional<EERequestData>& data, bool isRetry,
                                  const HTTPResult& result);

    // Shorter limits for every exchange than the defaults (20 seconds without data, 60 in
    // all; five minutes for "list_all"), for tests of what a time-out leaves behind.
    void setExchangeLimits(long inactivitySeconds, std::chrono::milliseconds total) {
        inactivityLimit_ = inactivitySeconds;
        totalLimit_ = total;
    }

    // For benchmarks: a new connection per call instead of the kept-alive one.
    void setReuseConnections(bool reuse) { http_.setReuseConnections(reuse); }

    // --- model operations ---
    Done logout() override;
    Outcome<std::shared_ptr<EEGroup>> createGroupWithName(const std::string& name) override;
    Done removeGroup(const EEGroup& group) override;
    Done setNameForGroup(const std::string& name, const EEGroup& group) override;
    Outcome<std::shared_ptr<EETemplate>>
    createTemplateWithNameOfTypeInGroup(const std::string& name, const std::string& type,
                                        const EEGroup& group) override;
    Done removeTemplate(const EETemplate& tmpl) override;
    Done setNameAndTypeForTemplate(const std::string& name, const std::string& type,
                                   const EETemplate& tmpl) override;
    Done moveTemplateToGroup(const EETemplate& tmpl, const EEGroup& group) override;
    Outcome<Bytes> dataForTemplate(const EETemplate& tmpl) override;
    Outcome<nlohmann::json> setDataForTemplate(const std::optional<Bytes>& bytes,
                                               const EETemplate& tmpl) override;
    Done setCachingToForTemplate(long long value, const EETemplate& tmpl) override;
    Done setSiteDefaultTo(std::optional<long long> groupID) override;
    Done setPHPToForTemplate(const std::string& value, const EETemplate& tmpl) override;
    Done setFileTypeToForTemplate(const std::string& type, const EETemplate& tmpl) override;
    Done setHitsToForTemplate(long long value, const EETemplate& tmpl) override;
    Outcome<std::shared_ptr<EESnippet>> createSnippetNamed(const std::string& name) override;
    Done setNameForSnippet(const std::string& name, const EESnippet& snippet) override;
    Done removeSnippet(const EESnippet& snippet) override;
    Outcome<Bytes> dataForSnippet(const EESnippet& snippet) override;
    Outcome<nlohmann::json> setDataForSnippet(const std::optional<Bytes>& bytes,
                                              const EESnippet& snippet) override;
    Outcome<std::shared_ptr<EEGlobalVariable>>
    createGlobalVariableNamed(const std::string& name) override;
    Done setNameForGlobalVariable(const std::string& name,
                                  const EEGlobalVariable& variable) override;
    Done removeGlobalVariable(const EEGlobalVariable& variable) override;
    Outcome<Bytes> dataForGlobalVariable(const EEGlobalVariable& variable) override;
    Outcome<nlohmann::json> setDataForGlobalVariable(const std::optional<Bytes>& bytes,
                                                     const EEGlobalVariable& variable) override;

    static constexpr unsigned kMaxLoginFollowUps = 6;

  private:
    // What a command's answer is read into: a whole JSON value, or a checked text.
    enum class AnswerForm { Whole, Text };
    struct Answered {
        std::optional<EEAnswer> whole;
        std::optional<EEAnswerText> text;
    };
    Outcome<Answered> exchange(int type, const std::optional<EERequestData>& data, bool isRetry,
                               AnswerForm form);
    // Takes the body of `result` when the answer is read as text.
    Outcome<Answered> judgeAs(int type, const std::optional<EERequestData>& data, bool isRetry,
                     HTTPResult& result, AnswerForm form);

    HTTPRequest buildGETRequest(int type, const std::optional<EERequestData>& data) const;
    HTTPRequest buildPOSTRequest(int type, const std::optional<EERequestData>& data);
    HTTPRequest formRequest(const std::string& url, const std::string& body) const;
    void applyLimits(HTTPRequest& request) const;
    void applySessionIDRule(const std::optional<std::string>& query);
    void refreshXID();
    // Posts FWKNotificationConnectionLost once until a request gets through again, which
    // posts FWKNotificationConnectionRestored.
    void noteConnectionLost(const std::string& reason);
    std::vector<HTTPCookie> jarSnapshot() const;
    Done succeeded(int type, const EERequestData& data);
    // The base64 "data" of the answer's `recordKey` record.
    Outcome<Bytes> readData(int type, const EERequestData& data, const char* recordKey);

    HTTPClient http_;
    HostDetails hostDetails_;
    mutable std::mutex cookieLock_;
    std::optional<std::vector<HTTPCookie>> cookies_;
    std::optional<std::string> eeSessionID_ = std::string("0");
    unsigned eeVersion_ = 2;
    std::string cpURL_;
    std::optional<std::string> xidString_;
    std::optional<std::string> moduleURL_;
    std::string loginURL_;
    std::shared_ptr<EERequestGate> gate_;
    std::optional<long> inactivityLimit_;
    std::optional<std::chrono::milliseconds> totalLimit_;
    bool uncertainChange_ = false;
    bool needsFreshXID_ = false;
    bool connectionLost_ = false;
    bool hadConnection_ = false; // some answer came: a failure now is a lost connection
};

} // namespace quillet
