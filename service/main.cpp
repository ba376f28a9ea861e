// lookwell FILE...  |  lookwell -file PATH  |  lookwell --install-file-manager-entries
// lookwell --help  |  lookwell --version
//
// Shows the info panel of each item: a template's, a group's, or a snippet's or
// variable's. One Lookwell runs per session: a second start hands its items to the
// first over D-Bus and ends. Lookwell ends when its last panel closes.
#include "QuilletVersion.h"
#include "model/base/EELog.h"
#include "platform/SystemLog.h"
#include "platform/Translations.h"
#include "service/AlertPresenter.h"
#include "service/FileManagerEntries.h"
#include "service/ItemFileSystem.h"
#include "service/LookwellAppDelegate.h"
#include "service/LookwellArguments.h"
#include "service/LookwellImages.h"
#include "service/LookwellService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QUrl>
#include <cstdio>
#include <vector>

using namespace quillet;
using namespace quillet::lookwell;

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

int usageError(const QString& error) {
    std::fprintf(stderr, "lookwell: %s\n%s", qPrintable(error),
                 qPrintable(LookwellArguments::usage()));
    return 2;
}

// Runs without a display: the site manager calls it at its start.
int installFileManagerEntries(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    FileManagerEntries entries = FileManagerEntries::forThisProgram();
    std::string error;
    if (!entries.install(&error)) {
        std::fprintf(stderr, "lookwell: the file-manager entries were not all installed: %s\n",
                     error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    installSystemLog("lookwell");
    const QStringList given = argumentsOf(argc, argv);
    if (LookwellArguments::needsNoDisplay(given)) {
        const LookwellArguments arguments = LookwellArguments::parse(given);
        switch (arguments.action) {
        case LookwellArguments::Action::Help:
            std::fputs(qPrintable(LookwellArguments::usage()), stdout);
            return 0;
        case LookwellArguments::Action::Version:
            std::printf("lookwell %s\n", kQuilletVersion);
            return 0;
        case LookwellArguments::Action::InstallFileManagerEntries:
            return installFileManagerEntries(argc, argv);
        case LookwellArguments::Action::Invalid:
            return usageError(arguments.error);
        case LookwellArguments::Action::ShowPanels:
            break;
        }
    }

    // Qt takes its own options out of argv wherever they stand (-platform, -style,
    // -stylesheet, -platformpluginpath, -display, … and the word after each), so the
    // items after "--" never reach it: they are the user's files, whatever their
    // names, and a template named -platform must not choose the display.
    const qsizetype optionsEnd = LookwellArguments::optionsEnd(given);
    int qtArgc = static_cast<int>(1 + optionsEnd);
    std::vector<char*> qtArgv(argv, argv + qtArgc);
    qtArgv.push_back(nullptr);
    QApplication application(qtArgc, qtArgv.data());
    QApplication::setApplicationName("lookwell");
    QGuiApplication::setDesktopFileName(kLookwellServiceName);
    QApplication::setWindowIcon(QIcon(lookwellImagePath("lookwell.png")));
    QApplication::setQuitOnLastWindowClosed(false); // the delegate decides when to quit
    installTranslations(application, QStringLiteral("lookwell"));

    // What Qt left of the options, then "--" and the items as they were given.
    const LookwellArguments arguments =
        LookwellArguments::parse(argumentsOf(qtArgc, qtArgv.data()) + given.mid(optionsEnd));
    if (arguments.action == LookwellArguments::Action::Invalid) {
        return usageError(arguments.error);
    }
    const QString workingFolder = QDir::currentPath();
    const QStringList items = arguments.itemURLs(workingFolder);
    const std::optional<QString> filePath = arguments.absoluteFilePath(workingFolder);

    LookwellService service;
    QStringList handedOver = items;
    if (filePath) {
        handedOver.prepend(QUrl::fromLocalFile(*filePath).toString(QUrl::FullyEncoded));
    }
    switch (service.startOrHandOff(handedOver)) {
    case LookwellService::Start::HandedOff:
        return 0;
    case LookwellService::Start::Alone:
        EELog("showing the panels in this process alone: " + service.lastError().toStdString());
        break;
    case LookwellService::Start::Serving:
        break;
    }

    LocalItemFileSystem fileSystem;
    MessageBoxAlertPresenter alerts;
    LookwellAppDelegate delegate(fileSystem, alerts, [&service](int exitStatus) {
        service.stopServing(); // the next Lookwell starts afresh, not handing to us
        QCoreApplication::exit(exitStatus);
    });
    QObject::connect(&service, &LookwellService::openRequested, &delegate,
                     &LookwellAppDelegate::getQuilletInfo);
    QObject::connect(&service, &LookwellService::activateRequested, &delegate,
                     &LookwellAppDelegate::raiseInfoWindows);
    delegate.applicationDidFinishLaunching(filePath, items);
    return QApplication::exec();
}
