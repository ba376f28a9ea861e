/*
 * Turns operations on groups, templates, snippets and variables into HTTP exchanges with a control
 * panel module and reads its JSON answers back. Module requests pass through exchange(), which
 * takes the gate, builds a GET for reads or a POST for changes, sends it, and leaves the verdict
 * to judgeAs(), which may log in and repeat the request once. Login goes its own way:
 * prepareLogin() finds the form, login() posts it, and a status request decides whether it worked.
 * Session id, XID, cookies, version and cached module URL are shared state: a login or an answer
 * writes them and the next request is built from them.
 */
#include "EEWebInterface.h"

#include "EEAnswerReading.h"
#include "EEGlobalVariable.h"
#include "EEGroup.h"
#include "EELog.h"
#include "EESettings.h"
#include "EESnippet.h"
#include "EETemplate.h"
#include "HelperNotifications.h"
#include "SharedUtilities.h"

#include <libxml/HTMLparser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <memory>

namespace quillet {

namespace {

// The request type number is the index, so the order here is tied to the values of the request
// constants: type 10 gives "read_template_data". An entry put in the middle would shift the
// command of every type after it. Index 0 is the fallback for numbers outside the table.
constexpr const char* kCommandNames[] = {"no_command",
                                         "logout",
                                         "status",
                                         "list_all",
                                         "create_xid",
                                         "list_groups",
                                         "rename_group",
                                         "delete_group",
                                         "create_group",
                                         "list_templates_for_group",
                                         "read_template_data",
                                         "update_template",
                                         "delete_template",
                                         "create_template",
                                         "move_template",
                                         "rename_template",
                                         "set_php",
                                         "set_caching",
                                         "set_site_default",
                                         "set_type",
                                         "set_hits",
                                         "list_snippets",
                                         "rename_snippet",
                                         "delete_snippet",
                                         "create_snippet",
                                         "update_snippet",
                                         "read_snippet_data",
                                         "list_variables",
                                         "rename_variable",
                                         "delete_variable",
                                         "create_variable",
                                         "update_variable",
                                         "read_variable_data"};

// Matches when the type attribute stands before the name attribute, each in single or double
// quotes. Group 3 is the text between the two, which judgeAs() writes to the log.
constexpr const char* kLoginPagePattern = "type=('|\")password('|\")(.*)name=('|\")password('|\")";
constexpr const char* kModulesPageTitle = "<title>Modules | ExpressionEngine</title>";

// Characters are counted as code points, so a cut never splits one.
std::string firstCharacters(const std::string& text, std::size_t count, std::size_t* total) {
    // The loop runs to the end even after the cut is found, because the caller also needs the full
    // count. For "aé" (bytes 61 C3 A9) and a count of 1, the cut falls at byte 1, the total is 2
    // and "a" is returned.
    std::size_t characters = 0;
    std::size_t cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In UTF-8 a byte of the form 10xxxxxx continues a character, so only the other bytes
        // start a new one and are counted.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (characters == count) {
                cut = i;
            }
            ++characters;
        }
    }
    *total = characters;
    // With exactly `count` characters no cut was recorded and the text comes back whole.
    return characters > count ? text.substr(0, cut) : text;
}

// Picks the wording for texts of up to 200 characters. A longer text gets one and the same wording
// in either form.
enum class ResponseLogForm { Short, Long };

void logResponseText(long status, const std::string& text, ResponseLogForm form,
                     const std::string& requestIdentity) {
    std::size_t length = 0;
    // Site text: control characters are escaped, so it cannot forge a line of its own.
    const std::string head = escapedControlCharacters(firstCharacters(text, 200, &length));
    // The length is that of the text before escaping, so a head full of control characters can
    // make a log line longer than 200 characters.
    if (length > 200) {
        EELog(std::to_string(status) + " Response was: " + head);
    } else if (form == ResponseLogForm::Short) {
        EELog("Long Response was " + std::to_string(status) + ": " + head);
    } else {
        EELog("Long Response was " + std::to_string(status) + ": " + head +
              " - request: " + requestIdentity);
    }
}

// The module's answers and libxml2's messages may end in any white space.
std::string trimmed(std::string_view text) {
    return std::string(trimmedText(text, " \t\r\n\v\f"));
}

// Replaces from left to right in one pass. `from` must not be empty, since an empty string matches
// at every position.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Steps over the inserted text. Replacing "/" with "\/" puts a new "/" into the text,
        // which would otherwise be found again without end: in "a/b" the match is at 1 and the
        // search goes on at 3.
        at += to.size();
    }
    return text;
}

// Puts the component at the end of the path, before a query or fragment: "/cp/index.php?S=1" and
// "next" give "/cp/index.php/next?S=1".
std::string appendingPathComponent(const std::string& url, const std::string& component) {
    std::size_t end = url.find_first_of("?#");
    std::string head = url.substr(0, end);
    std::string tail = end == std::string::npos ? std::string() : url.substr(end);
    if (head.empty() || head.back() != '/') {
        head += '/';
    }
    // Percent-encoded, so a captured redirect text cannot bring a query or another
    // path level with it.
    return head + urlEncodedString(component) + tail;
}

// An id of none leaves the key out of the request altogether, rather than sending a JSON null.
void putID(EERequestData& data, const char* key, const std::optional<long long>& id) {
    if (id) {
        data[key] = *id;
    }
}

// Lets a unique_ptr own the libxml2 tree, so it is freed on each way out of readLoginForm().
struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// None means that the attribute is missing; an attribute with an empty value gives an empty
// string. xmlGetProp() hands over an allocated copy, which has to be released with xmlFree() once
// the text is taken.
std::optional<std::string> attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// Searches depth first in document order, starting with the given node and going on through its
// later siblings. A null node ends the search, so a document without a root simply yields null.
xmlNode* findElement(xmlNode* node, const char* name) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE &&
            xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0) {
            return node;
        }
        if (xmlNode* found = findElement(node->children, name)) {
            return found;
        }
    }
    return nullptr;
}

// Visits a parent before its children and siblings in page order; the "last one wins" rules of
// readLoginForm() rest on this. The visitor is passed by reference so that one object gathers its
// findings through the whole recursion.
template <typename Visit> void walkElements(xmlNode* node, Visit& visit) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            visit(node);
        }
        walkElements(node->children, visit);
    }
}

} // namespace

const char* commandNameForRequestType(int type) {
    // The upper bound must grow with the table: it is the last valid index, 32 for 33 entries.
    return type >= 1 && type <= 32 ? kCommandNames[type] : kCommandNames[0];
}

// The answer decides two things in exchange(): GET or POST, and whether a lost answer leaves a
// change in doubt. A type not listed here is treated as a change, logout included.
bool isReadRequestType(int type) {
    switch (type) {
    case EEStatusRequest:
    case EEListAllRequest:
    case EECreateXIDRequest:
    case EEListGroupsRequest:
    case EEListTemplatesForGroupRequest:
    case EEReadTemplateDataRequest:
    case EEListSnippetsRequest:
    case EEReadSnippetDataRequest:
    case EEListVariablesRequest:
    case EEReadVariableDataRequest:
        return true;
    default:
        return false;
    }
}

// Reports a page without a tree through `parsed` and `parseError`. A page that parses but has no
// body or no posting form still counts as parsed, with `target` none, so the caller has to test
// both.
LoginForm readLoginForm(std::span<const std::uint8_t> body, const std::string& url) {
    LoginForm form;
    // libxml2 keeps its last error per thread; clearing it ensures that the message read below
    // belongs to this page and not to an earlier one.
    xmlResetLastError();
    // An empty body is not given to the parser and takes the failure path below. HTML_PARSE_NONET
    // keeps the parser from fetching anything over the network while it reads the page.
    std::unique_ptr<xmlDoc, XmlDocDeleter> doc(
        body.empty()
            ? nullptr
            : htmlReadMemory(reinterpret_cast<const char*>(body.data()),
                             static_cast<int>(body.size()), url.c_str(), "UTF-8",
                             HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    if (!doc) {
        const xmlError* error = xmlGetLastError();
        form.parseError = error != nullptr && error->message != nullptr
                              ? trimmed(error->message)
                              : std::string("the page is empty");
        return form;
    }
    form.parsed = true;
    xmlNode* bodyElement = findElement(xmlDocGetRootElement(doc.get()), "body");
    bool haveForm = false;
    // Inputs count wherever they stand in the body, inside the posting form or outside it. Element
    // and attribute names are compared in lower case, which is how the HTML parser delivers them.
    auto visit = [&](xmlNode* node) {
        const std::string name(reinterpret_cast<const char*>(node->name));
        if (name == "input" && attribute(node, "name") == std::optional<std::string>("XID")) {
            // The last XID input wins; one without a value clears the token.
            form.sawXID = true;
            form.xid = attribute(node, "value");
        } else if (name == "form" &&
                   attribute(node, "method") == std::optional<std::string>("post")) {
            // The last form posting in lower case wins, also when it has no action.
            haveForm = true;
            form.target = attribute(node, "action");
            if (form.target) {
                // The parser has already decoded entities once. This handles an action that was
                // escaped twice and would otherwise keep "&amp;" between its parameters.
                form.target = replaceAll(*form.target, "&amp;", "&");
            }
        }
    };
    if (bodyElement != nullptr) {
        walkElements(bodyElement->children, visit);
    }
    if (!haveForm) {
        form.target.reset();
    }
    return form;
}

EEWebInterface::EEWebInterface() = default;

// The host details hold the password as text, so it is wiped before the map gives its memory back.
EEWebInterface::~EEWebInterface() {
    if (auto password = hostDetails_.find("password"); password != hostDetails_.end()) {
        wipeSecret(password->second);
    }
}

// Returns null when the login fails. No failure notice is posted here, because login() and
// isLoggedIn() have by then posted the one that fits the cause.
std::shared_ptr<EEWebInterface> EEWebInterface::initWithHostDetails(const HostDetails& details) {
    auto interface = std::make_shared<EEWebInterface>();
    interface->setHostDetails(details);
    postHelperNotification(FWKNotificationAttemptingLogin);
    if (!interface->login()) {
        EELog("Initial Login Failed");
        return nullptr;
    }
    postHelperNotification(FWKNotificationLoginSuccessful);
    return interface;
}

void EEWebInterface::setHostDetails(const HostDetails& details) {
    // Without this check, handing in the held details themselves would wipe the password first and
    // then copy the wiped text.
    if (&details == &hostDetails_) {
        return;
    }
    if (auto password = hostDetails_.find("password"); password != hostDetails_.end()) {
        wipeSecret(password->second);
    }
    hostDetails_ = details;
    auto adminURL = hostDetails_.find("adminURL");
    // Starts again from the configured address. prepareLogin() later moves cpURL_ along the
    // redirects it follows, so the two may differ after a login.
    cpURL_ = adminURL == hostDetails_.end() ? std::string() : adminURL->second;
}

void EEWebInterface::setEeSessionID(std::optional<std::string> sessionID) {
    eeSessionID_ = std::move(sessionID);
}

// ---------------------------------------------------------------------------
// Module URLs and requests

std::string EEWebInterface::moduleURLStringforCommand(const std::string& command) const {
    // Without a session the parameter is still sent, as an empty "S=".
    const std::string session = eeSessionID_.value_or("");
    std::string url = URLByStrippingQueryString(cpURL_);
    // Version 2 has its own query form and any other number gets the shorter one: with session
    // "ab" and command "status", version 1 ends in "?S=ab&C=modules&M=quillet&P=status". The
    // version comes from the login form's target and then from the module's answers.
    if (eeVersion_ == 2) {
        url += "?S=" + session +
               "&D=cp&C=addons_modules&M=show_module_cp&module=quillet&method=" + command;
    } else {
        url += "?S=" + session + "&C=modules&M=quillet&P=" + command;
    }
    return url;
}

// Built once and kept, because POST requests share this address and name their command in the
// body. The session id is part of it, so applySessionIDRule() drops the cached text when it sets a
// new id.
const std::string& EEWebInterface::moduleURL() {
    if (!moduleURL_) {
        moduleURL_ = moduleURLStringforCommand("api");
    }
    return *moduleURL_;
}

// Copies the jar under the lock, so a request owns its cookies and is sent without holding the
// lock. A jar that was never created reads as empty.
std::vector<HTTPCookie> EEWebInterface::jarSnapshot() const {
    std::lock_guard lock(cookieLock_);
    return cookies_.value_or(std::vector<HTTPCookie>{});
}

HTTPRequest EEWebInterface::buildGETRequest(int type,
                                            const std::optional<EERequestData>& data) const {
    HTTPRequest request;
    request.method = "GET";
    request.url = moduleURLStringforCommand(commandNameForRequestType(type));
    if (data && !data->empty()) {
        // Joined with "&" because the module URL already carries a query.
        request.url += "&" + queryString(*data);
    }
    request.headers = {{"User-Agent", "Quillet"}};
    request.cookies = jarSnapshot();
    applyLimits(request);
    return request;
}

// A limit that was not set leaves the request's own default in place.
void EEWebInterface::applyLimits(HTTPRequest& request) const {
    if (inactivityLimit_) {
        request.inactivityTimeoutSeconds = *inactivityLimit_;
    }
    if (totalLimit_) {
        request.totalTimeout = *totalLimit_;
    }
}

// A form POST as the module and the login expect it: the headers in this order, the
// body as UTF-8 bytes, the method kept across 301 and 302.
HTTPRequest EEWebInterface::formRequest(const std::string& url, const std::string& body) const {
    HTTPRequest request;
    request.method = "POST";
    request.url = url;
    // The length header below is taken from these bytes, not from characters, so the body has to
    // be in place before the headers are written.
    request.body = bytesFromString(body);
    request.headers = {{"content-type", "application/x-www-form-urlencoded"},
                       {"Content-Length", std::to_string(request.body.size())},
                       {"User-Agent", "Quillet"}};
    request.keepMethodOnRedirect = true;
    request.cookies = jarSnapshot();
    applyLimits(request);
    return request;
}

HTTPRequest EEWebInterface::buildPOSTRequest(int type, const std::optional<EERequestData>& data) {
    // Data that is missing or not an object becomes an empty envelope, so the command can always
    // be added.
    EERequestData envelope = data && data->is_object() ? *data : EERequestData::object();
    // Set after the caller's data, so it replaces a "command" key among them. The dump below
    // writes invalid UTF-8 as U+FFFD instead of throwing.
    envelope["command"] = commandNameForRequestType(type);
    // The module reads the envelope exactly as written into the body; "/" goes out
    // escaped, which every JSON reader accepts and which the module has always seen.
    // A "/" can only stand inside a JSON string, so replacing it is safe.
    std::string json = replaceAll(
        envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "/", "\\/");
    // With no XID held, the field goes out empty. The token is copied into the body here, so a
    // fresh one has to be fetched before this call.
    return formRequest(moduleURL(), "XID=" + xidString_.value_or("") + "&data=" + json);
}

std::optional<EEAnswer> EEWebInterface::request(int type,
                                                const std::optional<EERequestData>& data) {
    return request(type, data, false);
}

std::optional<EEAnswer> EEWebInterface::request(int type, const std::optional<EERequestData>& data,
                                                bool isRetry) {
    return exchange(type, data, isRetry, AnswerForm::Whole).whole;
}

std::optional<EEAnswerText>
EEWebInterface::requestAnswerText(int type, const std::optional<EERequestData>& data) {
    // Takes the same path as request(), including the one retry after a login, but the answer is
    // kept as checked text instead of being handed over as a JSON value.
    return exchange(type, data, false, AnswerForm::Text).text;
}

// Carries out one request from building to verdict. It may run inside itself: judgeAs() calls it
// again for the retry, and refreshXID() calls it through request().
EEWebInterface::Answered EEWebInterface::exchange(int type,
                                                  const std::optional<EERequestData>& data,
                                                  bool isRetry, AnswerForm form) {
    // Held until the verdict is in. A login or a retry started from judgeAs() takes the gate again
    // while it is held here, so the gate must let its holder enter more than once.
    const EERequestGateScope gate(gate_.get());
    const bool reading = isReadRequestType(type);
    // Must come before the request is built, since the POST body takes the XID at that moment.
    // Reads send no XID and need no refresh.
    if (!reading && needsFreshXID_) {
        refreshXID();
    }
    HTTPRequest request = reading ? buildGETRequest(type, data) : buildPOSTRequest(type, data);
    // The builder has already applied the ordinary limits, so the longer time is set afterwards. A
    // total limit set on this object still wins over kListAllTimeout.
    if (type == EEListAllRequest) {
        // A whole site in one answer: minutes on a slow line, hundreds of megabytes at most.
        request.totalTimeout = totalLimit_.value_or(kListAllTimeout);
        request.maxBodyBytes = kListAllMaxBytes;
    }
    HTTPResult result = http_.send(std::move(request));
    // A change that never left this side cannot have spent its XID, hence the test of requestSent.
    if (!reading && result.failure == HTTPFailure::Transport && result.requestSent) {
        // An answer that never came may still have been acted on: its XID is spent,
        // and what it changed is unknown until read again.
        uncertainChange_ = true;
        needsFreshXID_ = true;
    }
    return judgeAs(type, data, isRetry, result, form);
}

// Asks for a new XID and falls back on a full login when none comes. judgeAs() stores the token,
// so this method only compares what is held before and after.
void EEWebInterface::refreshXID() {
    // Cleared first: the login below may bring in further requests, and none of them should start
    // another refresh.
    needsFreshXID_ = false;
    const std::optional<std::string> before = xidString_;
    std::optional<EEAnswer> answer = request(EECreateXIDRequest);
    // An answer that repeats the old token, or brings none, leaves xidString_ as it was and counts
    // as a failure too: "a1" before and "a1" after leads to a login.
    if (!answer || xidString_ == before) {
        EELog("No fresh XID after an unanswered request; logging in again");
        login();
    }
}

std::optional<EEAnswer> EEWebInterface::judge(int type, const std::optional<EERequestData>& data,
                                              bool isRetry, const HTTPResult& result) {
    // judgeAs() may move the body out of the result it is given. This entry takes a const result,
    // so it works on a copy.
    HTTPResult own = result;
    return judgeAs(type, data, isRetry, own, AnswerForm::Whole).whole;
}

// Sorts a result into three outcomes: a usable answer, a login followed by one repeat, or nothing.
// An empty return means that the request failed and the details are in the log. `isRetry` is what
// keeps the repeat from being repeated.
EEWebInterface::Answered EEWebInterface::judgeAs(int type, const std::optional<EERequestData>& data,
                                                 bool isRetry, HTTPResult& result,
                                                 AnswerForm form) {
    const std::string command = commandNameForRequestType(type);
    // Given for a status request that ends in a redirect loop or on a login page, so isLoggedIn()
    // sees a clear "no" and reports a failed login rather than a module that does not answer.
    const EEAnswer notLoggedIn = {{"logged_in", false}};

    // Tested before the general failure branch, because a redirect loop is taken as a sign of a
    // lapsed session and may be cured by a login.
    if (result.failure == HTTPFailure::TooManyRedirects) {
        if (isRetry) {
            EELog("Retry failed");
            warnAboutFailedRequest();
        } else if (type == EEStatusRequest) {
            // login() itself ends with a status request. Answering that one with another login
            // would never come to an end.
            EELog("Not retrying EEStatusRequest");
            return {notLoggedIn, EEAnswerText::fromAnswer(notLoggedIn)};
        } else {
            EELog("Too many redirects — we may have been logged out, will try to login, then "
                  "retrying request");
            login();
            // The result of login() is not examined, as the repeated request shows whether it
            // helped. Going through exchange() rebuilds the request, so it carries the new session
            // id, XID and cookies; sending the old one again would not.
            return exchange(type, data, true, form);
        }
    } else if (!result.ok()) {
        EELog("An error '" + loggableText(result.errorDescription) +
              "' occured with a request of type: '" + std::to_string(type) + "'.");
        EELog("_sendRequest sent: " +
              (result.response ? loggableText(result.response->body.view()) : std::string()));
        if (result.failure == HTTPFailure::Cancelled) {
            return {}; // the program is stopping; nobody waits for a notice
        }
        // Only these two failures count as a lost connection. Others still post the general notice
        // below.
        if (result.failure == HTTPFailure::Transport ||
            result.failure == HTTPFailure::RefusedRedirect) {
            noteConnectionLost(result.errorDescription);
        }
        warnAboutFailedRequest();
        return {};
    }
    // Reaching this point counts as contact whatever the HTTP status, so the next loss of
    // connection is worth a notice again.
    connectionLost_ = false;
    hadConnection_ = true;

    // A retry that ended in a redirect loop also comes through here and may have no response. An
    // empty one lets it fail through the ordinary steps below.
    if (!result.response) {
        result.response.emplace();
    }
    HTTPResponse& response = *result.response;
    Answered answered;
    std::string readerError;
    // Whole: the answer read as one JSON value. Text: the answer checked and kept as
    // its text; a body that reads is taken into it.
    auto readAnswer = [&](HTTPBody& body) {
        if (form == AnswerForm::Whole) {
            answered.whole = readJSONObject(body.view(), &readerError);
            return answered.whole.has_value();
        }
        answered.text = EEAnswerText::read(body, &readerError);
        return answered.text.has_value();
    };
    // The body as text, made only when a log line or a second reading needs it: an
    // answer of many megabytes is not decoded a second time on the way to success.
    std::optional<std::string> decodedText;
    auto text = [&]() -> const std::string& {
        if (!decodedText) {
            // In the Text form, a body that was read has moved into answered.text, so the words
            // for the log have to come from there.
            const std::string_view json =
                answered.text ? answered.text->json() : std::string_view();
            decodedText =
                answered.text
                    ? textOfBody({reinterpret_cast<const std::uint8_t*>(json.data()), json.size()},
                                 response.header("Content-Type"))
                    : response.text();
        }
        return *decodedText;
    };

    // Up to two readings follow: the body as it came and then, depending on its first character,
    // either the decoded and trimmed text or the body with its invalid UTF-8 repaired.
    bool read = readAnswer(response.body);
    if (!read && !text().empty() && text().front() != '{') {
        logResponseText(response.status, text(), ResponseLogForm::Short, {});
        HTTPBody trimmedBody(trimmed(text()));
        read = readAnswer(trimmedBody);
    } else if (!read && !response.body.empty() && response.body.view().front() == '{') {
        // One template name of bytes that are not UTF-8 must not cost the whole answer:
        // those bytes read as U+FFFD, and the item shows under that name.
        if (std::optional<std::size_t> bad = firstInvalidUTF8(response.body.bytes())) {
            const std::string_view body = response.body.view();
            // Shows up to 80 bytes around the first bad one: with the bad byte at 100 in a body of
            // 130, the excerpt starts at 60 and has 70 bytes. A bad byte at 10 starts it at 0, as
            // the unsigned subtraction would wrap around.
            const std::size_t from = *bad > 40 ? *bad - 40 : 0;
            EELog(
                "The answer to '" + command +
                "' is not valid UTF-8; its invalid bytes read as "
                "U+FFFD (first near \"" +
                loggableText(body.substr(from, std::min<std::size_t>(80, body.size() - from)), 80) +
                "\")");
            if (std::optional<std::string> repaired =
                    decodeCharset(response.body.bytes(), "UTF-8")) {
                HTTPBody repairedBody(*repaired);
                repaired.reset();
                read = readAnswer(repairedBody);
            }
        }
    }

    if (read) {
        // The answer's members: the whole answer, or the summary of its text.
        const EEAnswer& answer = answered.whole ? *answered.whole : answered.text->summary();
        // Each readable answer sets the version, and one without the member sets it to 2. The next
        // module URL is built in the matching form.
        if (const auto version = answer.find("ee_version"); version != answer.end()) {
            eeVersion_ = static_cast<unsigned>(integerValue(&*version));
        } else {
            eeVersion_ = 2;
        }
        // Stored before success is judged, so a refused change also hands on its new token. An
        // answer without an XID leaves the held one alone.
        if (auto xid = textValue(answer, "XID")) {
            xidString_ = *xid;
        }
        // These two types pass without "success" because their callers look at other members:
        // refreshXID() at the XID, isLoggedIn() at "logged_in".
        if (truthValue(answer, "success") || type == EECreateXIDRequest ||
            type == EEStatusRequest) {
            if (isRetry) {
                EELog("Retry succeeded for command '" + command + "'.");
            }
            return answered;
        }
        // The answer as the site sent it, cut short: it may be of any size and depth.
        EELog("API Action '" + command +
              "' returned a valid response but did not succeed: " + loggableText(text()));
        if (isRetry) {
            EELog("Retry failed.");
        }
        // The module understood the request and refused it. Neither a login nor a repeat is tried
        // for that.
        warnAboutFailedRequest();
        return {};
    }

    if (!readerError.empty()) {
        EELog("error deserialising: " + loggableText(readerError));
    }
    // Reached only when no reading gave JSON. A password field in the page means that the session
    // has ended and the site shows its login form instead of an answer.
    if (auto loginPage = firstMatch(text(), kLoginPagePattern, 3)) {
        EELog("logged out: " + loggableText(*loginPage));
        if (isRetry) {
            // A login page after the retry is final: control passes on to the failure reports
            // below.
            EELog("Logged out and retry failed.");
        } else if (type == EEStatusRequest) {
            EELog("Not retrying EEStatusRequest");
            return {notLoggedIn, EEAnswerText::fromAnswer(notLoggedIn)};
        } else {
            EELog("Not currently logged in. Logging in and re-trying this request once.");
            login();
            return exchange(type, data, true, form);
        }
    }
    // The status alone does not make a failure here: a page with status 200 that is neither JSON
    // nor a login form is reported as an invalid response.
    if (response.status == 200) {
        EELog("API Action '" + command + "' returned an invalid response.");
    } else {
        EELog("API Action '" + command +
              "' failed with HTTP status code: " + std::to_string(response.status) + ".");
    }
    if (!text().empty()) {
        logResponseText(response.status, text(), ResponseLogForm::Long,
                        "<request " + std::string(isReadRequestType(type) ? "GET " : "POST ") +
                            command + ">");
    }
    // The site answered with its list of modules instead of the module's own output, which is
    // reported as a version mismatch.
    if (text().find(kModulesPageTitle) != std::string::npos) {
        EELog("Modules Page returned: Is the module installed and up to date?");
        postHelperNotification(FWKNotificationLoginAPIVersionMismatch);
    }
    if (response.status == 403) {
        postHelperNotification(FWKNotificationRecieved403);
    }
    if (response.status == 500) {
        postHelperNotification(FWKNotificationRecieved500);
    }
    return {};
}

void EEWebInterface::warnAboutFailedRequest() {
    postHelperNotification(FWKNotificationRequestFailed);
}

void EEWebInterface::noteConnectionLost(const std::string& reason) {
    if (connectionLost_ || !hadConnection_) {
        return; // told once until a request gets through again; never before the first
    }
    connectionLost_ = true;
    postHelperNotification(FWKNotificationConnectionLost,
                           {{kNoticeReasonKey, loggableText(reason)}});
}

// ---------------------------------------------------------------------------
// Login

void EEWebInterface::applySessionIDRule(const std::optional<std::string>& query) {
    auto pairs = dictionaryByParsingURLQueryString(query);
    auto found = pairs.find("S");
    std::optional<std::string> value;
    if (found != pairs.end()) {
        value = found->second;
    }
    if (value && *value == "0") {
        return;
    }
    eeSessionID_ = value;
    // The cached address contains the old session id and has to be built anew.
    moduleURL_.reset();
}

void EEWebInterface::addCookie(const HTTPCookie& cookie) {
    std::lock_guard lock(cookieLock_);
    if (!cookies_) {
        cookies_.emplace();
    }
    // The held cookie goes first, whether or not the new one is kept. That is how an expired
    // cookie removes its predecessor, and why the jar holds at most one cookie of each identity.
    std::erase_if(*cookies_, [&](const HTTPCookie& held) { return held.sameIdentity(cookie); });
    // "deleted", Max-Age=0 and an Expires in the past are how a site takes a cookie back.
    if (cookie.value != "deleted" && !cookie.isExpiredAt(std::chrono::system_clock::now())) {
        cookies_->push_back(cookie);
    }
}

void EEWebInterface::addCookies(const std::vector<HTTPCookie>& cookies) {
    // Each cookie takes the lock for itself, so the caller must not hold it. Later cookies replace
    // earlier ones of the same identity.
    for (const HTTPCookie& cookie : cookies) {
        addCookie(cookie);
    }
}

std::optional<std::vector<HTTPCookie>> EEWebInterface::cookies() const {
    std::lock_guard lock(cookieLock_);
    // None means that no jar was created yet, which differs from an empty jar after prepareLogin()
    // has cleared it.
    return cookies_;
}

void EEWebInterface::requestRedirected(HTTPRequest& request,
                                       const std::vector<HTTPCookie>& cookies) {
    // The order matters: the cookies of this redirect must be in the jar before the snapshot below
    // is taken, or the follow-up would go out without them.
    addCookies(cookies);
    applySessionIDRule(queryOfURL(request.url));
    // A follow-up that keeps its method carries the jar as the report left it.
    request.cookies = jarSnapshot();
}

// Starts with an empty jar, so cookies of an earlier session do not take part in the new login.
// The lock is released before the page is fetched, because building the request locks the jar
// again.
bool EEWebInterface::prepareLogin() {
    {
        std::lock_guard lock(cookieLock_);
        cookies_.emplace();
    }
    return prepareLogin(0);
}

// Fetches the login page and calls itself for each further page a "Refresh" header or a redirect
// page points to, counting them in `followUps`. cpURL_ moves along on the way. True means that
// loginURL_, the XID and the version are ready for login().
bool EEWebInterface::prepareLogin(unsigned followUps) {
    HTTPRequest request = formRequest(cpURL_, "");
    // formRequest() sets up a POST that keeps its method; both settings are turned round here
    // because this is a plain page fetch.
    request.method = "GET";
    request.keepMethodOnRedirect = false;
    HTTPResult result = http_.send(std::move(request));
    // Only a missing response ends the attempt here. The HTTP status is not looked at, so an error
    // page that contains the login form is still usable.
    if (!result.response) {
        EELog("Error parsing login page: " + loggableText(result.errorDescription));
        if (result.failure == HTTPFailure::RefusedRedirect ||
            result.failure == HTTPFailure::Transport) {
            noteConnectionLost(result.errorDescription);
        }
        return false;
    }
    const HTTPResponse& response = *result.response;
    connectionLost_ = false;
    hadConnection_ = true;
    // After redirects the address that finally answered becomes the base, both for a relative form
    // target and for the module URLs.
    if (response.url != response.originalURL) {
        cpURL_ = response.url;
    }

    if (auto refresh = response.header("Refresh")) {
        if (followUps < kMaxLoginFollowUps) {
            if (auto target = firstMatch(*refresh, "url=(.*)", 1)) {
                // The target may be relative, so it is resolved first and then checked. cpURL_
                // changes only after the check, and a refused target leaves it as it was.
                const std::string next = resolveURL(cpURL_, *target);
                if (auto refusal = redirectRefusal(cpURL_, next, false)) {
                    EELog("Refused to follow a \"Refresh\" of the login page: " + *refusal);
                    return false;
                }
                cpURL_ = next;
                return prepareLogin(followUps + 1);
            }
            // A "Refresh" without a target: the page in hand is examined.
        } else {
            // At the limit the header is ignored and the page in hand is still searched for a
            // form. The redirect page below ends the attempt instead.
            EELog("Too many redirects while preparing login");
        }
    }

    const std::string pageText = response.text();
    if (pageText.find("<title>Redirect</title>") != std::string::npos) {
        // Group 1 is the delay and group 2 the target: content="3; url=login" gives "login", which
        // is then added to the path of cpURL_ as one component.
        if (auto target = firstMatch(pageText, "content=\"(\\d+); url=(.*)\"", 2)) {
            cpURL_ = appendingPathComponent(cpURL_, *target);
            if (followUps < kMaxLoginFollowUps) {
                return prepareLogin(followUps + 1);
            }
            EELog("Redirected 6 times from login page.  Check the CP URL.");
            return false;
        }
        // A redirect page without a readable target does not end the attempt; it is searched for a
        // login form like any other page.
        EELog("Redirect URL not found in HTML: " + loggableText(pageText));
    }

    LoginForm form = readLoginForm(response.body.bytes(), response.url);
    if (!form.parsed) {
        EELog("Error parsing login page: " + loggableText(form.parseError));
        return false;
    }
    // A page without an XID field leaves the held token in place, while a field without a value
    // clears it.
    if (form.sawXID) {
        xidString_ = form.xid;
    }
    if (!form.target) {
        EELog("Couldn't find login form on CP page");
        return false;
    }
    const std::string& target = *form.target;
    const std::string loginURL = resolveURL(cpURL_, target);
    // The form carries the password: never in clear from a page that came over TLS.
    if (schemeOfURL(response.url) == "https" && schemeOfURL(loginURL) != "https") {
        EELog("Refused to send the password: the login page came over https, its form posts "
              "to " +
              loggableText(loginURL));
        return false;
    }
    // Set only after the checks above have passed.
    loginURL_ = loginURL;
    // A first estimate from the form's target, needed so that the status request after the login
    // uses the right URL form. That answer then sets the version itself.
    eeVersion_ = target.find("D=cp") != std::string::npos ? 2 : 1;
    return true;
}

// Runs the login from the page to the status check and keeps the gate throughout. False comes with
// a notice already posted, here or in isLoggedIn().
bool EEWebInterface::login() {
    const EERequestGateScope gate(gate_.get());
    if (!prepareLogin()) {
        postHelperNotification(EENotificationLoginError);
        return false;
    }
    // A detail that is not set goes out as an empty field.
    auto detail = [this](const char* key) {
        auto found = hostDetails_.find(key);
        return found == hostDetails_.end() ? std::string() : found->second;
    };
    std::string body = "username=" + detail("username") + "&password=" + detail("password") +
                       "&XID=" + xidString_.value_or("") + "&cookie_consent=y";
    HTTPRequest request = formRequest(loginURL_, body);
    // The request has its own bytes of the form by now, so the readable text can be wiped. Doing
    // it any earlier would spoil what is sent.
    wipeSecret(body);
    request.secretBody = true;
    // formRequest() keeps the method across 301 and 302; switching that off stops the password
    // form from being posted again to the page such a redirect names.
    request.keepMethodOnRedirect = false;
    // Session id and cookies may come with a redirect on the way rather than with the final page,
    // so each redirect is examined as it happens. The lambda uses this object, which outlives the
    // send() call below.
    request.redirectReceiver = [this](HTTPRequest& redirected,
                                      const std::vector<HTTPCookie>& cookies) {
        requestRedirected(redirected, cookies);
    };
    HTTPResult result = http_.send(std::move(request));
    if (!result.ok()) {
        postHelperNotification(EENotificationLoginError);
        EELog("Error Logging In — possible connection problem. Error was: " +
              loggableText(result.errorDescription));
        return false;
    }
    const HTTPResponse& response = *result.response;
    std::optional<std::string> query;
    if (auto refresh = response.header("Refresh")) {
        addCookies(response.cookies);
        // Group 2 is what follows the last "?": "0;url=index.php?S=ab12&D=cp" gives "S=ab12&D=cp".
        query = firstMatch(*refresh, "url=?(.*)\\?(.*)", 2);
        if (dictionaryByParsingURLQueryString(query).empty()) {
            EELog("No query string parsed from refresh header.");
        }
    } else {
        // Without a "Refresh" header the session id is looked for in the address that finally
        // answered.
        query = queryOfURL(response.url);
    }
    // Must come before the status request below, whose URL contains the session id.
    applySessionIDRule(query);
    return isLoggedIn();
}

// Asks the module for its status and accepts the login only when all checks pass: logged in,
// matching version, file sync off, administrator. The first check that fails posts its own notice
// and ends the method.
bool EEWebInterface::isLoggedIn() {
    std::optional<EEAnswer> answer = request(EEStatusRequest);
    if (!answer) {
        EELog("No response from Module");
        postHelperNotification(FWKNotificationNoModuleResponse);
        return false;
    }
    if (!truthValue(*answer, "logged_in")) {
        EELog("Password / Username problem?");
        postHelperNotification(EENotificationLoginFailed);
        return false;
    }
    auto& settings = EESettings::sharedSettings();
    std::optional<nlohmann::json> minimum =
        eeVersion_ == 2 ? settings.minimumEE2ModuleVersion() : settings.minimumEE1ModuleVersion();
    // A missing setting counts as 0. Both numbers are narrowed to float and must be equal, so a
    // module that reports a higher version is turned away as well.
    const float required = minimum ? static_cast<float>(numberValue(&*minimum)) : 0.0F;
    const float reported = static_cast<float>(numberValue(*answer, "version"));
    if (required != reported) {
        EELog("API Version Mismatch");
        postHelperNotification(FWKNotificationLoginAPIVersionMismatch);
        return false;
    }
    if (truthValue(*answer, "filesync")) {
        postHelperNotification(FWKNotificationFileSyncDetected);
        EELog("File Sync is On.  Sync your templates and then switch it off!");
        return false;
    }
    if (truthValue(*answer, "is_admin")) {
        return true;
    }
    postHelperNotification(FWKNotificationLoginNotAnAdmin);
    EELog("Not an admin");
    return false;
}

// ---------------------------------------------------------------------------
// Model operations

bool EEWebInterface::succeeded(int type, const EERequestData& data) {
    // False covers a request that got no usable answer as well as a refusal by the module; the
    // caller cannot tell the two apart.
    std::optional<EEAnswer> answer = request(type, data);
    return answer && truthValue(*answer, "success");
}

// Empty bytes can mean an empty text or a failed reading. `ok` tells them apart: it is true when
// the answer holds a record under the key. It may be null when the caller does not care.
Bytes EEWebInterface::readData(int type, const EERequestData& data, const char* recordKey,
                               bool* ok) {
    std::optional<EEAnswer> answer = request(type, data);
    const bool haveRecord =
        answer && answer->contains(recordKey) && (*answer)[recordKey].is_object();
    if (ok != nullptr) {
        *ok = haveRecord;
    }
    if (!haveRecord) {
        return {};
    }
    return dataFromBase64String(textValue((*answer)[recordKey], "data"));
}

bool EEWebInterface::logout() {
    return succeeded(EELogoutRequest, EERequestData::object());
}

std::shared_ptr<EEGroup> EEWebInterface::createGroupWithName(const std::string& name) {
    std::optional<EEAnswer> answer =
        request(EECreateGroupRequest, EERequestData{{"group_name", name}});
    if (!answer || !truthValue(*answer, "success")) {
        return nullptr;
    }
    // The name is the one that was asked for; only the id is taken from the answer.
    return EEGroup::groupWithNameAndIDAndTemplates(name, integerValue(*answer, "group_id"),
                                                   nullptr);
}

bool EEWebInterface::removeGroup(const EEGroup& group) {
    return succeeded(EEDeleteGroupRequest, EERequestData{{"group_id", group.eeID()}});
}

bool EEWebInterface::setNameForGroup(const std::string& name, const EEGroup& group) {
    return succeeded(EERenameGroupRequest,
                     EERequestData{{"group_id", group.eeID()}, {"new_name", name}});
}

std::shared_ptr<EETemplate>
EEWebInterface::createTemplateWithNameOfTypeInGroup(const std::string& name,
                                                    const std::string& type, const EEGroup& group) {
    std::optional<EEAnswer> answer =
        request(EECreateTemplateRequest,
                EERequestData{{"group_id", group.eeID()}, {"name", name}, {"type", type}});
    // Needs both success and a record, since the new template is built wholly from what the module
    // sends back.
    if (!answer || !truthValue(*answer, "success") || !answer->contains("template") ||
        !(*answer)["template"].is_object()) {
        return nullptr;
    }
    return EETemplate::templateWithDictionary((*answer)["template"]);
}

bool EEWebInterface::removeTemplate(const EETemplate& tmpl) {
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    return succeeded(EEDeleteTemplateRequest, data);
}

// Name and type travel together in one request. The template is const here, so applying them after
// a success is left to the caller.
bool EEWebInterface::setNameAndTypeForTemplate(const std::string& name, const std::string& type,
                                               const EETemplate& tmpl) {
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    data["name"] = name;
    data["type"] = type;
    return succeeded(EERenameTemplateRequest, data);
}

bool EEWebInterface::moveTemplateToGroup(const EETemplate& tmpl, const EEGroup& group) {
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    data["group_id"] = group.eeID();
    return succeeded(EEMoveTemplateRequest, data);
}

Bytes EEWebInterface::dataForTemplate(const EETemplate& tmpl, bool* ok) {
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    return readData(EEReadTemplateDataRequest, data, "template", ok);
}

bool EEWebInterface::setDataForTemplate(const std::optional<Bytes>& bytes, EETemplate& tmpl) {
    EERequestData data = EERequestData::object();
    // The update command takes the id under "id", unlike the other template commands, which use
    // "template_id".
    putID(data, "id", tmpl.eeID());
    // None and empty bytes both go out as an empty text.
    data["template_data"] = bytes ? base64EncodedString(*bytes) : std::string();
    std::optional<EEAnswer> answer = request(EEUpdateTemplateRequest, data);
    if (!answer || !truthValue(*answer, "success")) {
        return false;
    }
    // A returned record overwrites the whole template, and a key it lacks resets its field.
    // Success without a record leaves the template as it was.
    if (answer->contains("template") && (*answer)["template"].is_object()) {
        tmpl.updateWithDictionary((*answer)["template"]);
    }
    return true;
}

namespace {
// "val" goes as the caller gives it: a word for the PHP stage, a JSON number for the
// refresh time and the hits.
EERequestData templateValue(const EETemplate& tmpl, const char* key, EERequestData value) {
    EERequestData data = EERequestData::object();
    putID(data, "template_id", tmpl.eeID());
    data[key] = std::move(value);
    return data;
}
} // namespace

bool EEWebInterface::setCachingToForTemplate(long long value, const EETemplate& tmpl) {
    return succeeded(EESetCachingRequest, templateValue(tmpl, "val", value));
}

bool EEWebInterface::setSiteDefaultTo(std::optional<long long> groupID) {
    // With no group given, the request goes out without a "group_id".
    EERequestData data = EERequestData::object();
    putID(data, "group_id", groupID);
    return succeeded(EESetSiteDefaultRequest, data);
}

bool EEWebInterface::setPHPToForTemplate(const std::string& value, const EETemplate& tmpl) {
    return succeeded(EESetPHPRequest, templateValue(tmpl, "val", value));
}

bool EEWebInterface::setFileTypeToForTemplate(const std::string& type, const EETemplate& tmpl) {
    // The one setting whose value goes under "type" instead of "val".
    return succeeded(EESetTypeRequest, templateValue(tmpl, "type", type));
}

bool EEWebInterface::setHitsToForTemplate(long long value, const EETemplate& tmpl) {
    return succeeded(EESetHitsRequest, templateValue(tmpl, "val", value));
}

// Snippets and global variables are served alike; only the request types and the
// keys differ.
namespace {
// Declared without a definition, so using EEWebInterfaceItems with a kind of item that has no
// specialisation fails to compile.
template <typename Item> struct ItemCommands;
template <> struct ItemCommands<EESnippet> {
    static constexpr int create = EECreateSnippetRequest, rename = EERenameSnippetRequest,
                         remove = EEDeleteSnippetRequest, update = EEUpdateSnippetRequest;
    static constexpr const char* idKey = "snippet_id";
    static constexpr const char* recordKey = "snippet";
    static std::shared_ptr<EESnippet> make(const nlohmann::json& record) {
        return EESnippet::snippetWithDictionary(record);
    }
};
template <> struct ItemCommands<EEGlobalVariable> {
    static constexpr int create = EECreateVariableRequest, rename = EERenameVariableRequest,
                         remove = EEDeleteVariableRequest, update = EEUpdateVariableRequest;
    static constexpr const char* idKey = "variable_id";
    static constexpr const char* recordKey = "variable";
    static std::shared_ptr<EEGlobalVariable> make(const nlohmann::json& record) {
        return EEGlobalVariable::globalVariableWithDictionary(record);
    }
};

// The minimal request data, holding just the item's id under the key of its kind.
template <typename Item> EERequestData itemData(const Item& item) {
    EERequestData data = EERequestData::object();
    putID(data, ItemCommands<Item>::idKey, item.eeID());
    return data;
}
} // namespace

// Create, rename, remove and save, written once for both kinds of item. The request types, keys
// and factory come from ItemCommands, so a change here affects snippets and variables alike.
template <typename Item> struct EEWebInterfaceItems {
    using C = ItemCommands<Item>;
    static std::shared_ptr<Item> create(EEWebInterface& client, const std::string& name) {
        std::optional<EEAnswer> answer = client.request(C::create, EERequestData{{"name", name}});
        // An answer that reports success but has no record gives null, as there is nothing to
        // build the item from.
        if (!answer || !truthValue(*answer, "success") || !answer->contains(C::recordKey) ||
            !(*answer)[C::recordKey].is_object()) {
            return nullptr;
        }
        return C::make((*answer)[C::recordKey]);
    }
    static bool rename(EEWebInterface& client, const std::string& name, const Item& item) {
        // A list with one pair whose first part is a string becomes a JSON object, so the id can
        // be added to it by key.
        EERequestData data{{"name", name}};
        putID(data, C::idKey, item.eeID());
        std::optional<EEAnswer> answer = client.request(C::rename, data);
        return answer && truthValue(*answer, "success");
    }
    static bool remove(EEWebInterface& client, const Item& item) {
        std::optional<EEAnswer> answer = client.request(C::remove, itemData(item));
        return answer && truthValue(*answer, "success");
    }
    // Sends the bytes as base64 and brings the item up to date from the record in the answer, if
    // there is one. On failure the item is not touched.
    static bool save(EEWebInterface& client, const std::optional<Bytes>& bytes, Item& item) {
        EERequestData data = itemData(item);
        data["data"] = bytes ? base64EncodedString(*bytes) : std::string();
        std::optional<EEAnswer> answer = client.request(C::update, data);
        if (!answer || !truthValue(*answer, "success")) {
            return false;
        }
        if (answer->contains(C::recordKey) && (*answer)[C::recordKey].is_object()) {
            item.updateWithDictionary((*answer)[C::recordKey]);
        }
        return true;
    }
};

std::shared_ptr<EESnippet> EEWebInterface::createSnippetNamed(const std::string& name) {
    return EEWebInterfaceItems<EESnippet>::create(*this, name);
}
bool EEWebInterface::setNameForSnippet(const std::string& name, const EESnippet& snippet) {
    return EEWebInterfaceItems<EESnippet>::rename(*this, name, snippet);
}
bool EEWebInterface::removeSnippet(const EESnippet& snippet) {
    return EEWebInterfaceItems<EESnippet>::remove(*this, snippet);
}
Bytes EEWebInterface::dataForSnippet(const EESnippet& snippet, bool* ok) {
    // Reading has no entry in ItemCommands, so the request type and record key are named here and
    // have to agree with those used for snippets above.
    return readData(EEReadSnippetDataRequest, itemData(snippet), "snippet", ok);
}
bool EEWebInterface::setDataForSnippet(const std::optional<Bytes>& bytes, EESnippet& snippet) {
    return EEWebInterfaceItems<EESnippet>::save(*this, bytes, snippet);
}

std::shared_ptr<EEGlobalVariable>
EEWebInterface::createGlobalVariableNamed(const std::string& name) {
    return EEWebInterfaceItems<EEGlobalVariable>::create(*this, name);
}
bool EEWebInterface::setNameForGlobalVariable(const std::string& name,
                                              const EEGlobalVariable& variable) {
    return EEWebInterfaceItems<EEGlobalVariable>::rename(*this, name, variable);
}
bool EEWebInterface::removeGlobalVariable(const EEGlobalVariable& variable) {
    return EEWebInterfaceItems<EEGlobalVariable>::remove(*this, variable);
}
Bytes EEWebInterface::dataForGlobalVariable(const EEGlobalVariable& variable, bool* ok) {
    return readData(EEReadVariableDataRequest, itemData(variable), "variable", ok);
}
bool EEWebInterface::setDataForGlobalVariable(const std::optional<Bytes>& bytes,
                                              EEGlobalVariable& variable) {
    return EEWebInterfaceItems<EEGlobalVariable>::save(*this, bytes, variable);
}

} // namespace quillet
