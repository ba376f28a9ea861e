#pragma once

// A template group's panel: its name, whether it is the site's default group, and a
// button that makes it the default after asking.

#include "service/AlertPresenter.h"
#include "service/InfoView.h"

class QLabel;
class QPushButton;

namespace quillet::lookwell {

class GroupInfoView : public InfoView {
    Q_OBJECT
  public:
    GroupInfoView(ItemFileSystem& fileSystem, PanelAlertPresenter& alerts,
                  QWidget* parent = nullptr);

    void setFilePath(const QString& path) override;
    // The button's action: asks, then writes "com.fernwick.sitedefault" = "1".
    void makeDefault();

  signals:
    // "SiteDefaultGroupWasChanged": the user made this group the default; every open
    // panel reads its item again.
    void siteDefaultGroupWasChanged(GroupInfoView* view);

  private:
    PanelAlertPresenter& alerts_;
    QLabel* groupName_ = nullptr;
    QLabel* makeDefaultLabel_ = nullptr;
    QPushButton* defaultButton_ = nullptr;
};

} // namespace quillet::lookwell
