#pragma once

#include "model/base/Bytes.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quillet::helper {

// Where the text of a save that did not reach the site is kept, so that a refused
// or unreachable save never loses what the writer wrote:
// <root>/<volume name>/<folder>/<file name with a time stamp>, folders 0700 and files
// 0600, the root being "Recovered" in the application-support folder. Names are cut
// to fit the filesystem's 255 bytes. When the root cannot take the copy (a full disk,
// a folder in the way) the fallback roots are tried in turn: "Quillet/Recovered" in
// $XDG_RUNTIME_DIR, then a folder of this user's own in the temporary folder.
class RecoveredTexts {
  public:
    RecoveredTexts();

    // $XDG_DATA_HOME/Quillet/Recovered, or ~/.local/share/Quillet/Recovered.
    static std::string defaultRoot();
    static std::vector<std::string> defaultFallbackRoots();

    const std::string& root() const { return root_; }
    void setRoot(std::string root) { root_ = std::move(root); }
    void setFallbackRoots(std::vector<std::string> roots) { fallbacks_ = std::move(roots); }
    const std::string& volumeName() const { return volumeName_; }
    void setVolumeName(std::string name) { volumeName_ = std::move(name); }

    // Writes the bytes for the volume path ("/folder/file") and answers the file
    // written, or none (each failure logged) when no root could take it. Never replaces
    // an earlier copy.
    std::optional<std::string>
    keep(const std::string& volumePath, const Bytes& bytes,
         std::chrono::system_clock::time_point when = std::chrono::system_clock::now()) const;
    // The same for the text of a save that was not sent because the item had changed
    // on the site: "conflict" goes before the time stamp in the copy's name.
    std::optional<std::string> keepConflict(
        const std::string& volumePath, const Bytes& bytes,
        std::chrono::system_clock::time_point when = std::chrono::system_clock::now()) const;

    // The text a conflicting save built on, for a merge: "base" goes before the time
    // stamp, which is the conflict copy's own when `when` is the same.
    std::optional<std::string>
    keepBase(const std::string& volumePath, const Bytes& bytes,
             std::chrono::system_clock::time_point when = std::chrono::system_clock::now()) const;

    // The file name of a copy: the name with the stamp before its extension, cut (on a
    // character boundary, the extension kept) to at most 255 bytes.
    static std::string copyName(const std::string& fileName, const std::string& stamp);

  private:
    std::optional<std::string> keepStamped(const std::string& volumePath, const Bytes& bytes,
                                           const std::string& stamp) const;
    std::optional<std::string> keepUnder(const std::string& root, const std::string& folder,
                                         const std::string& file, const Bytes& bytes,
                                         const std::string& stamp, bool sharedPlace) const;

    std::string root_;
    std::vector<std::string> fallbacks_;
    std::string volumeName_ = "Quillet";
};

} // namespace quillet::helper
