#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// A volume path split into its two levels: a folder at the root and a file inside it.
// Deeper paths do not exist on the volume and give no EEPath.
class EEPath {
  public:
    EEPath() = default;
    EEPath(std::optional<std::string> folder, std::optional<std::string> file)
        : folder_(std::move(folder)), file_(std::move(file)) {}

    // "/" gives the empty folder (the root); "/a" the folder a; "/a/b" folder a and file
    // b; "/a/" folder a and the empty file. Any other shape (no "/", or three levels
    // and more) gives none.
    static std::optional<EEPath> EEPathWithPath(std::string_view path);

    const std::optional<std::string>& folder() const { return folder_; }
    const std::optional<std::string>& file() const { return file_; }

    bool isRoot() const { return folder_ && folder_->empty(); }
    // A folder below the root, with no file part: a group or a fixed folder.
    bool isFolderOnly() const { return folder_ && !file_ && !isRoot(); }
    // "EE Folder: %@ and File: %@", "(null)" standing for a missing part.
    std::string description() const;

    bool operator==(const EEPath&) const = default;

  private:
    std::optional<std::string> folder_;
    std::optional<std::string> file_;
};

// Volume paths as the filesystem passes them: absolute, "/" for the root, no trailing
// "/". The folder that holds a path ("/" for a top-level name), its last name, and
// the path of a name inside a folder.
std::string parentOfVolumePath(const std::string& path);
std::string lastComponentOfVolumePath(const std::string& path);
std::string childOfVolumePath(const std::string& folder, const std::string& name);
// True when `path` lies somewhere below `folder` ("/a/b" and "/a/b/c" are below "/a").
bool isBelowVolumePath(const std::string& path, const std::string& folder);

} // namespace quillet
