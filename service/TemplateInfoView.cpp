#include "service/TemplateInfoView.h"

#include "service/InfoPanelRules.h"
#include "service/LookwellImages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cerrno>
#include <initializer_list>

namespace quillet::lookwell {

namespace {

constexpr int kCacheWriteDelayMilliseconds = 300;

struct MenuItem {
    int tag;
    const char* title;
};

constexpr MenuItem kFileTypeItems[] = {
    {kFileTypeStatic, QT_TRANSLATE_NOOP("quillet::lookwell::TemplateInfoView", "Static (.html)")},
    {kFileTypeWebpage, QT_TRANSLATE_NOOP("quillet::lookwell::TemplateInfoView", "Web Page (.php)")},
    {kFileTypeJS, QT_TRANSLATE_NOOP("quillet::lookwell::TemplateInfoView", "JavaScript (.js)")},
    {kFileTypeCSS, QT_TRANSLATE_NOOP("quillet::lookwell::TemplateInfoView", "CSS (.css)")},
    {kFileTypeFeed, QT_TRANSLATE_NOOP("quillet::lookwell::TemplateInfoView", "RSS Feed (.rss)")},
    {kFileTypeXML, QT_TRANSLATE_NOOP("quillet::lookwell::TemplateInfoView", "XML (.xml)")},
    {kFileTypeOther, QT_TRANSLATE_NOOP("quillet::lookwell::TemplateInfoView", "Unset")},
};

constexpr MenuItem kPHPStageItems[] = {
    {kPHPStageOff, QT_TRANSLATE_NOOP("quillet::lookwell::TemplateInfoView", "Off")},
    {kPHPStageInput, QT_TRANSLATE_NOOP("quillet::lookwell::TemplateInfoView", "On input")},
    {kPHPStageOutput, QT_TRANSLATE_NOOP("quillet::lookwell::TemplateInfoView", "On output")},
};

QString fromUTF8(const std::string& text) {
    return QString::fromStdString(text);
}

void selectTag(QComboBox* menu, int tag) {
    const int index = menu->findData(tag);
    if (index >= 0) {
        menu->setCurrentIndex(index);
    }
}

int selectedTag(const QComboBox* menu) {
    return menu->currentData().toInt();
}

} // namespace

TemplateInfoView::TemplateInfoView(ItemFileSystem& fileSystem, QWidget* parent)
    : InfoView(fileSystem, parent) {
    filename_ = addTitleLabel("filename");
    QFont titleFont = filename_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    filename_->setFont(titleFont);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);

    group_ = makeValueLabel("group", this);
    modified_ = makeValueLabel("modified", this);
    filesize_ = makeValueLabel("filesize", this);
    hits_ = makeValueLabel("hits", this);
    form->addRow(tr("Group:"), group_);
    form->addRow(tr("Modified:"), modified_);
    form->addRow(tr("Size:"), filesize_);
    form->addRow(tr("Hits:"), hits_);

    filetype_ = new QComboBox(this);
    filetype_->setObjectName("filetype");
    for (const MenuItem& item : kFileTypeItems) {
        const QString image =
            lookwellImagePath(fromUTF8(imageNameForBaseName(iconBaseNameForFileTypeTag(item.tag))));
        filetype_->addItem(QIcon(image), tr(item.title), item.tag);
    }
    php_stage_ = new QComboBox(this);
    php_stage_->setObjectName("php_stage");
    for (const MenuItem& item : kPHPStageItems) {
        php_stage_->addItem(tr(item.title), item.tag);
    }
    auto* typeLabel = new QLabel(tr("&Type:"), this);
    typeLabel->setBuddy(filetype_);
    auto* phpLabel = new QLabel(tr("&PHP:"), this);
    phpLabel->setBuddy(php_stage_);
    form->addRow(typeLabel, filetype_);
    form->addRow(phpLabel, php_stage_);

    cache_ = new QSlider(Qt::Horizontal, this);
    cache_->setObjectName("cache");
    cache_->setRange(0, kMaximumCacheRefresh);
    cache_->setSingleStep(1);
    cache_->setPageStep(60);
    cache_->setTickInterval(120);
    cache_->setTickPosition(QSlider::TicksBelow);
    cache_->setTracking(true);
    cache_label_ = makeValueLabel("cache_label", this);
    auto* cacheBox = new QVBoxLayout;
    cacheBox->setSpacing(2);
    cacheBox->addWidget(cache_);
    cacheBox->addWidget(cache_label_);
    auto* cacheLabel = new QLabel(tr("&Cache refresh:"), this);
    cacheLabel->setBuddy(cache_);
    form->addRow(cacheLabel, cacheBox);
    contentLayout()->addLayout(form);

    filetype_->setAccessibleName(tr("Type"));
    php_stage_->setAccessibleName(tr("PHP"));
    cache_->setAccessibleName(tr("Cache refresh"));
    setTabOrder(filetype_, php_stage_);
    setTabOrder(php_stage_, cache_);
    setMinimumWidth(380);

    cacheTimer_.setSingleShot(true);
    cacheTimer_.setInterval(kCacheWriteDelayMilliseconds);
    connect(&cacheTimer_, &QTimer::timeout, this, &TemplateInfoView::updateCacheRefreshTime);
    connect(filetype_, &QComboBox::activated, this, &TemplateInfoView::changeFileType);
    connect(php_stage_, &QComboBox::activated, this, &TemplateInfoView::changePHP);
    connect(cache_, &QSlider::valueChanged, this, &TemplateInfoView::changeCaching);
}

void TemplateInfoView::setFilePath(const QString& path) {
    filePath_ = path;
    const std::string file = path.toStdString();
    item_ = ItemInfo::readItemAtPath(fileSystem_, file);
    setOnVolume(item_);
    for (QWidget* control : std::initializer_list<QWidget*>{filetype_, php_stage_, cache_}) {
        control->setEnabled(isOnVolume());
    }

    group_->setText(fromUTF8(groupNameForPath(file)));
    filename_->setText(fromUTF8(lastPathComponent(file)));
    window()->setWindowTitle(tr("%1 Info").arg(filename_->text()));
    const std::optional<ItemFileAttributes>& attributes = item_.attributes();
    modified_->setText(attributes ? fromUTF8(modifiedDateText(attributes->modified)) : QString());
    filesize_->setText(attributes ? fromUTF8(stringFromFileSize(attributes->size)) : QString());
    hits_->setText(fromUTF8(item_.attribute(kHitsAttribute).value_or("")));

    const int typeTag = fileTypeTagForPath(file);
    selectTag(filetype_, typeTag);
    showImage(fromUTF8(imageNameForBaseName(iconBaseNameForFileTypeTag(typeTag))));

    // A value that is no PHP stage (an item off the volume has none) leaves the
    // menu as it was.
    if (const std::optional<int> stage =
            phpStageTagForValue(item_.attribute(kPHPAttribute).value_or(""))) {
        selectTag(php_stage_, *stage);
    }

    const int minutes = cacheControlValue(item_.integerAttribute(kCachingAttribute));
    {
        const QSignalBlocker quiet(cache_); // what was read is no change to write
        cache_->setValue(minutes);
    }
    showRefreshTime(minutes);
}

void TemplateInfoView::showRefreshTime(int minutes) {
    const QString text = fromUTF8(refreshTimeText(minutes));
    cache_label_->setText(text);
    // The slider's value is a number of minutes; a screen reader says what it means.
    cache_->setAccessibleDescription(text);
}

void TemplateInfoView::commitPendingChanges() {
    if (cacheTimer_.isActive()) {
        updateCacheRefreshTime();
    }
}

void TemplateInfoView::changeFileType() {
    if (!isOnVolume()) {
        setFilePath(QString(filePath_)); // the menu shows the file's own type again
        return;
    }
    clearRefusal();
    const int tag = selectedTag(filetype_);
    const std::string type = typeNameForFileTypeTag(tag);
    const std::string from = filePath_.toStdString();
    const std::string to = pathForFileTypeChange(from, tag);
    if (to != from) {
        const QString newName = fromUTF8(lastPathComponent(to));
        const std::string folder = to.substr(0, to.size() - lastPathComponent(to).size());
        const bool onSite = item_.kind() == kKindTemplate;
        if (onSite && fileNameStaysLocal(to, [&](std::string_view sibling) {
                return fileSystem_.attributesOfItemAtPath(folder + std::string(sibling))
                    .has_value();
            })) {
            setFilePath(QString(filePath_));
            showRefusalText(tr("The type was not changed: a file named “%1” would stay on this "
                               "computer, and the template would leave the site.")
                                .arg(newName));
            return;
        }
        if (const int error = fileSystem_.moveItemAtPathToPath(from, to); error != 0) {
            setFilePath(QString(filePath_));
            if (error == EEXIST) {
                showRefusalText(tr("The type was not changed: a file named “%1” is already there.")
                                    .arg(newName));
            } else {
                showRefusal(tr("The type was not changed: %1."), error);
            }
            return;
        }
    }
    setFilePath(fromUTF8(to));
    showImage(fromUTF8(imageNameForBaseName(type)));
}

void TemplateInfoView::changePHP() {
    if (!isOnVolume()) {
        setFilePath(QString(filePath_));
        return;
    }
    clearRefusal();
    const std::string value = phpValueForTag(selectedTag(php_stage_));
    const int error = fileSystem_.setExtendedAttributeOfItemAtPathToString(
        kPHPAttribute, filePath_.toStdString(), value);
    if (error != 0) {
        setFilePath(QString(filePath_));
        showRefusal(tr("The PHP stage was not changed: %1."), error);
    }
}

void TemplateInfoView::changeCaching() {
    if (!isOnVolume()) {
        setFilePath(QString(filePath_));
        return;
    }
    clearRefusal();
    cacheTimer_.stop();
    showRefreshTime(cache_->value());
    cacheTimer_.start();
}

void TemplateInfoView::updateCacheRefreshTime() {
    cacheTimer_.stop();
    if (!isOnVolume()) {
        return;
    }
    const int error = fileSystem_.setExtendedAttributeOfItemAtPathToString(
        kCachingAttribute, filePath_.toStdString(), std::to_string(cache_->value()));
    if (error != 0) {
        setFilePath(QString(filePath_));
        showRefusal(tr("The cache refresh time was not changed: %1."), error);
    }
}

} // namespace quillet::lookwell
