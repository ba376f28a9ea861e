#pragma once

// Puts "Quillet Info" into the file managers' context menus: the desktop entry, the
// Dolphin service menu, the script of Nautilus's and Caja's Scripts menus, the Nemo
// action, the freedesktop file-manager action (PCManFM, PCManFM-Qt, Caja with
// Caja-Actions), the Thunar custom action (merged into the user's uca.xml by its
// unique-id, the user's own actions kept) and the icon they show. Each is written when
// it is missing or differs byte for byte, so a run that finds everything in place writes
// nothing; the site manager runs it at each start. The entries come from the resources,
// the script (which decodes the selection's URIs) from here.
//
// The installed copies name the lookwell that installs them by its absolute path: the
// file managers start programs with whatever PATH the session has, which need not hold
// the build tree or the install prefix, and a newer lookwell (the one beside the site
// manager the user starts) takes the entries over at its first run. They live in the
// user's folders, which removing the package does not touch, so each checks that its
// lookwell is still there where its format can: TryExec (the desktop entry, the service
// menu, the file-manager action) and Nemo's Dependencies hide it, and the script removes
// itself when it is chosen. Thunar's action has no such check; like every entry it names
// the next lookwell that installs the entries.

#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillet::lookwell {

class FileManagerEntries {
  public:
    struct Locations {
        std::string dataHome;   // $XDG_DATA_HOME
        std::string configHome; // $XDG_CONFIG_HOME
    };

    // `entriesFolder`: the entry files among the resources; `imagesFolder`: Lookwell's
    // images (the icon comes from there); `lookwell`: the absolute path the entries
    // start.
    FileManagerEntries(std::string entriesFolder, std::string imagesFolder, std::string lookwell,
                       Locations locations);
    // For the running lookwell: its resources, its own path and the user's folders.
    static FileManagerEntries forThisProgram();

    // Installs every entry that is missing or differs. False when one could not be
    // installed; `error` then says which and why (the others are installed all the
    // same). Runs update-desktop-database on the applications folder, when that tool
    // exists, after the desktop entry changed.
    bool install(std::string* error = nullptr);

    // The files the last install wrote.
    const std::vector<std::string>& written() const { return written_; }

    // One entry as it is installed: the resource's text with the program filled in,
    // quoted for the file's own format and followed by "--" (the items come after it), and
    // the check that the program is still there where the format has one. None when the
    // resource cannot be read or the path cannot be written into that format (a line break
    // in it).
    std::optional<std::string> installedText(const std::string& sourceName) const;

    // Where each entry goes.
    std::string desktopEntryPath() const;
    std::string dolphinServiceMenuPath() const;
    std::string nautilusScriptPath() const;
    std::string cajaScriptPath() const;
    std::string nemoActionPath() const;
    std::string fileManagerActionPath() const;
    std::string thunarActionsPath() const;
    std::string iconPath() const;

    // Thunar's actions file with our action in it: `existing` (none for no file) with
    // the action of the same unique-id replaced, or ours added at the end, everything
    // else kept. None, with the reason, when `existing` is no actions file; the same
    // bytes when our action is there already.
    static std::optional<std::string> mergeThunarAction(const std::optional<std::string>& existing,
                                                        const std::string& action,
                                                        std::string* error = nullptr);

  private:
    struct Entry;
    static std::span<const Entry> entries();
    bool installEntry(const Entry& entry, std::string* error);
    bool writeIfDifferent(const std::string& target, const std::string& text, mode_t mode,
                          std::string* error);

    std::string entriesFolder_;
    std::string imagesFolder_;
    std::string lookwell_;
    Locations locations_;
    std::vector<std::string> written_;
};

} // namespace quillet::lookwell
