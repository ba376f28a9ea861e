#include "service/InfoView.h"

#include "service/InfoPanelRules.h"
#include "service/LookwellImages.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

namespace quillet::lookwell {

namespace {

// What each of the panels' images shows, for screen readers: the image at the top names
// the kind of the item.
struct ImageMeaning {
    const char* image;
    const char* meaning;
};
constexpr ImageMeaning kImageMeanings[] = {
    {"static.png", QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "Static template")},
    {"webpage.png", QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "Web page template")},
    {"js.png", QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "JavaScript template")},
    {"css.png", QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "CSS template")},
    {"feed.png", QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "RSS feed template")},
    {"xml.png", QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "XML template")},
    {"unset.png", QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "Template without a type")},
    {"folder-icon.png", QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "Template group")},
    {"folder-icon-default.png",
     QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "The site's default template group")},
    {"snippet.png", QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "Snippet")},
    {"global_variable.png", QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "Global variable")},
};

// The errors a write or rename on the volume ends with, in the user's words; any other
// is said as the C library says it.
struct ErrorReason {
    int error;
    const char* reason;
};
constexpr ErrorReason kErrorReasons[] = {
    // The volume answers EIO when the site refused the change or could not be reached.
    {EIO, QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "the site refused it")},
    {EACCES, QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "permission denied")},
    {EPERM, QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "the operation is not permitted")},
    {EINVAL, QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "the site does not take that value")},
    {ENOENT, QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "the item is no longer there")},
    {ENOTCONN, QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "its volume is not connected")},
    {EROFS, QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "the volume is read-only")},
    {ENOTSUP, QT_TRANSLATE_NOOP("quillet::lookwell::InfoView", "this item has no such setting")},
};

} // namespace

QLabel* makeValueLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::PlainText);
    return label;
}

InfoView::InfoView(ItemFileSystem& fileSystem, QWidget* parent)
    : QWidget(parent), fileSystem_(fileSystem) {
    // The view takes the keyboard first in its panel; Tab moves on into its controls.
    setFocusPolicy(Qt::StrongFocus);
    // Ctrl and nothing else, from wherever the focus is in the panel (a pop-up menu
    // would take a plain key press for its type-ahead search). Ctrl+Shift+W and the
    // like are not the view's and go on to the default handling.
    auto* close =
        new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this, [this] { window()->close(); });
    close->setContext(Qt::WidgetWithChildrenShortcut);
    auto* quit =
        new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this, [this] { emit quitRequested(); });
    quit->setContext(Qt::WidgetWithChildrenShortcut);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 18, 18, 18);
    outer->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    iconView = new QLabel(this);
    iconView->setObjectName("iconView");
    iconView->setFixedSize(kPanelImageSize, kPanelImageSize);
    iconView->setAlignment(Qt::AlignCenter);
    iconView->setAccessibleName(tr("Item"));
    header->addWidget(iconView, 0, Qt::AlignTop);
    titles_ = new QVBoxLayout;
    titles_->setSpacing(2);
    titles_->addStretch(1);
    titles_->addStretch(1);
    header->addLayout(titles_, 1);
    outer->addLayout(header);

    // Above the rows it explains: they are all off.
    offVolume_ = makeMessageRow("offVolume", QStyle::SP_MessageBoxInformation, tr("Information"),
                                &offVolumeText_);
    outer->addWidget(offVolume_);

    content_ = new QVBoxLayout;
    content_->setSpacing(10);
    outer->addLayout(content_);

    refusal_ =
        makeMessageRow("refusal", QStyle::SP_MessageBoxWarning, tr("Warning"), &refusalText_);
    outer->addWidget(refusal_);
    outer->addStretch(1);
}

QWidget* InfoView::makeMessageRow(const QString& objectName, QStyle::StandardPixmap icon,
                                  const QString& meaning, QLabel** text) {
    auto* row = new QWidget(this);
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* image = new QLabel(row);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    image->setPixmap(style()
                         ->standardIcon(icon, nullptr, this)
                         .pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    image->setAccessibleName(meaning);
    layout->addWidget(image, 0, Qt::AlignTop);
    *text = new QLabel(row);
    (*text)->setObjectName(objectName + "Message");
    (*text)->setWordWrap(true);
    (*text)->setTextFormat(Qt::PlainText);
    layout->addWidget(*text, 1);
    row->hide();
    return row;
}

void InfoView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The focus shows on the panel's first control; the view keeps it (and with it the
    // panel's keys) only where there is none to take it: a snippet's panel, an item off
    // the volume. Shift+Tab back from the first control stops here on its way round.
    if (event->reason() == Qt::BacktabFocusReason) {
        return;
    }
    for (QWidget* next = nextInFocusChain(); next != nullptr && next != this;
         next = next->nextInFocusChain()) {
        if (isAncestorOf(next) && next->isEnabled() && next->isVisibleTo(this) &&
            (next->focusPolicy() & Qt::TabFocus) != 0) {
            next->setFocus(event->reason());
            return;
        }
    }
}

QLabel* InfoView::addTitleLabel(const QString& objectName) {
    QLabel* label = makeValueLabel(objectName, this);
    label->setWordWrap(true);
    // Above the lower stretch: the titles sit together, centred beside the image.
    titles_->insertWidget(titles_->count() - 1, label);
    return label;
}

void InfoView::refresh() {
    if (volumeGone_) {
        return; // nothing there to read; the panel keeps what it showed
    }
    commitPendingChanges();
    setFilePath(QString(filePath_));
}

QString InfoView::refusalMessage() const {
    return refusal_->isHidden() ? QString() : refusalText_->text();
}

QString InfoView::offVolumeMessage() const {
    return offVolume_->isHidden() ? QString() : offVolumeText_->text();
}

void InfoView::volumeWasEjected(const QString& volume) {
    if (volumeGone_) {
        return;
    }
    volumeGone_ = true;
    clearRefusal();
    const QString name = QString::fromStdString(lastPathComponent(filePath_.toStdString()));
    offVolumeText_->setText(
        tr("“%1” is gone: its volume “%2” was ejected. What this panel shows is what it held "
           "then, and nothing here can be changed. Connect the site again and open its info "
           "anew.")
            .arg(name, volume));
    offVolume_->show();
    // Every value and control below the message, greyed and off.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != offVolume_ && child != iconView) {
            child->setEnabled(false);
        }
    }
}

void InfoView::forgetVolumeGone() {
    if (!volumeGone_) {
        return;
    }
    volumeGone_ = false;
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setEnabled(true);
    }
    setFilePath(QString(filePath_)); // the controls' own rules apply again
}

void InfoView::setOnVolume(const ItemInfo& item) {
    onVolume_ = item.kind().has_value();
    if (volumeGone_) {
        return; // the line says the volume has gone
    }
    if (onVolume_) {
        offVolumeText_->clear();
        offVolume_->hide();
        return;
    }
    const QString name = QString::fromStdString(lastPathComponent(filePath_.toStdString()));
    // The volume's own folder answers "com.fernwick.quillet" and has no kind.
    offVolumeText_->setText(
        item.attribute(kQuilletAttribute)
            ? tr("“%1” is a Quillet volume: its templates, groups, snippets and variables have "
                 "settings, the volume itself has none.")
                  .arg(name)
            : tr("“%1” is not on a Quillet volume: it has no site settings to show or change.")
                  .arg(name));
    offVolume_->show();
}

void InfoView::showImage(const QString& name) {
    iconName_ = name;
    iconView->setPixmap(lookwellImage(name, kPanelImageSize, devicePixelRatioF()));
    for (const ImageMeaning& image : kImageMeanings) {
        if (name == QLatin1String(image.image)) {
            iconView->setAccessibleName(tr(image.meaning));
        }
    }
}

QString InfoView::refusalReason(int error) {
    for (const ErrorReason& known : kErrorReasons) {
        if (error == known.error) {
            return tr(known.reason);
        }
    }
    QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (!reason.isEmpty()) {
        reason[0] = reason[0].toLower();
    }
    return reason;
}

void InfoView::showRefusal(const QString& sentence, int error) {
    showRefusalText(sentence.arg(refusalReason(error)));
}

void InfoView::showRefusalText(const QString& text) {
    refusalText_->setText(text);
    refusal_->show();
}

void InfoView::clearRefusal() {
    refusalText_->clear();
    refusal_->hide();
}

} // namespace quillet::lookwell
