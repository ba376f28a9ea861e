#include "app/gui/PreferenceController.h"

#include "app/core/UserDefaults.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet::manager {

namespace {
QLabel* explanation(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setContentsMargins(24, 0, 0, 0);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::PlaceholderText));
    label->setPalette(colours);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    return label;
}
} // namespace

PreferenceController::PreferenceController(UserDefaults& defaults, QWidget* parent)
    : QDialog(parent), defaults_(defaults) {
    setObjectName(QStringLiteral("preferences"));
    setWindowTitle(QStringLiteral("Quillet Preferences"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(6);

    defaultGroupAlertCheckbox_ =
        new QCheckBox(QStringLiteral("&Warn when a site has no default template group"), this);
    openFinderOnConnectCheckbox_ =
        new QCheckBox(QStringLiteral("&Open the site's folder when it connects"), this);
    cacheDataCheckbox_ =
        new QCheckBox(QStringLiteral("&Live mode: don't keep templates in memory"), this);
    checkBeforeSaveCheckbox_ =
        new QCheckBox(QStringLiteral("&Check the site for changes before saving"), this);

    layout->addWidget(defaultGroupAlertCheckbox_);
    layout->addWidget(explanation(
        QStringLiteral("Tells you when a site you connect has no default template group."), this));
    layout->addSpacing(8);
    layout->addWidget(openFinderOnConnectCheckbox_);
    layout->addWidget(
        explanation(QStringLiteral("Opens the mounted volume in your file manager."), this));
    layout->addSpacing(8);
    layout->addWidget(cacheDataCheckbox_);
    layout->addWidget(explanation(
        QStringLiteral("Every read asks the site again, for sites that others edit at the same "
                       "time. Takes effect at the next connection."),
        this));
    layout->addSpacing(8);
    layout->addWidget(checkBeforeSaveCheckbox_);
    layout->addWidget(explanation(
        QStringLiteral("A change a colleague made since you opened an item is never saved "
                       "over: a current quillet add-on checks each save as it writes it. An "
                       "older add-on is asked first (one more request per save); turn this "
                       "off there only if nobody else edits your site. Takes effect at the "
                       "next connection."),
        this));
    layout->addSpacing(10);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);

    connect(defaultGroupAlertCheckbox_, &QCheckBox::clicked, this,
            &PreferenceController::changeDefaultGroupAlert);
    connect(openFinderOnConnectCheckbox_, &QCheckBox::clicked, this,
            &PreferenceController::changeOpenFinderOnConnect);
    connect(cacheDataCheckbox_, &QCheckBox::clicked, this, &PreferenceController::changeCacheData);
    connect(checkBeforeSaveCheckbox_, &QCheckBox::clicked, this,
            &PreferenceController::changeCheckBeforeSave);
    windowDidLoad();
    setFixedWidth(sizeHint().width() + 20);
}

void PreferenceController::showEvent(QShowEvent* event) {
    windowDidLoad();
    QDialog::showEvent(event);
}

void PreferenceController::windowDidLoad() {
    defaultGroupAlertCheckbox_->setChecked(
        defaults_.boolForKey(QLatin1String(UserDefaults::kWarnWhenNoDefaultGroupSet)));
    openFinderOnConnectCheckbox_->setChecked(
        defaults_.boolForKey(QLatin1String(UserDefaults::kOpenFinderWindowOnConnect)));
    cacheDataCheckbox_->setChecked(
        defaults_.boolForKey(QLatin1String(UserDefaults::kDontCacheData)));
    checkBeforeSaveCheckbox_->setChecked(
        defaults_.boolForKey(QLatin1String(UserDefaults::kCheckBeforeSave)));
}

void PreferenceController::changeDefaultGroupAlert() {
    defaults_.setBool(QLatin1String(UserDefaults::kWarnWhenNoDefaultGroupSet),
                      defaultGroupAlertCheckbox_->isChecked());
}

void PreferenceController::changeOpenFinderOnConnect() {
    defaults_.setBool(QLatin1String(UserDefaults::kOpenFinderWindowOnConnect),
                      openFinderOnConnectCheckbox_->isChecked());
}

void PreferenceController::changeCheckBeforeSave() {
    defaults_.setBool(QLatin1String(UserDefaults::kCheckBeforeSave),
                      checkBeforeSaveCheckbox_->isChecked());
}

void PreferenceController::changeCacheData() {
    defaults_.setBool(QLatin1String(UserDefaults::kDontCacheData), cacheDataCheckbox_->isChecked());
}

} // namespace quillet::manager
