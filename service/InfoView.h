#pragma once

// What the three info views share: the item's path, re-reading it, the image at the
// top, the line that says which change the site refused, the line that says the item
// is not on a Quillet volume, and the panel's keys (Ctrl+W closes the panel, Ctrl+Q
// quits Lookwell).

#include "service/ItemFileSystem.h"
#include "service/ItemInfo.h"

#include <QString>
#include <QStyle>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace quillet::lookwell {

class InfoView : public QWidget {
    Q_OBJECT
  public:
    explicit InfoView(ItemFileSystem& fileSystem, QWidget* parent = nullptr);

    // Keeps the path and fills every control from the item.
    virtual void setFilePath(const QString& path) = 0;
    // Reads the item again (a change waiting to be written goes first).
    void refresh();
    // Writes a change that is still waiting; the panel is about to close.
    virtual void commitPendingChanges() {}

    const QString& filePath() const { return filePath_; }
    // The image shown at the top, by name ("webpage.png"); "" before the first read.
    const QString& iconName() const { return iconName_; }
    // What the last refused change said; "" when the last change went through.
    QString refusalMessage() const;
    // False when the item read last has no "com.fernwick.class": it is not on a Quillet
    // volume (file managers offer Lookwell on every item). The panel then says so, its
    // controls are off, and it never changes the item: a type change would rename
    // the user's own file. False too once its volume has gone.
    bool isOnVolume() const { return onVolume_ && !volumeGone_; }
    // The line that says the item is not on a Quillet volume; "" when it is.
    QString offVolumeMessage() const;
    // The volume the item was on has gone (ejected, or its helper ended): the panel says
    // so, its values are greyed, and it changes nothing any more (a change still waiting
    // is dropped: it could only fail). `volume` is the volume's mount path.
    void volumeWasEjected(const QString& volume);
    bool volumeGone() const { return volumeGone_; }
    // Asked for again: the panel reads the item afresh (its volume may be back).
    void forgetVolumeGone();

  signals:
    // Ctrl+Q: Lookwell quits at the next turn of the event loop.
    void quitRequested();

  protected:
    void focusInEvent(QFocusEvent* event) override;
    // The image at the top, from Lookwell's images; none when there is no such image.
    void showImage(const QString& name);
    // Says in the panel that a change did not go through: `sentence` says which, with %1
    // for why (a whole sentence, so that each language words it as it must); `error` is
    // the errno of the write or rename.
    void showRefusal(const QString& sentence, int error);
    // Why a write or rename failed, as the end of a sentence ("the site refused it").
    static QString refusalReason(int error);
    void showRefusalText(const QString& text);
    void clearRefusal();
    // After each read: whether the item is on a volume (it has a kind), and the line
    // that says so when it is not.
    void setOnVolume(const ItemInfo& item);
    // The header (image and a title label), then the caller's rows, then the refusal
    // line: every view is laid out alike.
    QVBoxLayout* contentLayout() const { return content_; }
    QLabel* addTitleLabel(const QString& objectName);

    ItemFileSystem& fileSystem_;
    QString filePath_;
    QLabel* iconView = nullptr;

  private:
    // A row of an image and a wrapped text, hidden until there is something to say.
    // `meaning` names the image for screen readers.
    QWidget* makeMessageRow(const QString& objectName, QStyle::StandardPixmap icon,
                            const QString& meaning, QLabel** text);

    QString iconName_;
    QVBoxLayout* titles_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    QWidget* refusal_ = nullptr;
    QLabel* refusalText_ = nullptr;
    QWidget* offVolume_ = nullptr;
    QLabel* offVolumeText_ = nullptr;
    bool onVolume_ = false;
    bool volumeGone_ = false;
};

// A text field that shows a value: selectable with the mouse, never editable.
QLabel* makeValueLabel(const QString& objectName, QWidget* parent);

} // namespace quillet::lookwell
