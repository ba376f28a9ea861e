<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>InfoPanelRules</name>
    <message numerus="yes">
        <source>%i bytes</source>
        <translation>
            <numerusform>%i Byte</numerusform>
            <numerusform>%i Bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>%1.1f KB</source>
        <translation>%1.1f kB</translation>
    </message>
    <message>
        <source>%1.1f MB</source>
        <translation>%1.1f MB</translation>
    </message>
    <message>
        <source>%1.1f GB</source>
        <translation>%1.1f GB</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>%ld Hours %ld Mins</source>
        <translation>%ld Std. %ld Min.</translation>
    </message>
    <message>
        <source>Snippet Preferences</source>
        <translation>Snippet-Einstellungen</translation>
    </message>
    <message>
        <source>Snippet</source>
        <translation>Snippet</translation>
    </message>
    <message>
        <source>Variable Preferences</source>
        <translation>Variablen-Einstellungen</translation>
    </message>
    <message>
        <source>Global variable</source>
        <translation>Globale Variable</translation>
    </message>
    <message>
        <source>Snippet Folder</source>
        <translation>Snippet-Ordner</translation>
    </message>
    <message>
        <source>The site&apos;s snippets</source>
        <translation>Die Snippets der Website</translation>
    </message>
    <message>
        <source>Global Variables</source>
        <translation>Globale Variablen</translation>
    </message>
    <message>
        <source>The site&apos;s global variables</source>
        <translation>Die globalen Variablen der Website</translation>
    </message>
</context>
<context>
    <name>MessageBoxAlertPresenter</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
</context>
<context>
    <name>quillet::lookwell::GroupInfoView</name>
    <message>
        <source>The index template of the site&apos;s default group is the site&apos;s home page.</source>
        <translation>Das index-Template der Standardgruppe ist die Startseite der Website.</translation>
    </message>
    <message>
        <source>%1 Info</source>
        <translation>Informationen zu %1</translation>
    </message>
    <message>
        <source>Default Group</source>
        <translation>Standardgruppe</translation>
    </message>
    <message>
        <source>This is the default group</source>
        <translation>Dies ist die Standardgruppe</translation>
    </message>
    <message>
        <source>Make this the default group</source>
        <translation>Zur Standardgruppe machen</translation>
    </message>
    <message>
        <source>Are you sure you wish to make this the default group?</source>
        <translation>Soll diese Gruppe wirklich die Standardgruppe werden?</translation>
    </message>
    <message>
        <source>Expression Engine uses the index template in the default group as the site&apos;s home page.</source>
        <translation>ExpressionEngine zeigt das index-Template der Standardgruppe als Startseite der Website.</translation>
    </message>
    <message>
        <source>Make Default</source>
        <translation>Zur Standardgruppe machen</translation>
    </message>
    <message>
        <source>Don&apos;t Make Default</source>
        <translation>Nicht ändern</translation>
    </message>
    <message>
        <source>%1 was not made the default group: %2.</source>
        <translation>%1 wurde nicht zur Standardgruppe: %2.</translation>
    </message>
</context>
<context>
    <name>quillet::lookwell::InfoView</name>
    <message>
        <source>Static template</source>
        <translation>Statisches Template</translation>
    </message>
    <message>
        <source>Web page template</source>
        <translation>Webseiten-Template</translation>
    </message>
    <message>
        <source>JavaScript template</source>
        <translation>JavaScript-Template</translation>
    </message>
    <message>
        <source>CSS template</source>
        <translation>CSS-Template</translation>
    </message>
    <message>
        <source>RSS feed template</source>
        <translation>RSS-Feed-Template</translation>
    </message>
    <message>
        <source>XML template</source>
        <translation>XML-Template</translation>
    </message>
    <message>
        <source>Template without a type</source>
        <translation>Template ohne Typ</translation>
    </message>
    <message>
        <source>Template group</source>
        <translation>Template-Gruppe</translation>
    </message>
    <message>
        <source>The site&apos;s default template group</source>
        <translation>Die Standard-Template-Gruppe der Website</translation>
    </message>
    <message>
        <source>Snippet</source>
        <translation>Snippet</translation>
    </message>
    <message>
        <source>Global variable</source>
        <translation>Globale Variable</translation>
    </message>
    <message>
        <source>the site refused it</source>
        <translation>die Website hat die Änderung abgelehnt</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>keine Berechtigung</translation>
    </message>
    <message>
        <source>the operation is not permitted</source>
        <translation>der Vorgang ist nicht erlaubt</translation>
    </message>
    <message>
        <source>the site does not take that value</source>
        <translation>die Website nimmt diesen Wert nicht an</translation>
    </message>
    <message>
        <source>the item is no longer there</source>
        <translation>das Objekt ist nicht mehr vorhanden</translation>
    </message>
    <message>
        <source>its volume is not connected</source>
        <translation>sein Datenträger ist nicht verbunden</translation>
    </message>
    <message>
        <source>the volume is read-only</source>
        <translation>der Datenträger ist schreibgeschützt</translation>
    </message>
    <message>
        <source>this item has no such setting</source>
        <translation>dieses Objekt hat diese Einstellung nicht</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>Objekt</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>“%1” is gone: its volume “%2” was ejected. What this panel shows is what it held then, and nothing here can be changed. Connect the site again and open its info anew.</source>
        <translation>„%1“ ist nicht mehr da: Sein Datenträger „%2“ wurde ausgeworfen. Dieses Fenster zeigt, was es zuletzt enthielt, und hier lässt sich nichts mehr ändern. Verbinden Sie die Website erneut und öffnen Sie die Informationen noch einmal.</translation>
    </message>
    <message>
        <source>“%1” is a Quillet volume: its templates, groups, snippets and variables have settings, the volume itself has none.</source>
        <translation>„%1“ ist ein Quillet-Datenträger: Seine Templates, Gruppen, Snippets und Variablen haben Einstellungen, der Datenträger selbst hat keine.</translation>
    </message>
    <message>
        <source>“%1” is not on a Quillet volume: it has no site settings to show or change.</source>
        <translation>„%1“ liegt nicht auf einem Quillet-Datenträger: Es hat keine Website-Einstellungen, die sich anzeigen oder ändern ließen.</translation>
    </message>
</context>
<context>
    <name>quillet::lookwell::TemplateInfoView</name>
    <message>
        <source>Group:</source>
        <translation>Gruppe:</translation>
    </message>
    <message>
        <source>Modified:</source>
        <translation>Geändert:</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>Hits:</source>
        <translation>Aufrufe:</translation>
    </message>
    <message>
        <source>&amp;Type:</source>
        <translation>&amp;Typ:</translation>
    </message>
    <message>
        <source>&amp;PHP:</source>
        <translation>&amp;PHP:</translation>
    </message>
    <message>
        <source>&amp;Cache refresh:</source>
        <translation>&amp;Cache-Aktualisierung:</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>PHP</source>
        <translation>PHP</translation>
    </message>
    <message>
        <source>Cache refresh</source>
        <translation>Cache-Aktualisierung</translation>
    </message>
    <message>
        <source>%1 Info</source>
        <translation>Informationen zu %1</translation>
    </message>
    <message>
        <source>The type was not changed: a file named “%1” would stay on this computer, and the template would leave the site.</source>
        <translation>Der Typ wurde nicht geändert: Eine Datei namens „%1“ bliebe auf diesem Rechner, und das Template verschwände von der Website.</translation>
    </message>
    <message>
        <source>The type was not changed: a file named “%1” is already there.</source>
        <translation>Der Typ wurde nicht geändert: Eine Datei namens „%1“ ist dort schon vorhanden.</translation>
    </message>
    <message>
        <source>The type was not changed: %1.</source>
        <translation>Der Typ wurde nicht geändert: %1.</translation>
    </message>
    <message>
        <source>The PHP stage was not changed: %1.</source>
        <translation>Die PHP-Verarbeitung wurde nicht geändert: %1.</translation>
    </message>
    <message>
        <source>The cache refresh time was not changed: %1.</source>
        <translation>Die Cache-Aktualisierung wurde nicht geändert: %1.</translation>
    </message>
    <message>
        <source>Static (.html)</source>
        <translation>Statisch (.html)</translation>
    </message>
    <message>
        <source>Web Page (.php)</source>
        <translation>Webseite (.php)</translation>
    </message>
    <message>
        <source>JavaScript (.js)</source>
        <translation>JavaScript (.js)</translation>
    </message>
    <message>
        <source>CSS (.css)</source>
        <translation>CSS (.css)</translation>
    </message>
    <message>
        <source>RSS Feed (.rss)</source>
        <translation>RSS-Feed (.rss)</translation>
    </message>
    <message>
        <source>XML (.xml)</source>
        <translation>XML (.xml)</translation>
    </message>
    <message>
        <source>Unset</source>
        <translation>Ohne Typ</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>On input</source>
        <translation>Bei der Eingabe</translation>
    </message>
    <message>
        <source>On output</source>
        <translation>Bei der Ausgabe</translation>
    </message>
</context>
</TS>
