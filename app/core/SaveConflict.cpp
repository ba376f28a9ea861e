#include "app/core/SaveConflict.h"

#include "model/base/EELog.h"
#include "platform/MountTable.h"
#include "platform/XDGFolders.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillet::manager {

QString ownRecoveredFolderOf(const QString& file) {
    if (file.isEmpty()) {
        return {};
    }
    const QString folder = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath();
    for (const std::string& root : recoveredFolders()) {
        const QString canonicalRoot = QFileInfo(QString::fromStdString(root)).canonicalFilePath();
        if (!folder.isEmpty() && !canonicalRoot.isEmpty() &&
            (folder == canonicalRoot || folder.startsWith(canonicalRoot + QLatin1Char('/')))) {
            return folder;
        }
    }
    return {};
}

namespace {

// A volume path as notices carry it ("/folder/file"), safe to put below a mount path.
bool isPlainVolumePath(const QString& path) {
    if (!path.startsWith(QLatin1Char('/'))) {
        return false;
    }
    const QStringList parts = path.mid(1).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

// A kept copy named in a notice, as the file it really is; empty unless it is a file in
// one of Quillet's own Recovered folders.
QString keptCopyAt(const QString& file) {
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile() || ownRecoveredFolderOf(file).isEmpty()) {
        return {};
    }
    const QString real = info.canonicalFilePath();
    return ownRecoveredFolderOf(real).isEmpty() ? QString() : real;
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The whole file; nullopt (errno set) when it cannot be read.
std::optional<QByteArray> readAll(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        bytes.append(chunk, got);
    }
    ::close(fd);
    return bytes;
}

// Every byte, short writes continued; false (errno set) on a failed write.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += written;
    }
    return true;
}

// Keeps the site's text beside the kept copy "<name>.conflict <stamp>.<ext>" as
// "<name>.replaced <now>.<ext>" (the helper's time stamps, so the folder sorts as it
// happened); never over an earlier file. The file written, or empty (errno set).
QString keepReplacedText(const QString& keptCopy, const QByteArray& text) {
    const QFileInfo kept(keptCopy);
    const QString name = kept.fileName();
    QString stem = name;
    QString extension;
    if (const qsizetype at = name.lastIndexOf(QLatin1String(".conflict ")); at >= 0) {
        stem = name.left(at);
        const QString stamped = name.mid(at + 10); // "<stamp>[-N][.<ext>]"
        if (const qsizetype dot = stamped.indexOf(QLatin1Char('.')); dot >= 0) {
            extension = stamped.mid(dot);
        }
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString candidate =
            QStringLiteral("%1/%2.replaced %3%4%5")
                .arg(kept.absolutePath(), stem, stamp,
                     attempt > 1 ? QStringLiteral("-%1").arg(attempt) : QString(), extension);
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return {};
        }
        const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
        const int error = errno;
        ::close(fd);
        if (!written) {
            ::unlink(QFile::encodeName(candidate).constData());
            errno = error;
            return {};
        }
        return candidate;
    }
    errno = EEXIST;
    return {};
}

} // namespace

QString volumeFileOf(const QString& mountPath, const QString& volumePath) {
    if (mountPath.isEmpty() || !isPlainVolumePath(volumePath) ||
        !isQuilletVolume(mountPath.toStdString())) {
        return {};
    }
    return mountPath + volumePath;
}

std::optional<SaveConflict> SaveConflict::fromNotice(const QString& mountPath,
                                                     const SiteIdentity& userInfo) {
    auto value = [&](const char* key) {
        auto found = userInfo.find(key);
        return found == userInfo.end() ? QString() : QString::fromStdString(found->second);
    };
    SaveConflict conflict;
    conflict.mountPath_ = mountPath;
    conflict.volumePath_ = value(kNoticePathKey);
    conflict.theirs_ = volumeFileOf(mountPath, conflict.volumePath_);
    conflict.mine_ = keptCopyAt(value(kNoticeRecoveredKey));
    if (conflict.theirs_.isEmpty() || conflict.mine_.isEmpty()) {
        return std::nullopt;
    }
    conflict.base_ = keptCopyAt(value(kNoticeBaseKey));
    conflict.recoveredFolder_ = ownRecoveredFolderOf(conflict.mine_);
    return conflict;
}

bool SaveConflict::stillInPlace() const {
    return volumeFileOf(mountPath_, volumePath_) == theirs_ && keptCopyAt(mine_) == mine_ &&
           (base_.isEmpty() || keptCopyAt(base_) == base_);
}

SaveConflict::KeepMineOutcome SaveConflict::keepMine() const {
    KeepMineOutcome outcome;
    auto notSent = [&](const QString& problem) {
        EELog("Keep Mine: nothing was sent for " + theirs_.toStdString() + ": " +
              problem.toStdString());
        outcome.result = KeepMineOutcome::Result::NotSent;
        outcome.problem = problem;
        return outcome;
    };
    if (!stillInPlace()) {
        return notSent(tr("the site is no longer connected, or your kept copy was moved"));
    }
    const std::optional<QByteArray> mine = readAll(mine_);
    if (!mine) {
        return notSent(tr("your kept copy could not be read (%1)").arg(errorText(errno)));
    }
    // The read tells the volume that its site text has been seen: the save below builds
    // on it instead of being held as a conflict itself.
    const std::optional<QByteArray> theirs = readAll(theirs_);
    if (!theirs) {
        return notSent(tr("the site's text could not be read (%1)").arg(errorText(errno)));
    }
    outcome.replacedCopy = keepReplacedText(mine_, *theirs);
    if (outcome.replacedCopy.isEmpty()) {
        return notSent(
            tr("the site's text could not be kept in Recovered first (%1)").arg(errorText(errno)));
    }
    const QByteArray target = QFile::encodeName(theirs_);
    const int fd = ::open(target.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return notSent(tr("the file on the volume could not be opened (%1)").arg(errorText(errno)));
    }
    if (!writeAll(fd, *mine)) {
        const int error = errno;
        // The close below sends whatever the file holds: put the site's own text back, so
        // that no half-written text reaches the site.
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0 || !writeAll(fd, *theirs)) {
            EELog("Keep Mine: the site's text of " + theirs_.toStdString() +
                  " could not be put back after a failed write");
        }
        ::close(fd);
        return notSent(
            tr("your text could not be written to the volume (%1)").arg(errorText(error)));
    }
    // The save itself: fsync sends it and waits for the site's answer; the close after it
    // has nothing left to send. A refusal is the helper's to tell (its notices say why
    // and keep the text again), so it is not told twice.
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        EELog("Keep Mine: the volume refused the save of " + theirs_.toStdString() + ": " +
              std::strerror(synced ? errno : syncError));
        outcome.result = KeepMineOutcome::Result::Refused;
        return outcome;
    }
    outcome.result = KeepMineOutcome::Result::Sent;
    return outcome;
}

} // namespace quillet::manager
