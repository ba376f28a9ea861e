#pragma once

// lookwell's command line:
//   lookwell FILE...                          panels for the items (paths or file:// URLs)
//   lookwell -file PATH [FILE...]             the same, PATH first
//   lookwell --install-file-manager-entries   install the "Quillet Info" entries of the
//                                             file managers and end (needs no display)
//   lookwell --help | --version
// "--" ends the options: every argument after it is an item.

#include <QString>
#include <QStringList>
#include <optional>

namespace quillet::lookwell {

struct LookwellArguments {
    enum class Action { ShowPanels, InstallFileManagerEntries, Help, Version, Invalid };
    Action action = Action::ShowPanels;
    std::optional<QString> filePath; // "-file"
    QStringList items;               // as given
    QString error;                   // for Invalid

    static LookwellArguments parse(const QStringList& arguments);
    // True when the arguments ask for something that needs no window (so no display).
    static bool needsNoDisplay(const QStringList& arguments);
    // Where the options end: the index of the "--" after which every argument is an
    // item (a "-file" path is skipped over, even one that reads "--"); the number of
    // arguments when there is none. Qt must never see what comes from there on.
    static qsizetype optionsEnd(const QStringList& arguments);

    // The items as file URLs, relative paths taken from `workingFolder`: what is handed
    // to a running Lookwell, whose working folder is another.
    QStringList itemURLs(const QString& workingFolder) const;
    // "-file" made absolute the same way.
    std::optional<QString> absoluteFilePath(const QString& workingFolder) const;

    static QString usage();
};

} // namespace quillet::lookwell
