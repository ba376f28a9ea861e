#include "app/core/SiteProblems.h"

#include <QUrl>

namespace quillet::manager {

namespace {

using Role = Alert::Role;
using Offered = ProblemButton::Offered;
using Display = ProblemDisplay;
constexpr Alert::Kind kSheet = Alert::Kind::Sheet;
constexpr Alert::Kind kDialog = Alert::Kind::Dialog;

constexpr ProblemButton kOk{QT_TRANSLATE_NOOP("SiteProblems", "Ok"), Role::Accept};
constexpr ProblemButton kEmailSupport{QT_TRANSLATE_NOOP("SiteProblems", "Email Support"),
                                      Role::EmailSupport, Offered::WithSupportAddress};
constexpr ProblemButton kTemplateRights{QT_TRANSLATE_NOOP("SiteProblems", "About Template Rights"),
                                        Role::Help};
// A two-factor code asked for: Log In connects again with the code typed, Cancel leaves
// the site as it is.
constexpr std::array<ProblemButton, 3> kSecondFactorButtons{
    {{QT_TRANSLATE_NOOP("SiteProblems", "Log In"), Role::Accept},
     {QT_TRANSLATE_NOOP("SiteProblems", "Cancel"), Role::Cancel}}};
constexpr const char* kSecondFactorField = QT_TRANSLATE_NOOP("SiteProblems", "Two-factor code");

// The words the module client puts before the module's own message; what the user reads
// is the site's sentence.
constexpr const char* kModuleLead = "the module did not succeed: ";

} // namespace

ProblemRow SiteProblems::row(FailureKind kind) {
    switch (kind) {
    case FailureKind::Unreachable:
        return {.name = failureKindName(kind),
                .display = Display::Pane,
                .kind = kSheet,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "%1 could not be reached"),
                .cause = QT_TRANSLATE_NOOP("SiteProblems", "The site could not be reached"),
                .causeSaid =
                    QT_TRANSLATE_NOOP("SiteProblems", "The site could not be reached (%3)"),
                .advice = QT_TRANSLATE_NOOP(
                    "SiteProblems", "Check your network connection and the control panel's address "
                                    "(%4), then connect again."),
                .fileAdvice = QT_TRANSLATE_NOOP(
                    "SiteProblems", "Saves fail until it answers again; Quillet tells you when it "
                                    "does."),
                .buttons = {kOk},
                .helpPage = nullptr,
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = false};
    case FailureKind::TimedOut:
        return {
            .name = failureKindName(kind),
            .display = Display::Pane,
            .kind = kSheet,
            .title = QT_TRANSLATE_NOOP("SiteProblems", "%1 did not answer in time"),
            .cause = QT_TRANSLATE_NOOP(
                "SiteProblems",
                "The site did not answer in time, so it may or may not have carried "
                "out the request"),
            .causeSaid = QT_TRANSLATE_NOOP(
                "SiteProblems", "The site did not answer in time (%3), so it may or may not have "
                                "carried out the request"),
            .advice = QT_TRANSLATE_NOOP(
                "SiteProblems", "A busy or slow server does this: connect again in a moment."),
            .fileAdvice =
                QT_TRANSLATE_NOOP("SiteProblems", "Look at it on the site before you try again."),
            .buttons = {kOk},
            .helpPage = nullptr,
            .makerHelp = nullptr,
            .makerDownload = nullptr,
            .ejects = false};
    case FailureKind::SessionLapsed:
        return {
            .name = failureKindName(kind),
            .display = Display::Pane,
            .kind = kSheet,
            .title = QT_TRANSLATE_NOOP("SiteProblems", "The login to %1 lapsed"),
            .cause = QT_TRANSLATE_NOOP(
                "SiteProblems", "The login to the site lapsed, and logging in again did not help"),
            .causeSaid = nullptr,
            .advice = QT_TRANSLATE_NOOP("SiteProblems", "Eject the site and connect again."),
            .fileAdvice = nullptr,
            .buttons = {kOk},
            .helpPage = nullptr,
            .makerHelp = nullptr,
            .makerDownload = nullptr,
            .ejects = false};
    case FailureKind::Refused:
        return {.name = failureKindName(kind),
                .display = Display::Notification,
                .kind = kSheet,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "%1 refused a request"),
                .cause = QT_TRANSLATE_NOOP("SiteProblems",
                                           "The site did not carry it out, and did not say why"),
                .causeSaid = QT_TRANSLATE_NOOP("SiteProblems", "%3"),
                .advice = QT_TRANSLATE_NOOP("SiteProblems",
                                            "The same change in the control panel may say more."),
                .fileAdvice = nullptr,
                .buttons = {kOk},
                .helpPage = nullptr,
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = false};
    case FailureKind::Forbidden:
        return {.name = failureKindName(kind),
                .display = Display::Alert,
                .kind = kDialog,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "Quillet was blocked by the web server"),
                .cause = QT_TRANSLATE_NOOP(
                    "SiteProblems", "The web server of %4 refused a request from Quillet with “403 "
                                    "Forbidden” before ExpressionEngine saw it"),
                .causeSaid = nullptr,
                .advice = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "A security rule of the server (ModSecurity, the host's firewall) "
                    "often does this: press “How can I fix this?” for ways around it."),
                .fileAdvice = nullptr,
                .buttons = {{{QT_TRANSLATE_NOOP("SiteProblems", "How can I fix this?"), Role::Help},
                             {QT_TRANSLATE_NOOP("SiteProblems", "Never mind"), Role::Cancel}}},
                .helpPage = "blocked-403.html",
                .makerHelp = "/support/mod_security/",
                .makerDownload = nullptr,
                .ejects = false};
    case FailureKind::ServerError:
        return {.name = failureKindName(kind),
                .display = Display::Pane,
                .kind = kSheet,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "%1 failed with a server error"),
                .cause = QT_TRANSLATE_NOOP("SiteProblems", "The site failed with a server error"),
                .causeSaid =
                    QT_TRANSLATE_NOOP("SiteProblems", "The site failed with a server error (%3)"),
                .advice = QT_TRANSLATE_NOOP(
                    "SiteProblems", "The web server's error log says why (for example "
                                    "/var/log/apache2/error.log or /var/log/nginx/error.log)."),
                .fileAdvice = nullptr,
                .buttons = {kOk, kEmailSupport},
                .helpPage = nullptr,
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = false};
    case FailureKind::ModuleMissing:
        return {
            .name = failureKindName(kind),
            .display = Display::Alert,
            .kind = kSheet,
            .title = QT_TRANSLATE_NOOP("SiteProblems", "No Response from Quillet Module"),
            .cause = QT_TRANSLATE_NOOP(
                "SiteProblems",
                "Quillet logged in to the control panel at %4, but the quillet add-on "
                "did not answer its commands"),
            .causeSaid = nullptr,
            .advice = QT_TRANSLATE_NOOP(
                "SiteProblems", "Make sure the add-on is installed and up to date: press “How to "
                                "Install”."),
            .fileAdvice = nullptr,
            .buttons = {{kOk, {QT_TRANSLATE_NOOP("SiteProblems", "How to Install"), Role::Help}}},
            .helpPage = "install-addon.html",
            .makerHelp = nullptr,
            .makerDownload = nullptr,
            .ejects = true};
    case FailureKind::BadAnswer:
        return {.name = failureKindName(kind),
                .display = Display::Pane,
                .kind = kSheet,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "%1 gave an answer Quillet cannot read"),
                .cause = QT_TRANSLATE_NOOP("SiteProblems", "The site's answer could not be read"),
                .causeSaid =
                    QT_TRANSLATE_NOOP("SiteProblems", "The site's answer could not be read (%3)"),
                .advice = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "Something on the server may have written into it (a PHP warning, "
                    "another add-on); the web server's error log may say more."),
                .fileAdvice = nullptr,
                .buttons = {kOk, kEmailSupport},
                .helpPage = nullptr,
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = false};
    case FailureKind::Cancelled:
        return {.name = failureKindName(kind),
                .display = Display::Log,
                .kind = kSheet,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "Quillet Helper was stopping"),
                .cause = QT_TRANSLATE_NOOP("SiteProblems", "Quillet Helper was stopping"),
                .causeSaid = nullptr,
                .advice =
                    QT_TRANSLATE_NOOP("SiteProblems", "Connect again and make the change again."),
                .fileAdvice = nullptr,
                .buttons = {kOk},
                .helpPage = nullptr,
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = false};
    case FailureKind::Conflict:
        return {.name = failureKindName(kind),
                .display = Display::Notification,
                .kind = kSheet,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "Someone else changed it on %1"),
                .cause = QT_TRANSLATE_NOOP("SiteProblems",
                                           "Someone changed it on the site since you opened it"),
                .causeSaid = nullptr,
                .advice = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "Your version is kept in Recovered: compare the two before you save "
                    "again."),
                .fileAdvice = nullptr,
                .buttons = {kOk},
                .helpPage = nullptr,
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = false};
    case FailureKind::NotAllowed:
        return {
            .name = failureKindName(kind),
            .display = Display::Notification,
            .kind = kSheet,
            .title = QT_TRANSLATE_NOOP("SiteProblems", "Your role on %1 does not allow this"),
            .cause = QT_TRANSLATE_NOOP("SiteProblems", "Your role on the site does not allow this"),
            .causeSaid = QT_TRANSLATE_NOOP("SiteProblems", "%3"),
            .advice = QT_TRANSLATE_NOOP("SiteProblems",
                                        "Ask the site's administrator to give your role this right "
                                        "(Members → Roles in the control panel)."),
            .fileAdvice = nullptr,
            .buttons = {kOk, kTemplateRights},
            .helpPage = "template-rights.html",
            .makerHelp = nullptr,
            .makerDownload = nullptr,
            .ejects = false};
    case FailureKind::Invalid:
        return {.name = failureKindName(kind),
                .display = Display::Notification,
                .kind = kSheet,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "%1 does not take this name or value"),
                .cause =
                    QT_TRANSLATE_NOOP("SiteProblems", "The site does not take this name or value"),
                .causeSaid = QT_TRANSLATE_NOOP("SiteProblems", "%3"),
                .advice = QT_TRANSLATE_NOOP("SiteProblems", "Choose another one."),
                .fileAdvice = nullptr,
                .buttons = {kOk},
                .helpPage = nullptr,
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = false};
    case FailureKind::NotFound:
        return {.name = failureKindName(kind),
                .display = Display::Notification,
                .kind = kSheet,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "Not found on %1"),
                .cause = QT_TRANSLATE_NOOP("SiteProblems",
                                           "The site has no such item, or none your role may see"),
                .causeSaid = QT_TRANSLATE_NOOP("SiteProblems", "%3"),
                .advice = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "Someone may have renamed or removed it on the site; the folder "
                    "shows what the site holds when you open it again."),
                .fileAdvice = nullptr,
                .buttons = {kOk},
                .helpPage = nullptr,
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = false};
    case FailureKind::TooLarge:
        return {.name = failureKindName(kind),
                .display = Display::Notification,
                .kind = kSheet,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "Too large for %1"),
                .cause = QT_TRANSLATE_NOOP("SiteProblems", "It is larger than the site takes"),
                .causeSaid = QT_TRANSLATE_NOOP("SiteProblems", "%3"),
                .advice = QT_TRANSLATE_NOOP("SiteProblems", "Make it smaller, or split it in two."),
                .fileAdvice = nullptr,
                .buttons = {kOk},
                .helpPage = nullptr,
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = false};
    case FailureKind::LoginFailed:
        return {.name = failureKindName(kind),
                .display = Display::Alert,
                .kind = kSheet,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "Login Problem"),
                .cause = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "Quillet was not able to log you in to %4 with these login details"),
                .causeSaid = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "Quillet was not able to log you in to %4 with these login details "
                    "(%3)"),
                .advice = QT_TRANSLATE_NOOP(
                    "SiteProblems", "Check the user name and the password (those you log in to the "
                                    "control panel with), then connect again."),
                .fileAdvice = nullptr,
                .buttons = {kOk},
                .helpPage = nullptr,
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = true};
    case FailureKind::MFARequired:
        return {
            .name = failureKindName(kind),
            .display = Display::Alert,
            .kind = kSheet,
            .title = QT_TRANSLATE_NOOP("SiteProblems", "%1 asks for a two-factor code"),
            .cause = QT_TRANSLATE_NOOP(
                "SiteProblems", "The control panel at %4 asks %5 for the code of their two-factor "
                                "login"),
            .causeSaid = QT_TRANSLATE_NOOP(
                "SiteProblems", "The control panel at %4 asks %5 for the code of their two-factor "
                                "login (%3)"),
            .advice = QT_TRANSLATE_NOOP(
                "SiteProblems", "Type the code your authenticator app shows now, then press “Log "
                                "In”."),
            .fileAdvice = nullptr,
            .buttons = kSecondFactorButtons,
            .helpPage = nullptr,
            .makerHelp = nullptr,
            .makerDownload = nullptr,
            .ejects = false,
            .field = kSecondFactorField};
    case FailureKind::Banned:
        return {
            .name = failureKindName(kind),
            .display = Display::Alert,
            .kind = kSheet,
            .title = QT_TRANSLATE_NOOP("SiteProblems", "%1 does not let %5 in"),
            .cause = QT_TRANSLATE_NOOP(
                "SiteProblems", "The site has banned this member or this computer's address"),
            .causeSaid = QT_TRANSLATE_NOOP(
                "SiteProblems", "The site has banned this member or this computer's address (%3)"),
            .advice =
                QT_TRANSLATE_NOOP("SiteProblems", "Ask the site's administrator to lift the ban."),
            .fileAdvice = nullptr,
            .buttons = {kOk},
            .helpPage = nullptr,
            .makerHelp = nullptr,
            .makerDownload = nullptr,
            .ejects = true};
    case FailureKind::NotAModuleUser:
        return {.name = failureKindName(kind),
                .display = Display::Alert,
                .kind = kSheet,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "%5 may not edit templates on %1"),
                .cause = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "The role of %5 on the site may edit no templates, so Quillet has "
                    "nothing to show"),
                .causeSaid = nullptr,
                .advice = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "Log in as a member whose role may edit templates, or ask the site's "
                    "administrator to give the role template groups (Members → Roles, "
                    "CP Access)."),
                .fileAdvice = nullptr,
                .buttons = {kOk, kTemplateRights},
                .helpPage = "template-rights.html",
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = true};
    case FailureKind::ModuleNotInstalled:
        return {
            .name = failureKindName(kind),
            .display = Display::Alert,
            .kind = kSheet,
            .title = QT_TRANSLATE_NOOP("SiteProblems", "The quillet add-on is not installed on %1"),
            .cause = QT_TRANSLATE_NOOP(
                "SiteProblems", "The add-on's files are on the site, but ExpressionEngine has not "
                                "installed it, so nothing answers Quillet"),
            .causeSaid = nullptr,
            .advice = QT_TRANSLATE_NOOP(
                "SiteProblems", "In the control panel, open Add-Ons and press Install beside "
                                "Quillet, then connect again."),
            .fileAdvice = nullptr,
            .buttons = {{{QT_TRANSLATE_NOOP("SiteProblems", "How to Install"), Role::Help},
                         {QT_TRANSLATE_NOOP("SiteProblems", "Later"), Role::Cancel}}},
            .helpPage = "install-addon.html",
            .makerHelp = nullptr,
            .makerDownload = nullptr,
            .ejects = true};
    case FailureKind::WrongVersion:
        return {.name = failureKindName(kind),
                .display = Display::Alert,
                .kind = kDialog,
                .title =
                    QT_TRANSLATE_NOOP("SiteProblems", "The quillet add-on on %1 needs updating"),
                .cause = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "The add-on on the site speaks another version of Quillet's protocol "
                    "than this Quillet"),
                .causeSaid = nullptr,
                .advice = QT_TRANSLATE_NOOP(
                    "SiteProblems", "Put the add-on that came with this Quillet on the site, then "
                                    "connect again."),
                .fileAdvice = nullptr,
                .buttons = {{{QT_TRANSLATE_NOOP("SiteProblems", "Download Module"), Role::Download,
                              Offered::WithMakerSite},
                             {QT_TRANSLATE_NOOP("SiteProblems", "How to Update"), Role::Help,
                              Offered::WithoutMakerSite},
                             {QT_TRANSLATE_NOOP("SiteProblems", "Later"), Role::Cancel}}},
                .helpPage = "update-addon.html",
                .makerHelp = nullptr,
                .makerDownload = "/download/?url=QuilletModule.zip",
                .ejects = true};
    }
    ProblemRow unknown = row(FailureKind::Refused);
    unknown.name = "unknown";
    return unknown;
}

ProblemRow SiteProblems::row(ConnectionProblem problem) {
    // A detail never entered: the edit pane is where it goes.
    auto missing = [](const char* name, const char* cause) {
        return ProblemRow{.name = name,
                          .display = Display::Alert,
                          .kind = kSheet,
                          .title = QT_TRANSLATE_NOOP("SiteProblems", "Invalid Login Details"),
                          .cause = cause,
                          .causeSaid = nullptr,
                          .advice = QT_TRANSLATE_NOOP("SiteProblems", "Press Edit and fill it in."),
                          .fileAdvice = nullptr,
                          .buttons = {kOk},
                          .helpPage = nullptr,
                          .makerHelp = nullptr,
                          .makerDownload = nullptr,
                          .ejects = true};
    };
    switch (problem) {
    case ConnectionProblem::NoControlPanelURL:
        return missing(
            "no control panel address",
            QT_TRANSLATE_NOOP("SiteProblems",
                              "You have not entered a control panel URL for this site."));
    case ConnectionProblem::NoUsername:
        return missing(
            "no user name",
            QT_TRANSLATE_NOOP("SiteProblems", "You have not entered a username for this site."));
    case ConnectionProblem::NoPassword:
        return missing(
            "no password",
            QT_TRANSLATE_NOOP("SiteProblems", "You have not entered a password for this site."));
    case ConnectionProblem::NoLoginPage:
        return {.name = "no login page",
                .display = Display::Alert,
                .kind = kSheet,
                .title =
                    QT_TRANSLATE_NOOP("SiteProblems", "No control panel login at this address"),
                .cause = QT_TRANSLATE_NOOP("SiteProblems",
                                           "%4 did not answer with ExpressionEngine's login page"),
                .causeSaid = QT_TRANSLATE_NOOP(
                    "SiteProblems", "%4 did not answer with ExpressionEngine's login page (%3)"),
                .advice = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "On ExpressionEngine 6 and 7 the control panel is admin.php at the "
                    "site's root (https://example.com/admin.php); older sites may have it "
                    "in system/. Edit the site and type the address you log in at in "
                    "your browser."),
                .fileAdvice = nullptr,
                .buttons = {{kOk,
                             {QT_TRANSLATE_NOOP("SiteProblems", "Where Is My Control Panel?"),
                              Role::Help}}},
                .helpPage = "control-panel-address.html",
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = true};
    case ConnectionProblem::FileSyncOn:
        return {.name = "file sync on",
                .display = Display::Alert,
                .kind = kDialog,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "File Sync is Not Supported"),
                .cause = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "To use Quillet with %1 you must synchronize your templates and turn "
                    "off ExpressionEngine's built-in file sync"),
                .causeSaid = nullptr,
                .advice = QT_TRANSLATE_NOOP("SiteProblems", "Press “Tell me how” for the steps."),
                .fileAdvice = nullptr,
                .buttons = {{{QT_TRANSLATE_NOOP("SiteProblems", "Tell me how"), Role::Help},
                             {QT_TRANSLATE_NOOP("SiteProblems", "Never mind"), Role::Cancel}}},
                .helpPage = "file-sync.html",
                .makerHelp = "/support/file_sync/"
                             "?utm_source=QuilletApp&utm_medium=AlertBox&utm_campaign=FileSyncOn",
                .makerDownload = nullptr,
                .ejects = true};
    case ConnectionProblem::NoSiteDefault:
        return {.name = "no site default",
                .display = Display::Alert,
                .kind = kDialog,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "No Site Default Template Group Set"),
                .cause = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "%1 is connected, but the site has no default template group, so its "
                    "home page (its address without a path) has no template to show"),
                .causeSaid = nullptr,
                .advice = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "In the control panel, open Templates, edit the group whose index "
                    "template is to be the home page and turn on “Make default group?”. "
                    "Quillet's Preferences can turn this warning off."),
                .fileAdvice = nullptr,
                .buttons = {kOk},
                .helpPage = nullptr,
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = false};
    case ConnectionProblem::MountFailed:
        return {
            .name = "mount failed",
            .display = Display::Alert,
            .kind = kDialog,
            .title = QT_TRANSLATE_NOOP("SiteProblems", "Mount Failed"),
            .cause = QT_TRANSLATE_NOOP("SiteProblems",
                                       "Quillet logged in to %1, but could not mount its volume"),
            .causeSaid = QT_TRANSLATE_NOOP(
                "SiteProblems", "Quillet logged in to %1, but could not mount its volume (%3)"),
            .advice = QT_TRANSLATE_NOOP(
                "SiteProblems", "Another volume of the same name may still be mounted: eject it in "
                                "your file manager (or run “fusermount3 -u” on it), then connect "
                                "again."),
            .fileAdvice = nullptr,
            .buttons = {kOk},
            .helpPage = nullptr,
            .makerHelp = nullptr,
            .makerDownload = nullptr,
            .ejects = true};
    case ConnectionProblem::HelperEnded:
        return {
            .name = "helper ended",
            .display = Display::Alert,
            .kind = kSheet,
            .title = QT_TRANSLATE_NOOP("SiteProblems", "Connection Failed"),
            .cause = QT_TRANSLATE_NOOP("SiteProblems",
                                       "Quillet Helper stopped before it could connect to %1"),
            .causeSaid = QT_TRANSLATE_NOOP(
                "SiteProblems", "Quillet Helper stopped before it could connect to %1.\n\nIts last "
                                "message was: %3"),
            .advice = QT_TRANSLATE_NOOP(
                "SiteProblems", "Connect again; should it stop again, its last message says why."),
            .fileAdvice = nullptr,
            .buttons = {kOk},
            .helpPage = nullptr,
            .makerHelp = nullptr,
            .makerDownload = nullptr,
            .ejects = false};
    case ConnectionProblem::HelperStopped:
        return {.name = "helper stopped",
                .display = Display::Alert,
                .kind = kSheet,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "Connection Ended"),
                .cause = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "Quillet Helper for %1 stopped unexpectedly, so its volume was closed"),
                .causeSaid = QT_TRANSLATE_NOOP(
                    "SiteProblems", "Quillet Helper for %1 stopped unexpectedly, so its volume was "
                                    "closed.\n\nIts last message was: %3"),
                .advice = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "A save made after that failed, and your editor still holds its "
                    "text: connect again, then save it again."),
                .fileAdvice = nullptr,
                .buttons = {kOk},
                .helpPage = nullptr,
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = false};
    case ConnectionProblem::SecondFactorWrong:
        return {.name = "two-factor code wrong",
                .display = Display::Alert,
                .kind = kSheet,
                .title = QT_TRANSLATE_NOOP("SiteProblems", "%1 did not accept the two-factor code"),
                .cause = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "The control panel at %4 did not accept the two-factor code given for "
                    "%5"),
                .causeSaid = nullptr,
                .advice = QT_TRANSLATE_NOOP(
                    "SiteProblems",
                    "A code lasts only half a minute: type the one your authenticator "
                    "app shows now, then press “Log In”."),
                .fileAdvice = nullptr,
                .buttons = kSecondFactorButtons,
                .helpPage = nullptr,
                .makerHelp = nullptr,
                .makerDownload = nullptr,
                .ejects = false,
                .field = kSecondFactorField};
    case ConnectionProblem::RequestFailed:
        return {
            .name = "request failed",
            .display = Display::Pane,
            .kind = kSheet,
            .title = QT_TRANSLATE_NOOP("SiteProblems", "A request to %1 failed"),
            .cause = QT_TRANSLATE_NOOP("SiteProblems", "A request of Quillet's to the site failed"),
            .causeSaid =
                QT_TRANSLATE_NOOP("SiteProblems", "A request of Quillet's to the site failed (%3)"),
            .advice = QT_TRANSLATE_NOOP(
                "SiteProblems", "Eject the site and connect again; Quillet Helper's log says more "
                                "(journalctl -t quillet-fuse-helper)."),
            .fileAdvice = nullptr,
            .buttons = {kOk, kEmailSupport},
            .helpPage = nullptr,
            .makerHelp = nullptr,
            .makerDownload = nullptr,
            .ejects = false};
    }
    ProblemRow unknown = row(ConnectionProblem::HelperEnded);
    unknown.name = "unknown";
    return unknown;
}

ProblemRow SiteProblems::row(const SiteProblem& problem) {
    return std::visit([](auto which) { return row(which); }, problem);
}

QString SiteProblems::name(const SiteProblem& problem) {
    return QString::fromLatin1(row(problem).name);
}

std::optional<SiteProblem> SiteProblems::problemOfNotice(const std::string& notice,
                                                         const SiteIdentity& userInfo) {
    // The site did not take the code given, which differs from none given only in what
    // the user is told.
    if (notice == FWKNotificationMFARequired) {
        if (auto code = userInfo.find(kNoticeSecondFactorKey);
            code != userInfo.end() && code->second == kSecondFactorWrong) {
            return ConnectionProblem::SecondFactorWrong;
        }
    }
    if (auto failure = userInfo.find(kNoticeFailureKey); failure != userInfo.end()) {
        if (std::optional<FailureKind> kind = failureKindNamed(failure->second)) {
            return *kind;
        }
    }
    // What each notice has meant since before notices named the kind.
    static const std::pair<const char*, SiteProblem> kNamed[] = {
        {EENotificationLoginFailed, FailureKind::LoginFailed},
        {EENotificationLoginError, ConnectionProblem::NoLoginPage},
        {FWKNotificationInvalidSiteDetails, ConnectionProblem::NoLoginPage},
        {FWKNotificationNoModuleResponse, FailureKind::ModuleMissing},
        {FWKNotificationLoginAPIVersionMismatch, FailureKind::WrongVersion},
        {FWKNotificationFileSyncDetected, ConnectionProblem::FileSyncOn},
        {FWKNotificationLoginNotAnAdmin, FailureKind::NotAModuleUser},
        {FWKNotificationMFARequired, FailureKind::MFARequired},
        {FWKNotificationRecieved403, FailureKind::Forbidden},
        {FWKNotificationRecieved500, FailureKind::ServerError},
        {FWKNotificationRequestFailed, ConnectionProblem::RequestFailed},
        {FWKNotificationMountFailed, ConnectionProblem::MountFailed},
        {FWKNotificationNoSiteDefault, ConnectionProblem::NoSiteDefault},
        {FWKNotificationSaveFailed, FailureKind::Refused},
        {FWKNotificationDeleteFailed, FailureKind::Refused},
        {FWKNotificationOperationFailed, FailureKind::Refused},
    };
    for (const auto& [name, problem] : kNamed) {
        if (notice == name) {
            return problem;
        }
    }
    return std::nullopt;
}

QString SiteProblems::saidInNotice(const SiteIdentity& userInfo) {
    auto reason = userInfo.find(kNoticeReasonKey);
    if (reason == userInfo.end()) {
        return {};
    }
    std::string_view said = reason->second;
    if (said.starts_with(kModuleLead)) {
        said.remove_prefix(std::char_traits<char>::length(kModuleLead));
    }
    return QString::fromUtf8(said.data(), static_cast<qsizetype>(said.size())).trimmed();
}

QString SiteProblems::translated(const char* text) {
    return text == nullptr ? QString() : QCoreApplication::translate("SiteProblems", text);
}

QString SiteProblems::filled(const QString& text, const ProblemFacts& facts) {
    QString out;
    out.reserve(text.size() + 64);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size()) {
            const QChar digit = text.at(i + 1);
            const QString* value = digit == QLatin1Char('1')   ? &facts.site
                                   : digit == QLatin1Char('2') ? &facts.file
                                   : digit == QLatin1Char('3') ? &facts.said
                                   : digit == QLatin1Char('4') ? &facts.address
                                   : digit == QLatin1Char('5') ? &facts.user
                                                               : nullptr;
            if (value != nullptr) {
                out += *value;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

namespace {

// A sentence ends with its mark; what the site said may end with one of its own.
QString sentence(QString text) {
    text = text.trimmed();
    if (!text.isEmpty() && !QStringLiteral(".!?”").contains(text.back())) {
        text += QLatin1Char('.');
    }
    return text;
}

} // namespace

QString SiteProblems::cause(const SiteProblem& problem, const ProblemFacts& facts) {
    const ProblemRow r = row(problem);
    ProblemFacts said = facts;
    // What was said stands inside a sentence of ours: its own full stop goes.
    while (said.said.endsWith(QLatin1Char('.'))) {
        said.said.chop(1);
    }
    said.said = said.said.trimmed();
    const bool withSaid = r.causeSaid != nullptr && !said.said.isEmpty();
    return sentence(filled(translated(withSaid ? r.causeSaid : r.cause), said));
}

QString SiteProblems::advice(const SiteProblem& problem, const ProblemFacts& facts) {
    return filled(translated(row(problem).advice), facts);
}

QString SiteProblems::fileAdvice(const SiteProblem& problem, const ProblemFacts& facts) {
    const ProblemRow r = row(problem);
    return filled(translated(r.fileAdvice != nullptr ? r.fileAdvice : r.advice), facts);
}

QString SiteProblems::title(const SiteProblem& problem, const ProblemFacts& facts) {
    return filled(translated(row(problem).title), facts);
}

bool SiteProblems::offered(const ProblemButton& button) const {
    switch (button.offered) {
    case Offered::Always:
        return true;
    case Offered::WithMakerSite:
        return deployment_.hasWebsite();
    case Offered::WithoutMakerSite:
        return !deployment_.hasWebsite();
    case Offered::WithSupportAddress:
        return !deployment_.supportEmail.isEmpty();
    }
    return true;
}

QList<Alert::Button> SiteProblems::buttons(const SiteProblem& problem) const {
    QList<Alert::Button> buttons;
    for (const ProblemButton& button : row(problem).buttons) {
        if (button.title == nullptr) {
            break;
        }
        if (offered(button)) {
            buttons.append({translated(button.title), button.role});
        }
    }
    return buttons;
}

Alert SiteProblems::alert(const SiteProblem& problem, const ProblemFacts& facts) const {
    const ProblemRow r = row(problem);
    Alert alert;
    alert.kind = r.kind;
    alert.title = title(problem, facts);
    alert.text = cause(problem, facts);
    if (const QString what = advice(problem, facts); !what.isEmpty()) {
        alert.text += QLatin1Char(' ') + what;
    }
    alert.buttons = buttons(problem);
    alert.style = r.display == Display::Alert ? Alert::Style::Warning : Alert::Style::Informational;
    if (r.field != nullptr) {
        alert.field = Alert::Field{translated(r.field), QStringLiteral("123456"), true};
    }
    return alert;
}

QString SiteProblems::pageFor(const SiteProblem& problem, Alert::Role role) const {
    const ProblemRow r = row(problem);
    auto maker = [this](const char* page) {
        const QString text = QString::fromLatin1(page);
        const qsizetype query = text.indexOf(QLatin1Char('?'));
        return query < 0 ? deployment_.makerPage(text)
                         : deployment_.makerPage(text.left(query), text.mid(query + 1));
    };
    switch (role) {
    case Role::Help:
        if (r.makerHelp != nullptr && deployment_.hasWebsite()) {
            return maker(r.makerHelp);
        }
        return r.helpPage != nullptr ? AlertCatalogue::helpPage(QString::fromLatin1(r.helpPage))
                                     : QString();
    case Role::Download:
        return r.makerDownload != nullptr && deployment_.hasWebsite() ? maker(r.makerDownload)
                                                                      : QString();
    case Role::EmailSupport:
        if (deployment_.supportEmail.isEmpty()) {
            return {};
        }
        return QStringLiteral("mailto:") + deployment_.supportEmail + QStringLiteral("?subject=") +
               QString::fromLatin1(QUrl::toPercentEncoding(
                   QStringLiteral("Quillet: %1").arg(QString::fromLatin1(r.name))));
    case Role::Accept:
    case Role::Cancel:
    case Role::Refuse:
    case Role::OpenFolder:
        break;
    }
    return {};
}

std::optional<std::pair<QString, QString>>
SiteProblems::helpAction(const SiteProblem& problem) const {
    for (const Alert::Button& button : buttons(problem)) {
        if (button.role == Role::Help) {
            const QString page = pageFor(problem, Role::Help);
            if (!page.isEmpty()) {
                return std::make_pair(button.title, page);
            }
        }
    }
    return std::nullopt;
}

} // namespace quillet::manager
