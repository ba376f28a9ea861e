#pragma once

#include "model/base/ModuleResult.h"

#include <string>

namespace quillet::helper {

// The one place where a change the site did not carry out becomes what the user and the
// kernel see: the log line (`what` failed, and why), one notice of the failed
// `operation` on `path` for the site manager (FWKNotificationOperationFailed: the kind
// and the site's reason), and the errno the file operation answers (negative).
int siteFailure(const Failure& failure, const char* operation, const std::string& path,
                const std::string& what);
// The same for a request no change waits on (a text fetched for a read): logged, and told
// as a problem of the site, not of a file.
int siteReadFailure(const Failure& failure, const std::string& what);

} // namespace quillet::helper
