#pragma once

#include "model/base/HelperNotifications.h"

#include <QCoreApplication>
#include <QString>
#include <optional>

namespace quillet::manager {

// The canonical folder of `file` when it lies in one of Quillet's own Recovered folders;
// empty otherwise, whatever a notice said.
QString ownRecoveredFolderOf(const QString& file);

// The file at a volume path as notices carry it ("/folder/file") on the volume mounted at
// `mountPath`; empty unless the path cannot climb out of the volume and a Quillet volume
// is mounted there.
QString volumeFileOf(const QString& mountPath, const QString& volumePath);

// The three texts of a save that met a colleague's change on the site, as the helper's
// FWKNotificationSaveConflict names them: the volume file, which shows the site's text
// now ("theirs"), the writer's text kept in Recovered ("mine") and the text the writer
// built on kept beside it ("base"). Made only from a notice whose files are where
// Quillet puts them: the kept copies in its own Recovered folders, the volume file in a
// mounted Quillet volume. Nothing a notice says leads anywhere else.
class SaveConflict {
    Q_DECLARE_TR_FUNCTIONS(SaveConflict)

  public:
    static std::optional<SaveConflict> fromNotice(const QString& mountPath,
                                                  const SiteIdentity& userInfo);

    const QString& volumePath() const { return volumePath_; } // "/folder/file"
    const QString& theirs() const { return theirs_; }
    const QString& mine() const { return mine_; }
    // Empty when the helper kept no base (it had never held a text of the item).
    const QString& base() const { return base_; }
    // The folder of Recovered that holds the kept copies.
    const QString& recoveredFolder() const { return recoveredFolder_; }

    // Whether the volume is still mounted and the copies still where they were: checked
    // again before anything is opened or written, since the user may act long after the
    // notice came.
    bool stillInPlace() const;

    // What came of sending the kept copy over the site's text.
    struct KeepMineOutcome {
        enum class Result {
            Sent,    // the site holds the kept copy now
            Refused, // the volume refused the save; the helper's own notice says why
            NotSent, // nothing reached the site (`problem` says why)
        };
        Result result = Result::NotSent;
        QString problem;
        // The site's text that the kept copy was sent over, kept beside it in Recovered.
        QString replacedCopy;
    };
    // Sends the kept copy ("mine") to the site as a deliberate save over the text the
    // site holds now. The volume file is read first, so that the volume knows its site
    // text was seen and the save builds on it; that text is kept in Recovered as
    // "<name>.replaced <time stamp>.<ext>" before anything is written, so neither text is
    // ever lost. Then the kept bytes go over the volume file (opened with truncation,
    // written, fsync'ed, closed): an ordinary save, refused like any other when a
    // colleague saved again meanwhile. Blocks until the site has answered (up to a
    // minute on a slow site): call it off the GUI thread.
    KeepMineOutcome keepMine() const;

  private:
    QString mountPath_;
    QString volumePath_;
    QString theirs_;
    QString mine_;
    QString base_;
    QString recoveredFolder_;
};

} // namespace quillet::manager
