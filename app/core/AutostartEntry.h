#pragma once

#include <QByteArray>
#include <QString>

namespace quillet::manager {

// The desktop's autostart entry that starts the site manager when the user logs in,
// for the sites marked "Connect when I log in":
// $XDG_CONFIG_HOME/autostart/com.fernwick.Quillet.desktop, running the program with
// --autostart (no window; the sites connect once the keyring and the network allow).
class AutostartEntry {
  public:
    static constexpr const char* kArgument = "--autostart";
    static constexpr const char* kFileName = "com.fernwick.Quillet.desktop";

    // The entry in the user's autostart folder, starting this program.
    AutostartEntry();
    // Another place and program (tests).
    AutostartEntry(QString path, QString program);

    const QString& path() const { return path_; }
    bool exists() const;
    // The entry's text.
    QByteArray contents() const;
    // Writes the entry (when missing or different) or removes it; false (logged) when
    // that failed.
    bool setWanted(bool wanted) const;

  private:
    QString path_;
    QString program_;
};

} // namespace quillet::manager
