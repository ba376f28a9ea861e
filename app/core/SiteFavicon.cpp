#include "SiteFavicon.h"

#include "AMURLLoader.h"
#include "EESettings.h"
#include "SharedUtilities.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace quillet {

namespace {

QString fromUTF8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QImage resourceImage(const char* name) {
    return QImage(QString::fromStdString(resourcePath(name)));
}

} // namespace

ProfileIcon SiteFavicon::defaultIcon() {
    ProfileIcon icon;
    for (const char* name : {"48px-Favicon-Background.png", "16px-Sidebar-Icon.png"}) {
        QImage image = resourceImage(name);
        if (!image.isNull()) {
            icon.push_back(std::move(image));
        }
    }
    return icon;
}

QImage SiteFavicon::faviconBackground() {
    return resourceImage("48px-Favicon-Background.png");
}

QUrl SiteFavicon::faviconURL(const QString& rootPage, const QUrl& cpURL) {
    const std::string page = rootPage.toStdString();
    if (std::optional<std::string> reference =
            firstMatch(page, "<link(.*)rel=\".*icon.*\"(.*)href=\"(.*)\"", 3)) {
        QUrl url(fromUTF8(*reference));
        return url.scheme().isEmpty() ? cpURL.resolved(url) : url;
    }
    // Browsers ask the site's root, where web sites keep it (ExpressionEngine ships one
    // there); below the control panel's script it would reach the control panel, which
    // answers with its login page.
    return cpURL.resolved(QUrl(QStringLiteral("/favicon.ico")));
}

std::optional<ProfileIcon> SiteFavicon::iconFromFaviconData(const QByteArray& data,
                                                              bool* composited) {
    if (composited != nullptr) {
        *composited = false;
    }
    if (data.isEmpty()) {
        return std::nullopt;
    }
    // An .ico holds several images: the last one counts.
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage last;
    do {
        QImage image = reader.read();
        if (image.isNull()) {
            break;
        }
        last = std::move(image);
    } while (reader.jumpToNextImage());
    if (last.isNull()) {
        return std::nullopt;
    }
    if (last.width() == last.height() && last.height() >= 48) {
        return ProfileIcon{last};
    }
    QImage background = faviconBackground();
    if (background.isNull()) {
        return ProfileIcon{last};
    }
    QImage canvas = background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&canvas);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // 16 by 16 at (2, 17) from the bottom-left corner of the 48-point image.
        painter.drawImage(QRect(2, canvas.height() - 17 - 16, 16, 16), last);
    }
    if (composited != nullptr) {
        *composited = true;
    }
    return ProfileIcon{canvas, last};
}

void SiteFavicon::fetch(const QUrl& cpURL, Done done) {
    const int generation = ++generation_;
    AMURLLoader::load(cpURL.resolved(QUrl(QStringLiteral("/"))), this,
                      [this, cpURL, generation, done](const AMURLLoader::Result& page) {
                          if (generation != generation_ || page.status == 0) {
                              return; // replaced, or the request failed
                          }
                          const QUrl iconURL = faviconURL(page.text, cpURL);
                          AMURLLoader::load(
                              iconURL, this, [this, generation, done](const AMURLLoader::Result& icon) {
                                  if (generation != generation_ || !icon.data) {
                                      return;
                                  }
                                  bool composited = false;
                                  if (auto made = iconFromFaviconData(*icon.data, &composited)) {
                                      done(std::move(*made), composited);
                                  }
                              });
                      });
}

} // namespace quillet
