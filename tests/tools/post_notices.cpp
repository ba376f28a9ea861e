// Stands in for a helper that talks: posts each notice named on its command line from
// its own session-bus connection, as the helper does, then stays until it is ended.
//
//   post_notices CP_URL USERNAME NOTICE[:key=value]... ...
#include "DBusNoticePoster.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: post_notices CP_URL USERNAME NOTICE[:key=value] ...\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    const quillet::SiteIdentity site = {
        {"cp_url", argv[1]}, {"username", argv[2]}, {"source", quillet::kNotificationSender}};
    quillet::DBusNoticePoster poster;
    for (int i = 3; i < argc; ++i) {
        const std::string notice = argv[i];
        quillet::SiteIdentity info = site;
        std::size_t colon = notice.find(':');
        const std::string name = notice.substr(0, colon);
        while (colon != std::string::npos) {
            const std::size_t next = notice.find(':', colon + 1);
            const std::string pair = notice.substr(colon + 1, next == std::string::npos
                                                                  ? std::string::npos
                                                                  : next - colon - 1);
            const std::size_t equals = pair.find('=');
            info[pair.substr(0, equals)] =
                equals == std::string::npos ? "" : pair.substr(equals + 1);
            colon = next;
        }
        poster.post(name, quillet::kNotificationSender, info, quillet::NoticeDelivery::Immediate);
    }
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    std::fputs("post_notices: posted\n", stderr);
    ::pause();
    return 0;
}
