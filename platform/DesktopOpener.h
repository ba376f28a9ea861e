#pragma once

#include <QObject>
#include <QUrl>
#include <memory>
#include <vector>

namespace quillet {

class WatchedProcess;

// Opens a web page, a file or a folder with the desktop's default application.
class DesktopOpener {
  public:
    virtual ~DesktopOpener() = default;
    // False when nothing could be started to open it.
    virtual bool openURL(const QUrl& url) = 0;
};

// xdg-open, which asks the desktop (or its own fallbacks) for the default handler.
// Each xdg-open is kept until it ends, so none is left a zombie.
class XdgDesktopOpener : public QObject, public DesktopOpener {
    Q_OBJECT
  public:
    explicit XdgDesktopOpener(QObject* parent = nullptr);
    ~XdgDesktopOpener() override;
    bool openURL(const QUrl& url) override;

  private:
    std::vector<std::unique_ptr<WatchedProcess>> running_;
};

} // namespace quillet
