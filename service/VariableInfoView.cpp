#include "service/VariableInfoView.h"

#include "service/InfoPanelRules.h"
#include "service/ItemInfo.h"

#include <QLabel>

namespace quillet::lookwell {

VariableInfoView::VariableInfoView(ItemFileSystem& fileSystem, QWidget* parent)
    : InfoView(fileSystem, parent) {
    variableName_ = addTitleLabel("variableName");
    QFont titleFont = variableName_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    variableName_->setFont(titleFont);
    description_ = addTitleLabel("description");
    setMinimumWidth(300);
}

void VariableInfoView::setFilePath(const QString& path) {
    filePath_ = path;
    const std::string file = path.toStdString();
    const ItemInfo item = ItemInfo::readItemAtPath(fileSystem_, file);
    setOnVolume(item);
    // A kind this panel does not know leaves it as it was.
    if (const std::optional<VariableDisplay> display = variableDisplayFor(item.kind(), file)) {
        variableName_->setText(QString::fromStdString(display->name));
        description_->setText(QString::fromStdString(display->description));
        showImage(QString::fromStdString(display->imageName));
        window()->setWindowTitle(QString::fromStdString(display->windowTitle));
    }
}

} // namespace quillet::lookwell
