#pragma once

#include <QObject>
#include <string>
#include <vector>

class QSocketNotifier;

namespace quillet {

// True when a filesystem is mounted exactly at `path` (per /proc/self/mountinfo).
bool isMountPoint(const std::string& path);

// One line of /proc/self/mountinfo.
struct MountEntry {
    std::string mountPoint;
    std::string type;   // "fuse.quillet" for our volumes
    std::string source; // "quillet:<volume name>" for our volumes
};
// The mounts of this process's namespace, in the table's order.
std::vector<MountEntry> mountTable();
// The type of a Quillet volume in the mount table.
inline constexpr const char* kVolumeMountType = "fuse.quillet";
// True when the last mount at `path` is a Quillet volume.
bool isQuilletVolume(const std::string& path);
// True when `path` is a mount whose server has gone ("Transport endpoint is not
// connected").
bool isDeadMount(const std::string& path);
// Unmounts the Quillet volume at `path` with fusermount3 ("-z" when `lazy`, for one whose
// helper has gone); refuses anything that is not a Quillet volume. False, with `error`,
// when it is still mounted.
bool unmountQuilletVolume(const std::string& path, bool lazy, std::string* error = nullptr);

// Where volumes are mounted: $QUILLET_MOUNT_ROOT when set, else /Volumes when that is
// a folder we may write to, else ~/Volumes.
std::string volumeRoot();
// True when `path` names a folder directly inside the volume root (no "..", no links
// followed out of it).
bool isInsideVolumeRoot(const std::string& path);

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
