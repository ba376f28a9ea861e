#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace quillet::helper {

class FWKFilesystemOperations;

// The FUSE filesystem object: mounts a volume for one operations object, serves its
// requests one at a time on a thread of its own, and reports the three mount events
// on the thread that owns this object (the main thread's event loop).
class FuseFilesystem : public QObject {
    Q_OBJECT
  public:
    // `liveMode`: the site is not cached, so the kernel must not keep its text either.
    FuseFilesystem(FWKFilesystemOperations& delegate, bool liveMode, QObject* parent = nullptr);
    ~FuseFilesystem() override;

    // Mounts at `path` (made when missing, removed after the unmount if made here) with
    // the options ("fsname=…", "default_permissions", …). Reports mountFailed or, once
    // the kernel has opened the connection, didMount; later didUnmount.
    void mountAtPath(const std::string& path, const std::vector<std::string>& options);
    // Detaches the volume (as fusermount3 -u -z does); didUnmount follows once the
    // kernel has closed the connection, that is when no file is open on it any more.
    void unmount();

    bool isMounted() const;
    const std::string& mountPath() const;

    // The glue's state, shared with libfuse's callbacks.
    struct Impl;

  signals:
    void mountFailed(const QString& error, const QString& userInfo);
    void didMount(const QString& mountPath);
    void didUnmount();

  private:
    std::unique_ptr<Impl> impl_;
};

} // namespace quillet::helper
