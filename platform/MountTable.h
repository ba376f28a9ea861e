#pragma once

#include <QObject>
#include <string>

class QSocketNotifier;

namespace quillet {

// True when a filesystem is mounted exactly at `path` (per /proc/self/mountinfo).
bool isMountPoint(const std::string& path);

// Tells when the mount table of this process's namespace changes (a mount or an
// unmount anywhere), so a volume unmounted from outside is noticed at once.
class MountWatcher : public QObject {
    Q_OBJECT
  public:
    explicit MountWatcher(QObject* parent = nullptr);
    ~MountWatcher() override;

  signals:
    void mountsChanged();

  private:
    void drain();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace quillet
