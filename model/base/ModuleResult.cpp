#include "model/base/ModuleResult.h"

#include <cerrno>

namespace quillet {

const char* failureKindName(FailureKind kind) {
    switch (kind) {
    case FailureKind::Unreachable:
        return "unreachable";
    case FailureKind::TimedOut:
        return "timed out";
    case FailureKind::SessionLapsed:
        return "session lapsed";
    case FailureKind::Refused:
        return "refused";
    case FailureKind::Forbidden:
        return "forbidden";
    case FailureKind::ServerError:
        return "server error";
    case FailureKind::ModuleMissing:
        return "module missing";
    case FailureKind::BadAnswer:
        return "bad answer";
    case FailureKind::Cancelled:
        return "cancelled";
    case FailureKind::Conflict:
        return "conflict";
    }
    return "unknown";
}

std::optional<FailureKind> failureKindNamed(std::string_view name) {
    for (FailureKind kind :
         {FailureKind::Unreachable, FailureKind::TimedOut, FailureKind::SessionLapsed,
          FailureKind::Refused, FailureKind::Forbidden, FailureKind::ServerError,
          FailureKind::ModuleMissing, FailureKind::BadAnswer, FailureKind::Cancelled,
          FailureKind::Conflict}) {
        if (name == failureKindName(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

int errnoForFailure(FailureKind kind) {
    switch (kind) {
    case FailureKind::Cancelled: // the helper is stopping; EINTR would ask for a retry
    case FailureKind::Unreachable:
    case FailureKind::TimedOut:
    case FailureKind::SessionLapsed:
    case FailureKind::Refused:
    case FailureKind::Forbidden:
    case FailureKind::ServerError:
    case FailureKind::ModuleMissing:
    case FailureKind::BadAnswer:
    case FailureKind::Conflict:
        // Editors take EIO as "not saved, keep the buffer"; an errno such as EACCES
        // would make some of them offer to save elsewhere and forget this file.
        return EIO;
    }
    return EIO;
}

} // namespace quillet
