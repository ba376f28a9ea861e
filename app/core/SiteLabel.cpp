#include "app/core/SiteLabel.h"

#include "model/base/ValueReading.h"
#include "model/module/EEWebInterface.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace quillet::manager {

namespace {
std::optional<QString> text(const nlohmann::json& object, const char* key) {
    if (auto value = textValue(object, key); value && !value->empty()) {
        return QString::fromUtf8(value->data(), static_cast<qsizetype>(value->size()));
    }
    return std::nullopt;
}
} // namespace

SiteStatus SiteLabel::read(const EEAnswer& status) {
    SiteStatus read;
    read.label = text(status, "site_label");
    read.shortName = text(status, "site_name");
    if (auto sites = status.find(kSitesKey); sites != status.end() && sites->is_array()) {
        for (const nlohmann::json& site : *sites) {
            if (!site.is_object()) {
                continue;
            }
            const std::optional<QString> shortName = text(site, "short_name");
            if (!shortName) {
                continue;
            }
            InstallSite one;
            one.shortName = *shortName;
            one.label = text(site, "label").value_or(*shortName);
            if (auto id = site.find("id"); id != site.end() && id->is_number_integer()) {
                one.id = id->get<long long>();
            }
            read.sites.push_back(std::move(one));
        }
    }
    return read;
}

void SiteLabel::lookUp(const HostDetails& hostDetails, QObject* context, Done done) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([hostDetails, guard, done = std::move(done)] {
        SiteStatus status;
        {
            EEWebInterface client;
            client.session().setHostDetails(hostDetails);
            // The lookup comes after a save, with nobody to type a two-factor code: a
            // member whose login asks for one is not looked up.
            if (client.login()) {
                if (Outcome<EEAnswer> answer = client.request(EEStatusRequest)) {
                    status = read(*answer);
                }
                (void)client.logout();
            }
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, status, done] {
                if (guard) {
                    done(status);
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace quillet::manager
