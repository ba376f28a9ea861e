#pragma once

#include <cassert>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillet {

// Why a command to the site did not do what was asked. The module client decides the
// kind where it reads the HTTP result; whoever decides what the user sees turns it into
// a notice (`noticeForFailure`) and an errno (`errnoForFailure`), each in one place.
// Every problem with a site the user can be told of is one of these: the helper names
// it in its notices (kNoticeFailureKey), and the site manager's one table of site
// problems gives each its title, text, buttons and help page.
enum class FailureKind {
    Unreachable,   // no connection to the site (refused, no route, no name, not connected)
    TimedOut,      // sent, then no answer in time: the site may have acted on it
    SessionLapsed, // logged out, and logging in again did not bring the answer
    Refused,       // the module answered and did not succeed, for no reason it named
    Forbidden,     // HTTP 403
    ServerError,   // HTTP 5xx, or PHP's error page (out of memory, a fatal error)
    ModuleMissing, // the control panel showed its modules page: the add-on is missing or old
    BadAnswer,     // an answer that is not the module's (not JSON, a record missing)
    Cancelled,     // the program is stopping; nobody waits for the answer
    Conflict,      // someone changed the item on the site since this volume loaded it
    // The module's refusals of a named kind (its kProblemKey):
    NotAllowed, // the member's role lacks the right
    Invalid,    // a name or value the site does not take
    NotFound,   // no such item, or none this member may see
    TooLarge,   // larger than the site takes
    // What a login can end in, besides the failures above:
    LoginFailed,        // the control panel did not take the user name and password
    MFARequired,        // the member's login asks for a two-factor code (none, or a wrong one)
    Banned,             // the member or this computer's address is banned on the site
    NotAModuleUser,     // the member's role may edit no templates
    ModuleNotInstalled, // the control panel answers; the add-on is there but not installed
    WrongVersion,       // the add-on speaks another version of the module protocol
};

// The kind as one word, for logs, tests and the notices that carry it.
const char* failureKindName(FailureKind kind);
// The kind a name of failureKindName gives; none for any other text.
std::optional<FailureKind> failureKindNamed(std::string_view name);
// The errno a file operation answers for a failure of this kind (positive): EACCES when
// the member lacks the right, EINVAL for a name or value the site refuses, ENOENT for an
// item that is not there, EFBIG for one too large, EIO for everything else. A save always
// answers EIO (see errnoForFailedSave).
int errnoForFailure(FailureKind kind);
// What close() and fsync() answer for a save that failed, whatever the kind: editors
// take EIO as "not saved, keep the buffer", where EACCES would make some of them offer
// to save elsewhere and forget this file.
inline constexpr int kErrnoForFailedSave = 5; // EIO

struct Failure {
    FailureKind kind;
    std::string detail; // for the log: what the site or the connection said
    // A Conflict the site answered: the item as the site holds it (the module's whole
    // answer where the exchange reads it, the item's record once the module client has
    // taken it out). Null otherwise.
    std::shared_ptr<const nlohmann::json> siteRecord = nullptr;

    friend bool operator==(const Failure&, const Failure&) = default;
};

// The value of a command, or why there is none. `if (outcome)` tests for the value;
// `failure()` is valid only without it.
template <typename T> class [[nodiscard]] Outcome {
  public:
    Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Failure& failure() const {
        assert(!ok());
        return std::get<1>(state_);
    }

  private:
    std::variant<T, Failure> state_;
};

// A command that yields nothing but whether it was done.
template <> class [[nodiscard]] Outcome<void> {
  public:
    Outcome() = default;
    Outcome(Failure failure) : failure_(std::move(failure)) {}
    // The failure of any other command's outcome, or done.
    template <typename T> static Outcome fromOutcome(const Outcome<T>& other) {
        return other ? Outcome() : Outcome(other.failure());
    }

    bool ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Failure& failure() const {
        assert(!ok());
        return *failure_;
    }

  private:
    std::optional<Failure> failure_;
};

using Done = Outcome<void>;

} // namespace quillet
