#pragma once

#include "model/http/HTTPClient.h"
#include "model/module/EEInterfaceProtocol.h"
#include "model/module/EERequestGate.h"
#include "model/module/ModuleSession.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quillet {

// One module command over HTTP to a typed answer: builds the GET or the POST of the
// command with the session's fields, sends it, and judges the result (logs, the
// session's fields, the kind of a failure); a lapsed session is logged in again and the
// command repeated once. Posts no notice of a failed command: only that the site stopped
// or started answering again, and what a login found.
class ModuleExchange {
  public:
    ModuleExchange() = default;
    ModuleExchange(const ModuleExchange&) = delete;
    ModuleExchange& operator=(const ModuleExchange&) = delete;

    ModuleSession& session() { return session_; }
    const ModuleSession& session() const { return session_; }

    // Reads the login page, posts the form and asks the module whether the session is
    // an administrator's with a module of the expected version; every way it fails is
    // logged, told to the session's site events (EENotificationLoginError,
    // EENotificationLoginFailed, ...) and answered. When the module says the session
    // owes its two-factor code, the code is asked of the second-factor source and posted
    // in the control panel's two-factor form; a missing or wrong one fails the login
    // (FWKNotificationMFARequired).
    Done login();
    Done isLoggedIn();
    // A login's last step: the site of a multi-site install that the host details name
    // ("site", a short name) becomes the session's, when it is not already.
    Done workOnChosenSite();
    // Where a login that asks for a two-factor code takes it from (asked at most once a
    // login); none: such a login fails.
    using SecondFactorSource = std::function<std::optional<std::string>()>;
    void setSecondFactorSource(SecondFactorSource source) { secondFactor_ = std::move(source); }

    Outcome<EEAnswer> request(int type, const std::optional<EERequestData>& data = {},
                              bool isRetry = false);
    // The answer kept as its text, read in full only by the caller; judged as `request`
    // judges.
    Outcome<EEAnswerText> requestAnswerText(int type,
                                            const std::optional<EERequestData>& data = {});
    // Judges one HTTP result of a command as a repeat would be judged: a lapsed session
    // is a failure, and no login follows. What the answer-judging fuzz target feeds.
    Outcome<EEAnswer> judgeOnce(int type, HTTPResult result);

    // A changing command got no answer after it went out (a time-out, a dropped
    // connection): the site may or may not have carried it out. The next changing
    // command first takes a fresh XID (the old one may be spent), logging in again when
    // none comes.
    bool takeUncertainChange() { return std::exchange(uncertainChange_, false); }
    void setRequestGate(std::shared_ptr<EERequestGate> gate) { gate_ = std::move(gate); }
    // For benchmarks: a new connection per call instead of the kept-alive one.
    void setReuseConnections(bool reuse) { http_.setReuseConnections(reuse); }

    // Limits of the one request that brings a whole site ("list_all"); every other
    // request has HTTPRequest's defaults (60 seconds, 128 MiB) or the session's limits.
    static constexpr std::chrono::milliseconds kListAllTimeout{300'000};
    static constexpr std::size_t kListAllMaxBytes = std::size_t{512} << 20;

  private:
    // What a command's answer is read into: a whole JSON value, or a checked text.
    enum class AnswerForm { Whole, Text };
    struct Answered {
        std::optional<EEAnswer> whole;
        std::optional<EEAnswerText> text;
    };
    Outcome<Answered> exchange(int type, const std::optional<EERequestData>& data, bool isRetry,
                               AnswerForm form);
    // What one HTTP result of a command comes to: the answer, a failure, or (neither) a
    // lapsed session, which a login and one repeat may mend.
    struct Judged {
        std::optional<Answered> answered;
        std::optional<Failure> failure;
        static Judged with(Answered answered) { return {std::move(answered), std::nullopt}; }
        static Judged failed(Failure failure) { return {std::nullopt, std::move(failure)}; }
    };
    // Takes the body of `result` when the answer is read as text.
    Judged judgeAs(int type, bool isRetry, HTTPResult& result, AnswerForm form);
    // The body read as the module's answer, where it is one.
    struct ReadBody {
        explicit ReadBody(const HTTPResponse& response) : response(response) {}
        const HTTPResponse& response;
        Answered answered;
        bool read = false;
        std::string readerError;
        std::optional<std::string> decodedText;
        // The body as text (decoded once, when asked).
        const std::string& text();
    };
    ReadBody readBody(HTTPResponse& response, AnswerForm form, const std::string& command);
    // An answer of the module: its success, a refusal of its kind, or a conflict.
    Judged judgeModuleAnswer(int type, bool isRetry, ReadBody& body);
    // A page where the module's answer should be: the kind of failure it shows.
    Failure notTheModulesAnswer(int type, const HTTPResponse& response,
                                const std::string& text) const;
    // What a status answer says of the login (its version, file sync, the member's use of
    // the module); `secondFactorGiven` once the two-factor code went out.
    Done judgeLogin(const EEAnswer& status, bool secondFactorGiven);
    Done giveSecondFactor();
    HTTPRequest buildGETRequest(int type, const std::optional<EERequestData>& data) const;
    HTTPRequest buildPOSTRequest(int type, const std::optional<EERequestData>& data);
    void refreshXID();

    HTTPClient http_;
    ModuleSession session_{http_};
    std::shared_ptr<EERequestGate> gate_;
    SecondFactorSource secondFactor_;
    bool uncertainChange_ = false;
    bool needsFreshXID_ = false;
};

} // namespace quillet
