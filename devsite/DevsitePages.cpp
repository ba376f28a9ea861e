/*
 * Builds each HTML page as one string from fixed text and a few inserted values, without state or
 * templates. Text that comes from the site or the caller passes through htmlEscaped on its way in,
 * while fixed parts such as the form's action are already written in escaped form. The login page
 * is the only one with real branches: its style decides the form element and the hidden token
 * field independently of each other.
 */
#include "DevsitePages.h"

namespace quillet::devsite {

// Works in one pass over the input, so the ampersand of an entity it has just written is not
// escaped again. Single quotes pass through unchanged, which means an attribute that takes the
// result must be enclosed in double quotes, as the ones below are.
std::string htmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The action, the form tag and the token field are each chosen on their own, so a new
// LoginFormStyle has to be considered in the switch, in the choice of token field and at the
// closing tag.
std::string loginPage(const LoginPageOptions& options) {
    // ExpressionEngine 1 posts the login to "C=login" without the "D=cp" part; that
    // difference is how a client tells the two generations apart.
    std::string action = options.eeVersion == 1
                             ? "/admin.php?S=0&amp;C=login&amp;M=authenticate"
                             : "/admin.php?S=0&amp;D=cp&amp;C=login&amp;M=authenticate";
    // Escaped once here; the action above must not go through htmlEscaped as well, or its
    // separators would be escaped twice and the posted URL would no longer hold C and M as
    // parameters of their own.
    std::string label = htmlEscaped(options.siteLabel);
    std::string page = "<!DOCTYPE html>\n"
                       "<html lang=\"en\">\n"
                       "<head>\n"
                       "<meta charset=\"utf-8\">\n"
                       "<title>Log In | ExpressionEngine</title>\n"
                       "<link rel=\"stylesheet\" href=\"/themes/cp_themes/default/css/login.css\" "
                       "type=\"text/css\">\n"
                       "</head>\n"
                       "<body id=\"login\">\n"
                       "<div id=\"branding\"><a href=\"https://expressionengine.com/\">"
                       "ExpressionEngine</a></div>\n"
                       "<div id=\"content\">\n"
                       "<h1>" +
                       label + " Control Panel</h1>\n";
    // An empty message leaves the paragraph out altogether, so a first visit shows no empty
    // notice.
    if (!options.message.empty()) {
        page += "<p class=\"notice\">" + htmlEscaped(options.message) + "</p>\n";
    }
    switch (options.style) {
    case LoginFormStyle::Normal:
    case LoginFormStyle::NoXID:
    case LoginFormStyle::CSRFToken:
        page += "<form action=\"" + action + "\" method=\"post\" id=\"login_form\">\n";
        break;
    case LoginFormStyle::UpperPost:
        page += "<form action=\"" + action + "\" method=\"POST\" id=\"login_form\">\n";
        break;
    // Nothing is opened here, and the matching test near the end of the page leaves out the
    // closing tag as well.
    case LoginFormStyle::None:
        break;
    }
    page += "<div class=\"hiddenFields\">\n";
    // Three outcomes: CSRFToken names the field "csrf_token", NoXID writes no field, and the other
    // styles write "XID". That includes None, whose page still carries a token although it has no
    // form around it.
    if (options.style == LoginFormStyle::CSRFToken) {
        page += "<input type=\"hidden\" name=\"csrf_token\" value=\"" + htmlEscaped(options.xid) +
                "\">\n";
    } else if (options.style != LoginFormStyle::NoXID) {
        page += "<input type=\"hidden\" name=\"XID\" value=\"" + htmlEscaped(options.xid) + "\">\n";
    }
    page += "<input type=\"hidden\" name=\"return_path\" value=\"\">\n"
            "</div>\n"
            "<p><label for=\"username\">Username</label></p>\n"
            "<input type=\"text\" name=\"username\" value=\"\" id=\"username\" "
            "maxlength=\"50\" autocomplete=\"off\" class=\"field\">\n"
            "<p><label for=\"password\">Password</label></p>\n"
            // Type before name on one line: clients recognise the login page by this.
            "<input type=\"password\" name=\"password\" value=\"\" />\n"
            "<p class=\"remember\"><input type=\"checkbox\" name=\"remember_me\" value=\"y\" "
            "id=\"remember_me\"> <label for=\"remember_me\">Remember me</label></p>\n"
            "<p class=\"submit\"><input type=\"submit\" class=\"submit\" value=\"Log In\"></p>\n";
    // Must stay the exact counterpart of the switch above, where None is the one style that opens
    // no form.
    if (options.style != LoginFormStyle::None) {
        page += "</form>\n";
    }
    page += "</div>\n"
            "</body>\n"
            "</html>\n";
    return page;
}

std::string redirectPage() {
    // The meta line must stay exactly so: clients read the URL up to its last quote.
    return "<html>\n"
           "<head>\n"
           "<title>Redirect</title>\n"
           "<meta http-equiv=\"refresh\" content=\"0; url=login\">\n"
           "</head>\n"
           "<body>\n"
           "<p>Redirecting to the log-in page&hellip;</p>\n"
           "</body>\n"
           "</html>\n";
}

std::string homePage(const std::string& siteLabel) {
    // The label appears in both the title and the heading, so it is escaped once and the result
    // used twice.
    std::string label = htmlEscaped(siteLabel);
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<title>Control Panel Home | " +
           label +
           "</title>\n"
           "</head>\n"
           "<body id=\"homepage\">\n"
           "<h1>" +
           label +
           "</h1>\n"
           "<ul id=\"quickLinks\">\n"
           "<li><a href=\"/admin.php?C=design\">Design</a></li>\n"
           "<li><a href=\"/admin.php?C=addons_modules\">Modules</a></li>\n"
           "</ul>\n"
           "</body>\n"
           "</html>\n";
}

std::string frontPage(const std::string& siteLabel, const std::string& iconLink) {
    std::string label = htmlEscaped(siteLabel);
    std::string link;
    // With no icon link the whole element is left out rather than written with an empty href,
    // which a browser would resolve to the page itself.
    if (!iconLink.empty()) {
        link = "<link rel=\"icon\" type=\"image/png\" href=\"" + htmlEscaped(iconLink) + "\">\n";
    }
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<title>" +
           label + "</title>\n" + link +
           "</head>\n"
           "<body>\n"
           "<h1>" +
           label +
           "</h1>\n"
           "<p>Welcome to our site.</p>\n"
           "</body>\n"
           "</html>\n";
}

std::string modulesPage() {
    // The text is fixed: it does not look at the site's state, so Quillet reads as not installed
    // here even when the same server answers module commands under another URL.
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<title>Modules | ExpressionEngine</title>\n"
           "</head>\n"
           "<body id=\"modules\">\n"
           "<h1>Modules</h1>\n"
           "<table class=\"mainTable\">\n"
           "<tr><th>Module Name</th><th>Version</th><th>Status</th></tr>\n"
           "<tr><td>Channel</td><td>2.0</td><td>Installed</td></tr>\n"
           "<tr><td>Comment</td><td>2.2</td><td>Installed</td></tr>\n"
           "<tr><td>Email</td><td>2.0</td><td>Installed</td></tr>\n"
           "<tr><td>Quillet</td><td>&ndash;</td><td>Not Installed</td></tr>\n"
           "</table>\n"
           "</body>\n"
           "</html>\n";
}

// The title serves as the body text too, with an ellipsis added there: "Loading" gives the title
// "Loading" and a paragraph that reads "Loading…".
std::string interimPage(const std::string& title) {
    return "<!DOCTYPE html>\n<html>\n<head>\n<title>" + htmlEscaped(title) +
           "</title>\n</head>\n<body>\n<p>" + htmlEscaped(title) +
           "&hellip;</p>\n</body>\n</html>\n";
}

} // namespace quillet::devsite
