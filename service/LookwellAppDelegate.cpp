/*
 * Turns requests for items into open panels, keeps track of them and decides when the program
 * ends. Each request ends in openInfoWindow, which reuses the panel with the same cleaned path or
 * builds one, connects its signals and stores it in infoWindows_; windowWillClose takes it out
 * again. volumes_ runs beside that list, keyed by panel pointer, and mountsChanged compares it
 * with the mount table to find panels whose volume has gone. Quitting goes through quitAtNextTurn,
 * which calls quit_ at most once.
 */
#include "service/LookwellAppDelegate.h"

#include "model/base/EELog.h"
#include "platform/MountTable.h"
#include "service/GroupInfoView.h"
#include "service/ItemFileSystem.h"
#include "service/ItemInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <set>

namespace quillet::lookwell {

namespace {

// The path of a service item: a file URL's local path, or the text itself.
QString pathOfItem(const QString& item) {
    const QUrl url(item);
    return url.isLocalFile() ? url.toLocalFile() : item;
}

// The mount path of the Quillet volume that holds `path` (the innermost one); "" when it
// is on none. The mount table names mount paths with links resolved.
std::string quilletVolumeHolding(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the path as given is then
    // compared instead.
    const std::string item = (canonical.isEmpty() ? path : canonical).toStdString();
    std::string volume;
    for (const MountEntry& mount : mountTable()) {
        const std::string& at = mount.mountPoint;
        // A matching prefix is not enough: "/mnt/ab/x" begins with "/mnt/a" but is not inside it,
        // so the next character must be a slash. The root mount "/" ends in its slash already.
        const bool inside =
            item == at || (item.size() > at.size() && item.compare(0, at.size(), at) == 0 &&
                           (at.back() == '/' || item[at.size()] == '/'));
        // The longest match wins whatever the order of the table: "/mnt/a/b" beats "/mnt/a".
        if (inside && mount.type == kVolumeMountType && at.size() >= volume.size()) {
            volume = at;
        }
    }
    return volume;
}

} // namespace

LookwellAppDelegate::LookwellAppDelegate(ItemFileSystem& fileSystem, PanelAlertPresenter& alerts,
                                         QuitHandler quit, QObject* parent)
    : QObject(parent), fileSystem_(fileSystem), alerts_(alerts), quit_(std::move(quit)),
      mountWatcher_(std::make_unique<MountWatcher>()) {
    connect(mountWatcher_.get(), &MountWatcher::mountsChanged, this,
            &LookwellAppDelegate::mountsChanged);
}

LookwellAppDelegate::~LookwellAppDelegate() {
    for (const auto& panel : infoWindows_) {
        // Cut first, because windowWillClose would erase from the very list this loop is walking.
        panel->disconnect(this);
        panel->infoView()->commitPendingChanges();
    }
}

void LookwellAppDelegate::applicationDidFinishLaunching(const std::optional<QString>& filePath,
                                                        const QStringList& fileURLs) {
    // This only schedules the quit: if a service item below opens a panel, the quit finds it and
    // does nothing.
    if (filePath && !openInfoWindow(*filePath)) {
        quitAtNextTurn(true);
    }
    if (!fileURLs.isEmpty()) {
        getQuilletInfo(fileURLs);
    }
}

void LookwellAppDelegate::getQuilletInfo(const QStringList& fileURLs) {
    for (const QString& item : fileURLs) {
        openInfoWindow(pathOfItem(item));
    }
    // Looks at all open panels, not at this request's success, so a request that opens nothing
    // leaves earlier panels running.
    if (infoWindows_.empty()) {
        quitAtNextTurn(true);
    }
}

bool LookwellAppDelegate::openInfoWindow(const QString& requestedPath) {
    // Different spellings must find the same panel: "/a//b/../c" becomes "/a/c". Links are not
    // resolved, so an item reached through a link has a panel of its own.
    const QString path = requestedPath.isEmpty() ? requestedPath : QDir::cleanPath(requestedPath);
    // One panel per item: asking again brings it forward (a file manager's menu clicked
    // twice, or a script asking in a loop, would otherwise pile up panels).
    const auto open =
        std::find_if(infoWindows_.begin(), infoWindows_.end(),
                     [&](const auto& panel) { return panel->infoView()->filePath() == path; });
    if (open != infoWindows_.end()) {
        if ((*open)->infoView()->volumeGone()) {
            // Its volume may be back: the panel follows the one mounted now.
            (*open)->infoView()->forgetVolumeGone();
            // mountsChanged dropped the panel's entry when the volume went; without a new one the
            // next eject would pass unnoticed.
            if (const std::string volume = quilletVolumeHolding(path); !volume.empty()) {
                volumes_[open->get()] = volume;
            }
        }
        (*open)->infoView()->refresh(); // asked again: what the item holds now
        (*open)->show();
        (*open)->raise();
        (*open)->activateWindow();
        return true;
    }
    int error = 0;
    const std::optional<ItemFileAttributes> attributes =
        fileSystem_.attributesOfItemAtPath(path.toStdString(), &error);
    // Other errors, EACCES for one, do not prove that the item is missing.
    if (!attributes && (error == ENOENT || error == ENOTDIR || path.isEmpty())) {
        EELog("file '" + path.toStdString() + "' doesn't exist");
        return false;
    }
    // An item that cannot be examined still gets a panel, with empty fields.
    const ItemInfo item = ItemInfo::readItemAtPath(fileSystem_, path.toStdString());
    const InfoPanelKind kind = infoPanelKindFor(item.isDirectory(), item.kind());

    auto panel = std::make_unique<InfoPanel>(kind, fileSystem_, alerts_);
    InfoPanel* window = panel.get();
    // The view is filled before the connections are made, so anything it emitted while filling
    // would not reach this delegate.
    window->infoView()->setFilePath(path);
    connect(window, &InfoPanel::windowWillClose, this, &LookwellAppDelegate::windowWillClose);
    connect(window->infoView(), &InfoView::quitRequested, this, [this] { quitAtNextTurn(false); });
    if (auto* groupView = qobject_cast<GroupInfoView*>(window->infoView())) {
        connect(groupView, &GroupInfoView::siteDefaultGroupWasChanged, this,
                &LookwellAppDelegate::updateGroupInfoWindows);
    }
    if (const std::string volume = quilletVolumeHolding(path); !volume.empty()) {
        volumes_[window] = volume;
    }
    // The move empties `panel`; `window` still points to the same object, now owned by the list.
    infoWindows_.push_back(std::move(panel));
    shownAny_ = true;
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

void LookwellAppDelegate::windowWillClose(InfoPanel* panel) {
    const auto found = std::find_if(infoWindows_.begin(), infoWindows_.end(),
                                    [panel](const auto& held) { return held.get() == panel; });
    if (found == infoWindows_.end()) {
        return;
    }
    // Must go with the panel: a later panel could be allocated at the same address and would
    // inherit this volume.
    volumes_.erase(panel);
    // The panel is inside its own close event: it goes once that has returned.
    found->release()->deleteLater();
    // release() has left a null pointer in the list, which the loops over the panels would
    // dereference.
    infoWindows_.erase(found);
    if (infoWindows_.empty()) {
        quitAtNextTurn(true);
    }
}

// Covers each open panel, the one whose signal led here included.
void LookwellAppDelegate::updateGroupInfoWindows() {
    for (const auto& panel : infoWindows_) {
        panel->infoView()->refresh();
    }
}

void LookwellAppDelegate::mountsChanged() {
    std::set<std::string> mounted;
    for (const MountEntry& mount : mountTable()) {
        if (mount.type == kVolumeMountType) {
            mounted.insert(mount.mountPoint);
        }
    }
    for (const auto& panel : infoWindows_) {
        const auto volume = volumes_.find(panel.get());
        // Panels of items on no Quillet volume have no entry here and are passed over.
        if (volume != volumes_.end() && mounted.count(volume->second) == 0) {
            EELog("The volume at " + volume->second + " has gone: its panels change nothing more");
            panel->infoView()->volumeWasEjected(QString::fromStdString(volume->second));
            // Comes last, as the lines above still use the entry. Without it the panel would be
            // told again at each later mount change.
            volumes_.erase(volume);
        }
    }
}

void LookwellAppDelegate::raiseInfoWindows() {
    for (const auto& panel : infoWindows_) {
        panel->show();
        panel->raise();
        panel->activateWindow();
    }
}

void LookwellAppDelegate::quitAtNextTurn(bool whenIdle) {
    // Waiting a turn lets the current signal or close event finish first. With `this` as context,
    // the call is dropped if the delegate is destroyed before then.
    QTimer::singleShot(0, this, [this, whenIdle] {
        // Tested when the timer fires, not when it is set. Ctrl+Q passes false and so quits with
        // panels open; `quitting_` stops a second timer already queued.
        if (quitting_ || (whenIdle && !infoWindows_.empty())) {
            return;
        }
        quitting_ = true;
        // Waiting changes are written while the panels still exist, before quit_ ends the program.
        for (const auto& panel : infoWindows_) {
            panel->infoView()->commitPendingChanges();
        }
        quit_(shownAny_ ? 0 : 1);
    });
}

} // namespace quillet::lookwell
