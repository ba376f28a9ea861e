// quillet-fuse-helper -admin_url URL -username NAME [-openFinderWindowOnConnect 0|1]
//     [-dontCacheData 0|1] [-mountRoot FOLDER] < password
//
// Mounts one site as a volume until it is unmounted (fusermount3 -u, or SIGTERM,
// SIGINT, SIGHUP), then logs out and exits. Progress is told by D-Bus notices.
#include "helper/FWKAppDelegate.h"
#include "model/http/HTTPClient.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <iostream>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

int main(int argc, char** argv) {
    // The password lives in this process's memory for the whole mount (a lapsed session
    // logs in again): no core dump may carry it, and no other process of this user
    // may read it (ptrace, /proc/<pid>/mem).
    ::prctl(PR_SET_DUMPABLE, 0);
    // A write to a pipe whose reader has gone (standard error when the site manager
    // has ended) is an error the writer handles, not the end of the helper and of the
    // volume it serves.
    std::signal(SIGPIPE, SIG_IGN);

    // The termination signals are read from a signalfd on the main thread; blocked
    // before any thread starts, so that none of them (the FUSE loop above all) is
    // interrupted by one. SIGINT and SIGHUP that were ignored when we started (nohup,
    // a background job of a script) stay ignored: a blocked signal would otherwise
    // still arrive.
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    for (int signal : {SIGINT, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            sigaddset(&termination, signal);
        }
    }
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);
    const int signalFd = signalfd(-1, &termination, SFD_NONBLOCK | SFD_CLOEXEC);
    // Start-up (login, loading the site) runs before the event loop reads the signals:
    // a waiting termination signal ends whatever exchange with the site is under way,
    // so a slow or silent site cannot hold the helper. Nothing is mounted then.
    quillet::HTTPClient::setCancellationCheck([termination] {
        sigset_t pending;
        if (::sigpending(&pending) != 0) {
            return false;
        }
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            if (::sigismember(&termination, signal) == 1 && ::sigismember(&pending, signal) == 1) {
                return true;
            }
        }
        return false;
    });

    quillet::installSystemLog("quillet-fuse-helper");
    QCoreApplication application(argc, argv);
    quillet::helper::FWKAppDelegate delegate;

    QSocketNotifier notifier(signalFd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &delegate, [&] {
        signalfd_siginfo info{};
        while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            delegate.terminationRequested();
        }
    });

    delegate.applicationDidFinishLaunching(std::vector<std::string>(argv, argv + argc), std::cin);
    const int status = QCoreApplication::exec();
    ::close(signalFd);
    return status;
}
