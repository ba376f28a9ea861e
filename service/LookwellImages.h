#pragma once

#include <QPixmap>
#include <QString>

namespace quillet::lookwell {

// Side of the image at the top of a panel, in device-independent pixels.
inline constexpr int kPanelImageSize = 64;

// One of Lookwell's images ("webpage.png", "folder-icon.png", …) from the resources
// folder, at `size` device-independent pixels for a screen of `devicePixelRatio`; a
// null pixmap when there is no such image.
QPixmap lookwellImage(const QString& name, int size, qreal devicePixelRatio);
// The file of an image; it need not exist.
QString lookwellImagePath(const QString& name);

} // namespace quillet::lookwell
