#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quillet {

// The user's folders as the XDG base-directory rules name them. A variable that is
// unset, empty or not an absolute path counts as unset.

// $HOME, else the password database's home folder, else "/tmp".
std::string homeFolder();
// $XDG_DATA_HOME, else ~/.local/share.
std::string dataHome();
// $XDG_CONFIG_HOME, else ~/.config.
std::string configHome();
// $XDG_RUNTIME_DIR when it is a folder owned by this user and closed to others;
// nullopt otherwise (callers then make a private folder of their own).
std::optional<std::string> runtimeFolder();
// The application-support folder: dataHome()/Quillet.
std::string applicationSupportFolder();
// Where the text of a save the site refused is kept, in the order they are tried:
// applicationSupportFolder()/Recovered, then $XDG_RUNTIME_DIR/Quillet/Recovered, then
// $TMPDIR (or /tmp)/quillet-recovered-<uid>.
std::vector<std::string> recoveredFolders();

// mkdir -p: makes each missing folder of the path with `mode`; true when the path is
// a folder afterwards.
bool makeFolders(const std::string& path, mode_t mode = 0700);

// Writes the file as a whole or not at all: a temporary file beside it, synced, then
// renamed over it. The file gets `mode`. False (errno set) when any step failed; the
// old file is then untouched.
bool writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

} // namespace quillet
