#include "model/site/VolumeNames.h"

#include "model/http/HTTPClient.h"

#include <algorithm>
#include <vector>

namespace quillet {

namespace {
std::string folderName(std::string name) {
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}
} // namespace

std::string describedVolumeName(const std::string& adminURL,
                                const std::optional<std::string>& siteShortName) {
    std::string name = hostOfURL(adminURL);
    if (name.empty()) {
        name = "Quillet";
    }
    if (siteShortName && !siteShortName->empty() && *siteShortName != "default_site") {
        name += " " + *siteShortName;
    }
    return folderName(name);
}

std::string volumeNameApart(const std::string& described, const std::string& adminURL,
                            const std::string& member,
                            const std::function<bool(const std::string& name)>& taken) {
    const std::optional<std::string> port = portOfURL(adminURL);
    const std::string user = folderName(member);
    std::vector<std::string> names = {described};
    if (port) {
        names.push_back(described + " (" + *port + ")");
    }
    if (!user.empty()) {
        names.push_back(described + " (" + user + ")");
    }
    if (port && !user.empty()) {
        names.push_back(described + " (" + *port + ", " + user + ")");
    }
    for (const std::string& name : names) {
        if (isVolumeFolderName(name) && !taken(name)) {
            return name;
        }
    }
    for (int number = 2;; ++number) {
        const std::string name = names.back() + " " + std::to_string(number);
        if (number >= 999 || (isVolumeFolderName(name) && !taken(name))) {
            return name;
        }
    }
}

bool isVolumeFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos && name.size() <= 255;
}

} // namespace quillet
