#include "MountTable.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace quillet {

namespace {
// mountinfo writes blanks, tabs, line feeds and backslashes as \ooo.
std::string unescapeMountField(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                text += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}
} // namespace

bool isMountPoint(const std::string& path) {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        fields >> id >> parent >> device >> root >> mountPoint;
        if (unescapeMountField(mountPoint) == path) {
            return true;
        }
    }
    return false;
}

MountWatcher::MountWatcher(QObject* parent) : QObject(parent) {
    fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    drain();
    // The kernel marks the file with POLLPRI when the table changes.
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        drain();
        emit mountsChanged();
    });
}

MountWatcher::~MountWatcher() {
    delete notifier_;
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Reading the file to its end from the start clears the change mark.
void MountWatcher::drain() {
    ::lseek(fd_, 0, SEEK_SET);
    char buffer[8192];
    while (::read(fd_, buffer, sizeof buffer) > 0) {
    }
}

} // namespace quillet
