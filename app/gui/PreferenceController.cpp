#include "app/gui/PreferenceController.h"

#include "app/core/UserDefaults.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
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
    setWindowTitle(tr("Quillet Preferences"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(6);

    defaultGroupAlertCheckbox_ =
        new QCheckBox(tr("&Warn when a site has no default template group"), this);
    openFinderOnConnectCheckbox_ =
        new QCheckBox(tr("&Open the site's folder when it connects"), this);
    cacheDataCheckbox_ = new QCheckBox(tr("&Live mode: don't keep templates in memory"), this);
    checkBeforeSaveCheckbox_ = new QCheckBox(tr("&Check the site for changes before saving"), this);

    layout->addWidget(defaultGroupAlertCheckbox_);
    layout->addWidget(
        explanation(tr("Tells you when a site you connect has no default template group."), this));
    layout->addSpacing(8);
    layout->addWidget(openFinderOnConnectCheckbox_);
    layout->addWidget(explanation(tr("Opens the mounted volume in your file manager."), this));
    layout->addSpacing(8);
    layout->addWidget(cacheDataCheckbox_);
    layout->addWidget(
        explanation(tr("Every read asks the site again, for sites that others edit at the same "
                       "time. Takes effect at the next connection."),
                    this));
    layout->addSpacing(8);
    layout->addWidget(checkBeforeSaveCheckbox_);
    layout->addWidget(
        explanation(tr("A change a colleague made since you opened an item is never saved "
                       "over: a current quillet add-on checks each save as it writes it. An "
                       "older add-on is asked first (one more request per save); turn this "
                       "off there only if nobody else edits your site. Takes effect at the "
                       "next connection."),
                    this));
    layout->addSpacing(8);
    // "Look for changes on the site every [10] seconds", the field inside the sentence.
    auto* poll = new QHBoxLayout;
    poll->setSpacing(6);
    const QStringList sentence =
        tr("Loo&k for changes on the site every %1 seconds").split(QStringLiteral("%1"));
    auto* before = new QLabel(sentence.value(0).trimmed(), this);
    pollIntervalField_ = new QSpinBox(this);
    pollIntervalField_->setObjectName(QStringLiteral("pollInterval"));
    pollIntervalField_->setRange(0, 3600);
    pollIntervalField_->setSpecialValueText(tr("0 (never)"));
    pollIntervalField_->setAccelerated(true);
    // The sentence around it is in two labels; a screen reader is told it whole.
    pollIntervalField_->setAccessibleName(tr("Seconds between two looks for changes on the site"));
    before->setBuddy(pollIntervalField_);
    poll->addWidget(before);
    poll->addWidget(pollIntervalField_);
    poll->addWidget(new QLabel(sentence.value(1).trimmed(), this));
    poll->addStretch(1);
    layout->addLayout(poll);
    layout->addWidget(explanation(
        tr("While a site is mounted, Quillet asks it this often what others changed, so your "
           "folders show it and an editor holding a changed file is told. 0 turns it off. "
           "Takes effect at the next connection."),
        this));
    layout->addSpacing(10);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    // Escape closes; as the dialog's default the button would look focused all the time
    // and hide where the keyboard's focus is.
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    layout->addWidget(buttons);

    connect(defaultGroupAlertCheckbox_, &QCheckBox::clicked, this,
            &PreferenceController::changeDefaultGroupAlert);
    connect(openFinderOnConnectCheckbox_, &QCheckBox::clicked, this,
            &PreferenceController::changeOpenFinderOnConnect);
    connect(cacheDataCheckbox_, &QCheckBox::clicked, this, &PreferenceController::changeCacheData);
    connect(checkBeforeSaveCheckbox_, &QCheckBox::clicked, this,
            &PreferenceController::changeCheckBeforeSave);
    connect(pollIntervalField_, &QSpinBox::valueChanged, this,
            &PreferenceController::changePollInterval);
    windowDidLoad();
    setFixedWidth(sizeHint().width() + 20);
}

void PreferenceController::showEvent(QShowEvent* event) {
    windowDidLoad();
    QDialog::showEvent(event);
}

void PreferenceController::windowDidLoad() {
    loading_ = true;
    pollIntervalField_->setValue(
        static_cast<int>(defaults_.integerForKey(QLatin1String(UserDefaults::kPollInterval))));
    loading_ = false;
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

void PreferenceController::changePollInterval() {
    if (!loading_) {
        defaults_.setValue(QLatin1String(UserDefaults::kPollInterval), pollIntervalField_->value());
    }
}

void PreferenceController::changeCacheData() {
    defaults_.setBool(QLatin1String(UserDefaults::kDontCacheData), cacheDataCheckbox_->isChecked());
}

} // namespace quillet::manager
