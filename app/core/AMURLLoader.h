#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace quillet::manager {

// A one-shot GET of a URL through the shared HTTP client (redirects followed), run on
// a thread of Qt's global pool. `done` runs on the main thread afterwards, unless
// `context` (an object of the main thread) has gone away by then. Whoever ends the
// program waits for the pool first (QThreadPool::globalInstance()->waitForDone()).
class AMURLLoader {
  public:
    struct Result {
        QUrl url;                       // the URL asked for
        QUrl finalURL;                  // the URL that answered, after redirects
        std::optional<QByteArray> data; // the body of a 2xx answer; none on failure
        long status = 0;                // the HTTP status; 0 when no answer came
        QString text;                   // the body decoded by its charset
        QString error;                  // why there is no data
    };
    using Done = std::function<void(const Result&)>;

    static void load(const QUrl& url, QObject* context, Done done, long timeoutSeconds = 20);
};

} // namespace quillet::manager
