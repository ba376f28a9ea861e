#pragma once

// A template's panel: name, group, date, size and hits as read from the volume; the
// type (changed by renaming the file), the PHP stage and the cache refresh time
// (written as extended attributes, which the volume sends to the site).

#include "service/InfoView.h"
#include "service/ItemInfo.h"

#include <QTimer>

class QComboBox;
class QLabel;
class QSlider;

namespace quillet::lookwell {

class TemplateInfoView : public InfoView {
    Q_OBJECT
  public:
    explicit TemplateInfoView(ItemFileSystem& fileSystem, QWidget* parent = nullptr);

    void setFilePath(const QString& path) override;
    void commitPendingChanges() override;

    // The type pop-up's action: renames the file to the extension of the chosen type.
    void changeFileType();
    // The PHP pop-up's action: writes "com.fernwick.php".
    void changePHP();
    // The refresh-time control's action, at every move: shows the time and writes it
    // 0.3 seconds after the last move.
    void changeCaching();
    // The pending write firing: writes "com.fernwick.caching".
    void updateCacheRefreshTime();

    // The refresh-time write waiting for the control to rest.
    bool hasPendingCacheWrite() const { return cacheTimer_.isActive(); }

  private:
    // The refresh-time text under the slider, and the slider's description.
    void showRefreshTime(int minutes);

    // The controls carry these names as object names too.
    QLabel* filename_ = nullptr;
    QLabel* group_ = nullptr;
    QLabel* modified_ = nullptr;
    QLabel* filesize_ = nullptr;
    QLabel* hits_ = nullptr;
    QComboBox* filetype_ = nullptr;
    QComboBox* php_stage_ = nullptr;
    QSlider* cache_ = nullptr;
    QLabel* cache_label_ = nullptr;

    QTimer cacheTimer_;
    ItemInfo item_;
};

} // namespace quillet::lookwell
