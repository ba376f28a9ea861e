#include "app/core/ConnectionHealth.h"

#include "app/core/AMURLLoader.h"
#include "model/base/EELog.h"

namespace quillet::manager {

namespace {
// Often enough to say "back" soon after the site is, seldom enough to cost nothing.
constexpr std::chrono::milliseconds kProbeInterval{10'000};
constexpr long kProbeTimeoutSeconds = 8;
} // namespace

ConnectionHealth::ConnectionHealth(QObject* parent) : QObject(parent) {
    timer_.setInterval(kProbeInterval);
    connect(&timer_, &QTimer::timeout, this, &ConnectionHealth::probe);
}

void ConnectionHealth::setProbeInterval(std::chrono::milliseconds interval) {
    timer_.setInterval(interval);
}

void ConnectionHealth::lost(const QString& reason) {
    reason_ = reason;
    if (!reachable_) {
        return;
    }
    reachable_ = false;
    if (probeURL_.isValid()) {
        timer_.start();
    }
    emit changed(false);
}

void ConnectionHealth::restored() {
    timer_.stop();
    reason_.clear();
    if (reachable_) {
        return;
    }
    reachable_ = true;
    emit changed(true);
}

void ConnectionHealth::reset() {
    timer_.stop();
    reason_.clear();
    reachable_ = true; // no signal: nothing connected is out of reach any more
}

void ConnectionHealth::probe() {
    if (reachable_ || probing_) {
        return;
    }
    probing_ = true;
    AMURLLoader::load(
        probeURL_, this,
        [this](const AMURLLoader::Result& result) {
            probing_ = false;
            // Any answer, a login page or an error page alike, means the site is there.
            if (!reachable_ && result.status != 0) {
                EELog("The site answers again: " + probeURL_.toString().toStdString());
                restored();
            }
        },
        kProbeTimeoutSeconds);
}

} // namespace quillet::manager
