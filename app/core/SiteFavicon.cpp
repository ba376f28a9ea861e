#include "app/core/SiteFavicon.h"

#include "app/core/AMURLLoader.h"
#include "app/core/HTMLPage.h"
#include "model/base/EESettings.h"
#include "model/base/SharedUtilities.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <tuple>

namespace quillet::manager {

namespace {

QImage resourceImage(const char* name) {
    return QImage(QString::fromStdString(resourcePath(name)));
}

} // namespace

// Background first, then the small icon; an image that cannot be loaded is left out, so the result
// may be shorter or empty.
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

namespace {

// HTML's space characters separate the tokens of rel and sizes.
QStringList tokens(const QString& text) {
    static const QRegularExpression space(QStringLiteral("[ \t\n\f\r]+"));
    // Lower case lets callers compare with plain lower-case words, so rel="ICON" matches too.
    return text.toLower().split(space, Qt::SkipEmptyParts);
}

// Depends on the image plugins present at run time.
bool qtRendersSVG() {
    return QImageReader::supportedMimeTypes().contains(QByteArrayLiteral("image/svg+xml"));
}

// One icon link, ranked: lower is better on each key, in this order.
struct Candidate {
    QUrl url;
    int relRank = 0;  // icon, shortcut icon, apple-touch-icon
    int sizeRank = 0; // fits, unknown, too small
    int sizeMiss = 0; // how far from the size wanted
    int order = 0;    // first in the page first
    // Compared from left to right, so rel outweighs size: an "icon" that is too small (0, 2, ...)
    // still beats a fitting "shortcut icon" (1, 0, ...).
    auto key() const { return std::tie(relRank, sizeRank, sizeMiss, order); }
};

} // namespace

QUrl SiteFavicon::faviconURL(const QString& page, const QUrl& pageURL, int listSize) {
    // Browsers ask the site's root, where web sites keep it (ExpressionEngine ships one
    // there); below the control panel's script it would reach the control panel, which
    // answers with its login page.
    const QUrl fallback = pageURL.resolved(QUrl(QStringLiteral("/favicon.ico")));
    const HTMLPage html(page, pageURL);
    if (html.isEmpty()) {
        return fallback;
    }
    // The first <base href> sets what every relative link is resolved against.
    QUrl base = pageURL;
    bool sawBase = false;
    html.forEachElement([&](xmlNode* node) {
        if (!sawBase && HTMLPage::is(node, "base")) {
            const QString href = HTMLPage::attributeOf(node, "href").trimmed();
            if (!href.isEmpty()) {
                sawBase = true;
                base = pageURL.resolved(QUrl(href));
            }
        }
    });
    const bool svg = qtRendersSVG();
    std::optional<Candidate> best;
    int order = 0;
    html.forEachElement([&](xmlNode* node) {
        if (!HTMLPage::is(node, "link")) {
            return;
        }
        const QStringList rel = tokens(HTMLPage::attributeOf(node, "rel"));
        Candidate candidate;
        candidate.order = order++;
        if (rel.contains(QLatin1String("icon"))) {
            candidate.relRank = rel.contains(QLatin1String("shortcut")) ? 1 : 0;
        } else if (rel.contains(QLatin1String("apple-touch-icon")) ||
                   rel.contains(QLatin1String("apple-touch-icon-precomposed"))) {
            candidate.relRank = 2;
        } else {
            return; // mask-icon (a one-colour outline) and the rest are no icon to show
        }
        const QString href = HTMLPage::attributeOf(node, "href").trimmed();
        if (href.isEmpty()) {
            return;
        }
        candidate.url = base.resolved(QUrl(href));
        const QString scheme = candidate.url.scheme();
        if (!candidate.url.isValid() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            return;
        }
        const QString type = HTMLPage::attributeOf(node, "type").trimmed().toLower();
        const QStringList sizes = tokens(HTMLPage::attributeOf(node, "sizes"));
        const bool isSVG =
            type == QLatin1String("image/svg+xml") ||
            candidate.url.path().endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
        if (isSVG && !svg) {
            return;
        }
        if (isSVG || sizes.contains(QLatin1String("any"))) {
            candidate.sizeRank = 0; // drawn at any size
        } else {
            // "16x16 32x32": the smallest at or above the size wanted, else the largest.
            std::optional<int> above;
            std::optional<int> below;
            static const QRegularExpression dimensions(QStringLiteral("^(\\d+)x(\\d+)$"));
            for (const QString& size : sizes) {
                const QRegularExpressionMatch match = dimensions.match(size);
                if (!match.hasMatch()) {
                    continue;
                }
                const int side = std::min(match.captured(1).toInt(), match.captured(2).toInt());
                if (side >= listSize) {
                    above = above ? std::min(*above, side) : side;
                } else {
                    below = below ? std::max(*below, side) : side;
                }
            }
            if (above) {
                candidate.sizeRank = 0;
                candidate.sizeMiss = *above - listSize;
            } else if (below) {
                candidate.sizeRank = 2;
                candidate.sizeMiss = listSize - *below;
            } else {
                candidate.sizeRank = 1; // no sizes: an .ico usually holds the small ones
            }
        }
        if (!best || candidate.key() < best->key()) {
            best = candidate;
        }
    });
    return best ? best->url : fallback;
}

// Returns nullopt when nothing can be decoded. Otherwise the result holds either the icon alone
// or, with composited set, the icon on its background followed by the icon itself.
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
    // The first image is read before any jump. A failed read ends the loop but keeps the last
    // image that worked.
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
    // A 64x64 icon is used as it is; 48x32 and 32x32 go on the background.
    if (last.width() == last.height() && last.height() >= 48) {
        return ProfileIcon{last};
    }
    QImage background = faviconBackground();
    if (background.isNull()) {
        return ProfileIcon{last};
    }
    // A separate copy in a format QPainter can draw on with transparency, whatever format the
    // resource has.
    QImage canvas = background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the canvas is copied into the result.
        QPainter painter(&canvas);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The icon is scaled to the 16 by 16 rectangle whatever its size. Qt counts y downwards,
        // so on a canvas 48 high the top edge is at 48 - 17 - 16 = 15.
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
    // Each reply carries the number of its fetch: when a second call raises the counter to 2,
    // replies holding 1 are dropped.
    const int generation = ++generation_;
    AMURLLoader::load(
        cpURL.resolved(QUrl(QStringLiteral("/"))), this,
        [this, cpURL, generation, done](const AMURLLoader::Result& page) {
            // Only status 0 ends the fetch; an error page such as a 404 is still searched and can
            // lead to the fallback address.
            if (generation != generation_ || page.status == 0) {
                return; // replaced, or the request failed
            }
            // Relative links count from where the page was served.
            const QUrl iconURL =
                faviconURL(page.text, page.finalURL.isValid() ? page.finalURL : page.url);
            AMURLLoader::load(iconURL, this,
                              [this, generation, done](const AMURLLoader::Result& icon) {
                                  // Checked again, since another fetch may have begun while the
                                  // icon was loading.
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

} // namespace quillet::manager
