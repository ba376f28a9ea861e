#include "DesktopOpener.h"

#include "EELog.h"
#include "WatchedProcess.h"

#include <algorithm>

namespace quillet {

XdgDesktopOpener::XdgDesktopOpener(QObject* parent) : QObject(parent) {}

XdgDesktopOpener::~XdgDesktopOpener() = default;

bool XdgDesktopOpener::openURL(const QUrl& url) {
    Subprocess::Options options;
    options.arguments = {"xdg-open", url.toString(QUrl::FullyEncoded).toStdString()};
    std::string error;
    std::unique_ptr<WatchedProcess> process = WatchedProcess::start(options, &error);
    if (!process) {
        EELog("Cannot open " + url.toDisplayString().toStdString() + ": " + error);
        return false;
    }
    WatchedProcess* started = process.get();
    connect(started, &WatchedProcess::finished, this, [this, started] {
        // Dropped at the next turn: the process object is still sending this signal.
        QMetaObject::invokeMethod(
            this,
            [this, started] {
                std::erase_if(running_, [started](const auto& p) { return p.get() == started; });
            },
            Qt::QueuedConnection);
    });
    running_.push_back(std::move(process));
    return true;
}

} // namespace quillet
