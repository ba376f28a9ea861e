#pragma once

// Lookwell's application delegate: opens one panel per item it is asked about (an item
// whose panel is open already has it brought forward instead), keeps
// the open panels in `infoWindows` (in the order they opened), re-reads them all when
// a group was made the site's default, tells a panel when its volume has gone, and quits
// when the last panel has closed.

#include "service/InfoPanel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {
class MountWatcher;
} // namespace quillet

namespace quillet::lookwell {

class PanelAlertPresenter;
class ItemFileSystem;

class LookwellAppDelegate : public QObject {
    Q_OBJECT
  public:
    // Ends the program with an exit status; called at the turn of the event loop after
    // the one that decided to quit. 0 once a panel was shown, 1 when none ever was.
    using QuitHandler = std::function<void(int exitStatus)>;

    LookwellAppDelegate(ItemFileSystem& fileSystem, PanelAlertPresenter& alerts, QuitHandler quit,
                        QObject* parent = nullptr);
    ~LookwellAppDelegate() override;

    // Start-up: opens the "-file" item, then the items of the command line as a
    // service request.
    void applicationDidFinishLaunching(const std::optional<QString>& filePath,
                                       const QStringList& fileURLs);
    // A service request: one panel for each file URL (a plain path is taken as one
    // too); with no panel open afterwards, Lookwell quits.
    void getQuilletInfo(const QStringList& fileURLs);
    // Opens a panel for the item at `path`, or brings its open panel forward; false (and
    // a log line) when nothing is there.
    bool openInfoWindow(const QString& path);
    // A panel is closing: it leaves `infoWindows`; after the last one Lookwell quits.
    void windowWillClose(InfoPanel* panel);
    // Every open panel reads its item again.
    void updateGroupInfoWindows();
    // Brings every panel to the front.
    void raiseInfoWindows();

    const std::vector<std::unique_ptr<InfoPanel>>& infoWindows() const { return infoWindows_; }

    // The mount table changed: a panel whose volume is no longer mounted says so and
    // changes nothing more (a Quillet volume goes when it is ejected from anywhere, or
    // when its helper ends; the mount table tells of every way).
    void mountsChanged();

  private:
    // At the next turn of the event loop. `whenIdle`: only if no panel is open by then
    // (another request may have arrived in between).
    void quitAtNextTurn(bool whenIdle);

    ItemFileSystem& fileSystem_;
    PanelAlertPresenter& alerts_;
    QuitHandler quit_;
    std::vector<std::unique_ptr<InfoPanel>> infoWindows_;
    // The Quillet volume each panel's item is on (its mount path), for panels of
    // items on one.
    std::map<const InfoPanel*, std::string> volumes_;
    std::unique_ptr<MountWatcher> mountWatcher_;
    bool shownAny_ = false;
    bool quitting_ = false;
};

} // namespace quillet::lookwell
