#pragma once

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

class WatchedProcess;

// Opens a web page, a file or a folder with the desktop's default application.
class DesktopOpener {
  public:
    using FailureHandler = std::function<void(const QUrl& url)>;
    virtual ~DesktopOpener() = default;
    // False when nothing could be started to open it.
    virtual bool openURL(const QUrl& url) = 0;
    // Told when an opener that started found nothing to open the URL with (no file
    // manager, no browser), which only shows after it has ended.
    void setFailureHandler(FailureHandler handler) { failed_ = std::move(handler); }

  protected:
    void openingFailed(const QUrl& url) const {
        if (failed_) {
            failed_(url);
        }
    }

  private:
    FailureHandler failed_;
};

// xdg-open, which asks the desktop (or its own fallbacks) for the default handler.
// Each xdg-open is kept until it ends, so none is left a zombie.
class XdgDesktopOpener : public QObject, public DesktopOpener {
    Q_OBJECT
  public:
    explicit XdgDesktopOpener(QObject* parent = nullptr);
    ~XdgDesktopOpener() override;
    bool openURL(const QUrl& url) override;
    // Starts any program of the desktop's the same way (kept until it ends); false,
    // logged, when it cannot start. `ended` (optional) gets its wait status.
    bool startProgram(const std::vector<std::string>& command,
                      std::function<void(int waitStatus)> ended = {});

  private:
    std::vector<std::unique_ptr<WatchedProcess>> running_;
};

// The first of meld, kompare and kdiff3 on the PATH, for showing two texts side by side.
std::optional<std::string> findDiffViewer();

// The first of meld and kdiff3 on the PATH, for merging two texts that were made from one
// into a file (kompare shows differences only).
std::optional<std::string> findMergeTool();

// A three-way merge: the text two writers started from, each one's version, the file a
// saved merge goes to, and what the panes are called.
struct ThreeWayMerge {
    std::string base;
    std::string mine;
    std::string theirs;
    std::string output;
    std::string baseLabel;
    std::string mineLabel;
    std::string theirsLabel;
};

// The command line that opens the merge in `tool` (a path found by findMergeTool), or
// an empty one for a tool it does not know:
//   meld --label MINE --label BASE --label THEIRS --auto-merge --output OUTPUT mine base theirs
//     (three panes, left to right; the middle one is the merge, begun from the base with
//     every change that does not clash taken in, and saving it writes OUTPUT);
//   kdiff3 --L1 BASE --L2 MINE --L3 THEIRS --cs CreateBakFiles=0 base mine theirs -o OUTPUT
//     (the base first; kdiff3 would otherwise rename OUTPUT to OUTPUT.orig before saving,
//     which on a volume renames the item on the site).
std::vector<std::string> threeWayMergeCommand(const std::string& tool, const ThreeWayMerge& merge);

} // namespace quillet
