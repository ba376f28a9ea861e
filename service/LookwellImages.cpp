#include "service/LookwellImages.h"

#include "model/base/EESettings.h"

#include <QImage>
#include <cmath>

namespace quillet::lookwell {

QString lookwellImagePath(const QString& name) {
    return QString::fromStdString(resourcePath("lookwell/images/" + name.toStdString()));
}

QPixmap lookwellImage(const QString& name, int size, qreal devicePixelRatio) {
    QImage image(lookwellImagePath(name));
    if (image.isNull()) {
        return {};
    }
    // The images are drawn at 128 pixels: scaled down once, smoothly, for the screen.
    const int pixels = static_cast<int>(std::lround(size * devicePixelRatio));
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace quillet::lookwell
