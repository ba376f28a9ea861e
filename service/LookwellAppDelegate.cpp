#include "LookwellAppDelegate.h"

#include "EELog.h"
#include "GroupInfoView.h"
#include "ItemFileSystem.h"
#include "ItemInfo.h"

#include <QDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>

namespace quillet {

namespace {

// The path of a service item: a file URL's local path, or the text itself.
QString pathOfItem(const QString& item) {
    const QUrl url(item);
    return url.isLocalFile() ? url.toLocalFile() : item;
}

} // namespace

LookwellAppDelegate::LookwellAppDelegate(ItemFileSystem& fileSystem, PanelAlertPresenter& alerts,
                                         QuitHandler quit, QObject* parent)
    : QObject(parent), fileSystem_(fileSystem), alerts_(alerts), quit_(std::move(quit)) {}

LookwellAppDelegate::~LookwellAppDelegate() {
    for (const auto& panel : infoWindows_) {
        panel->disconnect(this);
        panel->infoView()->commitPendingChanges();
    }
}

void LookwellAppDelegate::applicationDidFinishLaunching(const std::optional<QString>& filePath,
                                                        const QStringList& fileURLs) {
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
    if (infoWindows_.empty()) {
        quitAtNextTurn(true);
    }
}

bool LookwellAppDelegate::openInfoWindow(const QString& requestedPath) {
    const QString path = requestedPath.isEmpty() ? requestedPath : QDir::cleanPath(requestedPath);
    // One panel per item: asking again brings it forward (a file manager's menu clicked
    // twice, or a script asking in a loop, would otherwise pile up panels).
    const auto open =
        std::find_if(infoWindows_.begin(), infoWindows_.end(),
                     [&](const auto& panel) { return panel->infoView()->filePath() == path; });
    if (open != infoWindows_.end()) {
        (*open)->infoView()->refresh(); // asked again: what the item holds now
        (*open)->show();
        (*open)->raise();
        (*open)->activateWindow();
        return true;
    }
    int error = 0;
    const std::optional<ItemFileAttributes> attributes =
        fileSystem_.attributesOfItemAtPath(path.toStdString(), &error);
    if (!attributes && (error == ENOENT || error == ENOTDIR || path.isEmpty())) {
        EELog("file '" + path.toStdString() + "' doesn't exist");
        return false;
    }
    // An item that cannot be examined still gets a panel, with empty fields.
    const ItemInfo item = ItemInfo::readItemAtPath(fileSystem_, path.toStdString());
    const InfoPanelKind kind = infoPanelKindFor(item.isDirectory(), item.kind());

    auto panel = std::make_unique<InfoPanel>(kind, fileSystem_, alerts_);
    InfoPanel* window = panel.get();
    window->infoView()->setFilePath(path);
    connect(window, &InfoPanel::windowWillClose, this, &LookwellAppDelegate::windowWillClose);
    connect(window->infoView(), &InfoView::quitRequested, this, [this] { quitAtNextTurn(false); });
    if (auto* groupView = qobject_cast<GroupInfoView*>(window->infoView())) {
        connect(groupView, &GroupInfoView::siteDefaultGroupWasChanged, this,
                &LookwellAppDelegate::updateGroupInfoWindows);
    }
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
    // The panel is inside its own close event: it goes once that has returned.
    found->release()->deleteLater();
    infoWindows_.erase(found);
    if (infoWindows_.empty()) {
        quitAtNextTurn(true);
    }
}

void LookwellAppDelegate::updateGroupInfoWindows() {
    for (const auto& panel : infoWindows_) {
        panel->infoView()->refresh();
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
    QTimer::singleShot(0, this, [this, whenIdle] {
        if (quitting_ || (whenIdle && !infoWindows_.empty())) {
            return;
        }
        quitting_ = true;
        for (const auto& panel : infoWindows_) {
            panel->infoView()->commitPendingChanges();
        }
        quit_(shownAny_ ? 0 : 1);
    });
}

} // namespace quillet
