#include "model/site/EEPath.h"

namespace quillet {

std::optional<EEPath> EEPath::EEPathWithPath(std::string_view path) {
    const std::size_t first = path.find('/');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t second = path.find('/', first + 1);
    if (second == std::string_view::npos) {
        return EEPath(std::string(path.substr(first + 1)), std::nullopt);
    }
    if (path.find('/', second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    // The text before the first "/" is the first part, which is never read: "a/b" is
    // the folder b, as "/b" is.
    return EEPath(std::string(path.substr(first + 1, second - first - 1)),
                  std::string(path.substr(second + 1)));
}

std::string EEPath::description() const {
    return "EE Folder: " + folder_.value_or("(null)") + " and File: " + file_.value_or("(null)");
}

std::string parentOfVolumePath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string lastComponentOfVolumePath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string childOfVolumePath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool isBelowVolumePath(const std::string& path, const std::string& folder) {
    const std::string prefix = folder == "/" ? std::string("/") : folder + "/";
    return path.size() > prefix.size() && path.starts_with(prefix);
}

} // namespace quillet
