#pragma once

#include "app/core/AlertCatalogue.h"
#include "model/base/HelperNotifications.h"
#include "model/base/ModuleResult.h"
#include "platform/Alert.h"

#include <QCoreApplication>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <variant>

namespace quillet::manager {

// The problems with a site that are no failure of a command to it: what the site manager
// itself found before starting a helper, what a helper found that is no failure, and a
// helper that ended.
enum class ConnectionProblem {
    NoControlPanelURL, // a detail of the site was never entered: no helper was started
    NoUsername,
    NoPassword,
    NoLoginPage,   // the control-panel address answered without ExpressionEngine's login form
    FileSyncOn,    // the site syncs template files itself, which Quillet cannot share
    NoSiteDefault, // the mounted site has template groups and no default one
    MountFailed,   // logged in, and the volume could not be mounted
    HelperEnded,   // the helper ended before it said anything about the site
    HelperStopped, // the helper of a mounted volume ended without unmounting it
    RequestFailed, // a request failed, and the helper's notice did not say how
    // The member's login asks for a two-factor code, and the site did not take the one
    // given (FWKNotificationMFARequired with "mfa_code" "wrong"); none given is the
    // failure kind MFARequired.
    SecondFactorWrong,
};

// Every problem with a site the user can be told of: each kind of failure of a command to
// the site (the helper names it in its notices), and the few that are none.
using SiteProblem = std::variant<FailureKind, ConnectionProblem>;

// Where a problem shows.
enum class ProblemDisplay {
    // An alert: the user must act before the site can be used (log in otherwise, install
    // the add-on, mend the address). Shown whether the site is connecting or mounted.
    Alert,
    // A desktop notification naming the file: the site refused one change, and the volume
    // goes on. Without a file, the site's pane says it.
    Notification,
    // The site's pane, while the volume is mounted: the connection is unwell, and nothing
    // is to be decided. A connection it ends before the volume is mounted gets an alert.
    Pane,
    // Only the log: nobody waits for the answer (the helper was stopping).
    Log,
};

// A button of a problem's alert, which a file's notification offers as an action where
// it opens a page.
struct ProblemButton {
    enum class Offered { Always, WithMakerSite, WithoutMakerSite, WithSupportAddress };
    const char* title = nullptr; // marked for translation in the table's context
    Alert::Role role = Alert::Role::Accept;
    Offered offered = Offered::Always;
};

// One row of the table of site problems. The texts are marked for translation in the
// context "SiteProblems" and hold these place-markers, each filled with text, never markup:
//   %1 the site's name, %2 the file (its place on the volume), %3 what the site or the
//   helper said, %4 the control panel's address, %5 the user name.
struct ProblemRow {
    const char* name; // for the log and tests: failureKindName for a failure kind
    ProblemDisplay display;
    Alert::Kind kind;
    const char* title;
    // Why, when nothing was said; and with what was said (%3), which may stand alone when
    // the site's own sentence says it best. None: what was said is left out.
    const char* cause;
    const char* causeSaid;
    // What to do: in an alert (and the site's pane), and about a change to a file of a
    // mounted volume (none: the same).
    const char* advice;
    const char* fileAdvice;
    std::array<ProblemButton, 3> buttons; // the first is the default; a null title ends them
    const char* helpPage;                 // installed with Quillet, opened by the Help role
    const char* makerHelp;                // the maker's page instead, when its site is known
    const char* makerDownload;            // the maker's page the Download role opens
    bool ejects;                          // the connection ends once the alert has been answered
    // The alert asks for a line to be typed, a secret one (the two-factor code), with this
    // placeholder; its Accept button connects again with it. None: nothing is typed.
    const char* field = nullptr;
};

// What a problem is told with: the facts about the site and the file.
struct ProblemFacts {
    QString site;    // the site's name (its control panel's address when it has none)
    QString address; // the control panel's address
    QString user;
    QString file; // the volume path ("/news/index.php"); empty for the site itself
    QString said; // what the site or the helper said, word for word; empty when nothing
};

// A problem a profile met: what it is, what was said, and whether the volume was mounted.
struct ProblemReport {
    SiteProblem problem;
    QString said;
    bool mounted = false;
};

// The table of site problems, as KIO's job_error.cpp keeps its errors: one row per
// problem, with its title, its text, its buttons, its help page, whether the site is
// ejected afterwards and where it shows. The site manager looks problems up here and
// nowhere else. A new problem is one enumerator and one row; the compiler checks that
// every failure kind and every connection problem has its row.
class SiteProblems {
    Q_DECLARE_TR_FUNCTIONS(SiteProblems)

  public:
    explicit SiteProblems(Deployment deployment) : deployment_(std::move(deployment)) {}

    static ProblemRow row(FailureKind kind);
    static ProblemRow row(ConnectionProblem problem);
    static ProblemRow row(const SiteProblem& problem);
    static QString name(const SiteProblem& problem);

    // The problem a helper notice tells of: the failure kind it carries
    // (kNoticeFailureKey), else the one its name has always meant; none for a notice that
    // tells of no problem. A notice about a file without a kind is a refusal.
    static std::optional<SiteProblem> problemOfNotice(const std::string& notice,
                                                      const SiteIdentity& userInfo);
    // What the helper's notice says the site said (kNoticeReasonKey), as the site said it.
    static QString saidInNotice(const SiteIdentity& userInfo);

    // Why, as one or more sentences (with what was said where the row takes it).
    static QString cause(const SiteProblem& problem, const ProblemFacts& facts);
    // What to do: for the site, or about a file of a mounted volume.
    static QString advice(const SiteProblem& problem, const ProblemFacts& facts);
    static QString fileAdvice(const SiteProblem& problem, const ProblemFacts& facts);
    static QString title(const SiteProblem& problem, const ProblemFacts& facts);

    // The alert of a problem, with the buttons this deployment offers.
    Alert alert(const SiteProblem& problem, const ProblemFacts& facts) const;
    QList<Alert::Button> buttons(const SiteProblem& problem) const;
    // The page the button of this role opens; empty when it opens none. Without the
    // maker's site, help is a page installed with Quillet (a file URL).
    QString pageFor(const SiteProblem& problem, Alert::Role role) const;
    // The problem's help button (title and page) for a notification; none without one.
    std::optional<std::pair<QString, QString>> helpAction(const SiteProblem& problem) const;

    // Fills the place-markers %1 to %5 in one pass: what is filled in is never read for
    // place-markers again.
    static QString filled(const QString& text, const ProblemFacts& facts);
    // A text of the table, translated.
    static QString translated(const char* text);

  private:
    bool offered(const ProblemButton& button) const;

    Deployment deployment_;
};

} // namespace quillet::manager
