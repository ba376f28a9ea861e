#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

namespace quillet::manager {

// An image with one or more representations, largest first as they were added; the
// list draws the one that fits its size best.
using ProfileIcon = std::vector<QImage>;

// A site's icon from its favicon: the front page is read for its icon link (else the
// site root's "/favicon.ico" is asked), the image is fetched, and one smaller than 48
// points is drawn onto the favicon background. A newer fetch replaces an older one.
class SiteFavicon : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(ProfileIcon icon, bool composited)>;
    using QObject::QObject;

    // Starts the fetch for the control panel at `cpURL`; `done` runs here when an icon
    // came (never when a step failed or a newer fetch replaced this one).
    void fetch(const QUrl& cpURL, Done done);

    // The icon a new profile has; the favicon background (48 by 48).
    static ProfileIcon defaultIcon();
    static QImage faviconBackground();
    // The icon made from downloaded image data, or nullopt when it does not decode.
    // `composited` tells whether the favicon was drawn onto the background.
    static std::optional<ProfileIcon> iconFromFaviconData(const QByteArray& data,
                                                          bool* composited = nullptr);
    // The size the site list draws an icon at.
    static constexpr int kListIconSize = 16;
    // The favicon's address on the page at `pageURL` (the site's front page): of its
    // <link> elements whose rel holds "icon" (then "shortcut icon", then
    // "apple-touch-icon"), the one whose size fits `listSize` best (the smallest at or
    // above it; one without sizes before one that is too small), its href resolved
    // against the page's <base href> and address. With none, "/favicon.ico" at the
    // site's root.
    static QUrl faviconURL(const QString& page, const QUrl& pageURL, int listSize = kListIconSize);

  private:
    int generation_ = 0;
};

} // namespace quillet::manager
