#include "app/core/SiteLabel.h"

#include "model/base/ValueReading.h"
#include "model/module/EEWebInterface.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace quillet::manager {

void SiteLabel::lookUp(const HostDetails& hostDetails, QObject* context, Done done) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([hostDetails, guard, done = std::move(done)] {
        std::optional<QString> label;
        {
            EEWebInterface client;
            client.session().setHostDetails(hostDetails);
            if (client.login()) {
                if (Outcome<EEAnswer> answer = client.request(EEStatusRequest)) {
                    if (auto text = textValue(*answer, "site_label"); text && !text->empty()) {
                        label =
                            QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
                    }
                }
            }
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, label, done] {
                if (guard) {
                    done(label);
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace quillet::manager
