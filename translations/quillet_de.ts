<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AlertCatalogue</name>
    <message>
        <source>Quillet requires Linux %1 or higher</source>
        <translation>Quillet erfordert Linux %1 oder neuer</translation>
    </message>
    <message>
        <source>Quillet requires Linux %1 or higher.  You are running %2.%3.%4.</source>
        <translation>Quillet erfordert Linux %1 oder neuer. Sie verwenden %2.%3.%4.</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Quillet requires %1.</source>
        <translation>Quillet erfordert %1.</translation>
    </message>
    <message>
        <source>Quillet relies on a component called %1 to create the ExpressionEngine filesystem.  Quillet can automatically install this for you.</source>
        <translation>Quillet braucht eine Komponente namens %1, um das Dateisystem von ExpressionEngine bereitzustellen. Quillet kann sie für Sie installieren.</translation>
    </message>
    <message>
        <source>Install Now</source>
        <translation>Jetzt installieren</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>You have an older version of %1.</source>
        <translation>Sie haben eine ältere Version von %1.</translation>
    </message>
    <message>
        <source>Quillet has detected that you are running an older version of %1. Would you like to upgrade now?</source>
        <translation>Quillet hat festgestellt, dass Sie eine ältere Version von %1 verwenden. Möchten Sie jetzt aktualisieren?</translation>
    </message>
    <message>
        <source>Upgrade Now</source>
        <translation>Jetzt aktualisieren</translation>
    </message>
    <message>
        <source>Don&apos;t Ask Again</source>
        <translation>Nicht mehr fragen</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>The installation did not start</source>
        <translation>Die Installation wurde nicht gestartet</translation>
    </message>
    <message>
        <source>Quillet could not run the installer for %1: %2</source>
        <translation>Quillet konnte das Installationsprogramm für %1 nicht ausführen: %2</translation>
    </message>
    <message>
        <source>%1

Quillet cannot mount a site without %2 %3 or later. Try again, or run “sudo %4” in a terminal.</source>
        <translation>%1

Ohne %2 %3 oder neuer kann Quillet keine Website einbinden. Versuchen Sie es erneut, oder führen Sie „sudo %4“ in einem Terminal aus.</translation>
    </message>
    <message>
        <source>%1

Quillet cannot mount a site without %2. Try again, or run “sudo %3” in a terminal.</source>
        <translation>%1

Ohne %2 kann Quillet keine Website einbinden. Versuchen Sie es erneut, oder führen Sie „sudo %3“ in einem Terminal aus.</translation>
    </message>
    <message>
        <source>%1 Was Not Upgraded</source>
        <translation>%1 wurde nicht aktualisiert</translation>
    </message>
    <message>
        <source>%1 Was Not Installed</source>
        <translation>%1 wurde nicht installiert</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Are you sure you wish to remove this site?</source>
        <translation>Möchten Sie diese Website wirklich entfernen?</translation>
    </message>
    <message>
        <source>This will remove &quot;%1&quot; from Quillet.</source>
        <translation>„%1“ wird aus Quillet entfernt.</translation>
    </message>
    <message>
        <source>Remove It</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Keep It</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Delete the files of “%1” kept on this computer?</source>
        <translation>Die auf diesem Rechner gespeicherten Dateien von „%1“ löschen?</translation>
    </message>
    <message>
        <source>Files of its volume that never went to the site (notes, an editor&apos;s backups, a .git folder) are kept in “%1”. Deleted, they are gone for good; kept, they are there for you to open or move.</source>
        <translation>Dateien des Datenträgers, die nie auf die Website gelangt sind (Notizen, Sicherungskopien eines Editors, ein .git-Ordner), liegen in „%1“. Gelöscht sind sie für immer verloren; behalten können Sie sie weiter öffnen oder verschieben.</translation>
    </message>
    <message>
        <source>Delete Them</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Keep Them</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>“%1” is one of the sites of its ExpressionEngine install</source>
        <translation>„%1“ ist eine der Websites ihrer ExpressionEngine-Installation</translation>
    </message>
    <message numerus="yes">
        <source>You may also use %1. Quillet can add each as a site of its own, with its own volume.</source>
        <translation>
            <numerusform>Sie können auch %1 verwenden. Quillet kann sie als eigene Website mit eigenem Datenträger hinzufügen.</numerusform>
            <numerusform>Sie können auch %1 verwenden. Quillet kann jede davon als eigene Website mit eigenem Datenträger hinzufügen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Add Them</source>
        <translation>
            <numerusform>Hinzufügen</numerusform>
            <numerusform>Alle hinzufügen</numerusform>
        </translation>
    </message>
    <message>
        <source>Only This One</source>
        <translation>Nur diese</translation>
    </message>
    <message>
        <source>Replace “%1” on %2 with your version?</source>
        <translation>„%1“ auf %2 durch Ihre Version ersetzen?</translation>
    </message>
    <message>
        <source>Someone saved another version of %1 on the site after you opened it. Keep Mine sends your version over theirs; their text is kept in the Recovered folder first, beside yours.</source>
        <translation>Jemand hat eine andere Version von %1 auf der Website gespeichert, nachdem Sie die Datei geöffnet hatten. „Meine behalten“ schickt Ihre Version über die andere; deren Text wird vorher im Ordner „Recovered“ neben Ihrem aufbewahrt.</translation>
    </message>
    <message>
        <source>Keep Mine</source>
        <translation>Meine behalten</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>You still have an ExpressionEngine site mounted.</source>
        <translation>Es ist noch eine ExpressionEngine-Website eingebunden.</translation>
    </message>
    <message>
        <source>If you quit now, any unsaved changes will be lost.</source>
        <translation>Wenn Sie jetzt beenden, gehen ungesicherte Änderungen verloren.</translation>
    </message>
    <message>
        <source>Quit Now</source>
        <translation>Jetzt beenden</translation>
    </message>
    <message>
        <source>Stay Open</source>
        <translation>Geöffnet lassen</translation>
    </message>
    <message>
        <source>Passwords Are Not Being Saved</source>
        <translation>Passwörter werden nicht gespeichert</translation>
    </message>
    <message>
        <source>Quillet could not reach your keyring (%1). The passwords you enter are kept only until Quillet quits; they are not written anywhere else.</source>
        <translation>Quillet konnte Ihren Schlüsselbund nicht erreichen (%1). Die Passwörter, die Sie eingeben, bleiben nur bis zum Beenden von Quillet erhalten; sie werden nirgendwo sonst gespeichert.</translation>
    </message>
    <message>
        <source>“%1” Was Not Connected</source>
        <translation>„%1“ wurde nicht verbunden</translation>
    </message>
    <message>
        <source>Quillet was to connect this site when you logged in, but its password is in your keyring, which stayed locked (%1). Unlock your keyring and Quillet connects the site then; or connect it yourself and type its password.</source>
        <translation>Quillet sollte diese Website bei Ihrer Anmeldung verbinden, aber ihr Passwort liegt in Ihrem Schlüsselbund, der gesperrt blieb (%1). Entsperren Sie den Schlüsselbund, dann verbindet Quillet die Website; oder verbinden Sie sie selbst und geben Sie ihr Passwort ein.</translation>
    </message>
    <message>
        <source>Your List of Sites Could Not Be Read</source>
        <translation>Ihre Website-Liste konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>Quillet could not read its list of sites (%1). The file is kept unchanged as “%2”, and Quillet starts with an empty list. Passwords stay in your keyring.</source>
        <translation>Quillet konnte seine Website-Liste nicht lesen (%1). Die Datei bleibt unverändert als „%2“ erhalten, und Quillet startet mit einer leeren Liste. Die Passwörter bleiben in Ihrem Schlüsselbund.</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>Quillet could not read its list of sites at “%1” (%2) and could not set it aside, so it is left as it is. Changes to the list are not saved until Quillet can read it: make sure the file belongs to you (it may belong to root after Quillet was run with sudo), then open Quillet again.</source>
        <translation>Quillet konnte seine Website-Liste unter „%1“ nicht lesen (%2) und sie auch nicht beiseitelegen; sie bleibt daher, wie sie ist. Änderungen an der Liste werden erst gespeichert, wenn Quillet sie lesen kann: Stellen Sie sicher, dass die Datei Ihnen gehört (nachdem Quillet mit sudo lief, gehört sie vielleicht root), und öffnen Sie Quillet dann erneut.</translation>
    </message>
    <message>
        <source>Could Not Log In to the Control Panel</source>
        <translation>Anmeldung im Control Panel fehlgeschlagen</translation>
    </message>
    <message>
        <source>No File Manager Opened</source>
        <translation>Kein Dateimanager geöffnet</translation>
    </message>
    <message>
        <source>Your desktop has no file manager to open “%1” with. The volume is there: open it from a terminal or any program&apos;s Open dialog, or install a file manager (for example nautilus, dolphin, thunar or pcmanfm).</source>
        <translation>Auf Ihrem Desktop gibt es keinen Dateimanager, mit dem sich „%1“ öffnen ließe. Der Datenträger ist da: Öffnen Sie ihn in einem Terminal oder im Öffnen-Dialog eines beliebigen Programms, oder installieren Sie einen Dateimanager (zum Beispiel nautilus, dolphin, thunar oder pcmanfm).</translation>
    </message>
    <message>
        <source>No Web Browser Opened</source>
        <translation>Kein Webbrowser geöffnet</translation>
    </message>
    <message>
        <source>Your desktop has no web browser to open a page of %1 with. Set a default browser, then try again.</source>
        <translation>Auf Ihrem Desktop gibt es keinen Webbrowser, um eine Seite von %1 zu öffnen. Legen Sie einen Standardbrowser fest und versuchen Sie es dann erneut.</translation>
    </message>
    <message numerus="yes">
        <source>You still have %n ExpressionEngine sites mounted.</source>
        <translation>
            <numerusform>Es ist noch %n ExpressionEngine-Website eingebunden.</numerusform>
            <numerusform>Es sind noch %n ExpressionEngine-Websites eingebunden.</numerusform>
        </translation>
    </message>
    <message>
        <source>“%1”</source>
        <comment>a site&apos;s name, quoted</comment>
        <translation>„%1“</translation>
    </message>
</context>
<context>
    <name>ControlPanelFinder</name>
    <message>
        <source>HTTP %1</source>
        <translation>HTTP %1</translation>
    </message>
    <message>
        <source>its login page</source>
        <translation>seine Anmeldeseite</translation>
    </message>
    <message>
        <source>a page without a login form</source>
        <translation>eine Seite ohne Anmeldeformular</translation>
    </message>
    <message>
        <source>Found the control panel at %1.</source>
        <translation>Control Panel unter %1 gefunden.</translation>
    </message>
    <message>
        <source>%1 did not answer. Type the control panel&apos;s address below.</source>
        <translation>%1 hat nicht geantwortet. Geben Sie unten die Adresse des Control Panels ein.</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>no answer: %1</source>
        <translation>keine Antwort: %1</translation>
    </message>
    <message>
        <source>No login page at %1: type the control panel&apos;s address below.</source>
        <translation>Keine Anmeldeseite unter %1: Geben Sie unten die Adresse des Control Panels ein.</translation>
    </message>
    <message>
        <source> or </source>
        <translation> oder </translation>
    </message>
</context>
<context>
    <name>FileNotifications</name>
    <message>
        <source>%1: “%2” was not saved</source>
        <translation>%1: „%2“ wurde nicht gespeichert</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n files were not saved</source>
        <translation>
            <numerusform>%1: %n Datei wurde nicht gespeichert</numerusform>
            <numerusform>%1: %n Dateien wurden nicht gespeichert</numerusform>
        </translation>
    </message>
    <message>
        <source>Your text is kept in the Recovered folder.</source>
        <translation>Ihr Text liegt im Ordner „Recovered“.</translation>
    </message>
    <message>
        <source>Their texts are kept in the Recovered folder.</source>
        <translation>Ihre Texte liegen im Ordner „Recovered“.</translation>
    </message>
    <message>
        <source>%1: “%2” was not deleted</source>
        <translation>%1: „%2“ wurde nicht gelöscht</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n files were not deleted</source>
        <translation>
            <numerusform>%1: %n Datei wurde nicht gelöscht</numerusform>
            <numerusform>%1: %n Dateien wurden nicht gelöscht</numerusform>
        </translation>
    </message>
    <message>
        <source>It shows again on the volume.</source>
        <translation>Sie erscheint wieder auf dem Datenträger.</translation>
    </message>
    <message>
        <source>They show again on the volume.</source>
        <translation>Sie erscheinen wieder auf dem Datenträger.</translation>
    </message>
    <message>
        <source>%1: “%2” was not created</source>
        <translation>%1: „%2“ wurde nicht angelegt</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n files were not created</source>
        <translation>
            <numerusform>%1: %n Datei wurde nicht angelegt</numerusform>
            <numerusform>%1: %n Dateien wurden nicht angelegt</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: folder “%2” was not created</source>
        <translation>%1: Ordner „%2“ wurde nicht angelegt</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n folders were not created</source>
        <translation>
            <numerusform>%1: %n Ordner wurde nicht angelegt</numerusform>
            <numerusform>%1: %n Ordner wurden nicht angelegt</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: “%2” was not renamed</source>
        <translation>%1: „%2“ wurde nicht umbenannt</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n items were not renamed</source>
        <translation>
            <numerusform>%1: %n Objekt wurde nicht umbenannt</numerusform>
            <numerusform>%1: %n Objekte wurden nicht umbenannt</numerusform>
        </translation>
    </message>
    <message>
        <source>It keeps its name.</source>
        <translation>Es behält seinen Namen.</translation>
    </message>
    <message>
        <source>They keep their names.</source>
        <translation>Sie behalten ihre Namen.</translation>
    </message>
    <message>
        <source>%1: “%2” was not moved</source>
        <translation>%1: „%2“ wurde nicht verschoben</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n files were not moved</source>
        <translation>
            <numerusform>%1: %n Datei wurde nicht verschoben</numerusform>
            <numerusform>%1: %n Dateien wurden nicht verschoben</numerusform>
        </translation>
    </message>
    <message>
        <source>It stays where it was.</source>
        <translation>Sie bleibt, wo sie war.</translation>
    </message>
    <message>
        <source>They stay where they were.</source>
        <translation>Sie bleiben, wo sie waren.</translation>
    </message>
    <message>
        <source>%1: folder “%2” was not deleted</source>
        <translation>%1: Ordner „%2“ wurde nicht gelöscht</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n folders were not deleted</source>
        <translation>
            <numerusform>%1: %n Ordner wurde nicht gelöscht</numerusform>
            <numerusform>%1: %n Ordner wurden nicht gelöscht</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: the setting of “%2” was not changed</source>
        <translation>%1: Die Einstellung von „%2“ wurde nicht geändert</translation>
    </message>
    <message numerus="yes">
        <source>%1: the settings of %n items were not changed</source>
        <translation>
            <numerusform>%1: Die Einstellungen von %n Objekt wurden nicht geändert</numerusform>
            <numerusform>%1: Die Einstellungen von %n Objekten wurden nicht geändert</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: a change to “%2” was not made</source>
        <translation>%1: Eine Änderung an „%2“ wurde nicht ausgeführt</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n changes were not made</source>
        <translation>
            <numerusform>%1: %n Änderung wurde nicht ausgeführt</numerusform>
            <numerusform>%1: %n Änderungen wurden nicht ausgeführt</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>KeyringLock</name>
    <message>
        <source>the keyring has no collection to unlock</source>
        <translation>der Schlüsselbund hat keine Sammlung zum Entsperren</translation>
    </message>
    <message>
        <source>the keyring&apos;s prompt was dismissed</source>
        <translation>die Abfrage des Schlüsselbunds wurde abgebrochen</translation>
    </message>
</context>
<context>
    <name>SaveConflict</name>
    <message>
        <source>the site is no longer connected, or your kept copy was moved</source>
        <translation>die Website ist nicht mehr verbunden, oder Ihre aufbewahrte Kopie wurde verschoben</translation>
    </message>
    <message>
        <source>your kept copy could not be read (%1)</source>
        <translation>Ihre aufbewahrte Kopie konnte nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <source>the site&apos;s text could not be read (%1)</source>
        <translation>der Text der Website konnte nicht gelesen werden (%1)</translation>
    </message>
    <message>
        <source>the site&apos;s text could not be kept in Recovered first (%1)</source>
        <translation>der Text der Website konnte nicht vorher in „Recovered“ aufbewahrt werden (%1)</translation>
    </message>
    <message>
        <source>the file on the volume could not be opened (%1)</source>
        <translation>die Datei auf dem Datenträger konnte nicht geöffnet werden (%1)</translation>
    </message>
    <message>
        <source>your text could not be written to the volume (%1)</source>
        <translation>Ihr Text konnte nicht auf den Datenträger geschrieben werden (%1)</translation>
    </message>
</context>
<context>
    <name>SiteProblems</name>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Email Support</source>
        <translation>E-Mail an den Support</translation>
    </message>
    <message>
        <source>About Template Rights</source>
        <translation>Über Template-Rechte</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Two-factor code</source>
        <translation>Zwei-Faktor-Code</translation>
    </message>
    <message>
        <source>%1 could not be reached</source>
        <translation>%1 war nicht erreichbar</translation>
    </message>
    <message>
        <source>The site could not be reached</source>
        <translation>Die Website war nicht erreichbar</translation>
    </message>
    <message>
        <source>The site could not be reached (%3)</source>
        <translation>Die Website war nicht erreichbar (%3)</translation>
    </message>
    <message>
        <source>Check your network connection and the control panel&apos;s address (%4), then connect again.</source>
        <translation>Prüfen Sie Ihre Netzwerkverbindung und die Adresse des Control Panels (%4) und verbinden Sie dann erneut.</translation>
    </message>
    <message>
        <source>Saves fail until it answers again; Quillet tells you when it does.</source>
        <translation>Speichern schlägt fehl, bis sie wieder antwortet; Quillet sagt Ihnen Bescheid, sobald das der Fall ist.</translation>
    </message>
    <message>
        <source>%1 did not answer in time</source>
        <translation>%1 hat nicht rechtzeitig geantwortet</translation>
    </message>
    <message>
        <source>The site did not answer in time, so it may or may not have carried out the request</source>
        <translation>Die Website hat nicht rechtzeitig geantwortet; die Anfrage wurde also vielleicht ausgeführt, vielleicht auch nicht</translation>
    </message>
    <message>
        <source>The site did not answer in time (%3), so it may or may not have carried out the request</source>
        <translation>Die Website hat nicht rechtzeitig geantwortet (%3); die Anfrage wurde also vielleicht ausgeführt, vielleicht auch nicht</translation>
    </message>
    <message>
        <source>A busy or slow server does this: connect again in a moment.</source>
        <translation>Das kommt bei ausgelasteten oder langsamen Servern vor: Verbinden Sie in einem Moment erneut.</translation>
    </message>
    <message>
        <source>Look at it on the site before you try again.</source>
        <translation>Sehen Sie auf der Website nach, bevor Sie es erneut versuchen.</translation>
    </message>
    <message>
        <source>The login to %1 lapsed</source>
        <translation>Die Anmeldung bei %1 ist abgelaufen</translation>
    </message>
    <message>
        <source>The login to the site lapsed, and logging in again did not help</source>
        <translation>Die Anmeldung bei der Website ist abgelaufen, und eine erneute Anmeldung hat nicht geholfen</translation>
    </message>
    <message>
        <source>Eject the site and connect again.</source>
        <translation>Werfen Sie die Website aus und verbinden Sie sie erneut.</translation>
    </message>
    <message>
        <source>%1 refused a request</source>
        <translation>%1 hat eine Anfrage abgelehnt</translation>
    </message>
    <message>
        <source>The site did not carry it out, and did not say why</source>
        <translation>Die Website hat sie nicht ausgeführt und nicht gesagt, warum</translation>
    </message>
    <message>
        <source>%3</source>
        <translation>%3</translation>
    </message>
    <message>
        <source>The same change in the control panel may say more.</source>
        <translation>Dieselbe Änderung im Control Panel sagt vielleicht mehr.</translation>
    </message>
    <message>
        <source>Quillet was blocked by the web server</source>
        <translation>Quillet wurde vom Webserver blockiert</translation>
    </message>
    <message>
        <source>The web server of %4 refused a request from Quillet with “403 Forbidden” before ExpressionEngine saw it</source>
        <translation>Der Webserver von %4 hat eine Anfrage von Quillet mit „403 Forbidden“ abgelehnt, bevor ExpressionEngine sie sah</translation>
    </message>
    <message>
        <source>A security rule of the server (ModSecurity, the host&apos;s firewall) often does this: press “How can I fix this?” for ways around it.</source>
        <translation>Das bewirkt oft eine Sicherheitsregel des Servers (ModSecurity, die Firewall des Hosters): Unter „Wie kann ich das beheben?“ finden Sie Auswege.</translation>
    </message>
    <message>
        <source>How can I fix this?</source>
        <translation>Wie kann ich das beheben?</translation>
    </message>
    <message>
        <source>Never mind</source>
        <translation>Ignorieren</translation>
    </message>
    <message>
        <source>%1 failed with a server error</source>
        <translation>%1 ist mit einem Serverfehler gescheitert</translation>
    </message>
    <message>
        <source>The site failed with a server error</source>
        <translation>Die Website ist mit einem Serverfehler gescheitert</translation>
    </message>
    <message>
        <source>The site failed with a server error (%3)</source>
        <translation>Die Website ist mit einem Serverfehler gescheitert (%3)</translation>
    </message>
    <message>
        <source>The web server&apos;s error log says why (for example /var/log/apache2/error.log or /var/log/nginx/error.log).</source>
        <translation>Das Fehlerprotokoll des Webservers nennt den Grund (zum Beispiel /var/log/apache2/error.log oder /var/log/nginx/error.log).</translation>
    </message>
    <message>
        <source>No Response from Quillet Module</source>
        <translation>Keine Antwort vom Quillet-Modul</translation>
    </message>
    <message>
        <source>Quillet logged in to the control panel at %4, but the quillet add-on did not answer its commands</source>
        <translation>Quillet hat sich im Control Panel unter %4 angemeldet, aber das quillet-Add-on hat auf seine Befehle nicht geantwortet</translation>
    </message>
    <message>
        <source>Make sure the add-on is installed and up to date: press “How to Install”.</source>
        <translation>Stellen Sie sicher, dass das Add-on installiert und aktuell ist: Drücken Sie „Installationsanleitung“.</translation>
    </message>
    <message>
        <source>How to Install</source>
        <translation>Installationsanleitung</translation>
    </message>
    <message>
        <source>%1 gave an answer Quillet cannot read</source>
        <translation>Quillet kann die Antwort von %1 nicht lesen</translation>
    </message>
    <message>
        <source>The site&apos;s answer could not be read</source>
        <translation>Die Antwort der Website war nicht lesbar</translation>
    </message>
    <message>
        <source>The site&apos;s answer could not be read (%3)</source>
        <translation>Die Antwort der Website war nicht lesbar (%3)</translation>
    </message>
    <message>
        <source>Something on the server may have written into it (a PHP warning, another add-on); the web server&apos;s error log may say more.</source>
        <translation>Vielleicht hat etwas auf dem Server hineingeschrieben (eine PHP-Warnung, ein anderes Add-on); das Fehlerprotokoll des Webservers sagt vielleicht mehr.</translation>
    </message>
    <message>
        <source>Quillet Helper was stopping</source>
        <translation>Quillet Helper wurde gerade beendet</translation>
    </message>
    <message>
        <source>Connect again and make the change again.</source>
        <translation>Verbinden Sie erneut und nehmen Sie die Änderung noch einmal vor.</translation>
    </message>
    <message>
        <source>Someone else changed it on %1</source>
        <translation>Jemand anderes hat es auf %1 geändert</translation>
    </message>
    <message>
        <source>Someone changed it on the site since you opened it</source>
        <translation>Jemand hat es auf der Website geändert, seit Sie es geöffnet haben</translation>
    </message>
    <message>
        <source>Your version is kept in Recovered: compare the two before you save again.</source>
        <translation>Ihre Version liegt in „Recovered“: Vergleichen Sie beide, bevor Sie erneut speichern.</translation>
    </message>
    <message>
        <source>Your role on %1 does not allow this</source>
        <translation>Ihre Rolle auf %1 erlaubt das nicht</translation>
    </message>
    <message>
        <source>Your role on the site does not allow this</source>
        <translation>Ihre Rolle auf der Website erlaubt das nicht</translation>
    </message>
    <message>
        <source>Ask the site&apos;s administrator to give your role this right (Members → Roles in the control panel).</source>
        <translation>Bitten Sie den Administrator der Website, Ihrer Rolle dieses Recht zu geben (Members → Roles im Control Panel).</translation>
    </message>
    <message>
        <source>%1 does not take this name or value</source>
        <translation>%1 nimmt diesen Namen oder Wert nicht an</translation>
    </message>
    <message>
        <source>The site does not take this name or value</source>
        <translation>Die Website nimmt diesen Namen oder Wert nicht an</translation>
    </message>
    <message>
        <source>Choose another one.</source>
        <translation>Wählen Sie einen anderen.</translation>
    </message>
    <message>
        <source>Not found on %1</source>
        <translation>Nicht gefunden auf %1</translation>
    </message>
    <message>
        <source>The site has no such item, or none your role may see</source>
        <translation>Die Website hat kein solches Objekt, oder keines, das Ihre Rolle sehen darf</translation>
    </message>
    <message>
        <source>Someone may have renamed or removed it on the site; the folder shows what the site holds when you open it again.</source>
        <translation>Vielleicht hat jemand es auf der Website umbenannt oder entfernt; der Ordner zeigt beim nächsten Öffnen, was die Website enthält.</translation>
    </message>
    <message>
        <source>Too large for %1</source>
        <translation>Zu groß für %1</translation>
    </message>
    <message>
        <source>It is larger than the site takes</source>
        <translation>Es ist größer, als die Website annimmt</translation>
    </message>
    <message>
        <source>Make it smaller, or split it in two.</source>
        <translation>Verkleinern Sie es, oder teilen Sie es in zwei Teile.</translation>
    </message>
    <message>
        <source>Login Problem</source>
        <translation>Anmeldeproblem</translation>
    </message>
    <message>
        <source>Quillet was not able to log you in to %4 with these login details</source>
        <translation>Quillet konnte Sie mit diesen Anmeldedaten nicht bei %4 anmelden</translation>
    </message>
    <message>
        <source>Quillet was not able to log you in to %4 with these login details (%3)</source>
        <translation>Quillet konnte Sie mit diesen Anmeldedaten nicht bei %4 anmelden (%3)</translation>
    </message>
    <message>
        <source>Check the user name and the password (those you log in to the control panel with), then connect again.</source>
        <translation>Prüfen Sie Benutzername und Passwort (die, mit denen Sie sich im Control Panel anmelden) und verbinden Sie dann erneut.</translation>
    </message>
    <message>
        <source>%1 asks for a two-factor code</source>
        <translation>%1 fragt nach einem Zwei-Faktor-Code</translation>
    </message>
    <message>
        <source>The control panel at %4 asks %5 for the code of their two-factor login</source>
        <translation>Das Control Panel unter %4 fragt %5 nach dem Code der Zwei-Faktor-Anmeldung</translation>
    </message>
    <message>
        <source>The control panel at %4 asks %5 for the code of their two-factor login (%3)</source>
        <translation>Das Control Panel unter %4 fragt %5 nach dem Code der Zwei-Faktor-Anmeldung (%3)</translation>
    </message>
    <message>
        <source>Type the code your authenticator app shows now, then press “Log In”.</source>
        <translation>Geben Sie den Code ein, den Ihre Authenticator-App gerade anzeigt, und drücken Sie dann „Anmelden“.</translation>
    </message>
    <message>
        <source>%1 does not let %5 in</source>
        <translation>%1 lässt %5 nicht herein</translation>
    </message>
    <message>
        <source>The site has banned this member or this computer&apos;s address</source>
        <translation>Die Website hat dieses Mitglied oder die Adresse dieses Rechners gesperrt</translation>
    </message>
    <message>
        <source>The site has banned this member or this computer&apos;s address (%3)</source>
        <translation>Die Website hat dieses Mitglied oder die Adresse dieses Rechners gesperrt (%3)</translation>
    </message>
    <message>
        <source>Ask the site&apos;s administrator to lift the ban.</source>
        <translation>Bitten Sie den Administrator der Website, die Sperre aufzuheben.</translation>
    </message>
    <message>
        <source>%5 may not edit templates on %1</source>
        <translation>%5 darf auf %1 keine Templates bearbeiten</translation>
    </message>
    <message>
        <source>The role of %5 on the site may edit no templates, so Quillet has nothing to show</source>
        <translation>Die Rolle von %5 auf der Website darf keine Templates bearbeiten, daher hat Quillet nichts anzuzeigen</translation>
    </message>
    <message>
        <source>Log in as a member whose role may edit templates, or ask the site&apos;s administrator to give the role template groups (Members → Roles, CP Access).</source>
        <translation>Melden Sie sich als Mitglied an, dessen Rolle Templates bearbeiten darf, oder bitten Sie den Administrator der Website, der Rolle Template-Gruppen zu geben (Members → Roles, CP Access).</translation>
    </message>
    <message>
        <source>The quillet add-on is not installed on %1</source>
        <translation>Das quillet-Add-on ist auf %1 nicht installiert</translation>
    </message>
    <message>
        <source>The add-on&apos;s files are on the site, but ExpressionEngine has not installed it, so nothing answers Quillet</source>
        <translation>Die Dateien des Add-ons liegen auf der Website, aber ExpressionEngine hat es nicht installiert; deshalb antwortet Quillet niemand</translation>
    </message>
    <message>
        <source>In the control panel, open Add-Ons and press Install beside Quillet, then connect again.</source>
        <translation>Öffnen Sie im Control Panel „Add-Ons“, drücken Sie neben Quillet auf „Install“ und verbinden Sie dann erneut.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>The quillet add-on on %1 needs updating</source>
        <translation>Das quillet-Add-on auf %1 muss aktualisiert werden</translation>
    </message>
    <message>
        <source>The add-on on the site speaks another version of Quillet&apos;s protocol than this Quillet</source>
        <translation>Das Add-on auf der Website spricht eine andere Version des Quillet-Protokolls als dieses Quillet</translation>
    </message>
    <message>
        <source>Put the add-on that came with this Quillet on the site, then connect again.</source>
        <translation>Spielen Sie das Add-on, das mit diesem Quillet kam, auf die Website und verbinden Sie dann erneut.</translation>
    </message>
    <message>
        <source>Download Module</source>
        <translation>Modul herunterladen</translation>
    </message>
    <message>
        <source>How to Update</source>
        <translation>Aktualisierungsanleitung</translation>
    </message>
    <message>
        <source>Invalid Login Details</source>
        <translation>Ungültige Anmeldedaten</translation>
    </message>
    <message>
        <source>Press Edit and fill it in.</source>
        <translation>Drücken Sie „Bearbeiten“ und füllen Sie das Feld aus.</translation>
    </message>
    <message>
        <source>You have not entered a control panel URL for this site.</source>
        <translation>Sie haben für diese Website keine Control-Panel-URL eingegeben.</translation>
    </message>
    <message>
        <source>You have not entered a username for this site.</source>
        <translation>Sie haben für diese Website keinen Benutzernamen eingegeben.</translation>
    </message>
    <message>
        <source>You have not entered a password for this site.</source>
        <translation>Sie haben für diese Website kein Passwort eingegeben.</translation>
    </message>
    <message>
        <source>No control panel login at this address</source>
        <translation>Keine Control-Panel-Anmeldung unter dieser Adresse</translation>
    </message>
    <message>
        <source>%4 did not answer with ExpressionEngine&apos;s login page</source>
        <translation>%4 hat nicht mit der Anmeldeseite von ExpressionEngine geantwortet</translation>
    </message>
    <message>
        <source>%4 did not answer with ExpressionEngine&apos;s login page (%3)</source>
        <translation>%4 hat nicht mit der Anmeldeseite von ExpressionEngine geantwortet (%3)</translation>
    </message>
    <message>
        <source>On ExpressionEngine 6 and 7 the control panel is admin.php at the site&apos;s root (https://example.com/admin.php); older sites may have it in system/. Edit the site and type the address you log in at in your browser.</source>
        <translation>Bei ExpressionEngine 6 und 7 ist das Control Panel admin.php im Stammverzeichnis der Website (https://example.com/admin.php); ältere Websites haben es vielleicht unter system/. Bearbeiten Sie die Website und geben Sie die Adresse ein, unter der Sie sich im Browser anmelden.</translation>
    </message>
    <message>
        <source>Where Is My Control Panel?</source>
        <translation>Wo ist mein Control Panel?</translation>
    </message>
    <message>
        <source>File Sync is Not Supported</source>
        <translation>Dateisynchronisierung wird nicht unterstützt</translation>
    </message>
    <message>
        <source>To use Quillet with %1 you must synchronize your templates and turn off ExpressionEngine&apos;s built-in file sync</source>
        <translation>Um Quillet mit %1 zu verwenden, müssen Sie Ihre Templates synchronisieren und die eingebaute Dateisynchronisierung von ExpressionEngine ausschalten</translation>
    </message>
    <message>
        <source>Press “Tell me how” for the steps.</source>
        <translation>Unter „Anleitung“ finden Sie die Schritte.</translation>
    </message>
    <message>
        <source>Tell me how</source>
        <translation>Anleitung</translation>
    </message>
    <message>
        <source>No Site Default Template Group Set</source>
        <translation>Keine Standard-Template-Gruppe festgelegt</translation>
    </message>
    <message>
        <source>%1 is connected, but the site has no default template group, so its home page (its address without a path) has no template to show</source>
        <translation>%1 ist verbunden, aber die Website hat keine Standard-Template-Gruppe; ihre Startseite (ihre Adresse ohne Pfad) hat daher kein Template, das sie zeigen könnte</translation>
    </message>
    <message>
        <source>In the control panel, open Templates, edit the group whose index template is to be the home page and turn on “Make default group?”. Quillet&apos;s Preferences can turn this warning off.</source>
        <translation>Öffnen Sie im Control Panel „Templates“, bearbeiten Sie die Gruppe, deren index-Template die Startseite sein soll, und schalten Sie „Make default group?“ ein. In den Einstellungen von Quillet lässt sich diese Warnung abschalten.</translation>
    </message>
    <message>
        <source>Mount Failed</source>
        <translation>Einbinden fehlgeschlagen</translation>
    </message>
    <message>
        <source>Quillet logged in to %1, but could not mount its volume</source>
        <translation>Quillet hat sich bei %1 angemeldet, konnte seinen Datenträger aber nicht einbinden</translation>
    </message>
    <message>
        <source>Quillet logged in to %1, but could not mount its volume (%3)</source>
        <translation>Quillet hat sich bei %1 angemeldet, konnte seinen Datenträger aber nicht einbinden (%3)</translation>
    </message>
    <message>
        <source>Another volume of the same name may still be mounted: eject it in your file manager (or run “fusermount3 -u” on it), then connect again.</source>
        <translation>Vielleicht ist noch ein anderer Datenträger gleichen Namens eingebunden: Werfen Sie ihn im Dateimanager aus (oder führen Sie „fusermount3 -u“ darauf aus) und verbinden Sie dann erneut.</translation>
    </message>
    <message>
        <source>Connection Failed</source>
        <translation>Verbindung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Quillet Helper stopped before it could connect to %1</source>
        <translation>Quillet Helper wurde beendet, bevor er sich mit %1 verbinden konnte</translation>
    </message>
    <message>
        <source>Quillet Helper stopped before it could connect to %1.

Its last message was: %3</source>
        <translation>Quillet Helper wurde beendet, bevor er sich mit %1 verbinden konnte.

Seine letzte Meldung war: %3</translation>
    </message>
    <message>
        <source>Connect again; should it stop again, its last message says why.</source>
        <translation>Verbinden Sie erneut; wird er wieder beendet, nennt seine letzte Meldung den Grund.</translation>
    </message>
    <message>
        <source>Connection Ended</source>
        <translation>Verbindung beendet</translation>
    </message>
    <message>
        <source>Quillet Helper for %1 stopped unexpectedly, so its volume was closed</source>
        <translation>Quillet Helper für %1 wurde unerwartet beendet; sein Datenträger wurde daher geschlossen</translation>
    </message>
    <message>
        <source>Quillet Helper for %1 stopped unexpectedly, so its volume was closed.

Its last message was: %3</source>
        <translation>Quillet Helper für %1 wurde unerwartet beendet; sein Datenträger wurde daher geschlossen.

Seine letzte Meldung war: %3</translation>
    </message>
    <message>
        <source>A save made after that failed, and your editor still holds its text: connect again, then save it again.</source>
        <translation>Ein Speichern danach ist fehlgeschlagen, und Ihr Editor hat den Text noch: Verbinden Sie erneut und speichern Sie dann noch einmal.</translation>
    </message>
    <message>
        <source>%1 did not accept the two-factor code</source>
        <translation>%1 hat den Zwei-Faktor-Code nicht angenommen</translation>
    </message>
    <message>
        <source>The control panel at %4 did not accept the two-factor code given for %5</source>
        <translation>Das Control Panel unter %4 hat den für %5 eingegebenen Zwei-Faktor-Code nicht angenommen</translation>
    </message>
    <message>
        <source>A code lasts only half a minute: type the one your authenticator app shows now, then press “Log In”.</source>
        <translation>Ein Code gilt nur eine halbe Minute: Geben Sie den ein, den Ihre Authenticator-App gerade anzeigt, und drücken Sie dann „Anmelden“.</translation>
    </message>
    <message>
        <source>A request to %1 failed</source>
        <translation>Eine Anfrage an %1 ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>A request of Quillet&apos;s to the site failed</source>
        <translation>Eine Anfrage von Quillet an die Website ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>A request of Quillet&apos;s to the site failed (%3)</source>
        <translation>Eine Anfrage von Quillet an die Website ist fehlgeschlagen (%3)</translation>
    </message>
    <message>
        <source>Eject the site and connect again; Quillet Helper&apos;s log says more (journalctl -t quillet-fuse-helper).</source>
        <translation>Werfen Sie die Website aus und verbinden Sie sie erneut; das Protokoll von Quillet Helper sagt mehr (journalctl -t quillet-fuse-helper).</translation>
    </message>
</context>
<context>
    <name>ValueTransformers</name>
    <message>
        <source>Leave the user name and password out of the address: type them into their own fields below, where the password is kept in your keyring.</source>
        <translation>Lassen Sie Benutzername und Passwort aus der Adresse weg: Geben Sie sie in ihre eigenen Felder unten ein, wo das Passwort in Ihrem Schlüsselbund aufbewahrt wird.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Another Quillet (process %1) is already open with your list of sites, in another session of yours. Quit that one first, then open Quillet here again.</source>
        <translation>Ein anderes Quillet (Prozess %1) ist bereits mit Ihrer Website-Liste geöffnet, in einer anderen Sitzung von Ihnen. Beenden Sie zuerst jenes und öffnen Sie Quillet dann hier erneut.</translation>
    </message>
    <message>
        <source>Another Quillet is already open with your list of sites, in another session of yours. Quit that one first, then open Quillet here again.</source>
        <translation>Ein anderes Quillet ist bereits mit Ihrer Website-Liste geöffnet, in einer anderen Sitzung von Ihnen. Beenden Sie zuerst jenes und öffnen Sie Quillet dann hier erneut.</translation>
    </message>
    <message>
        <source>Quillet could not lock its list of sites (%1), so it cannot tell whether another Quillet is using it.</source>
        <translation>Quillet konnte seine Website-Liste nicht sperren (%1) und kann daher nicht feststellen, ob ein anderes Quillet sie verwendet.</translation>
    </message>
    <message>
        <source>Quillet Is Already Open</source>
        <translation>Quillet ist bereits geöffnet</translation>
    </message>
</context>
<context>
    <name>quillet::manager::EESiteProfile</name>
    <message>
        <source>Eject</source>
        <translation>Auswerfen</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Wird verbunden…</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
</context>
<context>
    <name>quillet::manager::FWKAppDelegate</name>
    <message>
        <source>About Quillet</source>
        <translation>Über Quillet</translation>
    </message>
    <message>
        <source>&lt;b&gt;Quillet&lt;/b&gt;&lt;p&gt;Edit the templates of your ExpressionEngine sites as ordinary files.&lt;/p&gt;</source>
        <translation>&lt;b&gt;Quillet&lt;/b&gt;&lt;p&gt;Bearbeiten Sie die Templates Ihrer ExpressionEngine-Websites als gewöhnliche Dateien.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Quillet Is Still Running</source>
        <translation>Quillet läuft weiter</translation>
    </message>
    <message>
        <source>Your site stays connected. Open Quillet again to eject it or to quit.</source>
        <translation>Ihre Website bleibt verbunden. Öffnen Sie Quillet erneut, um sie auszuwerfen oder Quillet zu beenden.</translation>
    </message>
    <message>
        <source>Show Quillet</source>
        <translation>Quillet zeigen</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>&amp;Eject</source>
        <translation>&amp;Auswerfen</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>&amp;Verbinden</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Wird verbunden…</translation>
    </message>
    <message numerus="yes">
        <source>Your %n sites stay connected. Open Quillet again to eject them or to quit.</source>
        <translation>
            <numerusform>Ihre %n Website bleibt verbunden. Öffnen Sie Quillet erneut, um sie auszuwerfen oder Quillet zu beenden.</numerusform>
            <numerusform>Ihre %n Websites bleiben verbunden. Öffnen Sie Quillet erneut, um sie auszuwerfen oder Quillet zu beenden.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quillet::manager::FWKSecureTextField</name>
    <message>
        <source>A password is saved; what you type replaces it</source>
        <translation>Ein Passwort ist gespeichert; was Sie eingeben, ersetzt es</translation>
    </message>
    <message>
        <source>No password is saved</source>
        <translation>Kein Passwort gespeichert</translation>
    </message>
</context>
<context>
    <name>quillet::manager::FWKSourceList</name>
    <message>
        <source>Sites</source>
        <translation>Websites</translation>
    </message>
</context>
<context>
    <name>quillet::manager::FileNotifications</name>
    <message>
        <source>Open Recovered Folder</source>
        <translation>Ordner „Recovered“ öffnen</translation>
    </message>
    <message>
        <source>%1: “%2” changed on the site</source>
        <translation>%1: „%2“ wurde auf der Website geändert</translation>
    </message>
    <message>
        <source>%1 in %2 was changed on the site since you opened it; your version is in Recovered.</source>
        <translation>%1 in %2 wurde auf der Website geändert, seit Sie die Datei geöffnet haben; Ihre Version liegt in „Recovered“.</translation>
    </message>
    <message>
        <source>Open Recovered</source>
        <translation>„Recovered“ öffnen</translation>
    </message>
    <message>
        <source>%1: “%2” was edited on the site</source>
        <translation>%1: „%2“ wurde auf der Website bearbeitet</translation>
    </message>
    <message>
        <source>%1 was changed on the site; reload it in your editor.</source>
        <translation>%1 wurde auf der Website geändert; laden Sie die Datei in Ihrem Editor neu.</translation>
    </message>
    <message>
        <source>%1 changed %2 on the site; reload it in your editor.</source>
        <translation>%1 hat %2 auf der Website geändert; laden Sie die Datei in Ihrem Editor neu.</translation>
    </message>
    <message>
        <source>%1: “%2” was deleted on the site</source>
        <translation>%1: „%2“ wurde auf der Website gelöscht</translation>
    </message>
    <message>
        <source>Putting %1 in the trash deleted it on the site, where no trash brings it back; its text is in Recovered.</source>
        <translation>Das Verschieben von %1 in den Papierkorb hat die Datei auf der Website gelöscht, wo kein Papierkorb sie zurückbringt; ihr Text liegt in „Recovered“.</translation>
    </message>
    <message>
        <source>%1: a file stays on this computer</source>
        <translation>%1: Eine Datei bleibt auf diesem Rechner</translation>
    </message>
    <message>
        <source>%1 stays on this computer: ExpressionEngine has no template type for it.</source>
        <translation>%1 bleibt auf diesem Rechner: ExpressionEngine hat keinen Template-Typ dafür.</translation>
    </message>
    <message>
        <source>%1: “%2” is now the site&apos;s</source>
        <translation>%1: „%2“ gehört jetzt der Website</translation>
    </message>
    <message>
        <source>Someone made %1 on the site. Your file of that name, which stayed on this computer, was moved to Recovered.</source>
        <translation>Jemand hat %1 auf der Website angelegt. Ihre gleichnamige Datei, die auf diesem Rechner geblieben war, wurde nach „Recovered“ verschoben.</translation>
    </message>
    <message>
        <source>%1: connected again</source>
        <translation>%1: wieder verbunden</translation>
    </message>
    <message>
        <source>The site answers again, and saves reach it.</source>
        <translation>Die Website antwortet wieder, und Speichern erreicht sie.</translation>
    </message>
    <message>
        <source>%1: “%2” was not saved</source>
        <translation>%1: „%2“ wurde nicht gespeichert</translation>
    </message>
    <message>
        <source>Its text could not be kept on this computer either: save it somewhere else before you close your editor.</source>
        <translation>Sein Text konnte auch auf diesem Rechner nicht aufbewahrt werden: Speichern Sie ihn woanders, bevor Sie Ihren Editor schließen.</translation>
    </message>
    <message>
        <source>%1: connection lost</source>
        <translation>%1: Verbindung verloren</translation>
    </message>
    <message>
        <source>The site could not be reached. Saves fail until it can.</source>
        <translation>Die Website war nicht erreichbar. Speichern schlägt fehl, bis sie es wieder ist.</translation>
    </message>
    <message>
        <source>The site could not be reached (%1). Saves fail until it can; their text is kept in the Recovered folder.</source>
        <translation>Die Website war nicht erreichbar (%1). Speichern schlägt fehl, bis sie es wieder ist; der Text wird im Ordner „Recovered“ aufbewahrt.</translation>
    </message>
    <message>
        <source>Merge…</source>
        <translation>Zusammenführen…</translation>
    </message>
    <message>
        <source>Show Differences</source>
        <translation>Unterschiede zeigen</translation>
    </message>
    <message>
        <source>Keep Mine</source>
        <translation>Meine behalten</translation>
    </message>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <translation>
            <numerusform>%1 und %n weitere</numerusform>
            <numerusform>%1 und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>Before either change</source>
        <translation>Vor beiden Änderungen</translation>
    </message>
    <message>
        <source>Your version</source>
        <translation>Ihre Version</translation>
    </message>
    <message>
        <source>On the site</source>
        <translation>Auf der Website</translation>
    </message>
    <message>
        <source>%1: your version of “%2” is on the site</source>
        <translation>%1: Ihre Version von „%2“ ist auf der Website</translation>
    </message>
    <message>
        <source>The text it replaced is kept in Recovered as %1.</source>
        <translation>Der ersetzte Text liegt in „Recovered“ als %1.</translation>
    </message>
    <message>
        <source>%1: your version of “%2” was not sent</source>
        <translation>%1: Ihre Version von „%2“ wurde nicht gesendet</translation>
    </message>
    <message>
        <source>Nothing on the site changed: %1.</source>
        <translation>Auf der Website hat sich nichts geändert: %1.</translation>
    </message>
</context>
<context>
    <name>quillet::manager::LoginPage</name>
    <message>
        <source>“%1” is not the address of a web site: a control panel URL starts with http:// or https://.</source>
        <translation>„%1“ ist keine Adresse einer Website: Eine Control-Panel-URL beginnt mit http:// oder https://.</translation>
    </message>
    <message>
        <source>No web browser could be opened.</source>
        <translation>Es konnte kein Webbrowser geöffnet werden.</translation>
    </message>
    <message>
        <source>Quillet could not reach the control panel at “%1”, or it showed no login form. Check the address and your connection, then try again.</source>
        <translation>Quillet konnte das Control Panel unter „%1“ nicht erreichen, oder es zeigte kein Anmeldeformular. Prüfen Sie die Adresse und Ihre Verbindung und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>The login page that comes with Quillet is missing (%1).</source>
        <translation>Die Anmeldeseite, die mit Quillet kommt, fehlt (%1).</translation>
    </message>
    <message>
        <source>Quillet could not write its login page to “%1”.</source>
        <translation>Quillet konnte seine Anmeldeseite nicht nach „%1“ schreiben.</translation>
    </message>
</context>
<context>
    <name>quillet::manager::MainWindow</name>
    <message>
        <source>Add a site</source>
        <translation>Website hinzufügen</translation>
    </message>
    <message>
        <source>Remove the selected site</source>
        <translation>Ausgewählte Website entfernen</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Edit the site&apos;s address, user name and password</source>
        <translation>Adresse, Benutzername und Passwort der Website bearbeiten</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;New Site</source>
        <translation>&amp;Neue Website</translation>
    </message>
    <message>
        <source>&amp;Remove Site…</source>
        <translation>Website &amp;entfernen…</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>&amp;Verbinden</translation>
    </message>
    <message>
        <source>&amp;Show in File Manager</source>
        <translation>Im Dateimanager &amp;zeigen</translation>
    </message>
    <message>
        <source>&amp;Log In to Control Panel</source>
        <translation>Im Control Panel an&amp;melden</translation>
    </message>
    <message>
        <source>&amp;Close Window</source>
        <translation>Fenster &amp;schließen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Edit Site</source>
        <translation>Website &amp;bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Preferences…</source>
        <translation>&amp;Einstellungen…</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>&amp;Fenster</translation>
    </message>
    <message>
        <source>&amp;Site List</source>
        <translation>&amp;Website-Liste</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Frequently Asked Questions</source>
        <translation>&amp;Häufige Fragen</translation>
    </message>
    <message>
        <source>&amp;Support</source>
        <translation>&amp;Support</translation>
    </message>
    <message>
        <source>&amp;Release Notes</source>
        <translation>&amp;Versionshinweise</translation>
    </message>
    <message>
        <source>&amp;About Quillet</source>
        <translation>Ü&amp;ber Quillet</translation>
    </message>
</context>
<context>
    <name>quillet::manager::PreferenceController</name>
    <message>
        <source>Quillet Preferences</source>
        <translation>Quillet-Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Warn when a site has no default template group</source>
        <translation>&amp;Warnen, wenn eine Website keine Standard-Template-Gruppe hat</translation>
    </message>
    <message>
        <source>&amp;Open the site&apos;s folder when it connects</source>
        <translation>&amp;Ordner der Website beim Verbinden öffnen</translation>
    </message>
    <message>
        <source>&amp;Live mode: don&apos;t keep templates in memory</source>
        <translation>&amp;Live-Modus: Templates nicht im Speicher halten</translation>
    </message>
    <message>
        <source>&amp;Check the site for changes before saving</source>
        <translation>&amp;Vor dem Speichern auf Änderungen auf der Website prüfen</translation>
    </message>
    <message>
        <source>Tells you when a site you connect has no default template group.</source>
        <translation>Sagt Ihnen, wenn eine Website, die Sie verbinden, keine Standard-Template-Gruppe hat.</translation>
    </message>
    <message>
        <source>Opens the mounted volume in your file manager.</source>
        <translation>Öffnet den eingebundenen Datenträger in Ihrem Dateimanager.</translation>
    </message>
    <message>
        <source>Every read asks the site again, for sites that others edit at the same time. Takes effect at the next connection.</source>
        <translation>Jedes Lesen fragt die Website erneut, für Websites, die andere gleichzeitig bearbeiten. Gilt ab der nächsten Verbindung.</translation>
    </message>
    <message>
        <source>A change a colleague made since you opened an item is never saved over: a current quillet add-on checks each save as it writes it. An older add-on is asked first (one more request per save); turn this off there only if nobody else edits your site. Takes effect at the next connection.</source>
        <translation>Eine Änderung, die jemand anderes vorgenommen hat, seit Sie ein Objekt geöffnet haben, wird nie überschrieben: Ein aktuelles quillet-Add-on prüft jedes Speichern, während es schreibt. Ein älteres Add-on wird vorher gefragt (eine Anfrage mehr je Speichern); schalten Sie dies dort nur aus, wenn niemand sonst Ihre Website bearbeitet. Gilt ab der nächsten Verbindung.</translation>
    </message>
    <message>
        <source>Loo&amp;k for changes on the site every %1 seconds</source>
        <translation>&amp;Alle %1 Sekunden nach Änderungen auf der Website suchen</translation>
    </message>
    <message>
        <source>0 (never)</source>
        <translation>0 (nie)</translation>
    </message>
    <message>
        <source>Seconds between two looks for changes on the site</source>
        <translation>Sekunden zwischen zwei Abfragen nach Änderungen auf der Website</translation>
    </message>
    <message>
        <source>While a site is mounted, Quillet asks it this often what others changed, so your folders show it and an editor holding a changed file is told. 0 turns it off. Takes effect at the next connection.</source>
        <translation>Solange eine Website eingebunden ist, fragt Quillet sie so oft, was andere geändert haben; so zeigen Ihre Ordner es an, und ein Editor mit einer geänderten Datei erfährt davon. 0 schaltet es aus. Gilt ab der nächsten Verbindung.</translation>
    </message>
</context>
<context>
    <name>quillet::manager::ProfileEditView</name>
    <message>
        <source>Site Details</source>
        <translation>Website-Details</translation>
    </message>
    <message>
        <source>Type your site&apos;s address; Quillet finds its control panel.</source>
        <translation>Geben Sie die Adresse Ihrer Website ein; Quillet findet ihr Control Panel.</translation>
    </message>
    <message>
        <source>&amp;WEB SITE</source>
        <translation>&amp;WEBSITE</translation>
    </message>
    <message>
        <source>Web site</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>www.example.com</source>
        <translation>www.example.com</translation>
    </message>
    <message>
        <source>C&amp;ONTROL PANEL URL</source>
        <translation>&amp;CONTROL-PANEL-URL</translation>
    </message>
    <message>
        <source>Control panel URL</source>
        <translation>Control-Panel-URL</translation>
    </message>
    <message>
        <source>http://www.example.com/admin.php</source>
        <translation>http://www.example.com/admin.php</translation>
    </message>
    <message>
        <source>&amp;USERNAME</source>
        <translation>BENUTZER&amp;NAME</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Control panel user name</source>
        <translation>Benutzername im Control Panel</translation>
    </message>
    <message>
        <source>&amp;PASSWORD</source>
        <translation>&amp;PASSWORT</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Connect when I lo&amp;g in</source>
        <translation>Beim &amp;Anmelden verbinden</translation>
    </message>
    <message>
        <source>Quillet starts when you log in and connects this site as soon as your keyring is unlocked and the network is up.</source>
        <translation>Quillet startet, wenn Sie sich anmelden, und verbindet diese Website, sobald Ihr Schlüsselbund entsperrt und das Netzwerk verfügbar ist.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Looking for the control panel of %1…</source>
        <translation>Suche das Control Panel von %1…</translation>
    </message>
</context>
<context>
    <name>quillet::manager::ProfileView</name>
    <message>
        <source>CONTROL PANEL</source>
        <translation>CONTROL PANEL</translation>
    </message>
    <message>
        <source>Control panel</source>
        <translation>Control Panel</translation>
    </message>
    <message>
        <source>USERNAME</source>
        <translation>BENUTZERNAME</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>PASSWORD</source>
        <translation>PASSWORT</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Log In to Control Panel</source>
        <translation>Im Control Panel anmelden</translation>
    </message>
    <message>
        <source>Opens the control panel in your web browser, logged in</source>
        <translation>Öffnet das Control Panel angemeldet in Ihrem Webbrowser</translation>
    </message>
    <message>
        <source>No site</source>
        <translation>Keine Website</translation>
    </message>
    <message>
        <source>—</source>
        <translation>—</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine Angabe</translation>
    </message>
    <message>
        <source>Saved, hidden</source>
        <translation>Gespeichert, verborgen</translation>
    </message>
    <message>
        <source>Connected, but the site does not answer</source>
        <translation>Verbunden, aber die Website antwortet nicht</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Wird verbunden…</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Saves fail until the site answers again; their text is kept in the Recovered folder.
%1</source>
        <translation>Speichern schlägt fehl, bis die Website wieder antwortet; der Text wird im Ordner „Recovered“ aufbewahrt.
%1</translation>
    </message>
    <message>
        <source>Icon of %1</source>
        <translation>Symbol von %1</translation>
    </message>
</context>
<context>
    <name>quillet::manager::SiteListController</name>
    <message>
        <source>Cancel Connecting</source>
        <translation>Verbinden abbrechen</translation>
    </message>
    <message>
        <source>Eject &apos;%1&apos;</source>
        <translation>„%1“ auswerfen</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>Im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>Connect &apos;%1&apos;</source>
        <translation>„%1“ verbinden</translation>
    </message>
    <message>
        <source>Connect When I Log In</source>
        <translation>Beim Anmelden verbinden</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
</context>
<context>
    <name>quillet::manager::SiteListModel</name>
    <message>
        <source>The site cannot be reached: saves fail until it answers.</source>
        <translation>Die Website ist nicht erreichbar: Speichern schlägt fehl, bis sie antwortet.</translation>
    </message>
    <message>
        <source>SITES</source>
        <translation>WEBSITES</translation>
    </message>
    <message>
        <source>Add New Site</source>
        <translation>Neue Website</translation>
    </message>
</context>
<context>
    <name>quillet::manager::StartupController</name>
    <message>
        <source>Installing %1…</source>
        <translation>%1 wird installiert…</translation>
    </message>
    <message>
        <source>The request for the administrator&apos;s password was dismissed, so nothing was installed.</source>
        <translation>Die Abfrage des Administratorpassworts wurde abgebrochen; es wurde nichts installiert.</translation>
    </message>
    <message>
        <source>Quillet could not get administrator rights to install it (the password was not accepted, or this account may not install software), so nothing was installed.</source>
        <translation>Quillet konnte keine Administratorrechte für die Installation erhalten (das Passwort wurde nicht angenommen, oder dieses Konto darf keine Software installieren); es wurde nichts installiert.</translation>
    </message>
    <message>
        <source>The installer (%1) failed with status %2.</source>
        <translation>Das Installationsprogramm (%1) ist mit Status %2 gescheitert.</translation>
    </message>
    <message>
        <source>The installer (%1) was stopped by signal %2.</source>
        <translation>Das Installationsprogramm (%1) wurde durch Signal %2 beendet.</translation>
    </message>
    <message>
        <source>The installer finished, but fusermount3 or /dev/fuse is still missing.</source>
        <translation>Das Installationsprogramm ist fertig, aber fusermount3 oder /dev/fuse fehlt immer noch.</translation>
    </message>
    <message>
        <source>The installer finished, but %1 is still version %2; Quillet needs %3 or later.</source>
        <translation>Das Installationsprogramm ist fertig, aber %1 hat immer noch Version %2; Quillet braucht %3 oder neuer.</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>%1 It said: “%2”</source>
        <translation>%1 Es meldete: „%2“</translation>
    </message>
</context>
<context>
    <name>quillet::manager::StatusIcon</name>
    <message>
        <source>&amp;Show Quillet</source>
        <translation>Quillet &amp;zeigen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Eject</source>
        <translation>Auswerfen</translation>
    </message>
    <message>
        <source>No Sites Connected</source>
        <translation>Keine Website verbunden</translation>
    </message>
</context>
</TS>
