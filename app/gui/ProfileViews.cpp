#include "app/gui/ProfileViews.h"

#include "app/core/ControlPanelFinder.h"
#include "app/core/EESiteProfile.h"
#include "app/core/LoginPage.h"
#include "app/core/SiteListModel.h"
#include "app/core/ValueTransformers.h"
#include "model/base/EESettings.h"

#include <algorithm>

#include <QCheckBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace quillet::manager {

namespace {

QPixmap resourcePixmap(const char* name) {
    return QPixmap(QString::fromStdString(resourcePath(name)));
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.82);
    font.setBold(true);
    font.setLetterSpacing(QFont::PercentageSpacing, 106);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #9aa4b1;"));
    // At this size an accented capital (the Ô of "CONTRÔLE", the Ü of "ÜBER") reaches
    // above the font's ascent, which is all a label's height leaves above its baseline:
    // room for it, or its accent is cut off.
    const QFontMetrics metrics(font);
    const int above = -metrics.boundingRect(QStringLiteral(u"ÂÊÎÔÛÄÖÜÉ")).top() - metrics.ascent();
    label->setContentsMargins(0, std::max(0, above) + 1, 0, 0);
    return label;
}

QLabel* valueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color: #f2f4f7;"));
    // What a site, a file or the user typed is text, never markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

QColor grey(double level) {
    return QColor::fromRgbF(level, level, level);
}

} // namespace

// --- background ---

ProfileViewBackground::ProfileViewBackground(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, QColor(0xf2, 0xf4, 0xf7));
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x93, 0x9e));
    setPalette(colours);
}

void ProfileViewBackground::paintEvent(QPaintEvent* event) {
    // Loaded once for the class.
    static const QPixmap top = resourcePixmap("gradient-top.png");
    static const QPixmap bottom = resourcePixmap("gradient-bottom.png");
    QPainter painter(this);
    painter.fillRect(event->rect(), grey(0.243));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The images stand with their bottom edges 108 and 231 points below the top.
    if (!top.isNull()) {
        const int width = static_cast<int>(top.deviceIndependentSize().width());
        const int height = static_cast<int>(top.deviceIndependentSize().height());
        painter.drawPixmap(QRect((this->width() - width) / 2, 108 - height, width, height), top);
    }
    if (!bottom.isNull()) {
        const int width = static_cast<int>(bottom.deviceIndependentSize().width());
        const int height = static_cast<int>(bottom.deviceIndependentSize().height());
        painter.drawPixmap(QRect((this->width() - width) / 2, 231 - height, width, height), bottom);
    }
}

// --- fields and buttons ---

SSTextField::SSTextField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setTextMargins(8, 4, 8, 4);
    setMinimumHeight(28);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::Highlight, QColor(0x3d, 0x7f, 0xd6));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    colours.setColor(QPalette::PlaceholderText, QColor(0x80, 0x89, 0x94));
    setPalette(colours);
}

void SSTextField::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF field = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(field.topLeft(), field.bottomLeft());
        fill.setColorAt(0, grey(0.10));
        fill.setColorAt(1, grey(0.17));
        painter.setBrush(fill);
        painter.setPen(QPen(hasFocus() ? QColor(0x5b, 0x9b, 0xe6) : grey(0.36), 1));
        painter.drawRoundedRect(field, 4, 4);
    }
    QLineEdit::paintEvent(event);
}

FWKSecureTextField::FWKSecureTextField(QWidget* parent) : SSTextField(parent) {
    showMask();
}

std::optional<QString> FWKSecureTextField::secret() const {
    return editing_ && !text().isEmpty() ? std::optional<QString>(text()) : secret_;
}

void FWKSecureTextField::setSecret(const std::optional<QString>& secret) {
    secret_ = secret;
    if (!editing_) {
        showMask();
    }
}

void FWKSecureTextField::showMask() {
    setEchoMode(QLineEdit::Normal);
    setText(secret_ ? QString::fromUtf8(EESiteProfile::kHiddenPassword) : QString());
    // The mask is dots, which a screen reader would read out one by one.
    setAccessibleDescription(secret_ ? tr("A password is saved; what you type replaces it")
                                     : tr("No password is saved"));
}

void FWKSecureTextField::startEditing() {
    if (!editing_) {
        editing_ = true;
        setEchoMode(QLineEdit::Password);
        clear();
    }
}

void FWKSecureTextField::focusInEvent(QFocusEvent* event) {
    startEditing();
    SSTextField::focusInEvent(event);
}

void FWKSecureTextField::keyPressEvent(QKeyEvent* event) {
    startEditing(); // typed into without focus (an input method, a test)
    SSTextField::keyPressEvent(event);
}

void FWKSecureTextField::focusOutEvent(QFocusEvent* event) {
    // A window losing focus (a dialog, another program) does not end the editing.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        secret_ = secret();
        editing_ = false;
        showMask();
    }
    SSTextField::focusOutEvent(event);
}

AMDarkButton::AMDarkButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 1.0 : 10);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
}

QSize AMDarkButton::sizeHint() const {
    const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, text());
    const int iconWidth = icon().isNull() ? 0 : iconSize().width() + 6;
    return {std::max(90, textSize.width() + iconWidth + 28), std::max(28, textSize.height() + 12)};
}

void AMDarkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bezel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    QLinearGradient fill(bezel.topLeft(), bezel.bottomLeft());
    fill.setColorAt(0, grey(0.42));
    fill.setColorAt(0.5, grey(0.30));
    fill.setColorAt(1, grey(0.24));
    painter.setBrush(fill);
    // The keyboard's focus shows as the fields show it: a blue outline.
    painter.setPen(hasFocus() ? QPen(QColor(0x5b, 0x9b, 0xe6), 2)
                              : QPen(QColor::fromRgbF(1, 1, 1, 0.28), 1));
    painter.drawRoundedRect(hasFocus() ? bezel.adjusted(0.5, 0.5, -0.5, -0.5) : bezel, 5, 5);
    if (isDown() || isChecked()) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.3));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(bezel, 5, 5);
    }
    QRectF content = bezel;
    if (!icon().isNull()) {
        // The image as a mask filled with white.
        QPixmap mask = icon().pixmap(iconSize());
        QPainter tint(&mask);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(mask.rect(), isEnabled() ? Qt::white : QColor(255, 255, 255, 128));
        tint.end();
        const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, text());
        const double total = iconSize().width() + (text().isEmpty() ? 0 : 6 + textSize.width());
        const QPointF at(bezel.center().x() - total / 2,
                         bezel.center().y() - iconSize().height() / 2.0);
        painter.drawPixmap(at, mask);
        content.setLeft(at.x() + iconSize().width() + 6);
        content.setWidth(textSize.width() + 2);
    }
    const int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (isEnabled()) {
        painter.setPen(QColor(0, 0, 0, 160));
        painter.drawText(content.translated(0, 1), flags, text());
        painter.setPen(Qt::white);
    } else {
        painter.setPen(QColor(160, 160, 160, 128));
    }
    painter.drawText(content, flags, text());
}

// --- the read-only pane ---

ProfileView::ProfileView(LoginPage& loginPage, QWidget* parent)
    : ProfileViewBackground(parent), loginPage_(loginPage) {
    setObjectName(QStringLiteral("profileView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 26, 28, 22);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("siteIcon"));
    icon_->setFixedSize(48, 48);
    header->addWidget(icon_, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    name_ = new QLabel(this);
    name_->setTextFormat(Qt::PlainText); // the site's own label
    QFont big = name_->font();
    big.setPointSizeF(big.pointSizeF() * 1.55);
    big.setBold(true);
    name_->setFont(big);
    name_->setStyleSheet(QStringLiteral("color: white;"));
    name_->setWordWrap(true);
    state_ = new QLabel(this);
    state_->setTextFormat(Qt::PlainText);
    state_->setStyleSheet(QStringLiteral("color: #a8b3c0;"));
    paneProblem_ = new QLabel(this);
    paneProblem_->setObjectName(QStringLiteral("paneProblem"));
    paneProblem_->setTextFormat(Qt::PlainText); // what the site said is text
    paneProblem_->setWordWrap(true);
    paneProblem_->setStyleSheet(QStringLiteral("color: #ffcf8a;"));
    paneProblem_->hide();
    titles->addWidget(name_);
    titles->addWidget(state_);
    titles->addWidget(paneProblem_);
    header->addLayout(titles, 1);
    layout->addLayout(header);
    layout->addSpacing(46);

    auto* form = new QVBoxLayout;
    form->setSpacing(3);
    // Each caption labels its value, for screen readers, which read the caption in its
    // own case (a caption in capitals is read letter by letter).
    auto addRow = [&](const QString& caption, const QString& spoken, QLabel*& value) {
        QLabel* label = captionLabel(caption, this);
        label->setAccessibleName(spoken);
        form->addWidget(label);
        value = valueLabel(this);
        label->setBuddy(value);
        form->addWidget(value);
        form->addSpacing(14);
    };
    addRow(tr("CONTROL PANEL"), tr("Control panel"), url_);
    addRow(tr("USERNAME"), tr("User name"), username_);
    addRow(tr("PASSWORD"), tr("Password"), password_);
    layout->addLayout(form);
    layout->addStretch(1);

    login_ = new AMDarkButton(tr("Log In to Control Panel"), this);
    login_->setIcon(QIcon(QString::fromStdString(resourcePath("browser.png"))));
    login_->setIconSize(QSize(14, 14));
    login_->setToolTip(tr("Opens the control panel in your web browser, logged in"));
    layout->addWidget(login_, 0, Qt::AlignLeft);
    connect(login_, &QPushButton::clicked, this, [this] { loginToCP(); });
    refresh();
}

void ProfileView::setSite(EESiteProfile* site) {
    if (site_ == site) {
        return;
    }
    if (site_) {
        site_->disconnect(this);
    }
    site_ = site;
    if (site_) {
        for (auto signal : {&EESiteProfile::nameChanged, &EESiteProfile::iconChanged,
                            &EESiteProfile::cpURLChanged, &EESiteProfile::usernameChanged,
                            &EESiteProfile::passwordChanged, &EESiteProfile::connectionChanged}) {
            connect(site_, signal, this, &ProfileView::refresh);
        }
    }
    refresh();
}

void ProfileView::refresh() {
    if (!site_) {
        name_->clear();
        url_->clear();
        username_->clear();
        password_->clear();
        state_->clear();
        paneProblem_->hide();
        icon_->clear();
        icon_->setAccessibleName(tr("No site"));
        login_->setEnabled(false);
        return;
    }
    name_->setText(SiteListModel::shownName(*site_));
    const QVariant shortened =
        transformValue(QLatin1String(URLValueTransformer::kName),
                       site_->cpURL() ? QVariant(site_->cpURLText()) : QVariant());
    // A dash for nothing, which a screen reader says in words.
    auto showValue = [this](QLabel* label, const std::optional<QString>& value,
                            const QString& spoken = {}) {
        label->setText(value.value_or(tr("—")));
        label->setAccessibleName(!value ? tr("None") : spoken);
    };
    showValue(url_,
              shortened.isValid() ? std::optional<QString>(shortened.toString()) : std::nullopt);
    showValue(username_, site_->username());
    // The same mask for any password, as the edit pane shows it: its length shows nowhere.
    const QString hidden = site_->hiddenPasswordString();
    showValue(password_, hidden.isEmpty() ? std::nullopt : std::optional<QString>(hidden),
              tr("Saved, hidden"));
    const bool unreachable = site_->connected() && !site_->connectionHealth().reachable();
    state_->setText(unreachable           ? tr("Connected, but the site does not answer")
                    : site_->connected()  ? tr("Connected")
                    : site_->connecting() ? tr("Connecting…")
                                          : tr("Not connected"));
    state_->setToolTip(unreachable
                           ? tr("Saves fail until the site answers again; their text is kept "
                                "in the Recovered folder.\n%1")
                                 .arg(site_->connectionHealth().reason())
                           : QString());
    paneProblem_->setText(site_->paneProblem());
    paneProblem_->setVisible(!site_->paneProblem().isEmpty());
    QIcon icon;
    for (const QImage& image : site_->icon()) {
        icon.addPixmap(QPixmap::fromImage(image));
    }
    icon_->setPixmap(icon.pixmap(48, 48));
    icon_->setAccessibleName(tr("Icon of %1").arg(SiteListModel::shownName(*site_)));
    login_->setEnabled(site_->cpURL().has_value());
}

void ProfileView::loginToCP(std::function<void(const QString&)> done) {
    if (!site_ || !site_->cpURL()) {
        if (done) {
            done(QString());
        }
        return;
    }
    loginPage_.open(site_->hostDetails(), site_->username(), site_->password(), std::move(done));
}

// --- the editing pane ---

ProfileEditView::ProfileEditView(QWidget* parent) : ProfileViewBackground(parent) {
    setObjectName(QStringLiteral("profileEditView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 22, 28, 22);
    layout->setSpacing(0);
    heading_ = new QLabel(tr("Site Details"), this);
    QFont big = heading_->font();
    big.setPointSizeF(big.pointSizeF() * 1.55);
    big.setBold(true);
    heading_->setFont(big);
    heading_->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(heading_);
    hint_ = new QLabel(tr("Type your site's address; Quillet finds its control panel."), this);
    QLabel* hint = hint_;
    hint->setStyleSheet(QStringLiteral("color: #a8b3c0;"));
    hint->setWordWrap(true);
    layout->addSpacing(4);
    layout->addWidget(hint);
    layout->addSpacing(18);

    auto addField = [&](const QString& caption, const QString& spoken, auto* field,
                        const QString& placeholder) {
        QLabel* label = captionLabel(caption, this);
        label->setBuddy(field);
        label->setAccessibleName(spoken);
        field->setAccessibleName(spoken);
        layout->addWidget(label);
        layout->addSpacing(4);
        field->setPlaceholderText(placeholder);
        layout->addWidget(field);
        layout->addSpacing(12);
    };
    url_ = new SSTextField(this);
    url_->setObjectName(QStringLiteral("url"));
    cpURL_ = new SSTextField(this);
    cpURL_->setObjectName(QStringLiteral("cp_url"));
    username_ = new SSTextField(this);
    username_->setObjectName(QStringLiteral("username"));
    password_ = new FWKSecureTextField(this);
    password_->setObjectName(QStringLiteral("password"));
    addField(tr("&WEB SITE"), tr("Web site"), url_, tr("www.example.com"));
    finding_ = new QLabel(this);
    finding_->setObjectName(QStringLiteral("finding"));
    finding_->setTextFormat(Qt::PlainText);
    finding_->setWordWrap(true);
    finding_->setStyleSheet(QStringLiteral("color: #a8b3c0;"));
    finding_->setContentsMargins(2, 4, 0, 0);
    finding_->hide();
    layout->insertWidget(layout->count() - 1, finding_); // under the field it is about
    addField(tr("C&ONTROL PANEL URL"), tr("Control panel URL"), cpURL_,
             tr("http://www.example.com/admin.php"));
    addField(tr("&USERNAME"), tr("User name"), username_, tr("Control panel user name"));
    addField(tr("&PASSWORD"), tr("Password"), password_, tr("Password"));
    url_->setAccessibleDescription(hint_->text());
    connectAtLogin_ = new QCheckBox(tr("Connect when I lo&g in"), this);
    connectAtLogin_->setObjectName(QStringLiteral("connectAtLogin"));
    connectAtLogin_->setToolTip(
        tr("Quillet starts when you log in and connects this site as soon as "
           "your keyring is unlocked and the network is up."));
    connectAtLogin_->setStyleSheet(QStringLiteral("QCheckBox { color: white; }"));
    layout->addWidget(connectAtLogin_);
    layout->addSpacing(8);
    connect(connectAtLogin_, &QCheckBox::toggled, this, [this](bool on) {
        if (site_) {
            site_->setConnectAtLogin(on);
        }
    });
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #ffb4a8;"));
    problem_->hide();
    layout->addWidget(problem_);
    layout->addStretch(1);
    save_ = new AMDarkButton(tr("Save"), this);
    save_->setDefault(true);
    layout->addWidget(save_, 0, Qt::AlignRight);

    connect(url_, &QLineEdit::editingFinished, this, &ProfileEditView::urlWasEntered);
    connect(cpURL_, &QLineEdit::editingFinished, this, &ProfileEditView::commitCpURL);
    connect(username_, &QLineEdit::editingFinished, this, [this] {
        if (site_) {
            const QString text = username_->text();
            site_->setUsername(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
        }
    });
    connect(password_, &QLineEdit::editingFinished, this, [this] {
        if (site_) {
            site_->setPassword(password_->secret());
        }
    });
    for (QLineEdit* field :
         {static_cast<QLineEdit*>(url_), static_cast<QLineEdit*>(cpURL_),
          static_cast<QLineEdit*>(username_), static_cast<QLineEdit*>(password_)}) {
        connect(field, &QLineEdit::returnPressed, this, [this] {
            commitFields();
            emit saveRequested();
        });
    }
    connect(save_, &QPushButton::clicked, this, [this] {
        commitFields();
        emit saveRequested();
    });
    setTabOrder(url_, cpURL_);
    setTabOrder(cpURL_, username_);
    setTabOrder(username_, password_);
    setTabOrder(password_, connectAtLogin_);
    setTabOrder(connectAtLogin_, save_);
    refresh();
}

void ProfileEditView::setSite(EESiteProfile* site) {
    if (site_ == site) {
        return;
    }
    if (site_) {
        site_->disconnect(this);
    }
    site_ = site;
    // Each field follows its own value, so a change of one (the keyring filling in
    // the password) never overwrites what is being typed into another.
    if (site_) {
        connect(site_, &EESiteProfile::cpURLChanged, this, [this] { showValue(cpURL_); });
        connect(site_, &EESiteProfile::usernameChanged, this, [this] { showValue(username_); });
        connect(site_, &EESiteProfile::passwordChanged, this, [this] { showValue(password_); });
        connect(site_, &EESiteProfile::connectAtLoginChanged, this,
                [this] { connectAtLogin_->setChecked(site_->connectAtLogin()); });
    }
    url_->clear();
    problem_->hide();
    ++search_; // a search for another site's control panel is not this one's
    searching_ = false;
    finding_->hide();
    hint_->show();
    refresh();
}

void ProfileEditView::showValue(QLineEdit* field) {
    if (field == password_) {
        password_->setSecret(site_ ? site_->password() : std::nullopt);
        return;
    }
    QString text;
    if (site_) {
        if (field == cpURL_) {
            text = site_->cpURL() ? site_->cpURL()->toString() : QString();
        } else if (field == username_) {
            text = site_->username().value_or(QString());
        }
    }
    if (field->text() != text) {
        field->setText(text);
    }
}

void ProfileEditView::refresh() {
    const bool enabled = !site_.isNull();
    for (QWidget* field :
         std::initializer_list<QWidget*>{url_, cpURL_, username_, password_, save_}) {
        field->setEnabled(enabled);
    }
    showValue(cpURL_);
    showValue(username_);
    showValue(password_);
    connectAtLogin_->setEnabled(enabled);
    connectAtLogin_->setChecked(site_ && site_->connectAtLogin());
}

bool ProfileEditView::acceptable(const std::optional<QUrl>& url) {
    if (url && carriesCredentials(*url)) {
        problem_->setText(
            QCoreApplication::translate("ValueTransformers", kCredentialsInURLMessage));
        problem_->show();
        return false;
    }
    problem_->hide();
    return true;
}

void ProfileEditView::commitCpURL() {
    if (!site_) {
        return;
    }
    const std::optional<QUrl> url = urlFromTypedText(cpURL_->text());
    if (!acceptable(url)) {
        return; // the typed text stays, for the user to mend
    }
    site_->setCpURL(url);
    showValue(cpURL_); // the formatted URL
}

bool ProfileEditView::commitFields() {
    if (!site_) {
        return true;
    }
    // Read every field before any change to the profile can rewrite one.
    const std::optional<QUrl> url = urlFromTypedText(cpURL_->text());
    const QString user = username_->text();
    const std::optional<QString> secret = password_->secret();
    const bool accepted = acceptable(url);
    if (accepted) {
        site_->setCpURL(url);
    }
    site_->setUsername(user.isEmpty() ? std::nullopt : std::optional<QString>(user));
    site_->setPassword(secret);
    if (accepted) {
        refresh();
    }
    return accepted;
}

void ProfileEditView::urlWasEntered() {
    if (!site_ || url_->text().trimmed().isEmpty() || !cpURL_->text().isEmpty()) {
        return;
    }
    const std::optional<QUrl> url = urlFromTypedText(url_->text());
    if (!url || !acceptable(url) || url->host().isEmpty()) {
        return;
    }
    const int search = ++search_;
    searching_ = true;
    showFinding(tr("Looking for the control panel of %1…").arg(url->authority()));
    QPointer<EESiteProfile> site(site_);
    ControlPanelFinder::find(
        *url, this, [this, search, site](const ControlPanelFinder::Result& result) {
            if (search != search_) {
                return; // another address was typed since, or another site shown
            }
            searching_ = false;
            showFinding(ControlPanelFinder::summary(result));
            // What the user typed into the field meanwhile stays.
            if (!result.found || !site || site != site_ || !cpURL_->text().isEmpty()) {
                return;
            }
            const bool typingHere = cpURL_->hasFocus();
            site_->setCpURL(*result.found);
            refresh();
            if (typingHere) {
                username_->setFocus(Qt::OtherFocusReason);
            }
        });
}

void ProfileEditView::showFinding(const QString& text) {
    finding_->setText(text);
    finding_->show();
    hint_->hide(); // said: the pane is short, and the finding needs the room
    // All its lines, though the pane is short: the fields below give way instead.
    const int width = url_->width() > 0 ? url_->width() : finding_->sizeHint().width();
    finding_->setMinimumHeight(finding_->heightForWidth(width));
}

void ProfileEditView::createNew() {
    url_->setFocus(Qt::OtherFocusReason);
}

} // namespace quillet::manager
