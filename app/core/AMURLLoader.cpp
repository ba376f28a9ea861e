/*
 * Fetches a URL on a thread of Qt's global pool and hands the outcome back through the application
 * object's event queue. The caller's thread prepares the encoded address and a guarded pointer to
 * the context. The pool task sends the request and fills a Result, and a queued call then runs the
 * callback. A null context means the callback never runs.
 */
#include "app/core/AMURLLoader.h"

#include "model/http/HTTPClient.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

namespace quillet::manager {

void AMURLLoader::load(const QUrl& url, QObject* context, Done done, long timeoutSeconds) {
    QPointer<QObject> target(context);
    const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    QThreadPool::globalInstance()->start(
        [url, address, target, done = std::move(done), timeoutSeconds] {
            Result result;
            result.url = url;
            HTTPClient client;
            HTTPRequest request;
            request.url = address;
            // This limits the time without activity, not the whole transfer, so a slow answer that
            // keeps arriving can take longer.
            request.inactivityTimeoutSeconds = timeoutSeconds;
            HTTPResult answer = client.send(std::move(request));
            if (!answer.ok() || !answer.response) {
                result.error = QString::fromStdString(answer.errorDescription);
            } else {
                // The status and text are kept for a failing status too: a 404 leaves status 404,
                // its page in text, the error "HTTP status 404" and no data. An empty 200 still
                // sets data, to zero bytes.
                const HTTPResponse& response = *answer.response;
                result.status = response.status;
                result.finalURL = QUrl(QString::fromStdString(response.url));
                result.text = QString::fromStdString(response.text());
                if (response.status >= 200 && response.status < 300) {
                    result.data = QByteArray(reinterpret_cast<const char*>(response.body.data()),
                                             static_cast<qsizetype>(response.body.size()));
                } else {
                    result.error = QStringLiteral("HTTP status %1").arg(response.status);
                }
            }
            // The application object outlives the pool's tasks (the program waits for them
            // before it ends); the target is looked at only on its own thread.
            QCoreApplication* receiver = QCoreApplication::instance();
            if (receiver == nullptr) {
                return;
            }
            QMetaObject::invokeMethod(
                receiver,
                [target, done, result] {
                    if (target) {
                        done(result);
                    }
                },
                Qt::QueuedConnection);
        });
}

} // namespace quillet::manager
