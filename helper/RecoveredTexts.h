#pragma once

#include "Bytes.h"

#include <chrono>
#include <optional>
#include <string>

namespace quillet {

// Where the text of a save that did not reach the site is kept, so that a refused
// or unreachable save never loses what the writer wrote:
// <root>/<volume name>/<folder>/<file name with a time stamp>, folders 0700 and files
// 0600, the root being "Recovered" in the application-support folder.
class RecoveredTexts {
  public:
    RecoveredTexts();

    // $XDG_DATA_HOME/Quillet/Recovered, or ~/.local/share/Quillet/Recovered.
    static std::string defaultRoot();

    const std::string& root() const { return root_; }
    void setRoot(std::string root) { root_ = std::move(root); }
    const std::string& volumeName() const { return volumeName_; }
    void setVolumeName(std::string name) { volumeName_ = std::move(name); }

    // Writes the bytes for the volume path ("/folder/file") and answers the file
    // written, or none when the folder or the file could not be made. Never replaces
    // an earlier copy.
    std::optional<std::string>
    keep(const std::string& volumePath, const Bytes& bytes,
         std::chrono::system_clock::time_point when = std::chrono::system_clock::now()) const;

  private:
    std::string root_;
    std::string volumeName_ = "Quillet";
};

} // namespace quillet
