#include "model/module/ModuleSession.h"

#include "model/base/EELog.h"
#include "model/base/HelperNotifications.h"
#include "model/base/SharedUtilities.h"
#include "model/module/EEWebInterfaceText.h"

#include <algorithm>
#include <libxml/HTMLparser.h>
#include <libxml/xmlerror.h>

#include <memory>

namespace quillet {

using webinterface::replaceAll;

namespace {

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

struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::optional<std::string> attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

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

template <typename Visit> void walkElements(xmlNode* node, Visit& visit) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            visit(node);
        }
        walkElements(node->children, visit);
    }
}

} // namespace

LoginForm readLoginForm(std::span<const std::uint8_t> body, const std::string& url) {
    LoginForm form;
    xmlResetLastError();
    std::unique_ptr<xmlDoc, XmlDocDeleter> doc(
        body.empty()
            ? nullptr
            : htmlReadMemory(reinterpret_cast<const char*>(body.data()),
                             static_cast<int>(body.size()), url.c_str(), "UTF-8",
                             HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    if (!doc) {
        const xmlError* error = xmlGetLastError();
        form.parseError = error != nullptr && error->message != nullptr
                              ? std::string(trimmedText(error->message, kWhiteSpace))
                              : std::string("the page is empty");
        return form;
    }
    form.parsed = true;
    xmlNode* bodyElement = findElement(xmlDocGetRootElement(doc.get()), "body");
    bool haveForm = false;
    auto visit = [&](xmlNode* node) {
        const std::string name(reinterpret_cast<const char*>(node->name));
        if (name == "input" && attribute(node, "name") == std::optional<std::string>("XID")) {
            // The last XID input wins; one without a value clears the token.
            form.sawXID = true;
            form.xid = attribute(node, "value");
        } else if (name == "input" &&
                   attribute(node, "name") == std::optional<std::string>("csrf_token")) {
            form.sawCSRFToken = true;
            form.csrfToken = attribute(node, "value");
        } else if (name == "input" &&
                   attribute(node, "name") == std::optional<std::string>("mfa_code")) {
            form.asksSecondFactor = true;
        } else if (name == "input" &&
                   attribute(node, "type") == std::optional<std::string>("hidden") &&
                   attribute(node, "name")) {
            form.hidden.emplace_back(*attribute(node, "name"),
                                     attribute(node, "value").value_or(""));
        } else if (name == "form" &&
                   attribute(node, "method") == std::optional<std::string>("post")) {
            // The last form posting in lower case wins, also when it has no action.
            haveForm = true;
            form.target = attribute(node, "action");
            if (form.target) {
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

void ConnectionWatch::lost(const std::string& reason, const SiteEvents& events) {
    if (lost_ || !hadConnection_) {
        return; // told once until a request gets through again; never before the first
    }
    lost_ = true;
    events.tell(FWKNotificationConnectionLost, {{kNoticeReasonKey, loggableText(reason)}});
}

void ConnectionWatch::answered(const SiteEvents& events) {
    if (std::exchange(lost_, false)) {
        EELog("The site answers again");
        events.tell(FWKNotificationConnectionRestored);
    }
    hadConnection_ = true;
}

ModuleSession::~ModuleSession() {
    if (auto password = hostDetails_.find("password"); password != hostDetails_.end()) {
        wipeSecret(password->second);
    }
}

void ModuleSession::setHostDetails(const HostDetails& details) {
    if (&details == &hostDetails_) {
        return;
    }
    if (auto password = hostDetails_.find("password"); password != hostDetails_.end()) {
        wipeSecret(password->second);
    }
    hostDetails_ = details;
    auto adminURL = hostDetails_.find("adminURL");
    cpURL_ = adminURL == hostDetails_.end() ? std::string() : adminURL->second;
}

std::string ModuleSession::moduleURLStringforCommand(const std::string& command) const {
    const std::string session = eeSessionID_.value_or("");
    std::string url = URLByStrippingQueryString(cpURL_);
    if (dcpAddresses()) {
        url += "?S=" + session +
               "&D=cp&C=addons_modules&M=show_module_cp&module=quillet&method=" + command;
    } else {
        url += "?S=" + session + "&C=modules&M=quillet&P=" + command;
    }
    return url;
}

const std::string& ModuleSession::moduleURL() {
    if (!moduleURL_) {
        moduleURL_ = moduleURLStringforCommand("api");
    }
    return *moduleURL_;
}

std::vector<HTTPCookie> ModuleSession::jarSnapshot() const {
    std::lock_guard lock(cookieLock_);
    return cookies_.value_or(std::vector<HTTPCookie>{});
}

void ModuleSession::applyLimits(HTTPRequest& request) const {
    if (inactivityLimit_) {
        request.inactivityTimeoutSeconds = *inactivityLimit_;
    }
    if (totalLimit_) {
        request.totalTimeout = *totalLimit_;
    }
}

HTTPRequest ModuleSession::formRequest(const std::string& url, const std::string& body) const {
    HTTPRequest request;
    request.method = "POST";
    request.url = url;
    request.body = bytesFromString(body);
    request.headers = {{"content-type", "application/x-www-form-urlencoded"},
                       {"Content-Length", std::to_string(request.body.size())},
                       {"User-Agent", "Quillet"}};
    request.keepMethodOnRedirect = true;
    request.cookies = jarSnapshot();
    applyLimits(request);
    return request;
}

void ModuleSession::takeAnswerFields(const EEAnswer& answer) {
    if (const auto version = answer.find("ee_version"); version != answer.end()) {
        eeVersion_ = static_cast<unsigned>(integerValue(&*version));
    } else {
        eeVersion_ = 2;
    }
    if (auto xid = textValue(answer, "XID")) {
        xidString_ = *xid;
    }
}

void ModuleSession::applySessionIDRule(const std::optional<std::string>& query) {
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
    moduleURL_.reset();
}

void ModuleSession::addCookie(const HTTPCookie& cookie) {
    std::lock_guard lock(cookieLock_);
    if (!cookies_) {
        cookies_.emplace();
    }
    std::erase_if(*cookies_, [&](const HTTPCookie& held) { return held.sameIdentity(cookie); });
    // "deleted", Max-Age=0 and an Expires in the past are how a site takes a cookie back.
    if (cookie.value != "deleted" && !cookie.isExpiredAt(std::chrono::system_clock::now())) {
        cookies_->push_back(cookie);
    }
}

void ModuleSession::addCookies(const std::vector<HTTPCookie>& cookies) {
    for (const HTTPCookie& cookie : cookies) {
        addCookie(cookie);
    }
}

std::optional<std::vector<HTTPCookie>> ModuleSession::cookies() const {
    std::lock_guard lock(cookieLock_);
    return cookies_;
}

void ModuleSession::requestRedirected(HTTPRequest& request,
                                      const std::vector<HTTPCookie>& cookies) {
    addCookies(cookies);
    applySessionIDRule(queryOfURL(request.url));
    // The follow-up carries the jar as the report left it, as a browser's does.
    request.cookies = jarSnapshot();
}

bool ModuleSession::prepareLogin() {
    {
        std::lock_guard lock(cookieLock_);
        cookies_.emplace();
    }
    return prepareLogin(0);
}

bool ModuleSession::prepareLogin(unsigned followUps) {
    HTTPRequest request = formRequest(cpURL_, "");
    request.method = "GET";
    request.keepMethodOnRedirect = false;
    HTTPResult result = http_.send(std::move(request));
    if (!result.response) {
        EELog("Error parsing login page: " + loggableText(result.errorDescription));
        if (result.failure == HTTPFailure::RefusedRedirect ||
            result.failure == HTTPFailure::Transport) {
            connection_.lost(result.errorDescription, *events_);
        }
        return false;
    }
    const HTTPResponse& response = *result.response;
    connection_.reached();
    // The page's cookies stay, as a browser keeps them: ExpressionEngine 6 and 7 take
    // the login form only with the token cookie that came with the page.
    addCookies(response.cookies);
    if (response.url != response.originalURL) {
        cpURL_ = response.url;
    }

    if (auto refresh = response.header("Refresh")) {
        if (followUps < kMaxLoginFollowUps) {
            if (auto target = firstMatch(*refresh, "url=(.*)", 1)) {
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
            EELog("Too many redirects while preparing login");
        }
    }

    const std::string pageText = response.text();
    if (pageText.find("<title>Redirect</title>") != std::string::npos) {
        if (auto target = firstMatch(pageText, "content=\"(\\d+); url=(.*)\"", 2)) {
            cpURL_ = appendingPathComponent(cpURL_, *target);
            if (followUps < kMaxLoginFollowUps) {
                return prepareLogin(followUps + 1);
            }
            EELog("Redirected 6 times from login page.  Check the CP URL.");
            return false;
        }
        EELog("Redirect URL not found in HTML: " + loggableText(pageText));
    }

    LoginForm form = readLoginForm(response.body.bytes(), response.url);
    if (!form.parsed) {
        EELog("Error parsing login page: " + loggableText(form.parseError));
        return false;
    }
    if (form.sawXID) {
        xidString_ = form.xid;
    } else if (form.sawCSRFToken) {
        xidString_ = form.csrfToken;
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
    loginURL_ = loginURL;
    eeVersion_ = target.find("D=cp") != std::string::npos ? 2 : 1;
    return true;
}

bool ModuleSession::postLoginForm() {
    auto detail = [this](const char* key) {
        auto found = hostDetails_.find(key);
        return found == hostDetails_.end() ? std::string() : found->second;
    };
    std::string body = "username=" + detail("username") + "&password=" + detail("password") +
                       "&XID=" + xidString_.value_or("") + "&cookie_consent=y";
    HTTPRequest request = formRequest(loginURL_, body);
    wipeSecret(body);
    request.secretBody = true;
    request.keepMethodOnRedirect = false;
    followRedirectsAsABrowser(request);
    HTTPResult result = http_.send(std::move(request));
    if (!result.ok()) {
        EELog("Error Logging In — possible connection problem. Error was: " +
              loggableText(result.errorDescription));
        return false;
    }
    const HTTPResponse& response = *result.response;
    std::optional<std::string> query;
    bool takeSessionID = true;
    if (auto refresh = response.header("Refresh")) {
        addCookies(response.cookies);
        query = firstMatch(*refresh, "url=?(.*)\\?(.*)", 2);
        if (dictionaryByParsingURLQueryString(query).empty()) {
            EELog("No query string parsed from refresh header.");
        }
    } else {
        query = queryOfURL(response.url);
        // A final page without S leaves the S that the redirects carried: the follow-up
        // GET of a redirect carries no cookies, so where the session needs its cookie as
        // well as S (ExpressionEngine's "cs" sessions) the control panel sends it on to
        // its login page, whose URL has no S although the session is good.
        takeSessionID = dictionaryByParsingURLQueryString(query).count("S") > 0;
    }
    if (takeSessionID) {
        applySessionIDRule(query);
    }
    return true;
}

std::string ModuleSession::controlPanelPage(const std::string& route) const {
    std::string url = URLByStrippingQueryString(cpURL_) + "?/cp/" + route;
    if (eeSessionID_ && !eeSessionID_->empty() && *eeSessionID_ != "0") {
        url += "&S=" + urlEncodedString(*eeSessionID_);
    }
    return url;
}

void ModuleSession::followRedirectsAsABrowser(HTTPRequest& request) {
    request.redirectReceiver = [this](HTTPRequest& redirected,
                                      const std::vector<HTTPCookie>& cookies) {
        requestRedirected(redirected, cookies);
    };
}

bool ModuleSession::postSecondFactorForm(const std::string& code) {
    HTTPRequest page = formRequest(controlPanelPage("login/mfa"), "");
    page.method = "GET";
    page.keepMethodOnRedirect = false;
    followRedirectsAsABrowser(page);
    HTTPResult result = http_.send(std::move(page));
    if (!result.ok()) {
        EELog("Error reading the two-factor page: " + loggableText(result.errorDescription));
        return false;
    }
    addCookies(result.response->cookies);
    const LoginForm form = readLoginForm(result.response->body.bytes(), result.response->url);
    if (!form.asksSecondFactor || !form.target || !form.csrfToken) {
        EELog("The control panel asks for a two-factor code, and its page has no form for it");
        return false;
    }
    const std::string target = resolveURL(result.response->url, *form.target);
    if (hostOfURL(target) != hostOfURL(cpURL_) ||
        (schemeOfURL(result.response->url) == "https" && schemeOfURL(target) != "https")) {
        EELog("Refused to send the two-factor code to " + loggableText(target));
        return false;
    }
    std::string body =
        "mfa_code=" + urlEncodedString(code) + "&csrf_token=" + urlEncodedString(*form.csrfToken);
    for (const auto& [name, value] : form.hidden) {
        body += "&" + urlEncodedString(name) + "=" + urlEncodedString(value);
    }
    HTTPRequest request = formRequest(target, body);
    wipeSecret(body);
    request.secretBody = true;
    request.keepMethodOnRedirect = false;
    followRedirectsAsABrowser(request);
    HTTPResult posted = http_.send(std::move(request));
    if (!posted.ok()) {
        EELog("Error sending the two-factor code: " + loggableText(posted.errorDescription));
        return false;
    }
    addCookies(posted.response->cookies);
    return true;
}

void ModuleSession::abandonLogin() {
    HTTPRequest request = formRequest(controlPanelPage("login/logout"), "");
    request.method = "GET";
    request.keepMethodOnRedirect = false;
    (void)http_.send(std::move(request)); // a session left behind lapses in its time
}

bool ModuleSession::moduleCan(const std::string& capability) const {
    return std::find(capabilities_.begin(), capabilities_.end(), capability) != capabilities_.end();
}

void ModuleSession::takeCapabilities(const EEAnswer& statusAnswer) {
    siteName_ = textValue(statusAnswer, "site_name").value_or("");
    templateTypes_.reset();
    if (const auto types = statusAnswer.find(kTemplateTypesKey);
        types != statusAnswer.end() && types->is_array()) {
        templateTypes_.emplace();
        for (const auto& type : *types) {
            if (type.is_string()) {
                templateTypes_->push_back(type.get<std::string>());
            }
        }
    }
    capabilities_.clear();
    const auto listed = statusAnswer.find(kCapabilitiesKey);
    if (listed == statusAnswer.end() || !listed->is_array()) {
        return;
    }
    for (const auto& capability : *listed) {
        if (capability.is_string()) {
            capabilities_.push_back(capability.get<std::string>());
        }
    }
}

} // namespace quillet
