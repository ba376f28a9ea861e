#pragma once

// Opens pages in a real headless Chromium, as the desktop's browser would open the
// login page, and keeps the document the browser ended on (--dump-dom).

#include "model/base/SharedUtilities.h"
#include "platform/DesktopOpener.h"
#include "platform/WatchedProcess.h"
#include "platform/XDGFolders.h"

#include <QUrl>
#include <csignal>
#include <memory>
#include <string>

namespace quillet::test {

class ChromiumOpener : public DesktopOpener {
  public:
    // `folder`: the browser's profile and the dumped document go there.
    explicit ChromiumOpener(std::string folder) : folder_(std::move(folder)) {}
    bool openURL(const QUrl& url) override {
        Subprocess::Options options;
        options.arguments = {"chromium",
                             "--headless",
                             "--no-sandbox",
                             "--disable-gpu",
                             "--disable-background-networking",
                             "--disable-component-update",
                             "--disable-sync",
                             "--no-first-run",
                             "--user-data-dir=" + folder_ + "/profile",
                             "--dump-dom",
                             url.toString(QUrl::FullyEncoded).toStdString()};
        options.standardOutput = Subprocess::Stream::File;
        options.standardOutputFile = folder_ + "/dom.html";
        options.standardError = Subprocess::Stream::Null;
        options.parentDeathSignal = SIGKILL;
        std::string error;
        process = WatchedProcess::start(options, &error);
        return process != nullptr;
    }
    // The document of the page the browser ended on.
    std::string dom() const { return readWholeFile(folder_ + "/dom.html").value_or(""); }

    std::unique_ptr<WatchedProcess> process;

  private:
    std::string folder_;
};

} // namespace quillet::test
