#pragma once

// The control panel's HTML pages, as far as a client that logs in reads them.

#include <string>

namespace quillet::devsite {

enum class LoginFormStyle {
    Normal,    // method="post", hidden XID input
    UpperPost, // method="POST": a client that compares the method exactly misses it
    None,      // no <form> element (the inputs stay, so the page still reads as a login page)
    NoXID,     // no XID input (secure forms switched off)
    CSRFToken, // the token under "csrf_token" and no XID input (ExpressionEngine 6 and 7)
};

struct LoginPageOptions {
    int eeVersion = 2;
    std::string siteLabel;
    std::string xid;
    LoginFormStyle style = LoginFormStyle::Normal;
    std::string message; // shown above the form, e.g. after a failed attempt
};

std::string loginPage(const LoginPageOptions& options);
// The control panel's own redirect page: a client appends "login" to its URL path.
std::string redirectPage();
std::string homePage(const std::string& siteLabel);
// The site's own front page (not the control panel's), with its icon link when
// `iconLink` is not empty.
std::string frontPage(const std::string& siteLabel, const std::string& iconLink);
// What the control panel shows when the module is missing or the URL names another
// module: the module list.
std::string modulesPage();
// A short body for answers that carry a "Refresh" header or a redirect.
std::string interimPage(const std::string& title);

std::string htmlEscaped(const std::string& text);

} // namespace quillet::devsite
