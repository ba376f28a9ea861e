// Stands in for a helper that talks: posts each notice named on its command line from
// its own session-bus connection, as the helper does (with the token the site manager
// gave it), then stays until it is ended, or with --exit ends at once; with
// --on-term NOTICE it posts that notice when SIGTERM ends it, as a helper that unmounts
// (once the file $POST_NOTICES_HOLD names exists, when that is set: a late notice).
//
//   post_notices [--exit | --on-term NOTICE] CP_URL USERNAME NOTICE[:key=value]... ...
#include "platform/DBusNoticePoster.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const bool exitAtOnce = argc > 1 && std::string(argv[1]) == "--exit";
    const bool onTerm = argc > 2 && std::string(argv[1]) == "--on-term";
    const int first = exitAtOnce ? 2 : onTerm ? 3 : 1;
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    if (onTerm) {
        pthread_sigmask(SIG_BLOCK, &term, nullptr);
    }
    if (argc < first + 3) {
        std::fprintf(stderr,
                     "usage: post_notices [--exit] CP_URL USERNAME NOTICE[:key=value] ...\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    quillet::SiteIdentity site = {{"cp_url", argv[first]},
                                  {"username", argv[first + 1]},
                                  {"source", quillet::kNotificationSender}};
    if (const char* token = std::getenv(quillet::kNoticeTokenVariable); token != nullptr) {
        site[quillet::kNoticeTokenKey] = token;
    }
    quillet::DBusNoticePoster poster;
    for (int i = first + 2; i < argc; ++i) {
        const std::string notice = argv[i];
        quillet::SiteIdentity info = site;
        std::size_t colon = notice.find(':');
        const std::string name = notice.substr(0, colon);
        while (colon != std::string::npos) {
            const std::size_t next = notice.find(':', colon + 1);
            const std::string pair = notice.substr(
                colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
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
    if (onTerm) {
        int signal = 0;
        sigwait(&term, &signal);
        if (const char* hold = std::getenv("POST_NOTICES_HOLD"); hold != nullptr) {
            for (int i = 0; i < 2000 && ::access(hold, F_OK) != 0; ++i) {
                ::usleep(10000);
            }
        }
        poster.post(argv[2], quillet::kNotificationSender, site,
                    quillet::NoticeDelivery::Immediate);
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    } else if (!exitAtOnce) {
        ::pause();
    }
    return 0;
}
