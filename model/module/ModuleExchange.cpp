#include "model/module/ModuleExchange.h"

#include "model/base/EELog.h"
#include "model/base/EESettings.h"
#include "model/base/HelperNotifications.h"
#include "model/base/SharedUtilities.h"
#include "model/module/EEAnswerReading.h"
#include "model/module/EEWebInterfaceText.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace quillet {

using webinterface::kLoginPagePattern;
using webinterface::kModulesPageTitle;
using webinterface::replaceAll;

namespace {

// Characters are counted as code points, so a cut never splits one.
std::string firstCharacters(const std::string& text, std::size_t count, std::size_t* total) {
    std::size_t characters = 0;
    std::size_t cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (characters == count) {
                cut = i;
            }
            ++characters;
        }
    }
    *total = characters;
    return characters > count ? text.substr(0, cut) : text;
}

enum class ResponseLogForm { Short, Long };

void logResponseText(long status, const std::string& text, ResponseLogForm form,
                     const std::string& requestIdentity) {
    std::size_t length = 0;
    // Site text: control characters are escaped, so it cannot forge a line of its own.
    const std::string head = escapedControlCharacters(firstCharacters(text, 200, &length));
    if (length > 200) {
        EELog(std::to_string(status) + " Response was: " + head);
    } else if (form == ResponseLogForm::Short) {
        EELog("Long Response was " + std::to_string(status) + ": " + head);
    } else {
        EELog("Long Response was " + std::to_string(status) + ": " + head +
              " - request: " + requestIdentity);
    }
}

} // namespace

HTTPRequest ModuleExchange::buildGETRequest(int type,
                                            const std::optional<EERequestData>& data) const {
    HTTPRequest request;
    request.method = "GET";
    request.url = session_.moduleURLStringforCommand(commandNameForRequestType(type));
    if (data && !data->empty()) {
        request.url += "&" + queryString(*data);
    }
    request.headers = {{"User-Agent", "Quillet"}};
    request.cookies = session_.jarSnapshot();
    session_.applyLimits(request);
    return request;
}

HTTPRequest ModuleExchange::buildPOSTRequest(int type, const std::optional<EERequestData>& data) {
    EERequestData envelope = data && data->is_object() ? *data : EERequestData::object();
    envelope["command"] = commandNameForRequestType(type);
    // The module reads the envelope exactly as written into the body; "/" goes out
    // escaped, which every JSON reader accepts and which the module has always seen.
    // A "/" can only stand inside a JSON string, so replacing it is safe.
    std::string json = replaceAll(
        envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "/", "\\/");
    return session_.formRequest(session_.moduleURL(),
                                "XID=" + session_.xidString().value_or("") + "&data=" + json);
}

Outcome<EEAnswer> ModuleExchange::request(int type, const std::optional<EERequestData>& data,
                                          bool isRetry) {
    Outcome<Answered> answered = exchange(type, data, isRetry, AnswerForm::Whole);
    if (!answered) {
        return answered.failure();
    }
    return std::move(*answered->whole);
}

Outcome<EEAnswer> ModuleExchange::judgeOnce(int type, HTTPResult result) {
    Judged judged = judgeAs(type, true, result, AnswerForm::Whole);
    if (judged.failure) {
        return std::move(*judged.failure);
    }
    if (!judged.answered || !judged.answered->whole) {
        return Failure{FailureKind::SessionLapsed, "the session lapsed"};
    }
    return std::move(*judged.answered->whole);
}

Outcome<EEAnswerText> ModuleExchange::requestAnswerText(int type,
                                                        const std::optional<EERequestData>& data) {
    Outcome<Answered> answered = exchange(type, data, false, AnswerForm::Text);
    if (!answered) {
        return answered.failure();
    }
    return std::move(*answered->text);
}

Outcome<ModuleExchange::Answered> ModuleExchange::exchange(int type,
                                                           const std::optional<EERequestData>& data,
                                                           bool isRetry, AnswerForm form) {
    const EERequestGateScope gate(gate_.get());
    const bool reading = isReadRequestType(type);
    // The command, and once more after a fresh login when the answer showed the session
    // had lapsed; never a third time.
    for (;; isRetry = true) {
        if (!reading && needsFreshXID_) {
            refreshXID();
        }
        HTTPRequest request = reading ? buildGETRequest(type, data) : buildPOSTRequest(type, data);
        if (type == EEListAllRequest) {
            // A whole site in one answer: minutes on a slow line, hundreds of megabytes.
            request.totalTimeout = session_.totalLimit().value_or(kListAllTimeout);
            request.maxBodyBytes = kListAllMaxBytes;
        }
        HTTPResult result = http_.send(std::move(request));
        if (result.response) {
            // The jar keeps what the control panel sets as a browser's does: its site
            // switcher names the site of a multi-site install in a cookie
            // (switch_site), which every later request must carry.
            session_.addCookies(result.response->cookies);
        }
        if (!reading && result.failure == HTTPFailure::Transport && result.requestSent) {
            // An answer that never came may still have been acted on: its XID is spent,
            // and what it changed is unknown until read again.
            uncertainChange_ = true;
            needsFreshXID_ = true;
        }
        Judged judged = judgeAs(type, isRetry, result, form);
        if (judged.failure) {
            return std::move(*judged.failure);
        }
        if (judged.answered) {
            return std::move(*judged.answered);
        }
        (void)login(); // the session lapsed: its result shows in the repeat
    }
}

void ModuleExchange::refreshXID() {
    needsFreshXID_ = false;
    const std::optional<std::string> before = session_.xidString();
    const Outcome<EEAnswer> answer = request(EECreateXIDRequest);
    if (!answer || session_.xidString() == before) {
        EELog("No fresh XID after an unanswered request; logging in again");
        (void)login();
    }
}

namespace {
// The kind of a failure that left no answer to read.
Failure transportFailure(const HTTPResult& result) {
    switch (result.failure) {
    case HTTPFailure::Cancelled:
        return {FailureKind::Cancelled, result.errorDescription};
    case HTTPFailure::TooLarge:
        return {FailureKind::BadAnswer, result.errorDescription};
    case HTTPFailure::Transport:
        // Gone out and never answered: the site may have acted on it.
        return {result.requestSent ? FailureKind::TimedOut : FailureKind::Unreachable,
                result.errorDescription};
    default:
        return {FailureKind::Unreachable, result.errorDescription};
    }
}

// The kind of a refusal, as the module names it (kProblemKey); Refused when it names
// none it is known to.
FailureKind refusalKind(const EEAnswer& answer) {
    static constexpr std::pair<const char*, FailureKind> kProblems[] = {
        {kProblemNotAllowed, FailureKind::NotAllowed},   {kProblemInvalid, FailureKind::Invalid},
        {kProblemNotFound, FailureKind::NotFound},       {kProblemTooLarge, FailureKind::TooLarge},
        {kProblemMFARequired, FailureKind::MFARequired}, {kProblemBanned, FailureKind::Banned},
        {kProblemNoDesign, FailureKind::NotAModuleUser},
    };
    const std::optional<std::string> problem = textValue(answer, kProblemKey);
    for (const auto& [name, kind] : kProblems) {
        if (problem == name) {
            return kind;
        }
    }
    return FailureKind::Refused;
}

// PHP's message in an error page: the line from `at`, without its tags, and without the
// server path PHP names after " in " (which is nobody's business on the desktop).
std::string phpMessageAt(const std::string& text, std::size_t at) {
    std::string line;
    bool inTag = false;
    for (std::size_t i = at; i < text.size() && text[i] != '\n'; ++i) {
        if (text[i] == '<') {
            inTag = true;
        } else if (text[i] == '>') {
            inTag = false;
        } else if (!inTag) {
            line.push_back(text[i]);
        }
    }
    if (const std::size_t where = line.find(" in /"); where != std::string::npos) {
        line.resize(where);
    }
    return loggableText(trimmedText(line));
}

// PHP's error text where the module's answer should be (a site out of memory, a fatal
// error in an add-on), often with status 200: the site's problem, in its words.
std::optional<Failure> phpFatalError(const std::string& text, const std::string& command) {
    if (const std::size_t memory = text.find("Allowed memory size of");
        memory != std::string::npos) {
        return Failure{FailureKind::ServerError, "The site ran out of memory answering " + command +
                                                     "; raise PHP's memory_limit (" +
                                                     phpMessageAt(text, memory) + ")"};
    }
    if (const std::size_t fatal = text.find("Fatal error"); fatal != std::string::npos) {
        return Failure{FailureKind::ServerError,
                       "The site failed answering " + command + ": " + phpMessageAt(text, fatal)};
    }
    return std::nullopt;
}

// The kind of a failure whose answer came and was not the module's.
Failure answerFailure(const HTTPResponse& response, bool showsModulesPage) {
    const std::string status = "HTTP status " + std::to_string(response.status);
    if (showsModulesPage) {
        return {FailureKind::ModuleMissing, "the control panel showed its modules page"};
    }
    if (response.status == 403) {
        return {FailureKind::Forbidden, status};
    }
    if (response.status >= 500 && response.status <= 599) {
        return {FailureKind::ServerError, status};
    }
    return {FailureKind::BadAnswer, response.status == 200 ? "not the module's answer" : status};
}
} // namespace

ModuleExchange::Judged ModuleExchange::judgeAs(int type, bool isRetry, HTTPResult& result,
                                               AnswerForm form) {
    const std::string command = commandNameForRequestType(type);
    // A status request is never repeated (the login asks it itself): a lapsed session
    // is its answer.
    auto lapsed = [&](const char* why) -> Judged {
        if (isRetry) {
            return Judged::failed({FailureKind::SessionLapsed, why});
        }
        if (type == EEStatusRequest) {
            EELog("Not retrying EEStatusRequest");
            const EEAnswer notLoggedIn = {{"logged_in", false}};
            return Judged::with(Answered{notLoggedIn, EEAnswerText::fromAnswer(notLoggedIn)});
        }
        return Judged{};
    };

    if (result.failure == HTTPFailure::TooManyRedirects) {
        if (isRetry) {
            EELog("Retry failed");
        } else if (type != EEStatusRequest) {
            EELog("Too many redirects — we may have been logged out, will try to login, then "
                  "retrying request");
        }
        return lapsed("redirected in a loop after logging in again");
    }
    if (!result.ok()) {
        EELog("An error '" + loggableText(result.errorDescription) +
              "' occured with a request of type: '" + std::to_string(type) + "'.");
        EELog("_sendRequest sent: " +
              (result.response ? loggableText(result.response->body.view()) : std::string()));
        if (result.failure == HTTPFailure::Transport ||
            result.failure == HTTPFailure::RefusedRedirect) {
            session_.connection().lost(result.errorDescription, session_.events());
        }
        return Judged::failed(transportFailure(result));
    }
    session_.connection().answered(session_.events());
    if (!result.response) {
        result.response.emplace();
    }
    HTTPResponse& response = *result.response;
    ReadBody body = readBody(response, form, command);
    if (body.read) {
        return judgeModuleAnswer(type, isRetry, body);
    }

    if (!body.readerError.empty()) {
        EELog("error deserialising: " + loggableText(body.readerError));
    }
    if (response.status == 404) {
        // Logged in, the control panel has no page at the module's address: no hook of
        // the add-on answers it, so it is not installed (its own "not found" page may hold
        // a login form, which is no lapsed session).
        EELog("API Action '" + command +
              "' failed with HTTP status code: 404. Is the quillet add-on installed?");
        return Judged::failed(
            {FailureKind::ModuleNotInstalled,
             "the control panel has no page at the quillet add-on's address (HTTP 404)"});
    }
    if (auto loginPage = firstMatch(body.text(), kLoginPagePattern, 3)) {
        EELog("logged out: " + loggableText(*loginPage));
        if (isRetry) {
            EELog("Logged out and retry failed.");
        } else if (type != EEStatusRequest) {
            EELog("Not currently logged in. Logging in and re-trying this request once.");
        }
        return lapsed("still logged out after logging in again");
    }
    return Judged::failed(notTheModulesAnswer(type, response, body.text()));
}

ModuleExchange::ReadBody ModuleExchange::readBody(HTTPResponse& response, AnswerForm form,
                                                  const std::string& command) {
    ReadBody body(response);
    // Whole: the answer read as one JSON value. Text: the answer checked and kept as
    // its text; a body that reads is taken into it.
    auto readAnswer = [&](HTTPBody& from) {
        if (form == AnswerForm::Whole) {
            body.answered.whole = readJSONObject(from.view(), &body.readerError);
            return body.answered.whole.has_value();
        }
        body.answered.text = EEAnswerText::read(from, &body.readerError);
        return body.answered.text.has_value();
    };
    body.read = readAnswer(response.body);
    if (!body.read && !body.text().empty() && body.text().front() != '{') {
        logResponseText(response.status, body.text(), ResponseLogForm::Short, {});
        // The module's answers may end in any white space.
        HTTPBody trimmedBody(std::string(trimmedText(body.text(), kWhiteSpace)));
        body.read = readAnswer(trimmedBody);
    } else if (!body.read && !response.body.empty() && response.body.view().front() == '{') {
        // One template name of bytes that are not UTF-8 must not cost the whole answer:
        // those bytes read as U+FFFD, and the item shows under that name.
        if (std::optional<std::size_t> bad = firstInvalidUTF8(response.body.bytes())) {
            const std::string_view text = response.body.view();
            const std::size_t from = *bad > 40 ? *bad - 40 : 0;
            EELog(
                "The answer to '" + command +
                "' is not valid UTF-8; its invalid bytes read as "
                "U+FFFD (first near \"" +
                loggableText(text.substr(from, std::min<std::size_t>(80, text.size() - from)), 80) +
                "\")");
            if (std::optional<std::string> repaired =
                    decodeCharset(response.body.bytes(), "UTF-8")) {
                HTTPBody repairedBody(*repaired);
                repaired.reset();
                body.read = readAnswer(repairedBody);
            }
        }
    }
    return body;
}

const std::string& ModuleExchange::ReadBody::text() {
    // Made only when a log line or a second reading needs it: an answer of many megabytes
    // is not decoded a second time on the way to success.
    if (!decodedText) {
        const std::string_view json = answered.text ? answered.text->json() : std::string_view();
        decodedText =
            answered.text
                ? textOfBody({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()},
                             response.header("Content-Type"))
                : response.text();
    }
    return *decodedText;
}

ModuleExchange::Judged ModuleExchange::judgeModuleAnswer(int type, bool isRetry, ReadBody& body) {
    const std::string command = commandNameForRequestType(type);
    Answered& answered = body.answered;
    // The answer's members: the whole answer, or the summary of its text.
    const EEAnswer& answer = answered.whole ? *answered.whole : answered.text->summary();
    session_.takeAnswerFields(answer);
    if (truthValue(answer, "success") || type == EECreateXIDRequest || type == EEStatusRequest) {
        if (isRetry) {
            EELog("Retry succeeded for command '" + command + "'.");
        }
        return Judged::with(std::move(answered));
    }
    // The answer as the site sent it, cut short: it may be of any size and depth.
    EELog("API Action '" + command +
          "' returned a valid response but did not succeed: " + loggableText(body.text()));
    if (isRetry) {
        EELog("Retry failed.");
    }
    // What the site said, for the user: its own sentence.
    std::optional<std::string> message = textValue(answer, "message");
    if (!message) {
        message = textValue(answer, "error");
    }
    std::string reason = message ? loggableText(*message) : "the module did not succeed";
    if (!isReadRequestType(type) && truthValue(answer, kConflictKey) && answered.whole) {
        // Not a refusal: the item changed on the site; the answer says how it stands.
        return Judged::failed({FailureKind::Conflict, std::move(reason),
                               std::make_shared<const EEAnswer>(std::move(*answered.whole))});
    }
    return Judged::failed({refusalKind(answer), std::move(reason)});
}

Failure ModuleExchange::notTheModulesAnswer(int type, const HTTPResponse& response,
                                            const std::string& text) const {
    const std::string command = commandNameForRequestType(type);
    if (response.status == 200) {
        EELog("API Action '" + command + "' returned an invalid response.");
    } else {
        EELog("API Action '" + command +
              "' failed with HTTP status code: " + std::to_string(response.status) + ".");
    }
    if (!text.empty()) {
        logResponseText(response.status, text, ResponseLogForm::Long,
                        "<request " + std::string(isReadRequestType(type) ? "GET " : "POST ") +
                            command + ">");
    }
    const bool modulesPage = text.find(kModulesPageTitle) != std::string::npos;
    if (modulesPage) {
        EELog("Modules Page returned: Is the module installed and up to date?");
    }
    if (std::optional<Failure> fatal = phpFatalError(text, command)) {
        return *fatal; // PHP's own error text, often with status 200
    }
    return answerFailure(response, modulesPage);
}

Done ModuleExchange::login() {
    const EERequestGateScope gate(gate_.get());
    if (!session_.prepareLogin() || !session_.postLoginForm()) {
        session_.events().tell(EENotificationLoginError);
        return Failure{FailureKind::Unreachable,
                       "the control panel's login page could not be read or its form posted"};
    }
    if (Done logged = isLoggedIn(); !logged) {
        return logged;
    }
    return workOnChosenSite();
}

Done ModuleExchange::workOnChosenSite() {
    const auto chosen = session_.hostDetails().find(kSiteKey);
    if (chosen == session_.hostDetails().end() || chosen->second.empty() ||
        session_.siteName() == chosen->second) {
        return {};
    }
    const Outcome<EEAnswer> switched =
        request(EESwitchSiteRequest, commandData(EESwitchSiteRequest, {chosen->second}));
    if (!switched) {
        EELog("Could not work on the site " + loggableText(chosen->second) +
              " of this install: " + loggableText(switched.failure().detail));
        session_.events().tell(EENotificationLoginFailed,
                               {{kNoticeFailureKey, failureKindName(switched.failure().kind)},
                                {kNoticeReasonKey, loggableText(switched.failure().detail)}});
        return switched.failure();
    }
    session_.setSiteName(textValue(*switched, "site_name").value_or(chosen->second));
    EELog("Working on the site " + loggableText(session_.siteName()) + " of this install");
    return {};
}

Done ModuleExchange::isLoggedIn() {
    const Outcome<EEAnswer> answer = request(EEStatusRequest);
    if (!answer) {
        EELog("No response from Module");
        // Logged in, and the control panel answered the module's address with a page of
        // its own (its "page not found"): the add-on's files may be there, but it is not
        // installed, so its hooks never answer. A connection that failed, a refusal by
        // the server or the modules page say more.
        // One notice, naming the kind: the site manager tells it once.
        Failure why = answer.failure();
        if (why.kind == FailureKind::BadAnswer) {
            why = {FailureKind::ModuleNotInstalled,
                   "the control panel answered the quillet add-on's address with a page of its "
                   "own"};
        }
        session_.events().tell(FWKNotificationNoModuleResponse,
                               {{kNoticeFailureKey, failureKindName(why.kind)},
                                {kNoticeReasonKey, loggableText(why.detail)}});
        return why;
    }
    return judgeLogin(*answer, false);
}

Done ModuleExchange::judgeLogin(const EEAnswer& status, bool secondFactorGiven) {
    const SiteEvents& events = session_.events();
    if (!truthValue(status, "logged_in")) {
        // The module names why it answers this session nothing (kProblemKey).
        const std::optional<std::string> problem = textValue(status, kProblemKey);
        if (problem == kProblemMFARequired) {
            if (!secondFactorGiven) {
                return giveSecondFactor();
            }
            EELog("The site did not take the two-factor code");
            events.tell(FWKNotificationMFARequired, {{kNoticeSecondFactorKey, kSecondFactorWrong}});
            session_.abandonLogin();
            return Failure{FailureKind::MFARequired, "the site did not take the two-factor code"};
        }
        if (problem == kProblemBanned || problem == kProblemNoDesign) {
            const std::string why = loggableText(textValue(status, "error").value_or(*problem));
            EELog("The site answers this member nothing: " + why);
            const Failure refused{
                problem == kProblemBanned ? FailureKind::Banned : FailureKind::NotAModuleUser, why};
            events.tellFailure(refused);
            return refused;
        }
        EELog("Password / Username problem?");
        events.tell(EENotificationLoginFailed);
        return Failure{FailureKind::LoginFailed, "the control panel did not log the member in"};
    }
    // Versions are compared as versions ("1.10" is not "1.1"), and must be the same.
    const std::optional<nlohmann::json> required =
        EESettings::sharedSettings().minimumModuleVersion(session_.dcpAddresses());
    const auto reported = status.find("version");
    if (!sameVersion(required ? &*required : nullptr,
                     reported != status.end() ? &*reported : nullptr)) {
        EELog("API Version Mismatch");
        events.tell(FWKNotificationLoginAPIVersionMismatch);
        return Failure{FailureKind::WrongVersion, "the add-on speaks another version"};
    }
    if (truthValue(status, "filesync")) {
        events.tell(FWKNotificationFileSyncDetected);
        EELog("File Sync is On.  Sync your templates and then switch it off!");
        return Failure{FailureKind::Refused, "the site keeps its templates as files (file sync)"};
    }
    if (truthValue(status, "is_admin")) {
        session_.takeCapabilities(status);
        return {};
    }
    events.tell(FWKNotificationLoginNotAnAdmin);
    EELog("Not an admin");
    return Failure{FailureKind::NotAModuleUser, "the member may not use the add-on"};
}

Done ModuleExchange::giveSecondFactor() {
    std::optional<std::string> code = secondFactor_ ? secondFactor_() : std::nullopt;
    if (!code) {
        EELog("The site asks for this member's two-factor code, and none was given");
        session_.events().tell(FWKNotificationMFARequired,
                               {{kNoticeSecondFactorKey, kSecondFactorMissing}});
        session_.abandonLogin();
        return Failure{FailureKind::MFARequired, "the site asks for a two-factor code"};
    }
    const bool posted = session_.postSecondFactorForm(*code);
    wipeSecret(*code);
    if (!posted) {
        session_.events().tell(EENotificationLoginError);
        return Failure{FailureKind::Unreachable, "the two-factor form could not be posted"};
    }
    const Outcome<EEAnswer> answer = request(EEStatusRequest);
    if (!answer) {
        EELog("No response from Module");
        session_.events().tell(FWKNotificationNoModuleResponse);
        return answer.failure();
    }
    return judgeLogin(*answer, true);
}

// Shared with the login and the commands (EEWebInterfaceText.h).
namespace webinterface {

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

} // namespace webinterface

} // namespace quillet
