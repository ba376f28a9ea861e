#pragma once

#include "model/base/Bytes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillet::helper {

// The files and folders of a volume that never reach the site (editors' swap, lock and
// backup files, .git, .vscode, names the site has no template type for), kept on disk
// where the volume shows them: "/group/.index.php.swp" is <root>/group/.index.php.swp.
// They are there again at the next mount of the same site, and survive the helper's
// end, however it ends.
//
// The root is the user's own (0700, made when first needed). Below it, a folder named
// like a site's template group only holds that group's local files: at the top only
// names of local folders and files count as local (`isLocalTopName`). Errors of the disk
// (a full one: ENOSPC) are answered as a local disk answers them.
class FWKLocalFiles {
  public:
    struct Attributes {
        bool directory = false;
        std::uint64_t size = 0;
        std::chrono::system_clock::time_point modified{};
    };
    // Whether a name at the top of the volume is a local file's or folder's (its
    // scratch rule), rather than a group's mirror of local files.
    using TopNameRule = bool (*)(std::string_view name);

    // Without a root nothing can be kept: every change answers EROFS.
    explicit FWKLocalFiles(std::string root = {});

    // $XDG_DATA_HOME/Quillet/Local/<volume>; ~/.local/share/... without it.
    static std::string defaultRoot(const std::string& volumeName);
    const std::string& root() const { return root_; }
    void setRoot(std::string root) { root_ = std::move(root); }
    void setTopNameRule(TopNameRule rule) { topNameRule_ = rule; }

    bool hasFile(const std::string& path) const;
    bool hasFolder(const std::string& path) const;
    std::optional<Attributes> attributes(const std::string& path) const;

    // Makes (or replaces) a file with these bytes, and the folders it lies in; 0 or a
    // negative errno.
    int create(const std::string& path, const Bytes& bytes);
    // Bytes written (all of them) or a negative errno.
    long write(const std::string& path, const char* bytes, std::size_t size, std::uint64_t offset);
    // Bytes read or a negative errno.
    long read(const std::string& path, char* buffer, std::size_t size, std::uint64_t offset) const;
    int truncate(const std::string& path, std::uint64_t size);
    // The whole content (none when it cannot be read).
    std::optional<Bytes> bytes(const std::string& path) const;
    int removeFile(const std::string& path);
    int makeFolder(const std::string& path);
    // -ENOTEMPTY unless it is empty.
    int removeFolder(const std::string& path);
    // A file or a folder with all it holds takes the other name (its folders made).
    int move(const std::string& from, const std::string& to);
    // The names directly in a folder of the volume that are local.
    std::vector<std::string> namesIn(const std::string& folder) const;
    // Every local file (not folder) below the folder, as volume paths.
    std::vector<std::string> filesBelow(const std::string& folder) const;

  private:
    std::string onDisk(const std::string& path) const;
    // The top-level component of a path counts (see the class comment).
    bool counts(const std::string& path) const;
    int makeParents(const std::string& path);
    static int noRoot();

    std::string root_;
    TopNameRule topNameRule_ = nullptr;
};

} // namespace quillet::helper
