#include "service/GroupInfoView.h"

#include "service/InfoPanelRules.h"
#include "service/ItemInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet::lookwell {

GroupInfoView::GroupInfoView(ItemFileSystem& fileSystem, PanelAlertPresenter& alerts,
                             QWidget* parent)
    : InfoView(fileSystem, parent), alerts_(alerts) {
    groupName_ = addTitleLabel("groupName");
    QFont titleFont = groupName_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    groupName_->setFont(titleFont);
    makeDefaultLabel_ = addTitleLabel("makeDefaultLabel");

    auto* hint = new QLabel(
        tr("The index template of the site's default group is the site's home page."), this);
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    contentLayout()->addWidget(hint);

    defaultButton_ = new QPushButton(this);
    defaultButton_->setObjectName("defaultButton");
    defaultButton_->setAutoDefault(false);
    defaultButton_->setAccessibleDescription(hint->text());
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(defaultButton_);
    contentLayout()->addLayout(row);
    setMinimumWidth(340);

    connect(defaultButton_, &QPushButton::clicked, this, &GroupInfoView::makeDefault);
}

void GroupInfoView::setFilePath(const QString& path) {
    filePath_ = path;
    const std::string folder = path.toStdString();
    const ItemInfo item = ItemInfo::readItemAtPath(fileSystem_, folder);
    setOnVolume(item);
    groupName_->setText(QString::fromStdString(lastPathComponent(folder)));
    window()->setWindowTitle(tr("%1 Info").arg(groupName_->text()));
    if (item.truthAttribute(kSiteDefaultAttribute)) {
        showImage("folder-icon-default.png");
        makeDefaultLabel_->setText(tr("Default Group"));
        defaultButton_->setEnabled(false);
        defaultButton_->setText(tr("This is the default group"));
    } else {
        showImage("folder-icon.png");
        makeDefaultLabel_->clear();
        defaultButton_->setEnabled(isOnVolume());
        defaultButton_->setText(tr("Make this the default group"));
    }
    // An empty line would push the name off the image's middle.
    makeDefaultLabel_->setHidden(makeDefaultLabel_->text().isEmpty());
}

void GroupInfoView::makeDefault() {
    if (!isOnVolume()) {
        return;
    }
    clearRefusal();
    Alert alert;
    alert.style = Alert::Style::Critical;
    alert.title = tr("Are you sure you wish to make this the default group?");
    alert.text =
        tr("Expression Engine uses the index template in the default group as the site's home "
           "page.");
    alert.buttons = {{tr("Make Default"), Alert::Role::Accept},
                     {tr("Don't Make Default"), Alert::Role::Cancel}};
    if (alerts_.runModal(window(), alert) != Alert::Role::Accept) {
        return;
    }
    const int error = fileSystem_.setExtendedAttributeOfItemAtPathToString(
        kSiteDefaultAttribute, filePath_.toStdString(), "1");
    if (error != 0) {
        setFilePath(QString(filePath_));
        showRefusalText(tr("%1 was not made the default group: %2.")
                            .arg(groupName_->text(), refusalReason(error)));
        return;
    }
    emit siteDefaultGroupWasChanged(this);
}

} // namespace quillet::lookwell
