#pragma once

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

class WatchedProcess;

// Opens a web page, a file or a folder with the desktop's default application.
class DesktopOpener {
  public:
    using FailureHandler = std::function<void(const QUrl& url)>;
    virtual ~DesktopOpener() = default;
    // False when nothing could be started to open it.
    virtual bool openURL(const QUrl& url) = 0;
    // Told when an opener that started found nothing to open the URL with (no file
    // manager, no browser), which only shows after it has ended.
    void setFailureHandler(FailureHandler handler) { failed_ = std::move(handler); }

  protected:
    void openingFailed(const QUrl& url) const {
        if (failed_) {
            failed_(url);
        }
    }

  private:
    FailureHandler failed_;
};

// xdg-open, which asks the desktop (or its own fallbacks) for the default handler.
// Each xdg-open is kept until it ends, so none is left a zombie.
class XdgDesktopOpener : public QObject, public DesktopOpener {
    Q_OBJECT
  public:
    explicit XdgDesktopOpener(QObject* parent = nullptr);
    ~XdgDesktopOpener() override;
    bool openURL(const QUrl& url) override;
    // Starts any program of the desktop's the same way (kept until it ends); false,
    // logged, when it cannot start. `ended` (optional) gets its wait status.
    bool startProgram(const std::vector<std::string>& command,
                      std::function<void(int waitStatus)> ended = {});

  private:
    std::vector<std::unique_ptr<WatchedProcess>> running_;
};

// The first of meld, kompare and kdiff3 on the PATH, for showing two texts side by side.
std::optional<std::string> findDiffViewer();

} // namespace quillet
