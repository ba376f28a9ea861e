#pragma once

#include <QDialog>

class QCheckBox;

namespace quillet::manager {

class UserDefaults;

// The preferences window: four check boxes, each stored the moment it is clicked.
class PreferenceController : public QDialog {
    Q_OBJECT
  public:
    PreferenceController(UserDefaults& defaults, QWidget* parent = nullptr);

    // Sets each check box from its key.
    void windowDidLoad();
    void changeDefaultGroupAlert();
    void changeOpenFinderOnConnect();
    void changeCacheData();
    void changeCheckBeforeSave();

    QCheckBox* defaultGroupAlertCheckbox() const { return defaultGroupAlertCheckbox_; }
    QCheckBox* openFinderOnConnectCheckbox() const { return openFinderOnConnectCheckbox_; }
    QCheckBox* cacheDataCheckbox() const { return cacheDataCheckbox_; }
    QCheckBox* checkBeforeSaveCheckbox() const { return checkBeforeSaveCheckbox_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    UserDefaults& defaults_;
    QCheckBox* defaultGroupAlertCheckbox_ = nullptr;
    QCheckBox* openFinderOnConnectCheckbox_ = nullptr;
    QCheckBox* cacheDataCheckbox_ = nullptr;
    QCheckBox* checkBeforeSaveCheckbox_ = nullptr;
};

} // namespace quillet::manager
