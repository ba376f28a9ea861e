/*
 * Composes the desktop entry that starts the program at login and makes the file on disk match
 * what is wanted. setWanted compares the text from contents() with the file and then writes, keeps
 * or removes it. The object holds just a path and a program, so the file itself is the only record
 * of the choice.
 */
#include "app/core/AutostartEntry.h"

#include "model/base/EELog.h"
#include "platform/XDGFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace quillet::manager {

namespace {

// One argument of an Exec line: quoted when it holds anything but plain characters,
// with the characters that are special inside quotes escaped, then escaped again as
// a string value of the file; a literal "%" is "%%".
QString execArgument(const QString& argument) {
    // An empty argument counts as not plain, so it is written as a pair of quotes instead of
    // vanishing from the line.
    bool plain = !argument.isEmpty();
    for (const QChar c : argument) {
        if (!(c.isLetterOrNumber() || QStringLiteral("/._+-,=:@").contains(c))) {
            plain = false;
        }
    }
    QString text;
    if (plain) {
        text = argument;
    } else {
        text = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (QStringLiteral("\"`$\\").contains(c)) {
                text += QLatin1Char('\\');
            }
            text += c;
        }
        text += QLatin1Char('"');
    }
    // Doubling has to follow the quoting, so that the backslashes added there are doubled too: a$b
    // becomes "a\$b" and then "a\\$b".
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return text;
}

} // namespace

AutostartEntry::AutostartEntry()
    : AutostartEntry(QString::fromStdString(configHome() + "/autostart/") +
                         QLatin1String(kFileName),
                     QCoreApplication::applicationFilePath()) {}

AutostartEntry::AutostartEntry(QString path, QString program)
    : path_(std::move(path)), program_(std::move(program)) {}

bool AutostartEntry::exists() const {
    return QFileInfo::exists(path_);
}

QByteArray AutostartEntry::contents() const {
    // Both arguments go in with one arg() call, so a "%1" in the program's path is not taken for a
    // placeholder.
    const QString text =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Quillet\n"
                       "Comment=Connects the sites marked \u201cConnect when I log in\u201d\n"
                       "Exec=%1 %2\n"
                       "Icon=com.fernwick.Quillet\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(execArgument(program_), QLatin1String(kArgument));
    return text.toUtf8();
}

bool AutostartEntry::setWanted(bool wanted) const {
    if (!wanted) {
        // A file that is already absent counts as success.
        if (exists() && !QFile::remove(path_)) {
            EELog("Could not remove the autostart entry " + path_.toStdString());
            return false;
        }
        return true;
    }
    const QByteArray text = contents();
    // An identical entry is not rewritten, so repeated calls leave the file untouched.
    if (readWholeFile(path_.toStdString()) == text.toStdString()) {
        return true;
    }
    makeFolders(QFileInfo(path_).absolutePath().toStdString());
    if (!writeFileAtomically(path_.toStdString(),
                             std::string_view(text.constData(), static_cast<size_t>(text.size())),
                             0644)) {
        EELog("Could not write the autostart entry " + path_.toStdString() + ": " +
              std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace quillet::manager
