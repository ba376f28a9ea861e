#include "InfoView.h"

#include "LookwellImages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

namespace quillet {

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
    header->addWidget(iconView, 0, Qt::AlignTop);
    titles_ = new QVBoxLayout;
    titles_->setSpacing(2);
    titles_->addStretch(1);
    titles_->addStretch(1);
    header->addLayout(titles_, 1);
    outer->addLayout(header);

    content_ = new QVBoxLayout;
    content_->setSpacing(10);
    outer->addLayout(content_);

    refusal_ = new QWidget(this);
    refusal_->setObjectName("refusal");
    auto* refusalRow = new QHBoxLayout(refusal_);
    refusalRow->setContentsMargins(0, 0, 0, 0);
    auto* warning = new QLabel(refusal_);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    warning->setPixmap(style()
                           ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this)
                           .pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    refusalRow->addWidget(warning, 0, Qt::AlignTop);
    refusalText_ = new QLabel(refusal_);
    refusalText_->setObjectName("refusalMessage");
    refusalText_->setWordWrap(true);
    refusalText_->setTextFormat(Qt::PlainText);
    refusalRow->addWidget(refusalText_, 1);
    refusal_->hide();
    outer->addWidget(refusal_);
    outer->addStretch(1);
}

QLabel* InfoView::addTitleLabel(const QString& objectName) {
    QLabel* label = makeValueLabel(objectName, this);
    label->setWordWrap(true);
    // Above the lower stretch: the titles sit together, centred beside the image.
    titles_->insertWidget(titles_->count() - 1, label);
    return label;
}

void InfoView::refresh() {
    commitPendingChanges();
    setFilePath(QString(filePath_));
}

QString InfoView::refusalMessage() const {
    return refusal_->isHidden() ? QString() : refusalText_->text();
}

void InfoView::showImage(const QString& name) {
    iconName_ = name;
    iconView->setPixmap(lookwellImage(name, kPanelImageSize, devicePixelRatioF()));
}

QString InfoView::refusalReason(int error) {
    // The volume answers EIO when the site refused the change or could not be reached.
    if (error == EIO) {
        return tr("the site refused it");
    }
    QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (!reason.isEmpty()) {
        reason[0] = reason[0].toLower();
    }
    return reason;
}

void InfoView::showRefusal(const QString& what, int error) {
    showRefusalText(tr("%1 was not changed: %2.").arg(what, refusalReason(error)));
}

void InfoView::showRefusalText(const QString& text) {
    refusalText_->setText(text);
    refusal_->show();
}

void InfoView::clearRefusal() {
    refusalText_->clear();
    refusal_->hide();
}

} // namespace quillet
