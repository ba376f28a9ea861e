#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quillet {

// What a site's volume is called: its folder below the volume folder, and the name of its
// Recovered texts and local files. One rule for the helper, which names a volume itself
// when it is not told a name (-volumeName), and the site manager, which chooses one once
// for a saved site and keeps it.

// The host of the control panel's address ("Quillet" without one), and " <short name>"
// for a site of a multi-site install other than its first ("default_site"); one folder's
// name ("/" becomes "_").
std::string describedVolumeName(const std::string& adminURL,
                                const std::optional<std::string>& siteShortName);

// The first name that is one folder's and that `taken` does not hold: `described`, then
// with what tells this site apart in brackets (the control panel's port, the member, both)
// and then the last of those with a number (2 to 999; the last one tried if all are
// taken). `member` is the plain user name.
std::string volumeNameApart(const std::string& described, const std::string& adminURL,
                            const std::string& member,
                            const std::function<bool(const std::string& name)>& taken);

// Whether a name is one folder's: not empty, ".", or "..", without "/" or NUL, at most 255
// bytes.
bool isVolumeFolderName(const std::string& name);

} // namespace quillet
