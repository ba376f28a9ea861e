/*
 * Turns the command line into an action, an optional -file path and a list of items, and later
 * makes those absolute. parse walks the arguments once and checks combinations at the end, when
 * the whole line is known. optionsEnd and needsNoDisplay scan the raw arguments themselves and
 * need no parse before them. The working folder is always passed in, so relative names are
 * resolved against the caller's choice and not the process's own folder.
 */
#include "service/LookwellArguments.h"

#include <QUrl>

namespace quillet::lookwell {

namespace {

constexpr const char* kInstallOption = "--install-file-manager-entries";

// Not QDir's: it takes a name that begins with ":" (a file named ":9") for one of Qt's
// resources, which is absolute to it.
QString absolutePath(const QString& path, const QString& workingFolder) {
    if (path.startsWith(QLatin1Char('/'))) {
        return path;
    }
    // The test avoids a doubled slash when the folder is the root: "/" and "a" give "/a".
    return workingFolder.endsWith(QLatin1Char('/')) ? workingFolder + path
                                                    : workingFolder + QLatin1Char('/') + path;
}

} // namespace

LookwellArguments LookwellArguments::parse(const QStringList& arguments) {
    LookwellArguments parsed;
    // Whatever was gathered before the error stays in the result, so `action` has to be looked at
    // before the path or the items.
    auto invalid = [&](const QString& error) {
        parsed.action = Action::Invalid;
        parsed.error = error;
        return parsed;
    };
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-" is an item, and so is anything after "--": "-- -x" gives the item "-x".
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == "-") {
            parsed.items.append(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-file" || argument == "--file") {
            if (i + 1 >= arguments.size()) {
                return invalid(QStringLiteral("%1 needs a path").arg(argument));
            }
            // Tests whether a path was given, not whether it has text, so an empty first path
            // counts too.
            if (parsed.filePath) {
                return invalid(QStringLiteral("-file is given twice"));
            }
            // The next argument is taken whatever it looks like, so "-file -x" means the path
            // "-x"; moving `i` on keeps it from being read as an option.
            parsed.filePath = arguments[++i];
        } else if (argument == kInstallOption) {
            parsed.action = Action::InstallFileManagerEntries;
        } else if (argument == "-h" || argument == "--help") {
            parsed.action = Action::Help;
        } else if (argument == "--version") {
            // Help, asked for anywhere, wins.
            if (parsed.action != Action::Help) {
                parsed.action = Action::Version;
            }
        } else {
            return invalid(QStringLiteral("unknown option %1").arg(argument));
        }
    }
    // Checked after the loop because items may stand before or after the option.
    if (parsed.action == Action::InstallFileManagerEntries &&
        (parsed.filePath || !parsed.items.isEmpty())) {
        return invalid(QStringLiteral("%1 takes no items").arg(kInstallOption));
    }
    if (parsed.action == Action::ShowPanels && !parsed.filePath && parsed.items.isEmpty()) {
        return invalid(QStringLiteral("no items to show"));
    }
    return parsed;
}

// Gives the index of the "--" that ends the options, or the argument count when there is none.
qsizetype LookwellArguments::optionsEnd(const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--") {
            return i;
        }
        if (arguments[i] == "-file" || arguments[i] == "--file") {
            // Skips the path, which may itself be "--": for "-file -- a" the result is 3, not 1.
            // When -file comes last, `i` passes the end and the loop stops.
            ++i;
        }
    }
    return arguments.size();
}

bool LookwellArguments::needsNoDisplay(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        // What follows is an item even if it looks like an option, so "-- --help" still needs a
        // display.
        if (argument == "--") {
            return false;
        }
        if (argument == kInstallOption || argument == "-h" || argument == "--help" ||
            argument == "--version") {
            return true;
        }
    }
    return false;
}

QStringList LookwellArguments::itemURLs(const QString& workingFolder) const {
    QStringList urls;
    for (const QString& item : items) {
        const QUrl url(item);
        // Text with another scheme, such as "http:", is treated as a file name in the working
        // folder.
        if (item.startsWith(QLatin1String("file:")) && url.isLocalFile()) {
            urls.append(url.toString(QUrl::FullyEncoded));
        } else {
            urls.append(QUrl::fromLocalFile(absolutePath(item, workingFolder))
                            .toString(QUrl::FullyEncoded));
        }
    }
    return urls;
}

std::optional<QString> LookwellArguments::absoluteFilePath(const QString& workingFolder) const {
    if (!filePath) {
        return std::nullopt;
    }
    // The value is taken as a plain path and, unlike the items, not examined as a URL.
    return absolutePath(*filePath, workingFolder);
}

QString LookwellArguments::usage() {
    return QStringLiteral(
        "usage: lookwell FILE...            show the settings of templates, groups, snippets\n"
        "                                   and variables on a Quillet volume (paths or\n"
        "                                   file:// URLs)\n"
        "       lookwell -file PATH         the same for one item\n"
        "       lookwell --install-file-manager-entries\n"
        "                                   add \"Quillet Info\" to the file managers' menus\n"
        "       lookwell --help | --version\n"
        "\"--\" ends the options: every argument after it is an item.\n");
}

} // namespace quillet::lookwell
