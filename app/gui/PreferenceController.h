#pragma once

#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace quillet::manager {

class UserDefaults;

// The preferences window: four check boxes and how often a mounted site is asked what
// changed on it, each stored the moment it is changed.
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
    void changePollInterval();

    QCheckBox* defaultGroupAlertCheckbox() const { return defaultGroupAlertCheckbox_; }
    QCheckBox* openFinderOnConnectCheckbox() const { return openFinderOnConnectCheckbox_; }
    QCheckBox* cacheDataCheckbox() const { return cacheDataCheckbox_; }
    QCheckBox* checkBeforeSaveCheckbox() const { return checkBeforeSaveCheckbox_; }
    // Seconds between two looks at the site for changes; 0 turns them off.
    QSpinBox* pollIntervalField() const { return pollIntervalField_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    UserDefaults& defaults_;
    QCheckBox* defaultGroupAlertCheckbox_ = nullptr;
    QCheckBox* openFinderOnConnectCheckbox_ = nullptr;
    QCheckBox* cacheDataCheckbox_ = nullptr;
    QCheckBox* checkBeforeSaveCheckbox_ = nullptr;
    QSpinBox* pollIntervalField_ = nullptr;
    bool loading_ = false;
};

} // namespace quillet::manager
