#pragma once

#include "model/base/ModuleResult.h"

#include <string>

namespace quillet::helper {

// The one place where a command the site did not carry out becomes what the user and
// the kernel see: the log line (`what` failed, and why), the site manager's notice
// about the site, and the errno that the file operation answers (negative).
int siteFailure(const Failure& failure, const std::string& what);

} // namespace quillet::helper
