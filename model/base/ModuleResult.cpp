#include "model/base/ModuleResult.h"

#include <cerrno>

namespace quillet {

namespace {
struct KindName {
    FailureKind kind;
    const char* name;
};
constexpr KindName kKindNames[] = {
    {FailureKind::Unreachable, "unreachable"},
    {FailureKind::TimedOut, "timed out"},
    {FailureKind::SessionLapsed, "session lapsed"},
    {FailureKind::Refused, "refused"},
    {FailureKind::Forbidden, "forbidden"},
    {FailureKind::ServerError, "server error"},
    {FailureKind::ModuleMissing, "module missing"},
    {FailureKind::BadAnswer, "bad answer"},
    {FailureKind::Cancelled, "cancelled"},
    {FailureKind::Conflict, "conflict"},
    {FailureKind::NotAllowed, "not allowed"},
    {FailureKind::Invalid, "invalid"},
    {FailureKind::NotFound, "not found"},
    {FailureKind::TooLarge, "too large"},
    {FailureKind::LoginFailed, "login failed"},
    {FailureKind::MFARequired, "two-factor code needed"},
    {FailureKind::Banned, "banned"},
    {FailureKind::NotAModuleUser, "not a template editor"},
    {FailureKind::ModuleNotInstalled, "module not installed"},
    {FailureKind::WrongVersion, "wrong module version"},
};
} // namespace

const char* failureKindName(FailureKind kind) {
    for (const KindName& entry : kKindNames) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    return "unknown";
}

std::optional<FailureKind> failureKindNamed(std::string_view name) {
    for (const KindName& entry : kKindNames) {
        if (name == entry.name) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

int errnoForFailure(FailureKind kind) {
    switch (kind) {
    case FailureKind::NotAllowed:
        return EACCES;
    case FailureKind::Invalid:
        return EINVAL;
    case FailureKind::NotFound:
        return ENOENT;
    case FailureKind::TooLarge:
        return EFBIG;
    default:
        return EIO;
    }
}

static_assert(kErrnoForFailedSave == EIO);

} // namespace quillet
